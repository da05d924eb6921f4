#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QtGlobal>

// The process-wide message handler. Nothing is written unless a marker lies in the program
// folder or the folder the program writes in: "debug" sends messages to a dated log file in
// the folder the program writes in, "dbgview" passes them on to the handler that was in place
// before.

void installLogHandler();
void logHandler(QtMsgType type, const QMessageLogContext &context, const QString &message);
void writeLog(const QByteArray &message, const QByteArray &prefix);
// The log file of a day.
QString logFileName(const QDate &day);

// The log file of an executable on a day: a trailing ".exe" gives way to ".yyMMdd.log";
// any other path gets ".yyMMdd.log" appended, so the log never lands in the executable.
QString logFileNameFor(const QString &exePath, const QDate &day);
// One log line as bytes: time stamp, prefix, message, CR LF.
QByteArray logLine(const QDateTime &when, const QByteArray &prefix, const QByteArray &message);
// The message with each control character written as an escape ("\r", "\n", "\t", "\x1b"):
// messages carry page text, which must not start a line of its own or steer a terminal.
QString escapeControlCharacters(const QString &message);
// The prefix of a message type; empty for types that are not written.
QByteArray logPrefix(QtMsgType type);
