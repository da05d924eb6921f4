#include "TestSupport.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QThread>

#include <unistd.h>

namespace TestSupport {

QString binDir()
{
    return QStringLiteral(KELMORA_BIN_DIR);
}

QString sourceDir()
{
    return QStringLiteral(KELMORA_SOURCE_DIR);
}

bool copyFile(const QString &from, const QString &to)
{
    QDir().mkpath(QFileInfo(to).absolutePath());
    QFile::remove(to);
    return QFile::copy(from, to);
}

bool waitFor(const std::function<bool()> &condition, int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (!condition()) {
        if (deadline.hasExpired())
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(10);
    }
    return true;
}

ProgramFolder::ProgramFolder(bool withSettings)
{
    if (!m_dir.isValid())
        return;
    QDir().mkpath(path());
    QDir().mkpath(appData());
    QDir().mkpath(home() + QStringLiteral("/runtime"));
    QFile::setPermissions(home() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDirIterator it(binDir(), QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(binDir()).relativeFilePath(from);
        if (relative.startsWith(QStringLiteral("image/")) ||
            relative.contains(QStringLiteral(".log")))
            continue;
        if (!withSettings && relative == QStringLiteral("cxauto.xdv"))
            continue;
        copyFile(from, filePath(relative));
        QFile::setPermissions(filePath(relative), QFileInfo(from).permissions());
    }
}

QProcessEnvironment ProgramFolder::environment() const
{
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("APPDATA"), appData());
    return env;
}

QProcess *ProgramFolder::start(QObject *parent, const QStringList &args) const
{
    auto *process = new QProcess(parent);
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(path());
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(executable(), args);
    return process;
}

QString xdotool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList windowsNamed(const QString &title)
{
    const QString out =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

bool waitForWindowCount(const QString &title, int count, int timeoutMs)
{
    return waitFor([&] { return windowsNamed(title).size() == count; }, timeoutMs);
}

void prepareBrowserEngine()
{
    if (geteuid() == 0)
        qputenv("QTWEBENGINE_CHROMIUM_FLAGS", "--no-sandbox");
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

void isolateUserFolders(const QString &root)
{
    QDir().mkpath(root + QStringLiteral("/appdata"));
    QDir().mkpath(root + QStringLiteral("/runtime"));
    QFile::setPermissions(root + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    qputenv("HOME", root.toLocal8Bit());
    qputenv("XDG_DATA_HOME", (root + QStringLiteral("/data")).toLocal8Bit());
    qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/config")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", (root + QStringLiteral("/cache")).toLocal8Bit());
    qputenv("XDG_RUNTIME_DIR", (root + QStringLiteral("/runtime")).toLocal8Bit());
    qputenv("APPDATA", (root + QStringLiteral("/appdata")).toLocal8Bit());
}

} // namespace TestSupport
