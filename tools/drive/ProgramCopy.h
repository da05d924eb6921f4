#pragma once

#include "ProgramPlace.h"

#include <QProcess>
#include <QString>
#include <QTemporaryDir>

#include <memory>

// A copy of the built program folder with its own user folders (data, runtime, application
// data), so a run of the program touches nothing outside it.
class ProgramCopy : public ProgramPlace
{
public:
    // Copies binDir's files into root/program (root is emptied first); without a root, into
    // a temporary directory removed with this object. withSettings: copy the shipped
    // settings file too.
    explicit ProgramCopy(const QString &binDir, const QString &root = QString(),
                         bool withSettings = true);

    bool isValid() const { return !m_root.isEmpty(); }
    QString root() const { return m_root; }
    QString path() const { return m_root + QStringLiteral("/program"); }
    QString filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }
    QString home() const { return m_root + QStringLiteral("/home"); }
    QString appData() const { return home() + QStringLiteral("/appdata"); }
    QString executable() const { return filePath(QStringLiteral("kelmora")); }
    // The copy is writable, so the program writes beside its executable.
    QString dataFolder() const override { return path(); }
    QString databasePath() const override
    {
        return appData() + QStringLiteral("/KelmoraS/mlauicens.dll");
    }

    // The environment a run of the program gets: the user folders point inside the copy.
    QProcessEnvironment environment() const;
    QProcess *start(QObject *parent = nullptr, const QStringList &args = {}) const override;

private:
    std::unique_ptr<QTemporaryDir> m_temporary;
    QString m_root;
};
