/*
 * Checks when CShowWebMw::checkFrontWindow() allows clicking, using a scripted desktop instead of
 * the real window stack. Each row of check_data() lists the windows from the top down, the
 * foreground id and the expected outcome. init() installs a new fake before each row, and check()
 * fills it before making the call. The outcome is then read from the return value, the tip text,
 * the fake's raise events, the log and the state of a real widget.
 */
#include "CAppState.h"
#include "CShowWebMw.h"
#include "fake/CFakeDesktopServices.h"

#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QtTest>

namespace {
using Window = CFakeDesktopServices::FakeWindow;

const QString kTitle = QStringLiteral("KelmoraV5.4.2");
const QString kTrialTip = QStringLiteral("<font size=5>正在试用途中...</font>");
const QString kRaiseLog = QStringLiteral("窗体非程序窗口 因此强制将程序切换当前窗口");
const QString kNotInFront = QStringLiteral("程序窗口无法切换到最前面,请点击程序窗口后再试");
constexpr qint64 kOurPid = 100;
constexpr qint64 kOtherPid = 200;

// Our main window, another window of ours, a window of another program with our title, and
// an unrelated window.
const Window kMain{1, kTitle, kOurPid};
const Window kOwnDialog{2, QStringLiteral("功能设置"), kOurPid};
const Window kImpostor{3, kTitle, kOtherPid};
const Window kTerminal{4, QStringLiteral("Terminal"), kOtherPid};

QStringList g_log;

// Qt takes a plain function as message handler, so the messages go to g_log rather than to a
// member of the test.
void recordLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log << message;
}
} // namespace

Q_DECLARE_METATYPE(QList<Window>)

class TestFrontWindow : public QObject
{
    Q_OBJECT

private:
    // Not owned: init() hands the object to CDesktopServices and keeps this address to script the
    // fake.
    CFakeDesktopServices *m_desktop = nullptr;

private slots:
    void init()
    {
        auto desktop = std::make_unique<CFakeDesktopServices>();
        m_desktop = desktop.get();
        CDesktopServices::setInstance(std::move(desktop));
        CAppState::ms_exeName = QStringLiteral("kelmora");
        g_log.clear();
    }

    void cleanupTestCase() { CDesktopServices::setInstance(nullptr); }

    void check_data()
    {
        QTest::addColumn<QList<Window>>("windows");
        QTest::addColumn<quint64>("foreground");
        QTest::addColumn<QString>("ourExeName");
        QTest::addColumn<bool>("mayClick");
        QTest::addColumn<QString>("raised");

        QTest::newRow("in front") << QList<Window>{kMain, kTerminal} << quint64(1) << "kelmora"
                                  << true << "";
        QTest::newRow("executable in other letter case")
            << QList<Window>{kMain} << quint64(1) << "KELMORA" << true << "";
        QTest::newRow("own dialog in front: raised")
            << QList<Window>{kOwnDialog, kMain} << quint64(2) << "kelmora" << true << "top 1";
        // Window 5 differs from the main window only in letter case and is not accepted as it,
        // while the executable name in an earlier row matches in any case.
        QTest::newRow("title in other letter case: raised")
            << QList<Window>{{5, kTitle.toLower(), kOurPid}, kMain} << quint64(5) << "kelmora"
            << true << "top 1";
        // The window to raise is found by title alone: 3 comes before 1 in the list, so 3 is
        // raised although its process is xterm.
        QTest::newRow("other program with our title: raised")
            << QList<Window>{kTerminal, kImpostor, kMain} << quint64(3) << "kelmora" << true
            << "top 3";
        QTest::newRow("other program in front: raised")
            << QList<Window>{kTerminal, kMain} << quint64(4) << "kelmora" << true << "top 1";
        QTest::newRow("no foreground window: raised")
            << QList<Window>{kTerminal, kMain} << quint64(0) << "kelmora" << true << "top 1";
        // Window 3 has the title and is topmost but belongs to xterm, so nothing is raised and
        // clicking is refused.
        QTest::newRow("our title already on top: not raisable")
            << QList<Window>{kImpostor, kMain} << quint64(3) << "kelmora" << false << "";
        QTest::newRow("no window with our title: not raisable")
            << QList<Window>{kTerminal, kOwnDialog} << quint64(4) << "kelmora" << false << "";
    }

    void check()
    {
        QFETCH(QList<Window>, windows);
        QFETCH(quint64, foreground);
        QFETCH(QString, ourExeName);
        QFETCH(bool, mayClick);
        QFETCH(QString, raised);
        m_desktop->setWindows(windows);
        m_desktop->setProcessExeName(kOurPid, ourExeName);
        m_desktop->setProcessExeName(kOtherPid, QStringLiteral("xterm"));
        m_desktop->setForeground(foreground);

        // Never shown here, so it can be visible afterwards only if the call showed it.
        QWidget mainWindow;
        mainWindow.setWindowTitle(kTitle);
        QLabel tip;
        // The handler is swapped for this one call and put back before the first comparison,
        // because a failing QCOMPARE returns at once and would leave it installed.
        const QtMessageHandler previous = qInstallMessageHandler(recordLog);
        const bool result = CShowWebMw::checkFrontWindow(kTitle, &tip, &mainWindow);
        qInstallMessageHandler(previous);

        QCOMPARE(result, mayClick);
        // Without a way to the front the tip line says so instead of the trial state.
        QCOMPARE(tip.text(),
                 mayClick ? kTrialTip
                          : QStringLiteral("<font size=5 color=white>%1</font>").arg(kNotInFront));
        QStringList tops = m_desktop->events().filter(QRegularExpression(QStringLiteral("^top ")));
        QCOMPARE(tops, raised.isEmpty() ? QStringList() : QStringList{raised});
        // The raise message is logged before the outcome is known: success by raising gives one
        // entry, failure gives that entry and then the refusal.
        const bool inFront = mayClick && raised.isEmpty();
        const QStringList expectedLog = inFront    ? QStringList()
                                        : mayClick ? QStringList{kRaiseLog}
                                                   : QStringList{kRaiseLog, kNotInFront};
        QCOMPARE(g_log, expectedLog);
        if (!raised.isEmpty()) {
            // Shown over the available area.
            QVERIFY(mainWindow.isVisible());
            QCOMPARE(mainWindow.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        } else {
            QVERIFY(!mainWindow.isVisible());
        }
    }
};

QTEST_MAIN(TestFrontWindow)
#include "TestFrontWindow.moc"
