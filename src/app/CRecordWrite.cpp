#include "CRecordWrite.h"

#include <QDebug>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

namespace CRecordWrite {
namespace {
// The refusal of the spell going on; empty when the last write went through.
QString g_warning;
} // namespace

bool run(QSqlQuery &query, bool prepared, QLabel *tipLabel)
{
    // The spell's first refusal may come from a write without a tip line (a run's
    // beginning): the first one with a tip line still tells it there.
    static bool logged = false;
    static bool shown = false;
    if (prepared && query.exec()) {
        logged = false;
        shown = false;
        g_warning.clear();
        return true;
    }
    const QString reason = query.lastError().text();
    if (!logged) {
        logged = true;
        qDebug().noquote() << QStringLiteral("记录未能写入数据库:") + reason;
    }
    if (g_warning.isEmpty())
        g_warning = QStringLiteral("<font size=5 color=white>记录未能写入数据库:%1</font>")
                        .arg(reason.toHtmlEscaped());
    if (tipLabel && !shown) {
        shown = true;
        tipLabel->setText(g_warning);
    }
    return false;
}

QString withWarning(const QString &html)
{
    if (g_warning.isEmpty() || html.contains(g_warning))
        return html;
    return html.isEmpty() ? g_warning : html + QStringLiteral(" ") + g_warning;
}

} // namespace CRecordWrite
