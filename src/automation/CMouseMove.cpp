#include "CMouseMove.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CScreenCapture.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <atomic>
#include <optional>

namespace {
// The measures' pictures, by what they show: the item page, the form, the result.
const QString kMainPicture = QStringLiteral("mainsize");
const QString kFormPicture = QStringLiteral("shenqsize");
const QString kResultPicture = QStringLiteral("sucessSize");
const QString kCoveredLine = QStringLiteral("程序窗口被其他窗口遮挡,本次不点击");

QString picturePath(const QString &name)
{
    return CCommonFun::programDataFolder() + QStringLiteral("/image/%1.png").arg(name);
}

int initialPauseMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KELMORA_CLICK_PAUSE_MS", &ok);
    return ok && ms >= 0 ? ms : 1000;
}

std::atomic<int> g_pauseMs{initialPauseMs()};

// The driver's thread is asked to stop when the program closes.
bool stopRequested()
{
    return QThread::currentThread()->isInterruptionRequested();
}

// Sleeps the pause in short slices, so that a thread asked to stop wakes at once. False when
// it was asked to stop.
bool pause()
{
    constexpr qint64 kSliceMs = 20;
    const QDeadlineTimer end(g_pauseMs.load());
    while (!stopRequested()) {
        const qint64 left = end.remainingTime();
        if (left <= 0)
            return true;
        QThread::msleep(unsigned(qMin(left, kSliceMs)));
    }
    return false;
}

int measureWatched(const QString &name)
{
    const QRect rect = CMouseMove::watchedRect();
    return CMouseMove::grabSize(rect.x(), rect.y(), rect.width(), rect.height(), name);
}
} // namespace

CMouseMove::CMouseMove(QObject *parent) : QObject(parent) {}

QRect CMouseMove::watchedRect()
{
    // Measured on interfaces at scale 1; scaled, the same part of the window covers more
    // screen pixels, and a smaller rectangle would miss the dialogs the clicks open.
    const qreal scale = CAppState::ms_pixelRatio > 0 ? CAppState::ms_pixelRatio : 1;
    return {0, 0, qRound(1300 * scale), qRound(845 * scale)};
}

int CMouseMove::pauseMs()
{
    return g_pauseMs.load();
}

void CMouseMove::setPauseMs(int ms)
{
    g_pauseMs.store(ms);
}

int CMouseMove::grabSize(int x, int y, int width, int height, const QString &name)
{
    CScreenCapture capture(nullptr, x, y, width, height);
    const QImage image = capture.grabImage();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    if (!name.isEmpty() && !png.isEmpty()) {
        // The same bytes a save under the ".png" name would write; a failure is only lost
        // evidence, never a wrong measure.
        QFile file(picturePath(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(png);
    }
    return int(png.size());
}

int CMouseMove::measure(const QString &name)
{
    const int size = measureWatched(name);
    // Removed when the sequence began: a file there now is this sequence's, written whole.
    const QString path = picturePath(name);
    if (!m_pictures.contains(path) && QFileInfo::exists(path))
        m_pictures << path;
    return size;
}

void CMouseMove::clickAt(int x, int y)
{
    CDesktopServices *services = CDesktopServices::instance();
    switch (CAppState::ms_showCursor.load()) {
    case 0:
        // The same screen pixel as a real click; where it lies in the window is the services'
        // business, since only they know where the window really is.
        if (const CDesktopServices::WindowId window = services->findOwnWindow(CAppState::ms_title))
            services->clickOwnWindow(window, QPoint(x, y));
        break;
    case 1:
        services->clickScreen(QPoint(x, y));
        break;
    default:
        break;
    }
}

bool CMouseMove::pageShown() const
{
    const CAppState::ShownPage shown = CAppState::ms_shownPage.load();
    return m_page == CAppState::ShownPage::Any || shown == CAppState::ShownPage::Any ||
           shown == m_page;
}

bool CMouseMove::inFront() const
{
    return pageShown() && CCommonFun::programInFront();
}

bool CMouseMove::coveredAt(const QPoint &point)
{
    // The manager's active window can lie under a screen locker or a notification: only the
    // stacking order at the point says whether the page is what shows there.
    CDesktopServices *services = CDesktopServices::instance();
    const CDesktopServices::WindowId window = services->findOwnWindow(CAppState::ms_title);
    m_covered = window && services->coveredAt(window, point);
    return m_covered;
}

QString CMouseMove::whyNotSeen() const
{
    return m_covered ? kCoveredLine : QStringLiteral("程序窗口一直不在最前,本次不点击");
}

bool CMouseMove::seenAt(const QPoint &point)
{
    return inFront() && !coveredAt(point);
}

bool CMouseMove::waitForStillFront(const QPoint &firstClick, int &baseline)
{
    // A window just raised, or a page still drawing, changes the screen by itself: measured
    // then, the first click's effect would be the redraw. So the screen is measured before the
    // first pause too, and a measure counts only when it matches the one a pause earlier.
    std::optional<int> previous = measureWatched(QString());
    bool inFront = false;
    for (int test = 0; test < qMax(1, CAppState::ms_frontWait.load()); ++test) {
        if (!pause())
            return false;
        inFront = seenAt(firstClick);
        if (!inFront) {
            previous.reset();
            continue;
        }
        const int size = measure(kMainPicture);
        if (previous && qAbs(size - *previous) <= CAppState::ms_shenDiff.load()) {
            baseline = size;
            return true;
        }
        previous = size;
    }
    m_notInFront = !inFront;
    m_notClicked = inFront ? QStringLiteral("程序画面一直在变化,本次不点击") : whyNotSeen();
    qDebug().noquote() << m_notClicked;
    return false;
}

int CMouseMove::longestSequenceMs()
{
    // The front wait, both waits for a change and the pause before the close click.
    const int pauses = qMax(1, CAppState::ms_frontWait.load()) +
                       2 * (qMax(0, CAppState::ms_waitWin.load()) + 1) + 1;
    return pauses * g_pauseMs.load();
}

bool CMouseMove::waitChange(const QString &name, int baseline, int &lastSize)
{
    const int lastAttempt = qMax(0, CAppState::ms_waitWin.load());
    for (int attempt = 0; attempt <= lastAttempt; ++attempt) {
        qDebug().noquote() << QStringLiteral("wait %1").arg(name) << attempt;
        if (!pause())
            return false;
        lastSize = measure(name);
        if (qAbs(lastSize - baseline) > CAppState::ms_shenDiff.load() && inFront())
            return true;
    }
    qDebug().noquote() << QStringLiteral("%1 pos is error").arg(name);
    return false;
}

bool CMouseMove::applySequence()
{
    m_notInFront = false;
    m_notClicked.clear();
    // An earlier sequence's pictures are never taken for this one's.
    m_pictures.clear();
    for (const QString &name : {kMainPicture, kFormPicture, kResultPicture})
        QFile::remove(picturePath(name));
    const QPoint apply(CAppState::ms_mainX.load(), CAppState::ms_mainY.load());
    const QPoint submit(CAppState::ms_tiBtnX.load(), CAppState::ms_tiBtnY.load());
    const QPoint close(CAppState::ms_tiCloseX.load(), CAppState::ms_tiCloseY.load());
    int mainSize = 0;
    if (!waitForStillFront(apply, mainSize))
        return false;
    clickAt(apply.x(), apply.y());
    int formSize = 0;
    if (!waitChange(kFormPicture, mainSize, formSize)) {
        qDebug().noquote() << "shenqsize pos is error";
        return false;
    }
    // Covered since the form opened, the submit click would land on what covers the page.
    if (!seenAt(submit)) {
        m_notInFront = true;
        qDebug().noquote() << whyNotSeen();
        return false;
    }
    clickAt(submit.x(), submit.y());
    int resultSize = 0;
    // Against the form's image: the result must differ from what the submit click saw.
    const bool ok = waitChange(kResultPicture, formSize, resultSize);
    if (ok && pause() && seenAt(close))
        clickAt(close.x(), close.y());
    return ok;
}

void CMouseMove::slotClickPostion(int x, int y)
{
    // The walk's list click, for the random page only; whatever window is in front.
    m_page = CAppState::ShownPage::Random;
    if (!pause())
        return;
    if (!pageShown())
        qDebug().noquote() << QStringLiteral("随机自动试用页面不在前,本次不点击");
    else if (coveredAt(QPoint(x, y)))
        qDebug().noquote() << kCoveredLine;
    else
        clickAt(x, y);
}

void CMouseMove::answerSequence(void (CMouseMove::*finished)(bool), CAppState::ShownPage page)
{
    m_page = page;
    const bool ok = applySequence();
    // A sequence cut short by the program closing has no result to record.
    if (stopRequested())
        return;
    emit sigSequenceReport(int(page), m_pictures, m_notClicked);
    emit(this->*finished)(ok);
    // After the answer, so the page's text for a failure does not hide why it failed.
    if (m_notInFront)
        emit sigNotInFront();
}

void CMouseMove::slotShouMoveMess()
{
    answerSequence(&CMouseMove::sigShouShenQFinish, CAppState::ShownPage::Manual);
}

void CMouseMove::slotZhiMoveMess()
{
    answerSequence(&CMouseMove::sigZhiShenQFinish, CAppState::ShownPage::Random);
}
