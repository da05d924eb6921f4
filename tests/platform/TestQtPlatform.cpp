#include "CDesktopServices.h"

#include <QTest>

// Which Qt platform the program starts with: X11 through XWayland in a Wayland session, since
// only X11 lets it click and read the screen; the user's own choice always stands.
class TestQtPlatform : public QObject
{
    Q_OBJECT

private slots:
    void choice_data()
    {
        QTest::addColumn<QStringList>("variables");
        QTest::addColumn<QString>("platform");
        QTest::newRow("X11 session") << QStringList{"DISPLAY=:0", "XDG_SESSION_TYPE=x11"} << "";
        QTest::newRow("Wayland session with XWayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"}
            << "xcb";
        QTest::newRow("Wayland socket only")
            << QStringList{"DISPLAY=:1", "WAYLAND_DISPLAY=w-1"} << "xcb";
        QTest::newRow("session type only")
            << QStringList{"DISPLAY=:1", "XDG_SESSION_TYPE=wayland"} << "xcb";
        QTest::newRow("user chose Wayland")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM=wayland"}
            << "";
        QTest::newRow("user chose an empty platform")
            << QStringList{"DISPLAY=:0", "WAYLAND_DISPLAY=wayland-0", "QT_QPA_PLATFORM="} << "xcb";
        QTest::newRow("no XWayland to reach")
            << QStringList{"WAYLAND_DISPLAY=wayland-0", "XDG_SESSION_TYPE=wayland"} << "";
        QTest::newRow("nothing at all") << QStringList{} << "";
    }
    void choice()
    {
        QFETCH(QStringList, variables);
        QFETCH(QString, platform);
        QProcessEnvironment environment;
        for (const QString &variable : variables)
            environment.insert(variable.section(QLatin1Char('='), 0, 0),
                               variable.section(QLatin1Char('='), 1));
        QCOMPARE(CDesktopServices::qtPlatformFor(environment), platform);
    }

    // Applied to this process's environment before Qt starts, with a line for the log.
    void preparesTheProcess()
    {
        qputenv("DISPLAY", ":5");
        qputenv("WAYLAND_DISPLAY", "wayland-5");
        qunsetenv("QT_QPA_PLATFORM");
        const QString note = CDesktopServices::prepareQtPlatform();
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));
        QVERIFY2(note.contains(QStringLiteral("XWayland")), qPrintable(note));
        // A second start finds the choice made and keeps it without a word.
        QCOMPARE(CDesktopServices::prepareQtPlatform(), QString());
        QCOMPARE(qgetenv("QT_QPA_PLATFORM"), QByteArray("xcb"));

        qunsetenv("DISPLAY");
        qunsetenv("QT_QPA_PLATFORM");
        QVERIFY(CDesktopServices::prepareQtPlatform().contains(QStringLiteral("DISPLAY")));
        QVERIFY(qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"));
    }
};

QTEST_GUILESS_MAIN(TestQtPlatform)
#include "TestQtPlatform.moc"
