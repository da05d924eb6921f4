#include "CMouseMove.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CScreenCapture.h"

#include <QBuffer>
#include <QDebug>
#include <QFile>
#include <QThread>

#include <atomic>

namespace {
int initialPauseMs()
{
    bool ok = false;
    const int ms = qEnvironmentVariableIntValue("KELMORA_CLICK_PAUSE_MS", &ok);
    return ok && ms >= 0 ? ms : 1000;
}

std::atomic<int> g_pauseMs{initialPauseMs()};

void pause()
{
    QThread::msleep(unsigned(g_pauseMs.load()));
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
        QFile file(CCommonFun::programDataFolder() + QStringLiteral("/image/") +
                   QStringLiteral("%1.png").arg(name));
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(png);
    }
    return int(png.size());
}

void CMouseMove::clickAt(int x, int y)
{
    CDesktopServices *services = CDesktopServices::instance();
    switch (CAppState::ms_showCursor.load()) {
    case 0:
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

bool CMouseMove::waitForFront()
{
    const int lastAttempt = qMax(0, CAppState::ms_waitWin.load());
    for (int attempt = 0; attempt <= lastAttempt; ++attempt) {
        pause();
        if (CCommonFun::programInFront())
            return true;
    }
    qDebug().noquote() << QStringLiteral("程序窗口不在最前面, 不点击");
    return false;
}

bool CMouseMove::waitChange(const QString &name, int baseline, int &lastSize)
{
    const int lastAttempt = qMax(0, CAppState::ms_waitWin.load());
    for (int attempt = 0; attempt <= lastAttempt; ++attempt) {
        qDebug().noquote() << QStringLiteral("wait %1").arg(name) << attempt;
        pause();
        lastSize = measureWatched(name);
        if (qAbs(lastSize - baseline) > CAppState::ms_shenDiff.load() &&
            CCommonFun::programInFront())
            return true;
    }
    qDebug().noquote() << QStringLiteral("%1 pos is error").arg(name);
    return false;
}

bool CMouseMove::applySequence()
{
    m_notInFront = !waitForFront();
    if (m_notInFront)
        return false;
    const int mainSize = measureWatched(QStringLiteral("mainsize"));
    clickAt(CAppState::ms_mainX.load(), CAppState::ms_mainY.load());
    int formSize = 0;
    if (!waitChange(QStringLiteral("shenqsize"), mainSize, formSize)) {
        qDebug().noquote() << "shenqsize pos is error";
        return false;
    }
    clickAt(CAppState::ms_tiBtnX.load(), CAppState::ms_tiBtnY.load());
    int resultSize = 0;
    // Against the form's image: the result must differ from what the submit click saw.
    const bool ok = waitChange(QStringLiteral("sucessSize"), formSize, resultSize);
    if (ok) {
        pause();
        clickAt(CAppState::ms_tiCloseX.load(), CAppState::ms_tiCloseY.load());
    }
    return ok;
}

void CMouseMove::slotClickPostion(int x, int y)
{
    pause();
    clickAt(x, y);
}

void CMouseMove::slotShouMoveMess()
{
    emit sigShouShenQFinish(applySequence());
    // After the answer, so the page's text for a failure does not hide why it failed.
    if (m_notInFront)
        emit sigNotInFront();
}

void CMouseMove::slotZhiMoveMess()
{
    emit sigZhiShenQFinish(applySequence());
    if (m_notInFront)
        emit sigNotInFront();
}
