#include "CLog.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QMutex>
#include <QMutexLocker>

namespace {
// Both threads log; one lock keeps their lines whole and the file name and count in step.
QMutex &logMutex()
{
    static QMutex mutex;
    return mutex;
}

// Beside the executable, or in the user's program folder when the program writes there.
bool markerExists(const QString &name)
{
    for (const QString &folder :
         {QCoreApplication::applicationDirPath(), CCommonFun::programDataFolder()}) {
        if (QFileInfo::exists(folder + QLatin1Char('/') + name))
            return true;
    }
    return false;
}
} // namespace

QString logFileNameFor(const QString &exePath, const QDate &day)
{
    const QString suffix = day.toString(QStringLiteral(".yyMMdd")) + QStringLiteral(".log");
    const QString exe = QStringLiteral(".exe");
    if (exePath.endsWith(exe, Qt::CaseSensitive))
        return exePath.left(exePath.size() - exe.size()) + suffix;
    return exePath + suffix;
}

QString logFileName(const QDate &day)
{
    // Named after the executable, in the folder the program writes in.
    const QString exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    return logFileNameFor(CCommonFun::programDataFolder() + QLatin1Char('/') + exeName, day);
}

QByteArray logLine(const QDateTime &when, const QByteArray &prefix, const QByteArray &message)
{
    QByteArray line = when.toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")).toLatin1();
    line += prefix;
    line += message;
    line += "\r\n";
    return line;
}

QByteArray logPrefix(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QByteArrayLiteral("[debug] ");
    case QtWarningMsg:
        return QByteArrayLiteral("[warn-] ");
    case QtCriticalMsg:
    case QtFatalMsg:
        return QByteArrayLiteral("[Fatal]");
    case QtInfoMsg:
        break;
    }
    return {};
}

void writeLog(const QByteArray &message, const QByteArray &prefix)
{
    QMutexLocker lock(&logMutex());
    // A line goes into the file of its own day: a night's run goes on in the new day's file.
    const QDateTime now = CClock::now();
    if (now.date() != CAppState::ms_logDay) {
        CAppState::ms_logDay = now.date();
        CAppState::ms_logFileName = logFileName(now.date());
    }
    QFile file(CAppState::ms_logFileName);
    if (file.open(QIODevice::WriteOnly | QIODevice::Append))
        file.write(logLine(now, prefix, message));
}

namespace {
// Line and paragraph separators end a line for many readers; the bidirectional marks,
// embeddings, overrides and isolates reorder what follows them on screen.
bool splitsOrReorders(char16_t unit)
{
    return unit == 0x061c || unit == 0x200e || unit == 0x200f ||
           (unit >= 0x2028 && unit <= 0x202e) || (unit >= 0x2066 && unit <= 0x2069);
}
} // namespace

QString escapeControlCharacters(const QString &message)
{
    QString escaped;
    escaped.reserve(message.size());
    for (const QChar ch : message) {
        if (splitsOrReorders(ch.unicode())) {
            escaped += QStringLiteral("\\u%1").arg(unsigned(ch.unicode()), 4, 16, QLatin1Char('0'));
            continue;
        }
        if (ch.category() != QChar::Other_Control) {
            escaped += ch;
            continue;
        }
        switch (ch.unicode()) {
        case u'\n':
            escaped += QLatin1String("\\n");
            break;
        case u'\r':
            escaped += QLatin1String("\\r");
            break;
        case u'\t':
            escaped += QLatin1String("\\t");
            break;
        default:
            escaped += QStringLiteral("\\x%1").arg(unsigned(ch.unicode()), 2, 16, QLatin1Char('0'));
        }
    }
    return escaped;
}

void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    // Messages carry page text (questions, answers, addresses): one message stays one line,
    // and no terminal control sequence reaches the debugger output.
    const QString text = escapeControlCharacters(message);
    if (CAppState::ms_dbgView && CAppState::ms_prevHandler)
        CAppState::ms_prevHandler(type, context, text);
    if (!CAppState::ms_fileLog)
        return;
    const QByteArray prefix = logPrefix(type);
    if (!prefix.isEmpty())
        writeLog(text.toLocal8Bit(), prefix);
}

void installLogHandler()
{
    if (CAppState::ms_logInstalled)
        return;
    CAppState::ms_dbgView = markerExists(QStringLiteral("dbgview"));
    CAppState::ms_fileLog = markerExists(QStringLiteral("debug"));
    CAppState::ms_prevHandler = qInstallMessageHandler(logHandler);
    CAppState::ms_logInstalled = true;
}
