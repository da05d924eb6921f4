#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QtTest>

using TestSupport::ProgramFolder;

namespace {
using TestSupport::windowsNamed;
using TestSupport::xdotool;

const QString kTitle = QStringLiteral("KelmoraV5.4.2");

// The window's id once it shows; empty when it does not show in time.
QString waitForWindow(const QString &title)
{
    QString id;
    TestSupport::waitFor(
        [&] {
            const QStringList ids = windowsNamed(title);
            id = ids.isEmpty() ? QString() : ids.first();
            return !id.isEmpty();
        },
        30000);
    return id;
}

// The window's geometry as xdotool reports it: position and size.
QRect geometryOf(const QString &window)
{
    const QStringList lines =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), window})
            .split(QLatin1Char('\n'));
    QHash<QString, int> values;
    for (const QString &line : lines) {
        const int eq = line.indexOf(QLatin1Char('='));
        values.insert(line.left(eq), line.mid(eq + 1).toInt());
    }
    return QRect(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                 values.value(QStringLiteral("WIDTH")), values.value(QStringLiteral("HEIGHT")));
}

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// The first work area the window manager announces: the screen less what panels reserve.
QRect workArea()
{
    const QString line =
        run(QStringLiteral("xprop"), {QStringLiteral("-root"), QStringLiteral("_NET_WORKAREA")});
    const QStringList numbers = line.section(QLatin1Char('='), 1).split(QLatin1Char(','));
    if (numbers.size() < 4)
        return {};
    return QRect(numbers[0].toInt(), numbers[1].toInt(), numbers[2].toInt(), numbers[3].toInt());
}

// The whole screen as ImageMagick reads it, kept in the build folder for a person to look at.
QImage screenshot(const QString &name)
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    const QString path = folder + QLatin1Char('/') + name + QStringLiteral(".png");
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), path});
    return QImage(path);
}
} // namespace

// The real program in a program folder of its own, driven with the real pointer.
class TestMainWindowProgram : public QObject
{
    Q_OBJECT

private slots:
    // Pressing the close button, moving away and releasing still quits, with code 0.
    void closeButtonQuitsOnReleaseAnywhere()
    {
        ProgramFolder folder;
        QVERIFY(folder.isValid());
        QScopedPointer<QProcess> process(folder.start());
        const QString id = waitForWindow(kTitle);
        QVERIFY(!id.isEmpty());
        // Let the window settle on the available area first.
        QTest::qWait(500);
        const QRect window = geometryOf(id);
        // The close button: 47 x 22 at the title bar's right end, 5 pixels in.
        const QPoint close(window.right() - 5 - 23, window.top() + 10);
        QTest::qWait(500);
        xdotool(
            {QStringLiteral("mousemove"), QString::number(close.x()), QString::number(close.y())});
        xdotool({QStringLiteral("mousedown"), QStringLiteral("1")});
        xdotool({QStringLiteral("mousemove"), QStringLiteral("400"), QStringLiteral("500")});
        QTest::qWait(200);
        QCOMPARE(process->state(), QProcess::Running);
        xdotool({QStringLiteral("mouseup"), QStringLiteral("1")});
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitStatus(), QProcess::NormalExit);
        QCOMPARE(process->exitCode(), 0);
    }

    // Beside a panel that reserves the bottom of the screen the window covers the rest, the
    // work area, and leaves the panel in sight: it is no full-screen window.
    void coversTheWorkAreaBesideAPanel()
    {
        const int panelHeight = 40;
        const QRgb panelColour = qRgb(0x2d, 0x8f, 0x4e);
        const QRect screen = workArea();
        QVERIFY(!screen.isEmpty());
        QProcess panel;
        panel.start(QStringLiteral(KELMORA_DOCK_PANEL), {QString::number(panelHeight)});
        QVERIFY(panel.waitForReadyRead(10000));
        const QRect available = screen.adjusted(0, 0, 0, -panelHeight);
        QVERIFY(TestSupport::waitFor([&] { return workArea() == available; }, 10000));

        ProgramFolder folder;
        QVERIFY(folder.isValid());
        QScopedPointer<QProcess> process(folder.start());
        const QString id = waitForWindow(kTitle);
        QVERIFY(!id.isEmpty());
        QVERIFY2(TestSupport::waitFor([&] { return geometryOf(id) == available; }, 10000),
                 qPrintable(QStringLiteral("window at %1,%2 %3x%4")
                                .arg(geometryOf(id).x())
                                .arg(geometryOf(id).y())
                                .arg(geometryOf(id).width())
                                .arg(geometryOf(id).height())));
        const QString state = run(QStringLiteral("xprop"),
                                  {QStringLiteral("-id"), id, QStringLiteral("_NET_WM_STATE")});
        QVERIFY2(!state.contains(QStringLiteral("FULLSCREEN")), qPrintable(state));

        // What a person sees: the program above, the panel below it.
        QTest::qWait(1000);
        const QImage shot = screenshot(QStringLiteral("workarea-beside-panel"));
        QCOMPARE(shot.size(), screen.size());
        for (const int x : {0, screen.width() / 2, screen.width() - 1}) {
            QCOMPARE(shot.pixel(x, screen.height() - 1), panelColour);
            QCOMPARE(shot.pixel(x, available.bottom() + 1), panelColour);
            QVERIFY(shot.pixel(x, available.bottom()) != panelColour);
        }
    }

    // A database that cannot be opened stops the building before the window shows: only the
    // notice is on screen, and closing it ends the process with -1.
    void databaseFailureShowsOnlyTheNotice()
    {
        ProgramFolder folder;
        QVERIFY(QDir().mkpath(folder.appData() + QStringLiteral("/KelmoraS/mlauicens.dll")));
        QVERIFY(QDir().mkpath(folder.filePath(QStringLiteral("mlauicens.dll"))));
        QScopedPointer<QProcess> process(folder.start());
        const QString box = waitForWindow(QStringLiteral("提示"));
        QVERIFY(!box.isEmpty());
        QTest::qWait(500);
        QCOMPARE(windowsNamed(kTitle), QStringList());
        xdotool({QStringLiteral("windowactivate"), QStringLiteral("--sync"), box});
        xdotool({QStringLiteral("key"), QStringLiteral("Return")});
        QVERIFY(process->waitForFinished(10000));
        QCOMPARE(process->exitCode(), 255);
        QCOMPARE(windowsNamed(kTitle), QStringList());
    }
};

QTEST_GUILESS_MAIN(TestMainWindowProgram)
#include "TestMainWindowProgram.moc"
