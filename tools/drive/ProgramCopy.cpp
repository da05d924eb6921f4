/*
 * Builds a separate program folder and user folders under one root, then starts the program there
 * with its environment pointing into them. An empty root path marks a copy that could not be set
 * up.
 */
#include "ProgramCopy.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

ProgramCopy::ProgramCopy(const QString &binDir, const QString &root, bool withSettings)
{
    if (root.isEmpty()) {
        m_temporary = std::make_unique<QTemporaryDir>();
        if (!m_temporary->isValid())
            return;
        m_root = m_temporary->path();
    } else {
        // Everything under the given root is deleted, so it must not be a folder that holds
        // anything worth keeping.
        QDir(root).removeRecursively();
        if (!QDir().mkpath(root))
            return;
        m_root = QDir(root).absolutePath();
    }
    QDir().mkpath(path());
    QDir().mkpath(appData());
    QDir().mkpath(home() + QStringLiteral("/runtime"));
    // A runtime directory is expected to be accessible to its owner alone.
    QFile::setPermissions(home() + QStringLiteral("/runtime"),
                          QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QDirIterator it(binDir, QDir::Files | QDir::NoDotAndDotDot, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString from = it.next();
        const QString relative = QDir(binDir).relativeFilePath(from);
        // Images and logs stay behind; the match is on ".log" anywhere in the relative path, so
        // "run.log.1" is left out too.
        if (relative.startsWith(QStringLiteral("image/")) ||
            relative.contains(QStringLiteral(".log")))
            continue;
        if (!withSettings && relative == QStringLiteral("cxauto.xdv"))
            continue;
        const QString to = filePath(relative);
        // QFile::copy does not create folders, so the target's folder must exist first.
        QDir().mkpath(QFileInfo(to).absolutePath());
        QFile::copy(from, to);
        QFile::setPermissions(to, QFileInfo(from).permissions());
    }
}

QProcessEnvironment ProgramCopy::environment() const
{
    // Starting from the system environment keeps such things as the display and search path.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home());
    env.insert(QStringLiteral("XDG_DATA_HOME"), home() + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home() + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home() + QStringLiteral("/cache"));
    env.insert(QStringLiteral("XDG_RUNTIME_DIR"), home() + QStringLiteral("/runtime"));
    env.insert(QStringLiteral("APPDATA"), appData());
    return env;
}

QProcess *ProgramCopy::start(QObject *parent, const QStringList &args) const
{
    auto *process = new QProcess(parent);
    process->setProcessEnvironment(environment());
    process->setWorkingDirectory(path());
    // The program's output goes straight to this process's own streams and cannot be read from the
    // returned object.
    process->setProcessChannelMode(QProcess::ForwardedChannels);
    process->start(executable(), args);
    return process;
}
