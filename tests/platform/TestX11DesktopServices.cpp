#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "TestSupport.h"
#include "x11/X11GlobalKeys.h"

#include <QApplication>
#include <QCursor>
#include <QFileInfo>
#include <QPainter>
#include <QProcess>
#include <QPushButton>
#include <QScopeGuard>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <atomic>
#include <memory>
#include <utility>
#include <vector>

namespace {
using WindowId = CDesktopServices::WindowId;

QString run(const QString &program, const QStringList &args)
{
    QProcess process;
    process.start(program, args);
    process.waitForFinished(10000);
    return QString::fromUtf8(process.readAllStandardOutput()).trimmed();
}

// Four coloured quarters, so a shifted or mirrored copy shows.
class QuarterWidget : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        const int w = width() / 2;
        const int h = height() / 2;
        painter.fillRect(0, 0, w, h, QColor(255, 0, 0));
        painter.fillRect(w, 0, width() - w, h, QColor(0, 255, 0));
        painter.fillRect(0, h, w, height() - h, QColor(0, 0, 255));
        painter.fillRect(w, h, width() - w, height() - h, QColor(255, 255, 255));
    }
};

// Where a point of a widget (in Qt's units) lies in screen pixels from the primary monitor's
// corner, as the services count.
QPoint screenPos(const QWidget *widget, const QPoint &local)
{
    return widget->mapToGlobal(local) * DesktopProbe::pixelRatio() - DesktopProbe::primaryOrigin();
}

// What ImageMagick sees of the screen rectangle, as plain pixels (no alpha, no page offset).
QImage importScreen(const QRect &rect)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("import.ppm"));
    const QPoint onRoot = rect.topLeft() + DesktopProbe::primaryOrigin();
    const QString crop = QStringLiteral("%1x%2+%3+%4")
                             .arg(rect.width())
                             .arg(rect.height())
                             .arg(onRoot.x())
                             .arg(onRoot.y());
    if (QProcess::execute(QStringLiteral("import"),
                          {QStringLiteral("-window"), QStringLiteral("root"),
                           QStringLiteral("-crop"), crop, QStringLiteral("ppm:") + file}) != 0)
        return {};
    return QImage(file).convertToFormat(QImage::Format_RGB32);
}

bool windowManagerRuns()
{
    const QString check =
        run(QStringLiteral("xprop"),
            {QStringLiteral("-root"), QStringLiteral("_NET_SUPPORTING_WM_CHECK")});
    const int at = check.indexOf(QStringLiteral("0x"));
    if (at < 0)
        return false;
    QProcess info;
    info.start(QStringLiteral("xwininfo"), {QStringLiteral("-id"), check.mid(at)});
    info.waitForFinished(10000);
    return info.exitCode() == 0;
}
} // namespace

class TestX11DesktopServices : public QObject
{
    Q_OBJECT

private slots:
    void cleanup();
    void foregroundQueriesAgreeWithXdotool();
    void processExeNames();
    void setTopWindowRaisesFirstBelowTop();
    void coverAboveTheWindow();
    void realClickPressesButton();
    void copyMatchesImport();
    void copyOutsideScreenIsBlack_data();
    void copyOutsideScreenIsBlack();
    void movePointerMovesWithoutPressing();
    void pickTakesTheNextPressFromEveryWindow();
    void copyShowsOwnWindow();
    void desktopOfEveryMonitor();
    void globalKeyReachesUsFromAnotherWindow_data();
    void globalKeyReachesUsFromAnotherWindow();
    void globalKeyHeldByAnotherIsRefused();
    void globalKeyConnectionLost();
    // Stops the window manager: keep it last.
    void withoutWindowManager();

private:
    QWidget *showWindow(QWidget *window, const QString &title, const QRect &geometry,
                        bool frameless = false);
    bool activate(QWidget *window);
    CDesktopServices *services() { return CDesktopServices::instance(); }

    std::vector<std::unique_ptr<QWidget>> m_windows;
};

void TestX11DesktopServices::cleanup()
{
    m_windows.clear();
}

QWidget *TestX11DesktopServices::showWindow(QWidget *window, const QString &title,
                                            const QRect &geometry, bool frameless)
{
    m_windows.emplace_back(window);
    window->setWindowTitle(title);
    if (frameless)
        window->setWindowFlags(Qt::FramelessWindowHint);
    window->setGeometry(geometry);
    window->show();
    if (!QTest::qWaitForWindowExposed(window))
        return nullptr;
    return window;
}

bool TestX11DesktopServices::activate(QWidget *window)
{
    window->raise();
    window->activateWindow();
    return TestSupport::waitFor(
        [this, window] { return services()->foregroundWindow() == window->winId(); }, 5000);
}

void TestX11DesktopServices::foregroundQueriesAgreeWithXdotool()
{
    const QString title = QStringLiteral("Kelmora 前台窗口");
    QWidget *window = showWindow(new QWidget, title, QRect(50, 50, 300, 200));
    QVERIFY(window);
    QVERIFY(activate(window));
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();

    QCOMPARE(CCommonFun::foregroundTitle(), title);
    QCOMPARE(CCommonFun::foregroundExeName(), exe);
    QCOMPARE(run(QStringLiteral("xdotool"), {QStringLiteral("getactivewindow")}).toULongLong(),
             window->winId());
    QCOMPARE(run(QStringLiteral("xdotool"),
                 {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}),
             title);
    QCOMPARE(run(QStringLiteral("xdotool"),
                 {QStringLiteral("getactivewindow"), QStringLiteral("getwindowpid")})
                 .toLongLong(),
             QCoreApplication::applicationPid());
    CAppState::ms_exeName = exe.toUpper();
    QVERIFY(CCommonFun::programInFront());

    // A program that announces neither its process id nor an EWMH name still has both.
    QProcess other;
    other.start(
        QStringLiteral("xmessage"),
        {QStringLiteral("-title"), QStringLiteral("Other program"), QStringLiteral("hello")});
    QVERIFY(other.waitForStarted());
    QVERIFY(TestSupport::waitFor(
        [] { return CCommonFun::foregroundTitle() == QStringLiteral("Other program"); }, 5000));
    QCOMPARE(run(QStringLiteral("xdotool"),
                 {QStringLiteral("getactivewindow"), QStringLiteral("getwindowname")}),
             QStringLiteral("Other program"));
    QCOMPARE(services()->windowProcessId(services()->foregroundWindow()), other.processId());
    QCOMPARE(CCommonFun::foregroundExeName(), QStringLiteral("xmessage"));
    QVERIFY(!CCommonFun::programInFront());
    other.kill();
    other.waitForFinished();
}

void TestX11DesktopServices::processExeNames()
{
    const QString exe = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    QCOMPARE(CCommonFun::processExeName(quint32(QCoreApplication::applicationPid())), exe);
    QCOMPARE(CCommonFun::processExeName(0), QString());
    QCOMPARE(CCommonFun::processExeName(0x7ffffff0u), QString());

    // A program whose file was removed after it started keeps its name.
    QTemporaryDir dir;
    const QString copy = dir.filePath(QStringLiteral("Napper"));
    QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), copy));
    QVERIFY(QFile::setPermissions(copy, QFile::ReadOwner | QFile::ExeOwner));
    QProcess napper;
    napper.start(copy, {QStringLiteral("30")});
    QVERIFY(napper.waitForStarted());
    QCOMPARE(CCommonFun::processExeName(quint32(napper.processId())), QStringLiteral("Napper"));
    QVERIFY(QFile::remove(copy));
    QCOMPARE(CCommonFun::processExeName(quint32(napper.processId())), QStringLiteral("Napper"));
    napper.kill();
    napper.waitForFinished();
}

void TestX11DesktopServices::setTopWindowRaisesFirstBelowTop()
{
    QWidget *lowTwin = showWindow(new QWidget, QStringLiteral("Twin"), QRect(40, 40, 200, 150));
    QWidget *highTwin = showWindow(new QWidget, QStringLiteral("Twin"), QRect(80, 80, 200, 150));
    QWidget *alpha = showWindow(new QWidget, QStringLiteral("Alpha"), QRect(120, 120, 200, 150));
    QVERIFY(lowTwin && highTwin && alpha);
    QVERIFY(activate(lowTwin));
    QVERIFY(activate(highTwin));
    QVERIFY(activate(alpha));
    const auto order = [this] { return services()->topLevelWindows().mid(0, 3); };
    QVERIFY(TestSupport::waitFor(
        [&] {
            return order() == QList<WindowId>{alpha->winId(), highTwin->winId(), lowTwin->winId()};
        },
        5000));

    QVERIFY(!CCommonFun::setTopWindow(QStringLiteral("Alpha")));
    QVERIFY(!CCommonFun::setTopWindow(QStringLiteral("Nobody")));
    QTest::qWait(200);
    QCOMPARE(order().first(), alpha->winId());

    QVERIFY(CCommonFun::setTopWindow(QStringLiteral("Twin")));
    QVERIFY(TestSupport::waitFor([&] { return order().first() == highTwin->winId(); }, 5000));
    QVERIFY(TestSupport::waitFor(
        [&] { return services()->foregroundWindow() == highTwin->winId(); }, 5000));
    QVERIFY(run(QStringLiteral("xprop"), {QStringLiteral("-id"), QString::number(highTwin->winId()),
                                          QStringLiteral("_NET_WM_STATE")})
                .contains(QStringLiteral("_NET_WM_STATE_ABOVE")));
    // Topmost: bringing another window forward leaves it above.
    QVERIFY(activate(alpha));
    QTest::qWait(200);
    QCOMPARE(order().first(), highTwin->winId());
}

// A window no manager sees (override-redirect, as screen lockers and notifications map
// theirs) covers ours where it lies, though ours stays the active window; a window below ours
// covers nothing, and a cover taken away covers nothing any more.
void TestX11DesktopServices::coverAboveTheWindow()
{
    QWidget *below = showWindow(new QWidget, QStringLiteral("Below"), QRect(60, 60, 500, 400));
    QWidget *own = showWindow(new QWidget, QStringLiteral("Covered"), QRect(100, 100, 400, 300));
    QVERIFY(below && own);
    QVERIFY(activate(own));
    const QPoint inside = screenPos(own, QPoint(40, 40));
    const QPoint outside = screenPos(own, QPoint(300, 250));
    QVERIFY(!services()->coveredAt(own->winId(), inside));

    auto *cover = new QWidget(nullptr, Qt::X11BypassWindowManagerHint | Qt::FramelessWindowHint);
    m_windows.emplace_back(cover);
    cover->setGeometry(QRect(own->mapToGlobal(QPoint(0, 0)), QSize(150, 120)));
    cover->show();
    QVERIFY(QTest::qWaitForWindowExposed(cover));
    QVERIFY(
        TestSupport::waitFor([&] { return services()->coveredAt(own->winId(), inside); }, 5000));
    QVERIFY(!services()->coveredAt(own->winId(), outside));
    QCOMPARE(services()->foregroundWindow(), WindowId(own->winId()));

    cover->hide();
    QVERIFY(
        TestSupport::waitFor([&] { return !services()->coveredAt(own->winId(), inside); }, 5000));
    QVERIFY(!services()->coveredAt(own->winId(), outside));
}

void TestX11DesktopServices::realClickPressesButton()
{
    // Two buttons in windows of their own: the click lands on the one aimed at and nowhere
    // else. A tiling desktop (sway) places both where it likes, so each point is read from the
    // window as it is shown now, and each press is waited for by its own signal.
    auto *button = new QPushButton(QStringLiteral("Press me"));
    auto *beside = new QPushButton(QStringLiteral("Not me"));
    // The one aimed at comes last: sway gives the newest window the focus, and no other.
    QVERIFY(showWindow(beside, QStringLiteral("Beside"), QRect(600, 200, 160, 80)));
    QVERIFY(showWindow(button, QStringLiteral("Button"), QRect(300, 200, 160, 80)));
    QVERIFY(activate(button));
    QSignalSpy pressed(button, &QPushButton::clicked);
    QSignalSpy besidePressed(beside, &QPushButton::clicked);
    const QPoint centre = screenPos(button, button->rect().center());
    services()->clickScreen(centre);
    // A deadline a loaded machine meets (the sanitizer run beside the browser tests).
    QVERIFY(pressed.wait(30000));
    QCOMPARE(services()->cursorPosition(), centre);
    QCOMPARE(QCursor::pos(), button->mapToGlobal(button->rect().center()));
    // The other window's button gets the next click, and this one no second press: a press
    // of the first click repeated would have come before the second click's.
    services()->clickScreen(screenPos(beside, beside->rect().center()));
    QVERIFY(besidePressed.wait(30000));
    QCOMPARE(besidePressed.size(), 1);
    QCOMPARE(pressed.size(), 1);
}

void TestX11DesktopServices::movePointerMovesWithoutPressing()
{
    auto *button = new QPushButton(QStringLiteral("Hover me"));
    QVERIFY(showWindow(button, QStringLiteral("Hover"), QRect(300, 200, 160, 80)));
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    const QPoint centre = screenPos(button, button->rect().center());
    services()->movePointer(centre);
    QCOMPARE(services()->cursorPosition(), centre);
    QVERIFY(TestSupport::waitFor([button] { return button->underMouse(); }, 5000));
    QTest::qWait(200);
    QCOMPARE(clicks, 0);
}

void TestX11DesktopServices::pickTakesTheNextPressFromEveryWindow()
{
    using Pick = CDesktopServices::PointPick;
    auto *button = new QPushButton(QStringLiteral("Under the pick"));
    QVERIFY(showWindow(button, QStringLiteral("Pick"), QRect(300, 200, 160, 80)));
    QVERIFY(activate(button));
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    const QPoint centre = screenPos(button, button->rect().center());
    const QPoint onRoot = centre + DesktopProbe::primaryOrigin();

    // A pick on a thread of its own, as the program runs one; `press` is what the user does
    // once the pointer is held ("" nothing, "cancel" the caller gives up).
    const auto pick = [this](const QString &press, int timeoutMs) {
        std::atomic<bool> cancel{false};
        std::atomic<bool> grabbed{false};
        Pick result;
        std::unique_ptr<QThread> thread(QThread::create([&] {
            result = services()->pickScreenPoint(timeoutMs, cancel, [&grabbed] { grabbed = true; });
        }));
        thread->start();
        if (TestSupport::waitFor([&grabbed] { return grabbed.load(); }, 5000)) {
            if (press == QStringLiteral("cancel"))
                cancel = true;
            else if (!press.isEmpty())
                run(QStringLiteral("xdotool"), press.split(QLatin1Char(' ')));
        }
        TestSupport::waitFor([&thread] { return thread->isFinished(); }, timeoutMs + 5000);
        thread->wait();
        return result;
    };
    const QString at = QStringLiteral("mousemove %1 %2 ").arg(onRoot.x()).arg(onRoot.y());

    // A left press is picked where it landed and never reaches the button under it.
    Pick picked = pick(at + QStringLiteral("click 1"), 10000);
    QCOMPARE(picked.outcome, Pick::Picked);
    QCOMPARE(picked.pos, centre);
    QTest::qWait(300);
    QCOMPARE(clicks, 0);
    // Another button cancels, and is kept from the window too.
    QCOMPARE(pick(at + QStringLiteral("click 3"), 10000).outcome, Pick::Cancelled);
    QCOMPARE(pick(QStringLiteral("cancel"), 10000).outcome, Pick::Cancelled);
    QCOMPARE(pick(QString(), 400).outcome, Pick::TimedOut);

    // Afterwards the pointer is the desktop's again.
    services()->clickScreen(centre);
    QVERIFY(TestSupport::waitFor([&clicks] { return clicks == 1; }, 5000));
}

void TestX11DesktopServices::copyMatchesImport()
{
    QWidget *window =
        showWindow(new QuarterWidget, QStringLiteral("Quarters"), QRect(200, 150, 200, 120), true);
    QVERIFY(window);
    QVERIFY(activate(window));
    QTest::qWait(300);
    const QPoint origin = screenPos(window, QPoint(0, 0));
    const QRect rect(origin - QPoint(10, 10), QSize(220, 140));
    const QImage copy = services()->copyScreen(rect);
    QCOMPARE(copy.size(), rect.size());
    QCOMPARE(copy.format(), QImage::Format_RGB32);
    QCOMPARE(copy.pixel(15, 15), qRgb(255, 0, 0));
    QCOMPARE(copy.pixel(205, 15), qRgb(0, 255, 0));
    QCOMPARE(copy.pixel(15, 125), qRgb(0, 0, 255));
    QCOMPARE(copy.pixel(205, 125), qRgb(255, 255, 255));

    QCOMPARE(copy, importScreen(rect));
}

void TestX11DesktopServices::copyOutsideScreenIsBlack_data()
{
    QTest::addColumn<QPoint>("corner");
    QTest::addColumn<QPoint>("outside");
    // Which screen corner the rectangle straddles, and how far it reaches past it.
    QTest::newRow("top left") << QPoint(0, 0) << QPoint(-20, -15);
    QTest::newRow("bottom right") << QPoint(1, 1) << QPoint(25, 30);
}

void TestX11DesktopServices::copyOutsideScreenIsBlack()
{
    QFETCH(QPoint, corner);
    QFETCH(QPoint, outside);
    // The desktop's corners, of every monitor together, in screen pixels.
    const QRect desktop = DesktopProbe::desktopRect();
    const QSize size(60, 50);
    const QPoint screenCorner =
        corner.x() ? desktop.bottomRight() + QPoint(1, 1) : desktop.topLeft();
    // A bright window in the corner, so the visible part is not black anyway.
    const QRect windowRect(screenCorner - QPoint(corner.x() * 40, corner.y() * 40) +
                               DesktopProbe::primaryOrigin(),
                           QSize(40, 40));
    QWidget *window = showWindow(new QuarterWidget, QStringLiteral("Corner"), windowRect, true);
    QVERIFY(window);
    QVERIFY(activate(window));
    QTest::qWait(300);
    const QRect rect(
        (corner.x() ? screenCorner - QPoint(size.width(), size.height()) : screenCorner) + outside,
        size);
    const QRect visible = rect & desktop;
    const QImage copy = services()->copyScreen(rect);
    QCOMPARE(copy.size(), size);
    QCOMPARE(copy.copy(visible.translated(-rect.topLeft())), importScreen(visible));
    int brightVisible = 0;
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x) {
            const bool onScreen = visible.contains(rect.topLeft() + QPoint(x, y));
            if (!onScreen)
                QCOMPARE(copy.pixel(x, y), qRgb(0, 0, 0));
            else if (copy.pixel(x, y) != qRgb(0, 0, 0))
                ++brightVisible;
        }
    }
    QVERIFY(brightVisible > 0);
}

// The copy shows this program's window where it is, also where the root window cannot be read
// (XWayland); the window manager may give it another size than asked for.
void TestX11DesktopServices::copyShowsOwnWindow()
{
    QWidget *window = showWindow(new QuarterWidget, QStringLiteral("Own quarters"),
                                 QRect(200, 150, 200, 120), true);
    QVERIFY(window);
    QVERIFY(activate(window));
    QTest::qWait(500);
    const QRect rect(screenPos(window, QPoint(0, 0)), window->size() * DesktopProbe::pixelRatio());
    const QImage copy = services()->copyScreen(rect);
    QCOMPARE(copy.size(), rect.size());
    const int right = rect.width() - 10;
    const int bottom = rect.height() - 10;
    QCOMPARE(copy.pixel(10, 10), qRgb(255, 0, 0));
    QCOMPARE(copy.pixel(right, 10), qRgb(0, 255, 0));
    QCOMPARE(copy.pixel(10, bottom), qRgb(0, 0, 255));
    QCOMPARE(copy.pixel(right, bottom), qRgb(255, 255, 255));
}

// Screen coordinates start at the primary monitor's corner: the desktop of every monitor and
// the pointer over each of them, as Qt sees the monitors.
void TestX11DesktopServices::desktopOfEveryMonitor()
{
    const QRect desktop = services()->desktopRect();
    QCOMPARE(desktop, DesktopProbe::desktopRect());
    const QPoint primary = DesktopProbe::primaryOrigin();
    for (const QScreen *screen : QGuiApplication::screens()) {
        const QRect monitor(screen->geometry().topLeft() * DesktopProbe::pixelRatio(),
                            screen->size() * DesktopProbe::pixelRatio());
        for (const QPoint &onRoot : {monitor.topLeft(), monitor.center(), monitor.bottomRight()}) {
            run(QStringLiteral("xdotool"),
                {QStringLiteral("mousemove"), QString::number(onRoot.x()),
                 QString::number(onRoot.y())});
            QCOMPARE(services()->cursorPosition(), onRoot - primary);
            QVERIFY(desktop.contains(onRoot - primary));
        }
    }
}

void TestX11DesktopServices::withoutWindowManager()
{
    QProcess::execute(QStringLiteral("openbox"), {QStringLiteral("--exit")});
    QVERIFY(TestSupport::waitFor([] { return !windowManagerRuns(); }, 5000));
    QWidget *one = showWindow(new QWidget, QStringLiteral("Plain one"), QRect(10, 10, 200, 100));
    QWidget *two = showWindow(new QWidget, QStringLiteral("Plain two"), QRect(60, 60, 200, 100));
    QVERIFY(one && two);

    // Input focus stands for the active window, the tree's order for the stacking order.
    QVERIFY(services()->makeTopmost(one->winId()));
    QVERIFY(
        TestSupport::waitFor([&] { return services()->foregroundWindow() == one->winId(); }, 5000));
    QCOMPARE(services()->topLevelWindows().first(), one->winId());
    QCOMPARE(CCommonFun::foregroundTitle(), QStringLiteral("Plain one"));
    QVERIFY(CCommonFun::setTopWindow(QStringLiteral("Plain two")));
    QVERIFY(
        TestSupport::waitFor([&] { return services()->foregroundWindow() == two->winId(); }, 5000));
    QCOMPARE(services()->topLevelWindows().first(), two->winId());
    QVERIFY(services()->topLevelWindows().contains(one->winId()));
}

namespace {
// Another program's window, on a connection of its own, that takes the keyboard focus and
// tells which key presses reached it.
struct OtherWindow
{
    Display *display = XOpenDisplay(nullptr);
    Window window = 0;

    OtherWindow()
    {
        if (!display)
            return;
        window = XCreateSimpleWindow(display, DefaultRootWindow(display), 100, 100, 300, 200, 0, 0,
                                     0xffffff);
        XStoreName(display, window, "Another program");
        XSelectInput(display, window, KeyPressMask);
        XMapRaised(display, window);
        XSync(display, False);
    }
    ~OtherWindow()
    {
        if (display)
            XCloseDisplay(display);
    }
    // The keys pressed since the last call, by their names ("s"), leaving out the modifiers:
    // Ctrl and Alt of a grabbed combination still reach the focused window on their own.
    QStringList keysPressed()
    {
        XEvent event;
        XSync(display, False);
        while (XCheckTypedWindowEvent(display, window, KeyPress, &event)) {
            const KeySym symbol = XLookupKeysym(&event.xkey, 0);
            if (!IsModifierKey(symbol))
                m_keys << QString::fromLatin1(XKeysymToString(symbol));
        }
        return std::exchange(m_keys, {});
    }
    // Waits until the window was given a key other than a modifier; answers all it was given.
    QStringList waitForKeys()
    {
        QStringList keys;
        TestSupport::waitFor(
            [this, &keys] {
                keys << keysPressed();
                return !keys.isEmpty();
            },
            5000);
        return keys;
    }

private:
    QStringList m_keys;
};

bool xdotoolKey(const QString &keys)
{
    return QProcess::execute(QStringLiteral("xdotool"), {QStringLiteral("key"), keys}) == 0;
}
} // namespace

void TestX11DesktopServices::globalKeyReachesUsFromAnotherWindow_data()
{
    QTest::addColumn<QString>("lock");
    QTest::newRow("no lock") << QString();
    QTest::newRow("Caps Lock on") << QStringLiteral("Caps_Lock");
    QTest::newRow("Num Lock on") << QStringLiteral("Num_Lock");
}

// The grabbed key reaches the program while another program's window has the focus, whatever
// lock lights are on, and not that window; let go, it reaches the window again.
void TestX11DesktopServices::globalKeyReachesUsFromAnotherWindow()
{
    QFETCH(QString, lock);
    OtherWindow other;
    QVERIFY(other.display);
    run(QStringLiteral("xdotool"), {QStringLiteral("windowactivate"), QStringLiteral("--sync"),
                                    QString::number(other.window)});
    QVERIFY(TestSupport::waitFor(
        [this, &other] { return services()->foregroundWindow() == other.window; }, 5000));

    int presses = 0;
    QString why;
    const quint64 grab = services()->grabGlobalKey(
        QKeySequence(QStringLiteral("Ctrl+Alt+S")), [&presses] { ++presses; }, &why);
    QVERIFY2(grab != 0, qPrintable(why));
    if (!lock.isEmpty())
        QVERIFY(xdotoolKey(lock));
    const auto lockOff = qScopeGuard([&lock] {
        if (!lock.isEmpty())
            xdotoolKey(lock);
    });
    QVERIFY(xdotoolKey(QStringLiteral("ctrl+alt+s")));
    QVERIFY(TestSupport::waitFor([&presses] { return presses == 1; }, 5000));
    // Other keys are not ours. The server delivers in order: once the window has the second
    // key, it would have had the first before it.
    QVERIFY(xdotoolKey(QStringLiteral("ctrl+alt+d")));
    QCOMPARE(other.waitForKeys(), QStringList{QStringLiteral("d")});
    QCOMPARE(presses, 1);

    // Let go, the key reaches the window; a press goes to the grab or to the window, never both.
    services()->releaseGlobalKey(grab);
    QVERIFY(xdotoolKey(QStringLiteral("ctrl+alt+s")));
    QCOMPARE(other.waitForKeys(), QStringList{QStringLiteral("s")});
    QCOMPARE(presses, 1);
}

// A key another program holds cannot be had, and the grab says why; once it lets go, it can.
void TestX11DesktopServices::globalKeyHeldByAnotherIsRefused()
{
    OtherWindow other;
    QVERIFY(other.display);
    const int code = XKeysymToKeycode(other.display, XK_s);
    XGrabKey(other.display, code, ControlMask | Mod1Mask, DefaultRootWindow(other.display), False,
             GrabModeAsync, GrabModeAsync);
    XSync(other.display, False);

    QString why;
    const auto nothing = [] {};
    QCOMPARE(services()->grabGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S")), nothing, &why),
             quint64(0));
    QCOMPARE(why, QStringLiteral("已被其他程序占用"));
    // A key the keyboard does not have.
    why.clear();
    QCOMPARE(services()->grabGlobalKey(QKeySequence(Qt::CTRL | Qt::Key_Launch0), nothing, &why),
             quint64(0));
    QCOMPARE(why, QStringLiteral("键盘上没有这个键"));

    XUngrabKey(other.display, code, ControlMask | Mod1Mask, DefaultRootWindow(other.display));
    XSync(other.display, False);
    why.clear();
    const quint64 grab =
        services()->grabGlobalKey(QKeySequence(QStringLiteral("Ctrl+Alt+S")), nothing, &why);
    QVERIFY2(grab != 0, qPrintable(why));
    services()->releaseGlobalKey(grab);
}

// A key connection whose server goes away ends no process: its grab is told lost, with why,
// and no key is had on it any more. The server is a private one, ended under the grab.
void TestX11DesktopServices::globalKeyConnectionLost()
{
    QProcess server;
    server.start(QStringLiteral("Xvfb"), {QStringLiteral("-displayfd"), QStringLiteral("1"),
                                          QStringLiteral("-nolisten"), QStringLiteral("tcp")});
    QVERIFY(server.waitForStarted(10000));
    const auto end = qScopeGuard([&server] {
        server.kill();
        server.waitForFinished(10000);
    });
    QVERIFY(server.waitForReadyRead(20000));
    const QByteArray display = ':' + server.readLine().trimmed();
    const QByteArray ours = qgetenv("DISPLAY");
    qputenv("DISPLAY", display);
    X11GlobalKeys keys;
    qputenv("DISPLAY", ours);

    QString why;
    const quint64 grab = keys.grab(
        QKeySequence(QStringLiteral("Ctrl+Alt+S")), [] {}, &why);
    QVERIFY2(grab != 0, qPrintable(why));
    QString lost;
    CDesktopServices::onGlobalKeyLost(grab, [&lost](const QString &text) { lost = text; });
    server.kill();
    QVERIFY(server.waitForFinished(10000));
    QVERIFY(TestSupport::waitFor([&lost] { return !lost.isEmpty(); }, 10000));
    QCOMPARE(lost, QStringLiteral("与 X 服务器的连接已断开"));
    why.clear();
    QCOMPARE(keys.grab(
                 QKeySequence(QStringLiteral("Ctrl+Alt+D")), [] {}, &why),
             quint64(0));
    QCOMPARE(why, lost);
    keys.release(grab);
    // The program lives on, and keys are still had on a server that is there.
    why.clear();
    const quint64 again = services()->grabGlobalKey(
        QKeySequence(QStringLiteral("Ctrl+Alt+S")), [] {}, &why);
    QVERIFY2(again != 0, qPrintable(why));
    services()->releaseGlobalKey(again);
}

QTEST_MAIN(TestX11DesktopServices)
#include "TestX11DesktopServices.moc"
