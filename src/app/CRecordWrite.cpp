#include "CRecordWrite.h"

#include <QDebug>
#include <QLabel>
#include <QSqlError>
#include <QSqlQuery>

namespace CRecordWrite {

bool run(QSqlQuery &query, bool prepared, QLabel *tipLabel)
{
    // The spell's first refusal may come from a write without a tip line (a run's
    // beginning): the first one with a tip line still tells it there.
    static bool logged = false;
    static bool shown = false;
    if (prepared && query.exec()) {
        logged = false;
        shown = false;
        return true;
    }
    const QString reason = query.lastError().text();
    if (!logged) {
        logged = true;
        qDebug().noquote() << QStringLiteral("记录未能写入数据库:") + reason;
    }
    if (tipLabel && !shown) {
        shown = true;
        tipLabel->setText(QStringLiteral("<font size=5 color=white>记录未能写入数据库:%1</font>")
                              .arg(reason.toHtmlEscaped()));
    }
    return false;
}

} // namespace CRecordWrite
