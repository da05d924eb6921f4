#pragma once

#include <QApplication>
#include <QProcess>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <functional>

namespace TestSupport {
// The built program folder and the source tree.
QString binDir();
QString sourceDir();

// Copies a file, creating the target's folder; false when it could not be copied.
bool copyFile(const QString &from, const QString &to);

// Waits, processing events, until the condition holds or the time is up.
bool waitFor(const std::function<bool()> &condition, int timeoutMs);

// A copy of the built program folder in a temporary directory, with its own user folders
// (data, runtime, application data), so a run touches nothing outside it.
class ProgramFolder
{
public:
    // withSettings: copy the shipped settings file too.
    explicit ProgramFolder(bool withSettings = true);

    bool isValid() const { return m_dir.isValid(); }
    QString path() const { return m_dir.path() + QStringLiteral("/program"); }
    QString filePath(const QString &name) const { return path() + QLatin1Char('/') + name; }
    QString home() const { return m_dir.path() + QStringLiteral("/home"); }
    QString appData() const { return home() + QStringLiteral("/appdata"); }
    QString executable() const { return filePath(QStringLiteral("kelmora")); }

    // The environment a run of the program gets: the user folders point inside the copy.
    QProcessEnvironment environment() const;
    // Starts the program; the caller owns the process.
    QProcess *start(QObject *parent = nullptr, const QStringList &args = {}) const;

private:
    QTemporaryDir m_dir;
};

// Runs xdotool (on this process's display) and returns what it printed, trimmed.
QString xdotool(const QStringList &args);
// The ids of the visible windows whose title is exactly this one.
QStringList windowsNamed(const QString &title);
// Waits until exactly `count` visible windows have this title.
bool waitForWindowCount(const QString &title, int count, int timeoutMs = 30000);

// Chromium's sandbox cannot start for root, and the browser needs shared GL contexts; call
// before the application object exists.
void prepareBrowserEngine();

// Points this process's user folders (XDG data, runtime, APPDATA) into a temporary folder.
void isolateUserFolders(const QString &root);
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
