/*
 * Runs the CCommonFun window queries against a fake desktop and compares their answers with
 * expected ones. Before each test row a new fake is installed as the CDesktopServices instance,
 * and afterwards it is taken out again, so no window list or recorded event carries over between
 * rows. A test scripts the fake through m_fake, calls the CCommonFun functions, which reach the
 * fake through that shared instance, and then checks the return values or the events the fake
 * recorded.
 */
#include "CAppState.h"
#include "CCommonFun.h"
#include "fake/CFakeDesktopServices.h"

#include <QTest>

namespace {
using Fake = CFakeDesktopServices;
using Windows = QList<Fake::FakeWindow>;
} // namespace

// The window queries' own rules on a scripted desktop; the X11 tests show the same on real
// windows.
class TestWindowQueries : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void setTopWindow_data();
    void setTopWindow();
    void programInFront_data();
    void programInFront();

private:
    // Not owned: valid from init() until cleanup() takes the instance out.
    Fake *m_fake = nullptr;
};

void TestWindowQueries::init()
{
    auto fake = std::make_unique<Fake>();
    // Taken before the move below, which leaves the local pointer empty.
    m_fake = fake.get();
    CDesktopServices::setInstance(std::move(fake));
}

void TestWindowQueries::cleanup()
{
    CDesktopServices::setInstance(nullptr);
}

void TestWindowQueries::setTopWindow_data()
{
    QTest::addColumn<Windows>("windows");
    QTest::addColumn<QString>("title");
    QTest::addColumn<bool>("raised");
    QTest::addColumn<QStringList>("events");
    // Listed from the top down, each as id, title and process id. Window 1 is the top one, and the
    // two twins differ only in id and process.
    const Windows desktop{{1, QStringLiteral("Top"), 10},
                          {2, QString(), 10},
                          {3, QStringLiteral("Twin"), 20},
                          {4, QStringLiteral("Twin"), 30}};
    // False means nothing was raised, not that the title is missing: window 1 matches but needs no
    // raising.
    QTest::newRow("already on top") << desktop << QStringLiteral("Top") << false << QStringList{};
    QTest::newRow("no such title") << desktop << QStringLiteral("Nobody") << false << QStringList{};
    QTest::newRow("first of two below the top")
        << desktop << QStringLiteral("Twin") << true << QStringList{QStringLiteral("top 3")};
    // Window 2 has an empty title too, yet an empty search must not raise it.
    QTest::newRow("untitled windows never match") << desktop << QString() << false << QStringList{};
    QTest::newRow("untitled top window")
        << Windows{{5, QString(), 1}, {6, QStringLiteral("Kelmora"), 2}}
        << QStringLiteral("Kelmora") << true << QStringList{QStringLiteral("top 6")};
    QTest::newRow("no windows") << Windows{} << QStringLiteral("Top") << false << QStringList{};
}

void TestWindowQueries::setTopWindow()
{
    QFETCH(Windows, windows);
    QFETCH(QString, title);
    QFETCH(bool, raised);
    QFETCH(QStringList, events);
    m_fake->setWindows(windows);
    QCOMPARE(CCommonFun::setTopWindow(title), raised);
    // Also catches a raise of the wrong window, or one made although the answer was false.
    QCOMPARE(m_fake->events(), events);
}

void TestWindowQueries::programInFront_data()
{
    QTest::addColumn<QString>("ownName");
    QTest::addColumn<Fake::WindowId>("foreground");
    QTest::addColumn<bool>("inFront");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("exeName");
    QTest::newRow("ours, other letter case")
        << QStringLiteral("kelmora") << Fake::WindowId(1) << true
        << QStringLiteral("Kelmora 主窗口") << QStringLiteral("KelMora");
    QTest::newRow("another program") << QStringLiteral("kelmora") << Fake::WindowId(2) << false
                                     << QStringLiteral("Browser") << QStringLiteral("firefox");
    // Window 3 belongs to process 0, which gets no name, so the title is known while the program
    // name stays empty.
    QTest::newRow("owner unknown") << QStringLiteral("kelmora") << Fake::WindowId(3) << false
                                   << QStringLiteral("Unknown") << QString();
    QTest::newRow("no foreground window")
        << QStringLiteral("kelmora") << Fake::WindowId(0) << false << QString() << QString();
    // No name on either side is no match: an unknown owner is never taken for us.
    QTest::newRow("own name not set")
        << QString() << Fake::WindowId(3) << false << QStringLiteral("Unknown") << QString();
}

void TestWindowQueries::programInFront()
{
    QFETCH(QString, ownName);
    QFETCH(Fake::WindowId, foreground);
    QFETCH(bool, inFront);
    QFETCH(QString, title);
    QFETCH(QString, exeName);
    m_fake->setWindows({{1, QStringLiteral("Kelmora 主窗口"), 100},
                        {2, QStringLiteral("Browser"), 200},
                        {3, QStringLiteral("Unknown"), 0}});
    m_fake->setProcessExeName(100, QStringLiteral("KelMora"));
    m_fake->setProcessExeName(200, QStringLiteral("firefox"));
    m_fake->setForeground(foreground);
    // Static and not reset by cleanup(), so every row sets it before asking.
    CAppState::ms_exeName = ownName;
    QCOMPARE(CCommonFun::programInFront(), inFront);
    QCOMPARE(CCommonFun::foregroundTitle(), title);
    QCOMPARE(CCommonFun::foregroundExeName(), exeName);
}

// Needs no display, since the fake stands in for the desktop.
QTEST_GUILESS_MAIN(TestWindowQueries)
#include "TestWindowQueries.moc"
