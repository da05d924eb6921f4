/*
 * Carries out what the settings dialog's teaching and checking signals ask for. teach() hides the
 * dialog, brings the page to the front and starts a fresh CPositionTeacher, whose queued signal
 * later arrives in taught() or cancelled(); both of these show the dialog again. check() instead
 * sends the pointer round through checkNext(), a chain of timer calls that ends in a marked
 * screenshot. An active teacher and m_checking shut each other out, so a second request meanwhile
 * is dropped. Results go into the dialog's fields, and the main window's tip line follows along
 * through setTip().
 */
#include "CPositionTeaching.h"

#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CMouseMove.h"
#include "CShouSWdg.h"
#include "CSoftSetDlg.h"
#include "CSubmission.h"
#include "CTeachPreviewDlg.h"
#include "CWebFrame.h"
#include "CZhiSWdg.h"
#include "TabSwitch.h"
#include "TeachPicture.h"

#include <QDebug>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QWebEngineView>

#include <utility>

namespace {
// In the order of CPositionTeacher::Result::points: taught() and checkNext() look a name up by the
// index of its position, so both count on at most three positions.
const QString kButtonNames[] = {QStringLiteral("免费申请"), QStringLiteral("提交申请"),
                                QStringLiteral("关闭")};
} // namespace

// The widgets are borrowed, not owned. tabs and shouPage are used without a null test, so they
// have to be there for as long as this object works.
CPositionTeaching::CPositionTeaching(QTabWidget *tabs, CShouSWdg *shouPage, CZhiSWdg *zhiPage,
                                     QLabel *tipLabel, QObject *parent)
    : QObject(parent), m_tabs(tabs), m_shouPage(shouPage), m_zhiPage(zhiPage), m_tipLabel(tipLabel)
{
}

// To be called once per dialog: a second call would connect the signals again and run every
// request twice. The lambdas capture the dialog that is also the sender, so these connections go
// when it is destroyed.
void CPositionTeaching::attach(CSoftSetDlg *dialog)
{
    connect(dialog, &CSoftSetDlg::sigTeachClicks, this,
            [this, dialog] { teach(dialog, CPositionTeacher::Kind::Buttons); });
    connect(dialog, &CSoftSetDlg::sigTeachGrid, this,
            [this, dialog] { teach(dialog, CPositionTeacher::Kind::ListGrid); });
    connect(dialog, &CSoftSetDlg::sigCheckPositions, this, [this, dialog] { check(dialog); });
    connect(dialog, &CSoftSetDlg::sigPositionsSaved, this, [this] {
        setTip(QStringLiteral("点击位置已保存"));
        m_shouPage->offerTryOnce();
    });
    connect(dialog, &CSoftSetDlg::sigPositionsDropped, this,
            [this] { setTip(QStringLiteral("功能设置没有按确定就关闭了，新的点击位置没有保存")); });
}

// The tests come first, while the dialog is still in view, so that a refusal can be read in its
// note. From hide() on, only taught() or cancelled() brings the dialog back.
void CPositionTeaching::teach(CSoftSetDlg *dialog, CPositionTeacher::Kind kind)
{
    if ((m_teacher && m_teacher->isActive()) || m_checking)
        return;
    CTabPage *page = m_shouPage;
    if (kind == CPositionTeacher::Kind::ListGrid) {
        // For a page that is in no tab, indexOf() gives -1, which isTabVisible() answers with
        // false; a missing tab and a hidden one are refused alike.
        if (!m_zhiPage || !m_tabs->isTabVisible(m_tabs->indexOf(m_zhiPage))) {
            dialog->showNote(QStringLiteral("随机自动试用页面没有开启，无法示教列表位置。请勾选"
                                            "“显示随机自动试用页面”并按确定，再来示教"));
            return;
        }
        page = m_zhiPage;
    }
    // A run's clicks land on its own page: teaching waits for it.
    if (const QString refusal = TabSwitch::refusal(m_shouPage, m_zhiPage); !refusal.isEmpty()) {
        dialog->showNote(refusal);
        return;
    }
    dialog->showNote(QString());
    // The presses are taken as screen positions on the page itself, so the dialog must not cover
    // it and its tab has to be the current one before the teacher starts.
    dialog->hide();
    m_tabs->setCurrentWidget(page);
    // The application by hand needs the answer in the page, as F2 would write it: then the
    // presses are the three buttons' alone.
    m_item.clear();
    m_itemTitle.clear();
    // The enabled answer button stands for an open item. Without one m_item stays empty, and
    // recordTaughtItem() then records nothing.
    if (kind == CPositionTeacher::Kind::Buttons && m_shouPage->answerButton()->isEnabled()) {
        CWebFrame frame(m_shouPage->webView()->page());
        CSubmission::writeAnswer(&frame, m_shouPage->answer());
        // Address and title are taken now, because the presses that follow go through to the page
        // and may change what it shows.
        m_item = m_shouPage->itemUrl();
        m_itemTitle = m_shouPage->title();
    }
    // A finished teacher is kept until the next teaching replaces it, so teacher() may hand out
    // one that is no longer active. For the first teaching the pointer is null and delete does
    // nothing.
    delete m_teacher;
    m_teacher = new CPositionTeacher(kind, page->webView(), m_tipLabel, this);
    // Queued: the teacher reports from inside the input it watches.
    connect(
        m_teacher, &CPositionTeacher::sigTaught, this,
        [this, dialog](const CPositionTeacher::Result &result) { taught(dialog, result); },
        Qt::QueuedConnection);
    connect(
        m_teacher, &CPositionTeacher::sigCancelled, this,
        [this, dialog](const QString &why, bool refused) { cancelled(dialog, why, refused); },
        Qt::QueuedConnection);
    // Started after both connections are made, so that no report can be missed.
    m_teacher->start();
}

void CPositionTeaching::recordTaughtItem()
{
    if (m_item.isEmpty())
        return;
    // std::exchange() empties m_item while handing it over, so one teaching is recorded at most
    // once, however often this is called.
    m_shouPage->recordTaughtApplication(m_itemTitle, std::exchange(m_item, QUrl()));
}

// The order matters on the screen: the dialog is filled, then brought back, and the picture is
// opened last so that it lies in front of the dialog.
void CPositionTeaching::taught(CSoftSetDlg *dialog, const CPositionTeacher::Result &result)
{
    recordTaughtItem();
    QString text;
    QString title;
    QString fileName;
    if (result.kind == CPositionTeacher::Kind::Buttons) {
        dialog->setButtonPositions(result.points);
        QStringList positions;
        for (int i = 0; i < result.points.size(); ++i)
            positions << QStringLiteral("%1 (%2,%3)")
                             .arg(kButtonNames[i])
                             .arg(result.points.at(i).x())
                             .arg(result.points.at(i).y());
        text = QStringLiteral("记下的三个点击位置：") + positions.join(QStringLiteral("，")) +
               QStringLiteral("。");
        title = QStringLiteral("示教的点击位置");
        fileName = QStringLiteral("teachclicks.png");
    } else {
        const TeachGeometry::ListGrid &grid = result.grid;
        dialog->setListGrid(grid.x, grid.y, grid.w, grid.h, grid.scrollY);
        text = QStringLiteral("列表第一个商品 X:%1 Y:%2，列宽 %3，行高 %4，列表页滚动位置 %5。"
                              "红点是随机自动试用将依次点击的六个位置。")
                   .arg(grid.x)
                   .arg(grid.y)
                   .arg(grid.w)
                   .arg(grid.h)
                   .arg(grid.scrollY);
        title = QStringLiteral("示教的列表位置");
        fileName = QStringLiteral("teachgrid.png");
    }
    setTip(QStringLiteral("位置已记下，请看过图片后在功能设置中按确定保存"));
    dialog->showNote(QStringLiteral("已填入示教得到的位置，按确定保存，直接关闭则不保存"));
    bringBack(dialog);
    showPreview(dialog, title, text, result.picture, fileName);
}

void CPositionTeaching::cancelled(CSoftSetDlg *dialog, const QString &why, bool refused)
{
    // Cancelled after the submit press, the application has reached the shop all the same.
    recordTaughtItem();
    setTip(why);
    dialog->showNote(why);
    // A user who cancels gets the tip and the dialog's note; a refusal also gets a message over
    // the main window, since the presses were made and could not be used.
    if (refused)
        CCommonFun::showMessage(QStringLiteral("提示"),
                                QStringLiteral("<font color=red size=4>%1</font>").arg(why),
                                m_tabs->window());
    bringBack(dialog);
}

void CPositionTeaching::check(CSoftSetDlg *dialog)
{
    if ((m_teacher && m_teacher->isActive()) || m_checking)
        return;
    if (const QString refusal = TabSwitch::refusal(m_shouPage, m_zhiPage); !refusal.isEmpty()) {
        dialog->showNote(refusal);
        return;
    }
    m_tabs->setCurrentWidget(m_shouPage);
    CWebFrame frame(m_shouPage->webView()->page());
    if (!CPositionTeacher::fitsPage(CPositionTeacher::Kind::Buttons, frame.toHtml())) {
        dialog->showNote(QStringLiteral("请先在手动试用页面打开一个可申请的试用商品，再检查位置"));
        return;
    }
    // Set until the last checkNext() clears it, which keeps teach() and another check() out while
    // the pointer travels.
    m_checking = true;
    dialog->hide();
    setTip(QStringLiteral("鼠标将依次移到三个点击位置（不点击）"));
    // The positions are read from the dialog once and handed along the chain, so the picture at
    // the end marks exactly the places the pointer went to.
    checkNext(dialog, dialog->buttonPositions(), 0);
}

// Moves to one position and calls itself again after the pause, so the event loop keeps running
// between the steps. Three positions mean moves at about 0, 700 and 1400 ms and the picture at
// about 2100 ms; an empty list goes straight to the picture. With this object as the timer's
// context, the chain stops if it is destroyed.
void CPositionTeaching::checkNext(CSoftSetDlg *dialog, const QList<QPoint> &positions, int next)
{
    if (next < positions.size()) {
        CDesktopServices::instance()->movePointer(positions.at(next));
        QTimer::singleShot(kCheckPauseMs, this, [this, dialog, positions, next] {
            checkNext(dialog, positions, next + 1);
        });
        return;
    }
    const QRect watched = CMouseMove::watchedRect();
    const QImage shot = TeachPicture::screenArea(watched);
    QList<TeachPicture::Mark> marks;
    QStringList lines;
    for (int i = 0; i < positions.size(); ++i) {
        marks << TeachPicture::Mark{positions.at(i),
                                    QStringLiteral("%1 %2").arg(i + 1).arg(kButtonNames[i])};
        QString line = QStringLiteral("%1 (%2,%3)")
                           .arg(kButtonNames[i])
                           .arg(positions.at(i).x())
                           .arg(positions.at(i).y());
        if (!watched.contains(positions.at(i)))
            line += QStringLiteral("：在程序判断点击结果的区域之外，无法使用");
        lines << line;
    }
    setTip(QStringLiteral("位置检查完成"));
    m_checking = false;
    // Looked at, the positions count as the user's own: OK stores them.
    const bool unsaved = dialog->hasUnsavedPositions() || !dialog->positionsConfirmed();
    dialog->confirmPositions();
    dialog->showNote(unsaved
                         ? QStringLiteral("检查完成。位置还没有保存，按确定保存，直接关闭则不保存")
                         : QStringLiteral("检查完成。位置没有改变"));
    bringBack(dialog);
    // The marks hold screen positions while the picture begins at the watched area's corner, which
    // is why that corner is passed along with them.
    showPreview(dialog, QStringLiteral("检查点击位置"),
                QStringLiteral("鼠标已依次移到这三个位置（没有点击）：") +
                    lines.join(QStringLiteral("，")) +
                    QStringLiteral("。提交和关闭按钮在申请后才出现，请对照它们出现的位置。"),
                TeachPicture::markPoints(shot, watched.topLeft(), marks),
                QStringLiteral("checkpositions.png"));
}

void CPositionTeaching::showPreview(CSoftSetDlg *dialog, const QString &title, const QString &text,
                                    const QImage &picture, const QString &fileName)
{
    // One preview at a time. It deletes itself when closed and the QPointer then turns null, so a
    // preview the user has already closed is not touched again.
    if (m_preview)
        m_preview->close();
    // In front of the dialog, which waits behind it until it is looked at and closed.
    m_preview = new CTeachPreviewDlg(title, text, picture, fileName, dialog);
    m_preview->setAttribute(Qt::WA_DeleteOnClose);
    m_preview->setWindowModality(Qt::WindowModal);
    qDebug().noquote() << QStringLiteral("位置图片:") + m_preview->savedPath();
    m_preview->show();
    m_preview->raise();
    m_preview->activateWindow();
}

// The label shows rich text, so the text is escaped before it goes between the tags. Without a
// label the tip still reaches the log.
void CPositionTeaching::setTip(const QString &text)
{
    qDebug().noquote() << QStringLiteral("工具栏提示:") + text;
    if (m_tipLabel)
        m_tipLabel->setText(
            QStringLiteral("<font size=5 color=white>%1</font>").arg(text.toHtmlEscaped()));
}

void CPositionTeaching::bringBack(CSoftSetDlg *dialog)
{
    dialog->show();
    dialog->raise();
    dialog->activateWindow();
}
