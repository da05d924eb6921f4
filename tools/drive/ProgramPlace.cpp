#include "ProgramPlace.h"

#include <QDir>
#include <QFile>

QString ProgramPlace::logText() const
{
    QString text;
    const QDir folder(dataFolder());
    for (const QString &name : folder.entryList({QStringLiteral("*.log*")}, QDir::Files)) {
        QFile file(folder.filePath(name));
        if (file.open(QIODevice::ReadOnly))
            text += QString::fromUtf8(file.readAll());
    }
    return text;
}
