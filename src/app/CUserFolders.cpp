#include "CUserFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QStandardPaths>

#include <fcntl.h>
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
    // Checked and closed through one descriptor, never by the path again: a link swapped in
    // for the folder after the check would lead the change of rights elsewhere.
    const int fd = open(QFile::encodeName(folder).constData(),
                        O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    struct stat info = {};
    const bool own = fd >= 0 && fstat(fd, &info) == 0 && info.st_uid == geteuid();
    const bool closed = own && ((info.st_mode & 0777) == 0700 || fchmod(fd, 0700) == 0);
    if (fd >= 0)
        close(fd);
    if (!own)
        qDebug().noquote() << QStringLiteral("私有文件夹不可用:") << folder;
    else if (!closed)
        qDebug().noquote() << QStringLiteral("私有文件夹权限无法设置:") << folder;
    return closed;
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
