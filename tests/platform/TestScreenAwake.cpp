#include "CFakeScreenSaver.h"
#include "CScreenAwake.h"
#include "TestSupport.h"
#include "x11/CX11DesktopServices.h"

#include <QDBusConnection>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/scrnsaver.h>

namespace {
const QString kReason = QStringLiteral("随机试用进行中");
const QString kByBus = QStringLiteral("屏幕保持唤醒: 桌面屏幕保护服务");
const QString kByX11 = QStringLiteral("屏幕保持唤醒: 暂停 X11 屏幕保护");

// The X server's screen saver as another client sees it.
int saverState(Display *display)
{
    XScreenSaverInfo *info = XScreenSaverAllocInfo();
    XScreenSaverQueryInfo(display, DefaultRootWindow(display), info);
    const int state = info->state;
    XFree(info);
    return state;
}
} // namespace

// The screen kept awake: through the desktop's screen saver service on the test's own session
// bus where one answers, each hold let go with its own cookie; else through the fallback, on
// X11 the server's screen saver suspended, seen from another client of the test's own server.
class TestScreenAwake : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::collectLog(); }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void serviceInhibitsUntilReleased_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<bool>("releasedBeforeAnswer");
        QTest::newRow("freedesktop path") << "/org/freedesktop/ScreenSaver" << false;
        // Older desktops serve only the short path: asked after the long one failed.
        QTest::newRow("short path") << "/ScreenSaver" << false;
        // Let go before the service answered: released as soon as the cookie comes.
        QTest::newRow("released at once") << "/org/freedesktop/ScreenSaver" << true;
    }
    void serviceInhibitsUntilReleased()
    {
        QFETCH(QString, path);
        QFETCH(bool, releasedBeforeAnswer);
        CFakeScreenSaver service;
        QVERIFY(service.serve(path));
        int fallbackCalls = 0;
        CScreenAwake awake(QDBusConnection::sessionBus(), [&fallbackCalls](bool) {
            ++fallbackCalls;
            return true;
        });

        const quint64 hold = awake.hold(kReason);
        QVERIFY(hold != 0);
        if (releasedBeforeAnswer)
            awake.release(hold);
        QTRY_COMPARE(service.inhibited().size(), 1);
        QCOMPARE(service.inhibited().first().reason, kReason);
        QCOMPARE(service.inhibited().first().app, QCoreApplication::applicationName());
        QTRY_VERIFY(TestSupport::logHas(kByBus));
        if (!releasedBeforeAnswer) {
            QTest::qWait(200);
            QVERIFY(service.released().isEmpty());
            awake.release(hold);
        }
        QTRY_COMPARE(service.released(), QList<uint>{service.inhibited().first().cookie});
        // A second release of the same hold asks nothing more.
        awake.release(hold);
        QTest::qWait(200);
        QCOMPARE(service.released().size(), 1);
        QCOMPARE(fallbackCalls, 0);
        QVERIFY(TestSupport::logHas(QStringLiteral("屏幕不再保持唤醒:") + kReason));
    }

    void holdsAreIndependent()
    {
        CFakeScreenSaver service;
        QVERIFY(service.serve(QStringLiteral("/org/freedesktop/ScreenSaver")));
        CScreenAwake awake(QDBusConnection::sessionBus(), {});
        const quint64 walk = awake.hold(kReason);
        const quint64 replay = awake.hold(QStringLiteral("多账户同步进行中"));
        QVERIFY(walk != replay);
        QTRY_COMPARE(service.inhibited().size(), 2);
        awake.release(replay);
        QTRY_COMPARE(service.released().size(), 1);
        const auto cookieOf = [&service](const QString &reason) {
            for (const CFakeScreenSaver::Inhibition &inhibition : service.inhibited()) {
                if (inhibition.reason == reason)
                    return inhibition.cookie;
            }
            return 0u;
        };
        QCOMPARE(service.released().first(), cookieOf(QStringLiteral("多账户同步进行中")));
        awake.release(walk);
        QTRY_COMPARE(service.released().size(), 2);
        QCOMPARE(service.released().last(), cookieOf(kReason));
    }

    // Without a service the fallback is on while any hold lasts, once; without either the
    // log says the screen may sleep.
    void fallbackWithoutService_data()
    {
        QTest::addColumn<bool>("connected");
        QTest::addColumn<bool>("fallbackWorks");
        QTest::newRow("bus without service") << true << true;
        QTest::newRow("no bus") << false << true;
        QTest::newRow("fallback fails too") << true << false;
    }
    void fallbackWithoutService()
    {
        QFETCH(bool, connected);
        QFETCH(bool, fallbackWorks);
        const QDBusConnection bus =
            connected
                ? QDBusConnection::sessionBus()
                : QDBusConnection::connectToBus(
                      QStringLiteral("unix:path=/nonexistent/kelmora-bus"), QStringLiteral("none"));
        QCOMPARE(bus.isConnected(), connected);
        QList<bool> calls;
        {
            CScreenAwake awake(bus, [&calls, fallbackWorks](bool on) {
                calls << on;
                return fallbackWorks;
            });
            const quint64 first = awake.hold(kReason);
            const quint64 second = awake.hold(QStringLiteral("多账户同步进行中"));
            QTRY_COMPARE(calls.size(), fallbackWorks ? 1 : 2);
            if (fallbackWorks) {
                QTRY_COMPARE(TestSupport::collectedLog().filter(kByX11).size(), 2);
                awake.release(first);
                QCOMPARE(calls, QList<bool>{true});
                awake.release(second);
                QCOMPARE(calls, (QList<bool>{true, false}));
            } else {
                QCOMPARE(calls, (QList<bool>{true, true}));
                QVERIFY(TestSupport::logHas(QStringLiteral("无法保持屏幕唤醒(")));
                awake.release(first);
                awake.release(second);
                QCOMPARE(calls.size(), 2);
                QVERIFY(!TestSupport::logHas(kByX11));
            }
        }
        QVERIFY(!TestSupport::logHas(kByBus));
        if (!connected)
            QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    // On the test's own X server with a one-second screen saver: it comes on when nothing
    // holds it, stays off under the hold, and comes on again after.
    void x11SaverSuspendedWhileHeld()
    {
        Display *display = XOpenDisplay(nullptr);
        QVERIFY(display);
        int eventBase = 0;
        int errorBase = 0;
        QVERIFY(XScreenSaverQueryExtension(display, &eventBase, &errorBase));
        XSetScreenSaver(display, 1, 0, DontPreferBlanking, AllowExposures);
        XSync(display, False);
        QTRY_COMPARE_WITH_TIMEOUT(saverState(display), ScreenSaverOn, 10000);

        // As when the user starts a walk: the screen is in use.
        XForceScreenSaver(display, ScreenSaverReset);
        XSync(display, False);
        CX11DesktopServices services;
        const quint64 hold = services.holdScreenAwake(kReason);
        QTRY_VERIFY(TestSupport::logHas(kByX11));
        QTest::qWait(3000);
        QCOMPARE(saverState(display), ScreenSaverOff);

        services.releaseScreenAwake(hold);
        QTRY_COMPARE_WITH_TIMEOUT(saverState(display), ScreenSaverOn, 10000);
        XForceScreenSaver(display, ScreenSaverReset);
        XSetScreenSaver(display, 0, 0, DefaultBlanking, DefaultExposures);
        XCloseDisplay(display);
    }
};

QTEST_MAIN(TestScreenAwake)
#include "TestScreenAwake.moc"
