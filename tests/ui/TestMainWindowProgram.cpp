#include "TestSupport.h"

#include <QDir>
#include <QFile>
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
