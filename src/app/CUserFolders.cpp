#include "CUserFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

QString CUserFolders::dataFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/KelmoraS");
}

bool CUserFolders::makePrivateFolder(const QString &folder)
{
    QDir().mkpath(folder);
    const QByteArray path = QFile::encodeName(folder);
    // lstat, not stat: a link planted at the folder's place must not lead elsewhere.
    struct stat info = {};
    if (lstat(path.constData(), &info) != 0 || !S_ISDIR(info.st_mode) || info.st_uid != geteuid()) {
        qDebug().noquote() << QStringLiteral("私有文件夹不可用:") << folder;
        return false;
    }
    if ((info.st_mode & 0777) != 0700 && chmod(path.constData(), 0700) != 0) {
        qDebug().noquote() << QStringLiteral("私有文件夹权限无法设置:") << folder;
        return false;
    }
    return true;
}

QString CUserFolders::instanceLockPath()
{
    const QString name = QStringLiteral("/kelmora.%1.lock").arg(getuid());
    const QString runtime = qEnvironmentVariable("XDG_RUNTIME_DIR");
    // Only a runtime folder that is the user's alone: in one another account owns or may
    // write in (a variable left over from another session, a shared folder) that account
    // could hold the lock and keep the program from ever starting.
    struct stat info = {};
    if (!runtime.isEmpty() && lstat(QFile::encodeName(runtime).constData(), &info) == 0) {
        if (S_ISDIR(info.st_mode) && info.st_uid == geteuid() && (info.st_mode & 0777) == 0700)
            return runtime + name;
        qDebug().noquote() << QStringLiteral("运行文件夹不是私有的,不使用:") << runtime;
    }
    // The shared temp folder would let any account take the lock's name first and keep the
    // program from ever starting; the user's own data folder cannot be written by others.
    const QString folder = dataFolder();
    return !folder.isEmpty() && makePrivateFolder(folder) ? folder + name : QString();
}
