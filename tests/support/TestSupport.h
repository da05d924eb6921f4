#pragma once

#include "DesktopProbe.h"
#include "ProgramCopy.h"

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <functional>

namespace TestSupport {
// The built program folder and the source tree.
QString binDir();
QString sourceDir();

// Copies a file, creating the target's folder; false when it could not be copied.
bool copyFile(const QString &from, const QString &to);

// Waits, processing events, until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// A copy of the built program folder in a temporary directory (see ProgramCopy).
class ProgramFolder : public ProgramCopy
{
public:
    // withSettings: copy the shipped settings file too.
    explicit ProgramFolder(bool withSettings = true)
        : ProgramCopy(binDir(), QString(), withSettings)
    {
    }
};

using DesktopProbe::windowsNamed;
using DesktopProbe::xdotool;
// Waits until exactly `count` visible windows have this title.
bool waitForWindowCount(const QString &title, int count, int timeoutMs = 30000);

// What a records database holds: today's success count (-1 when it cannot be read), the
// history rows as "item id|account|state" and the journal's entries as
// "item id|outcome key|reason".
struct History
{
    int todaySuccesses = -1;
    QStringList rows;
    QStringList journal;
};
History readHistory(const QString &databasePath);

// Closes the program's records database and forgets its connection, so that the next
// CDataBase::initDataBase() in this process opens it afresh; with the isolated user folders'
// root, the database's folder goes too.
void closeRecordsDatabase(const QString &home = QString());

// Chromium's sandbox cannot start for root, and the browser needs shared GL contexts; call
// before the application object exists.
void prepareBrowserEngine();

// Points this process's user folders (XDG data, runtime, APPDATA) into a temporary folder.
void isolateUserFolders(const QString &root);
// Keeps every message logged from now on, in place of the usual handler; each call starts
// afresh.
void collectLog();
// The messages kept since collectLog().
const QStringList &collectedLog();
// Whether a kept message starts with the text.
bool logHas(const QString &start);

} // namespace TestSupport

// The main function of a test that shows browser views.
#define KELMORA_BROWSER_TEST_MAIN(TestObject)                                                      \
    int main(int argc, char *argv[])                                                               \
    {                                                                                              \
        TestSupport::prepareBrowserEngine();                                                       \
        QApplication app(argc, argv);                                                              \
        TestObject test;                                                                           \
        QTEST_SET_MAIN_SOURCE_PATH                                                                 \
        return QTest::qExec(&test, argc, argv);                                                    \
    }
