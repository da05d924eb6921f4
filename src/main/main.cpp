#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CLog.h"
#include "CShowWebMw.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QTime>

#include <cstdlib>
#include <unistd.h>

namespace {
// The running copy holds this lock; a copy that dies, even by SIGKILL, leaves a lock whose
// process is gone, which the next start recognises as stale and takes over.
QString instanceLockPath()
{
    QString folder = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (folder.isEmpty() || !QDir(folder).exists())
        folder = QDir::tempPath();
    return folder + QStringLiteral("/kelmora.%1.lock").arg(getuid());
}

void prepareBrowserEngine()
{
    // Chromium's sandbox cannot start for root; everyone else keeps it.
    if (geteuid() == 0) {
        QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace

int main(int argc, char *argv[])
{
    const QString platformNote = CDesktopServices::prepareQtPlatform();
    prepareBrowserEngine();
    QApplication app(argc, argv);

    const QString imageFolder = CCommonFun::programDataFolder() + QStringLiteral("/image");
    if (!QDir(imageFolder).exists() && QDir().mkdir(imageFolder))
        qDebug().noquote() << QStringLiteral("文件夹创建成功");

    installLogHandler();
    if (!platformNote.isEmpty())
        qDebug().noquote() << platformNote;

    const QString exePath = QCoreApplication::applicationFilePath();
    const int slash = exePath.lastIndexOf(QLatin1Char('/'));
    CAppState::ms_exeName = slash < 0 ? QString() : exePath.mid(slash + 1);

    std::srand(unsigned(QTime(0, 0).secsTo(QTime::currentTime())));

    const QScreen *screen = QGuiApplication::primaryScreen();
    CAppState::ms_screenWidth = screen->size().width();
    CAppState::ms_screenHeight = screen->size().height();
    CAppState::ms_pixelRatio = screen->devicePixelRatio();

    QLockFile instanceLock(instanceLockPath());
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0))
        return 0;

    CShowWebMw window;
    CShowWebMw::showOnAvailableArea(&window);
    return app.exec();
}
