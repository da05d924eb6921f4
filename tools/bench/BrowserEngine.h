#pragma once

#include <QByteArray>
#include <QCoreApplication>

#include <unistd.h>

namespace BrowserEngine {
// What the program does before its application object exists, so a browser in the bench
// starts under the same conditions: no Chromium sandbox for root, shared GL contexts.
inline void prepare()
{
    if (geteuid() == 0) {
        const QByteArray flags = qgetenv("QTWEBENGINE_CHROMIUM_FLAGS");
        if (!flags.contains("--no-sandbox"))
            qputenv("QTWEBENGINE_CHROMIUM_FLAGS", (flags + " --no-sandbox").trimmed());
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
} // namespace BrowserEngine
