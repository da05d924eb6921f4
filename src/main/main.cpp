#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CLog.h"
#include "CShowWebMw.h"
#include "CUserFolders.h"

#include <QApplication>
#include <QDebug>
#include <QDir>
#include <QLockFile>
#include <QScreen>
#include <QTime>

#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>

namespace {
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
    // Everything the program writes is the user's alone (settings with the login name, the
    // history, pictures of the screen, logs, the password key): files are made 0600 and
    // folders 0700 from the first write on, the browser engine's included.
    umask(077);
    const QString platformNote = CDesktopServices::prepareQtPlatform();
    prepareBrowserEngine();
    QApplication app(argc, argv);

    const QString imageFolder = CCommonFun::programDataFolder() + QStringLiteral("/image");
    if (!QDir(imageFolder).exists() && QDir().mkdir(imageFolder))
        qDebug().noquote() << QStringLiteral("文件夹创建成功");

    installLogHandler();
    CCommonFun::installQtTranslation();
    if (!platformNote.isEmpty())
        qDebug().noquote() << platformNote;

    const QString exePath = QCoreApplication::applicationFilePath();
    const int slash = exePath.lastIndexOf(QLatin1Char('/'));
    CAppState::ms_exeName = slash < 0 ? QString() : exePath.mid(slash + 1);

    std::srand(unsigned(QTime(0, 0).secsTo(QTime::currentTime())));

    CAppState::ms_pixelRatio = QGuiApplication::primaryScreen()->devicePixelRatio();

    // The running copy holds this lock; a copy that dies, even by SIGKILL, leaves a lock whose
    // process is gone, which the next start recognises as stale and takes over.
    const QString lockPath = CUserFolders::instanceLockPath();
    if (lockPath.isEmpty()) {
        CCommonFun::showMessage(QStringLiteral("错误"),
                                QStringLiteral("<font color='red' size=5><B>无法建立私有的运行"
                                               "文件夹，程序不能启动！</B></font>"),
                                nullptr);
        return 0;
    }
    QLockFile instanceLock(lockPath);
    instanceLock.setStaleLockTime(0);
    if (!instanceLock.tryLock(0))
        return 0;

    CShowWebMw window;
    CShowWebMw::showOnAvailableArea(&window);
    return app.exec();
}
