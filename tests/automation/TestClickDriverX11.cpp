/*
 * Drives CMouseMove against real windows on a live desktop and checks both what the widgets
 * received and what the screen shows. A test puts up a window, turns a position inside it into
 * screen pixels, hands the click to the driver on a worker thread and then waits for the widget to
 * record it. The worker matters because the test thread has to keep running events for presses and
 * repaints to happen. Settings travel through the statics of CAppState, so a test sets them before
 * it asks for a click or a measure.
 */
#include "CAppState.h"
#include "CDesktopServices.h"
#include "CMouseMove.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCursor>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMessageBox>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTest>
#include <QThread>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEnginePage>
#include <QWebEngineView>

#include <atomic>
#include <memory>
#include <unistd.h>

namespace {
// The shown windows and CAppState::ms_title both carry this title. Clicks in mode 0 depend on the
// match: with another title in ms_title they are lost.
const QString kTitle = QStringLiteral("Kelmora 试用");

// Records where it was pressed and marks one pixel block, so the tests can check that a
// position in screen pixels lands where it should whatever Qt's scaling.
class TargetWidget : public QWidget
{
public:
    // Positions in Qt's units, kept fractional because a screen pixel can fall between two units:
    // at scale 2, pixel 201 is 100.5.
    QList<QPointF> presses;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // watchedPixelsAreScreenPixels repeats this position, size and colour, so they must change
        // together. At scale 2 the block covers pixels 100 to 119 from the widget's corner.
        painter.fillRect(QRect(50, 50, 10, 10), QColor(200, 30, 60));
    }
    void mousePressEvent(QMouseEvent *event) override { presses << event->position(); }
};

// Plain white, or busy with text: a change the measure must see.
class BusyWidget : public QWidget
{
public:
    // A plain field: after setting it the caller must call update(), or the screen keeps the old
    // picture.
    bool busy = false;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        // With busy false the loop ends before its first line and the widget stays white. The last
        // baseline is 12 + 11 * 12 = 144, inside the 160 units of height the test gives the
        // window.
        for (int i = 0; busy && i < 12; ++i)
            painter.drawText(QPoint(5, 12 + i * 12), QStringLiteral("申请成功 %1").arg(i * 7919));
    }
};

// A page with three buttons whose content changes with each click, like the trial page:
// free-apply opens the form, submit shows the result, close goes back.
class TrialPageWidget : public QWidget
{
public:
    // The states form a ring, Page to Form to Result and back, so a complete sequence ends where
    // it began.
    enum State
    {
        Page,
        Form,
        Result
    };
    // The three rectangles are in the widget's own units, fit a 640 x 400 window and do not
    // overlap, so a click meant for one button cannot hit another.
    static QRect mainButton() { return {60, 60, 120, 40}; }
    static QRect submitButton() { return {260, 300, 120, 40}; }
    static QRect closeButton() { return {460, 200, 120, 40}; }
    // The corner of a saved picture is compared with this colour to tell the states apart. Text
    // starts at x = 10 and the buttons further in, so pixel 5,5 stays pure background.
    static QColor stateColour(State state)
    {
        return state == Page   ? QColor(240, 240, 240)
               : state == Form ? QColor(180, 220, 255)
                               : QColor(255, 230, 150);
    }

    State state = Page;
    // Holds presses that hit no button as well, so a stray click shows up in the count.
    QList<QPoint> presses;

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), stateColour(state));
        // Busy content whose amount differs per state, so the PNG sizes differ clearly.
        const int lines = state == Page ? 5 : state == Form ? 40 : 20;
        // The form's 40 lines run past a window 400 high: baseline 120 + 23 * 12 = 396 is the last
        // inside. That still leaves it more lines than the result's 20 or the page's 5.
        for (int i = 0; i < lines; ++i)
            painter.drawText(QPoint(10 + (i * 37) % 200, 120 + i * 12),
                             QStringLiteral("line %1 %2").arg(i).arg(i * 7919 % 1000) +
                                 QString(i % 13, QLatin1Char('#')));
        // The buttons are painted after the text so that they cover any line running through them.
        painter.fillRect(mainButton(), Qt::darkGreen);
        painter.fillRect(submitButton(), Qt::darkBlue);
        painter.fillRect(closeButton(), Qt::darkRed);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        presses << at;
        // Only the button that belongs to the current state moves things on. A press that comes
        // too early or out of order is recorded but changes nothing, so a wrong order cannot reach
        // the end.
        if (state == Page && mainButton().contains(at))
            state = Form;
        else if (state == Form && submitButton().contains(at))
            state = Result;
        else if (state == Result && closeButton().contains(at))
            state = Page;
        // Only schedules the repaint; the new state reaches the screen once the test thread runs
        // its event loop again.
        update();
    }
};

// Makes the asynchronous script call look synchronous. The answer is delivered through this
// thread's event loop, so a nested loop runs until the callback stores the value and quits it.
QVariant runScript(QWebEnginePage *page, const QString &script)
{
    QVariant result;
    QEventLoop loop;
    page->runJavaScript(script, [&](const QVariant &value) {
        result = value;
        loop.quit();
    });
    QTimer::singleShot(5000, &loop, &QEventLoop::quit);
    loop.exec();
    return result;
}

// Converts a position in the widget to the screen pixels the driver takes. For a window at 300,200
// and the point 79,39 the sum is 379,239 in Qt's units, at scale 2 pixel 758,478. Rounding comes
// before scaling, so the result is the pixel of a whole unit.
QPoint screenPixels(QWidget *widget, const QPointF &pos)
{
    return (QPointF(widget->mapToGlobal(QPoint(0, 0))) + pos).toPoint() *
           widget->devicePixelRatio();
}
} // namespace

// One driver on one thread serves all the tests, while each test gets its own window, dropped in
// cleanup().
class TestClickDriverX11 : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void clickLandsOnPixel_data();
    void clickLandsOnPixel();
    void watchedPixelsAreScreenPixels();
    void measureSeesDialog();
    void measureCoversTheSamePartAtAnyScale();
    void modeOnePressesButton();
    void modeZeroOnlyReachesOwnWindow();
    void modeZeroReachesWebPage();
    void sequenceOnRealWindow();

private:
    template <typename Widget> Widget *showWindow(Widget *widget, const QRect &geometry);
    void clickOnWorker(const QPoint &pos);

    QThread m_thread;
    // Lives on m_thread once initTestCase() has run, so its click and sequence slots are reached
    // by queued calls. It has no parent, which moveToThread() requires.
    CMouseMove *m_driver = nullptr;
    std::unique_ptr<QWidget> m_window;
};

void TestClickDriverX11::initTestCase()
{
    m_driver = new CMouseMove;
    m_driver->moveToThread(&m_thread);
    // Deletes the driver on its own thread: Qt still handles deferred deletions there when the
    // thread finishes.
    connect(&m_thread, &QThread::finished, m_driver, &QObject::deleteLater);
    m_thread.start();
    CAppState::ms_title = kTitle;
    CAppState::ms_exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    // sequenceOnRealWindow reads the driver's pictures from this folder.
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/image"));
}

void TestClickDriverX11::cleanupTestCase()
{
    m_thread.quit();
    // Waiting is required, since destroying a QThread that still runs aborts the program.
    m_thread.wait();
}

// Puts back just the pause and the click mode. A test that changes another setting the next ones
// rely on, such as the title, has to restore it itself.
void TestClickDriverX11::init()
{
    CMouseMove::setPauseMs(0);
    CAppState::ms_showCursor = 1;
}

void TestClickDriverX11::cleanup()
{
    m_window.reset();
}

// Takes ownership of the widget at once, so it is freed even when it never becomes active and the
// caller gets null.
template <typename Widget>
Widget *TestClickDriverX11::showWindow(Widget *widget, const QRect &geometry)
{
    m_window.reset(widget);
    widget->setWindowTitle(kTitle);
    // Without a frame the geometry's corner is the corner of the content. The flags are set before
    // show(), because changing them hides a visible widget.
    widget->setWindowFlags(Qt::FramelessWindowHint);
    widget->setGeometry(geometry);
    widget->show();
    widget->raise();
    widget->activateWindow();
    if (!QTest::qWaitForWindowActive(widget))
        return nullptr;
    return widget;
}

// Runs one click on the driver's thread and returns when the slot has returned. The press itself
// may still be on its way then, so callers wait for the widget's own record. A failed check in
// here marks the test failed but leaves only this helper, not the caller.
void TestClickDriverX11::clickOnWorker(const QPoint &pos)
{
    // Atomic because the worker writes it while the test thread reads it.
    std::atomic<bool> done{false};
    QMetaObject::invokeMethod(
        m_driver,
        [this, pos, &done] {
            m_driver->slotClickPostion(pos.x(), pos.y());
            done = true;
        },
        Qt::QueuedConnection);
    QVERIFY(TestSupport::waitFor([&done] { return done.load(); }, 10000));
}

void TestClickDriverX11::clickLandsOnPixel_data()
{
    QTest::addColumn<int>("mode");
    QTest::newRow("window messages") << 0;
    QTest::newRow("real pointer") << 1;
}

void TestClickDriverX11::clickLandsOnPixel()
{
    QFETCH(int, mode);
    CAppState::ms_showCursor = mode;
    // Away from the screen's corner, as beside a panel: both modes take the screen pixel.
    TargetWidget *target = showWindow(new TargetWidget, QRect(70, 45, 400, 300));
    QVERIFY(target);
    // The odd offset is added after the scaling, in screen pixels: at scale 2 it is 100.5,75.5
    // units, a spot no whole unit can name. A driver that took the position for Qt's units would
    // miss it.
    const QPoint pixel = screenPixels(target, QPointF(0, 0)) + QPoint(201, 151);
    clickOnWorker(pixel);
    QVERIFY(TestSupport::waitFor([target] { return !target->presses.isEmpty(); }, 5000));
    QCOMPARE(target->presses.size(), 1);
    // Qt's position of the press, back in screen pixels, is the pixel asked for, up to the
    // rounding to Qt's own units that real pointer input gets as well.
    const qreal ratio = target->devicePixelRatio();
    const QPointF landed =
        (QPointF(target->mapToGlobal(QPoint(0, 0))) + target->presses.first()) * ratio;
    // Half a unit, expressed in screen pixels: one pixel at scale 2, half a pixel at scale 1.
    QVERIFY2(qAbs(landed.x() - pixel.x()) <= ratio / 2 && qAbs(landed.y() - pixel.y()) <= ratio / 2,
             qPrintable(QStringLiteral("landed at %1,%2").arg(landed.x()).arg(landed.y())));
    if (mode == 1) {
        QCOMPARE(CDesktopServices::instance()->cursorPosition(), pixel);
        QCOMPARE(QCursor::pos(), (QPointF(pixel) / target->devicePixelRatio()).toPoint());
    }
}

void TestClickDriverX11::watchedPixelsAreScreenPixels()
{
    TargetWidget *target = showWindow(new TargetWidget, QRect(0, 0, 400, 300));
    QVERIFY(target);
    QTest::qWait(200);
    // The marked block, 10 x 10 in Qt's units, measured in screen pixels.
    const QPoint marker = screenPixels(target, QPointF(50, 50));
    // The block's side on the screen: 10 pixels at scale 1, 15 at 1.5, 20 at 2.
    const int side = qRound(10 * target->devicePixelRatio());
    const QImage copy = CDesktopServices::instance()->copyScreen(QRect(marker, QSize(side, side)));
    QCOMPARE(copy.size(), QSize(side, side));
    for (int y = 0; y < side; ++y) {
        // An exact match throughout means that a copy shifted by one pixel fails, as white would
        // come in at an edge.
        for (int x = 0; x < side; ++x)
            QCOMPARE(copy.pixel(x, y), qRgb(200, 30, 60));
    }
    // The pixel just right of the block must be white already, which a copy taken in the wrong
    // scale would not show.
    QCOMPARE(CDesktopServices::instance()
                 ->copyScreen(QRect(marker + QPoint(side, 0), QSize(1, 1)))
                 .pixel(0, 0),
             qRgb(255, 255, 255));
}

void TestClickDriverX11::measureSeesDialog()
{
    QVERIFY(showWindow(new TargetWidget, QRect(0, 0, 800, 600)));
    QTest::qWait(300);
    const QRect rect = CMouseMove::watchedRect();
    const auto measure = [&rect] {
        return CMouseMove::grabSize(rect.x(), rect.y(), rect.width(), rect.height(), QString());
    };
    const int before = measure();
    QVERIFY(before > 0);
    // Two measures of an unchanged screen must agree; otherwise the difference checked at the end
    // would not prove that the box was seen.
    QCOMPARE(measure(), before);

    // The window is the box's parent, but the box is a local and goes first, at the end of the
    // test; cleanup() deletes the window afterwards.
    QMessageBox box(QMessageBox::Information, QStringLiteral("提示"),
                    QStringLiteral("申请成功，请等待审核结果。"), QMessageBox::Ok, m_window.get());
    box.show();
    QVERIFY(QTest::qWaitForWindowExposed(&box));
    QTest::qWait(300);
    QVERIFY(measure() != before);
}

// Near the far corner of the watched part of the window (in the interface's units) a change
// counts at any scale: scaled, the rectangle grows with the window.
void TestClickDriverX11::measureCoversTheSamePartAtAnyScale()
{
    const qreal ratio = QGuiApplication::primaryScreen()->devicePixelRatio();
    // At scale 2 the window begins at pixel 2100,1280: inside the scaled rectangle of 2600 x 1690
    // but outside the unscaled one of 1300 x 845.
    auto *busy = showWindow(new BusyWidget, QRect(1050, 640, 200, 160));
    QVERIFY(busy);
    QTest::qWait(300);
    const auto measure = [] {
        const QRect rect = CMouseMove::watchedRect();
        return CMouseMove::grabSize(rect.x(), rect.y(), rect.width(), rect.height(), QString());
    };
    // watchedRect() follows ms_pixelRatio, so each measure must come right after its own
    // assignment.
    const auto measureBoth = [&](int *atScale, int *unscaled) {
        CAppState::ms_pixelRatio = ratio;
        *atScale = measure();
        CAppState::ms_pixelRatio = 1;
        *unscaled = measure();
    };
    int before = 0;
    int unscaledBefore = 0;
    measureBoth(&before, &unscaledBefore);
    busy->busy = true;
    busy->update();
    QTest::qWait(300);
    int after = 0;
    int unscaledAfter = 0;
    measureBoth(&after, &unscaledAfter);
    QVERIFY2(qAbs(after - before) > 300,
             qPrintable(QStringLiteral("%1 -> %2").arg(before).arg(after)));
    // The rectangle of an unscaled interface lies wholly before the change on a scaled one.
    if (ratio > 1)
        QCOMPARE(unscaledAfter, unscaledBefore);
}

void TestClickDriverX11::modeOnePressesButton()
{
    auto *button = showWindow(new QPushButton(QStringLiteral("申请")), QRect(300, 200, 160, 80));
    QVERIFY(button);
    int clicks = 0;
    // A QPushButton reports a click only after press and release, so this also covers the release,
    // which TargetWidget does not record.
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    clickOnWorker(screenPixels(button, QPointF(button->rect().center())));
    QVERIFY(TestSupport::waitFor([&clicks] { return clicks == 1; }, 5000));
}

void TestClickDriverX11::modeZeroOnlyReachesOwnWindow()
{
    CAppState::ms_showCursor = 0;
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    auto *button = new QPushButton(QStringLiteral("申请"));
    layout->addWidget(button);
    QVERIFY(showWindow(window, QRect(100, 100, 240, 120)));
    int clicks = 0;
    connect(button, &QPushButton::clicked, this, [&clicks] { ++clicks; });
    // A screen position, as the user calibrates it: the window lies away from the screen's
    // corner, inside the window manager's frame.
    const QPoint pos = screenPixels(button, QPointF(button->rect().center()));
    clickOnWorker(pos);
    QVERIFY(TestSupport::waitFor([&clicks] { return clicks == 1; }, 5000));
    // The real pointer did not move there: the click went by message.
    QVERIFY(CDesktopServices::instance()->cursorPosition() != pos);

    // Another title: no window of ours has it, the click is lost.
    CAppState::ms_title = QStringLiteral("Someone else");
    // The helper returns after the slot is done, so the title can be put back on the next line
    // without the click seeing it, and before any check can leave the test.
    clickOnWorker(pos);
    CAppState::ms_title = kTitle;
    // A click that must not come cannot be waited for, so a stray one is given time to arrive
    // before the count is compared.
    QTest::qWait(200);
    QCOMPARE(clicks, 1);
}

void TestClickDriverX11::modeZeroReachesWebPage()
{
    CAppState::ms_showCursor = 0;
    auto *window = new QWidget;
    auto *layout = new QVBoxLayout(window);
    // The margins set the view off from the window's corner. A click that ignored this offset
    // would land at 80,25 in the page, above the button's top edge at 30.
    layout->setContentsMargins(20, 30, 0, 0);
    auto *view = new QWebEngineView;
    layout->addWidget(view);
    // Set up before setHtml() so that the end of the load cannot be missed.
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(QStringLiteral(
        "<html><body style='margin:0'><button id='apply' style='position:absolute;left:40px;"
        "top:30px;width:120px;height:50px' onclick='window.hits=(window.hits||0)+1;"
        "window.at=event.clientX+\",\"+event.clientY'>免费申请</button></body></html>"));
    QVERIFY(showWindow(window, QRect(50, 50, 400, 300)));
    // showWindow() runs events too, so the load may have ended in there. wait() reports only a new
    // signal, and the count covers the earlier one.
    QVERIFY(loaded.wait(20000) || loaded.size() == 1);
    QVERIFY(loaded.first().first().toBool());
    // Let the page's first frame reach the screen before clicking into it.
    QVERIFY(TestSupport::waitFor(
        [view] {
            return runScript(view->page(), QStringLiteral("document.readyState")) == "complete";
        },
        10000));
    QTest::qWait(500);

    // The button's centre in page units: 40 + 120 / 2 and 30 + 50 / 2.
    const QPoint css(100, 55);
    clickOnWorker(screenPixels(view, QPointF(css)));
    QVERIFY(TestSupport::waitFor(
        [view] { return runScript(view->page(), QStringLiteral("window.hits")).toInt() == 1; },
        10000));
    const QStringList at =
        runScript(view->page(), QStringLiteral("window.at")).toString().split(QLatin1Char(','));
    QCOMPARE(at.size(), 2);
    // One unit of slack for the rounding between page units and screen pixels.
    QVERIFY(qAbs(at.at(0).toInt() - css.x()) <= 1);
    QVERIFY(qAbs(at.at(1).toInt() - css.y()) <= 1);
}

void TestClickDriverX11::sequenceOnRealWindow()
{
    // The product's timing: every pause is a second.
    CMouseMove::setPauseMs(1000);
    CAppState::ms_waitWin = 6;
    // In bytes of PNG size: a step counts as changed only when the size differs by more than this.
    CAppState::ms_shenDiff = 1000;
    TrialPageWidget *page = showWindow(new TrialPageWidget, QRect(0, 0, 640, 400));
    QVERIFY(page);
    QTest::qWait(200);
    const auto target = [page](const QRect &button) {
        return screenPixels(page, QPointF(button.center()));
    };
    const QPoint main = target(TrialPageWidget::mainButton());
    const QPoint submit = target(TrialPageWidget::submitButton());
    const QPoint close = target(TrialPageWidget::closeButton());
    CAppState::ms_mainX = main.x();
    CAppState::ms_mainY = main.y();
    CAppState::ms_tiBtnX = submit.x();
    CAppState::ms_tiBtnY = submit.y();
    CAppState::ms_tiCloseX = close.x();
    CAppState::ms_tiCloseY = close.y();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/image/");
    // Pictures left by an earlier run would satisfy the checks at the end even if this sequence
    // wrote none.
    for (const char *name : {"mainsize", "shenqsize", "sucessSize"})
        QFile::remove(folder + QLatin1String(name) + QStringLiteral(".png"));

    QSignalSpy finished(m_driver, &CMouseMove::sigShouShenQFinish);
    QElapsedTimer timer;
    timer.start();
    // Queued to the worker, so the wait below can run the test thread's events; without them the
    // page would neither take the presses nor repaint, and the driver would see no change.
    QMetaObject::invokeMethod(m_driver, &CMouseMove::slotShouMoveMess, Qt::QueuedConnection);
    QVERIFY(finished.wait(30000));
    // The front wait, one attempt per wait and the pause before closing.
    QVERIFY(timer.elapsed() >= 4000);
    QCOMPARE(finished.first().first().toBool(), true);
    // The answer can overtake the last press on its way through the X server.
    QVERIFY(TestSupport::waitFor([page] { return page->presses.size() == 3; }, 5000));
    // Means something only together with the three presses counted before it, since an untouched
    // page is in this state as well.
    QCOMPARE(page->state, TrialPageWidget::Page);
    QCOMPARE(CDesktopServices::instance()->cursorPosition(), close);

    // Each saved image shows what was measured at that step.
    const auto shows = [&folder](const char *name, TrialPageWidget::State state) {
        const QImage image(folder + QLatin1String(name) + QStringLiteral(".png"));
        return !image.isNull() && image.pixel(5, 5) == TrialPageWidget::stateColour(state).rgb();
    };
    QVERIFY(shows("mainsize", TrialPageWidget::Page));
    QVERIFY(shows("shenqsize", TrialPageWidget::Form));
    QVERIFY(shows("sucessSize", TrialPageWidget::Result));
}

KELMORA_BROWSER_TEST_MAIN(TestClickDriverX11)

#include "TestClickDriverX11.moc"
