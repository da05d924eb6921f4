#include "CToolWidget.h"

#include "AboutUsDialog.h"
#include "CAppState.h"
#include "CClock.h"
#include "CDailiDlg.h"
#include "CJiangX.h"
#include "CRunLogDlg.h"
#include "CSoftExplainDlg.h"
#include "CSoftSetDlg.h"
#include "CSoftZiXunDlg.h"
#include "CToolButton.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QSignalMapper>
#include <QVBoxLayout>

namespace {
struct ToolEntry
{
    CToolWidget::Page page;
    const char *picture;
    const char *caption;
};

constexpr ToolEntry kToolEntries[] = {
    {CToolWidget::Page::Explain, ":/image/title/explain.png", "使用介绍"},
    {CToolWidget::Page::ZiXun, ":/image/title/zixun.png", "咨询客服"},
    {CToolWidget::Page::Daili, ":/image/title/daili.png", "代理合作"},
    {CToolWidget::Page::SoftSet, ":/image/title/set.png", "功能设置"},
    {CToolWidget::Page::RunLog, ":/image/title/jilu.png", "运行记录"},
    {CToolWidget::Page::JiangX, ":/image/title/jiang.png", "有奖参与"},
    {CToolWidget::Page::About, ":/image/title/about.png", "关于软件"},
};

constexpr int kToolHeight = 70;

// Shows a freshly made dialog under the given title; it stays a hidden child once closed.
void showDialog(QWidget *dialog, const QString &title)
{
    dialog->setWindowTitle(title);
    dialog->show();
}
} // namespace

CToolWidget::CToolWidget(QWidget *parent)
    : QWidget(parent), m_countLabel(new QLabel(this)), m_tipLabel(new QLabel(this)),
      m_posLabel(new QLabel(this))
{
    auto *buttonRow = new QHBoxLayout;
    auto *statusColumn = new QVBoxLayout;

    QList<const ToolEntry *> entries;
    for (const ToolEntry &entry : kToolEntries) {
        if (entry.page != Page::Daili || CAppState::ms_showDaili == 1)
            entries << &entry;
    }

    auto *mapper = new QSignalMapper(this);
    for (int i = 0; i < entries.size(); ++i) {
        auto *button = new CToolButton(QString::fromUtf8(entries[i]->picture), this, kToolHeight);
        m_buttons << button;
        m_pages << entries[i]->page;
        connect(button, &CToolButton::myToolClicked, mapper, qOverload<>(&QSignalMapper::map));
        mapper->setMapping(button, QString::number(i));
        buttonRow->addWidget(button, 0, Qt::AlignTop);
    }
    connect(mapper, &QSignalMapper::mappedString, this, &CToolWidget::slotTurnPage);

    for (int i = 0; i < entries.size(); ++i)
        m_buttons[i]->setText(QString::fromUtf8(entries[i]->caption));

    m_countLabel->setText(QStringLiteral("<font size=5>成功次数:%1 失败次数:0</font>")
                              .arg(CAppState::ms_todaySuccess));

    // Five equal stretches share the free width; the status column stands after the first.
    buttonRow->addStretch();
    statusColumn->addWidget(m_countLabel, 0, Qt::AlignLeft);
    // A long tip (a question, a reason) is cut at the window's edge instead of widening the
    // window past the screen.
    m_tipLabel->setMinimumWidth(1);
    statusColumn->addWidget(m_tipLabel, 0, Qt::AlignLeft);
    statusColumn->addWidget(m_posLabel, 0, Qt::AlignLeft);
    statusColumn->setContentsMargins(0, 0, 0, 0);
    buttonRow->addLayout(statusColumn);
    for (int i = 0; i < 4; ++i)
        buttonRow->addStretch();
    buttonRow->setContentsMargins(0, 0, 0, 0);
    setLayout(buttonRow);
    setFixedHeight(kToolHeight);
}

void CToolWidget::slotTurnPage(const QString &position)
{
    bool ok = false;
    const int index = position.toInt(&ok);
    if (!ok || index < 0 || index >= m_pages.size())
        return;
    switch (m_pages[index]) {
    case Page::Explain:
        showDialog(new CSoftExplainDlg(this), QStringLiteral("使用说明"));
        break;
    case Page::ZiXun:
        showDialog(new CSoftZiXunDlg(this), QStringLiteral("咨询客服"));
        break;
    case Page::Daili:
        showDialog(new CDailiDlg(this), QStringLiteral("代理合作"));
        break;
    case Page::SoftSet: {
        auto *dialog = new CSoftSetDlg(this);
        emit sigSettingsDialogMade(dialog);
        showDialog(dialog, QStringLiteral("功能设置"));
        break;
    }
    case Page::RunLog: {
        const bool open = m_runLog;
        CRunLogDlg *dialog = openRunLog();
        // Opened again from the toolbar, it shows today as it did when new.
        if (open)
            dialog->showDay(CClock::today());
        break;
    }
    case Page::JiangX:
        // The prize dialog titles itself.
        (new CJiangX(this))->show();
        break;
    case Page::About:
        showDialog(new AboutUsDialog(this), QStringLiteral("关于软件"));
        break;
    }
}

CRunLogDlg *CToolWidget::openRunLog()
{
    // One window, brought forward again: a new one at each opening stayed hidden behind the
    // last, a whole window more of memory each time.
    if (!m_runLog) {
        m_runLog = new CRunLogDlg(this);
        emit sigRunLogDialogMade(m_runLog);
    }
    showDialog(m_runLog, QStringLiteral("运行记录"));
    m_runLog->raise();
    m_runLog->activateWindow();
    return m_runLog;
}
