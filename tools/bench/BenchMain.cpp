// The bench: measures Kelmora side by side with the floor of each thing it does, in one run,
// and prints one table of ratios (see the README for how to read it).
//
// Usage: kelmora-bench [--runs N] [--walk-runs N] [SECTION...]
//   SECTION: start (start-up and memory), grab, lookup, click, walk, journal (the run log on a
//   year of nights); all when none is named.
// Runs on the display it is given (scripts/bench gives it a virtual one).

#include "BrowserEngine.h"
#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CCommonFun.h"
#include "CMouseMove.h"
#include "CScreenCapture.h"
#include "CShopSim.h"
#include "JournalBench.h"
#include "Measure.h"
#include "ProgramCopy.h"
#include "WalkRun.h"

#include <QApplication>
#include <QBuffer>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QHttpServerRequest>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QScreen>
#include <QSettings>
#include <QTextStream>
#include <QThread>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineView>

#include <cstdio>
#include <functional>

using Measure::idle;
using Measure::waitUntil;

namespace {
// The stream is a function-local static, so it is built on first use and its callers share one
// object instead of opening stderr again.
QTextStream &err()
{
    static QTextStream stream(stderr);
    return stream;
}

// Progress goes to stderr, which leaves stdout to the table alone, so the table can be redirected
// to a file. Qt::endl flushes, so the line is visible before the long measurement it announces
// begins.
void progress(const QString &line)
{
    err() << "bench: " << line << Qt::endl;
}

// One line of the table: a ratio from repeated runs, what it compares, and its target.
struct Row
{
    QString name;
    // One ratio per usable pair of runs, above 1 when Kelmora's side is slower or larger than its
    // floor. A failed pair adds nothing, so the list can be shorter than the runs asked for, or
    // empty.
    QList<double> ratios;
    // Text for the reader of the table. The bench prints it and never compares a ratio with it.
    QString target;
    QString note;
};

// Filled by the sections as they run and printed once at the end, so the rows keep the order in
// which main calls the sections.
QList<Row> g_rows;

// The first page both windows load: one colour over the whole view, so its first paint is
// seen on any column of the screen.
constexpr QRgb kFirstPageColour = 0x2e8b57;
// The background in the style sheet has to stay the same colour as kFirstPageColour. If one
// changes without the other, firstPageShown never matches and each start runs into its timeout.
const QByteArray kFirstPage =
    "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>试用中心</title>"
    "<style>html,body{margin:0;height:100%;background:#2e8b57;color:#fff;"
    "font:20px sans-serif}</style></head><body><h1>免费试用</h1>"
    "<p>正在进行 近期预告 试用报告</p></body></html>";

// Cheap enough to be polled while a program starts: it reads a strip one pixel wide down the
// middle of the primary screen. One matching pixel is enough, so the white text or a cursor over
// part of the strip does no harm. A failed grab has height 0 and counts as not shown.
bool firstPageShown()
{
    QScreen *screen = QGuiApplication::primaryScreen();
    const QImage column =
        screen->grabWindow(0, screen->size().width() / 2, 0, 1, screen->size().height())
            .toImage()
            .convertToFormat(QImage::Format_RGB32);
    for (int y = 0; y < column.height(); ++y) {
        // The mask drops the alpha byte: a pixel of the page reads 0xff2e8b57 in this format,
        // while the constant is 0x2e8b57.
        if ((column.pixel(0, y) & 0xffffff) == kFirstPageColour)
            return true;
    }
    return false;
}

struct StartRun
{
    // Stays at -1 when the page was not seen in time, which benchStart takes as the sign to drop
    // the pair.
    double paintMs = -1;
    double cpuMs = 0;
    Measure::Memory memory;
};

// Starts the program, times its first paint of the page, lets it settle, takes the memory of
// its process tree and ends it with every helper process.
StartRun startOnce(const QString &program, const QStringList &args, const ProgramCopy &folder)
{
    constexpr int kSettleMs = 3000;
    StartRun run;
    QProcess process;
    // Kelmora and the bare window both get the environment and working directory of the same
    // program copy, so the two differ in the program alone.
    process.setProcessEnvironment(folder.environment());
    process.setWorkingDirectory(folder.path());
    // The engine's chatter would only interleave with the bench's own lines.
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer clock;
    // The clock starts before the process does, so creating the process and loading its libraries
    // count as part of start-up.
    clock.start();
    process.start(program, args);
    if (waitUntil(firstPageShown, 60000)) {
        run.paintMs = double(clock.elapsed());
        // Read as soon as the paint is seen, before the settling time below can add its own
        // processor use.
        run.cpuMs = Measure::treeCpuMs(process.processId());
    }
    idle(kSettleMs);
    run.memory = Measure::treeMemory(process.processId());
    // The list of processes has to be taken before the kill. Once the parent is gone its helpers
    // get a new parent and can no longer be found from its process id.
    const QList<qint64> tree = Measure::processTree(process.processId());
    process.kill();
    process.waitForFinished(10000);
    // The kill hits the main process alone, so the helpers are waited for separately. One still
    // running would take processor time and memory from the next start, and a page left on the
    // screen would make firstPageShown answer true at once.
    waitUntil([&tree] { return !Measure::treeAlive(tree); }, 10000, 50);
    // The window manager and the X server let the window go before the next start.
    idle(500);
    return run;
}

// Runs Kelmora and the bare window in pairs on the same address and turns each pair into one ratio
// for each of four rows. Comparing within a pair keeps most of the machine's changing load out of
// the result.
void benchStart(const CShopSim &sim, int runs)
{
    const QString binDir = QStringLiteral(KELMORA_BIN_DIR);
    ProgramCopy folder(binDir, QStringLiteral(KELMORA_BENCH_DIR "/start"));
    const QUrl firstUrl = sim.url(QStringLiteral("/bench/first.htm"));
    {
        // The shipped settings, with the first page the manual tab shows at start.
        QSettings settings(folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
        // The value is written to the file at the latest when settings is destroyed at the end of
        // this block, which is before the first start reads it.
        settings.setValue(QStringLiteral("main/lurl"), firstUrl.toString());
    }
    // The bare program is looked for beside the bench's own executable, not in the folder of the
    // Kelmora copy.
    const QString bare = QCoreApplication::applicationDirPath() + QStringLiteral("/kelmora-bare");
    // Kelmora gets no argument, since it takes the address from the settings written above. The
    // bare window has no settings and gets the same address on its command line.
    const auto kelmora = [&] { return startOnce(folder.executable(), {}, folder); };
    const auto floor = [&] { return startOnce(bare, {firstUrl.toString()}, folder); };

    // The results of these two starts are thrown away. Without them the first measured pair would
    // pay for reading the programs and the engine from disk.
    progress(QStringLiteral("start-up: one start of each to warm the disk cache"));
    kelmora();
    floor();
    Row startRow{QStringLiteral("start-up to first painted page / bare view window"),
                 {},
                 QStringLiteral("<= 1.05"),
                 {}};
    Row cpuRow{QStringLiteral("processor time to first paint (all processes) / bare window"),
               {},
               QStringLiteral("-"),
               QStringLiteral("what other load on the machine does not change")};
    Row memoryRow{QStringLiteral("memory after start (PSS, all processes) / bare view window"),
                  {},
                  QStringLiteral("<= 1.05"),
                  {}};
    Row privateRow{QStringLiteral("memory after start (private pages only) / bare view window"),
                   {},
                   QStringLiteral("-"),
                   QStringLiteral("PSS shifts when others map the same libraries")};
    // The plain times serve the note of the start-up row. The ratios are collected separately.
    QList<double> kelmoraMs;
    QList<double> floorMs;
    for (int i = 0; i < runs; ++i) {
        // Alternating which goes first cancels a drift of the machine's load.
        StartRun ours;
        StartRun theirs;
        if (i % 2 == 0) {
            ours = kelmora();
            theirs = floor();
        } else {
            theirs = floor();
            ours = kelmora();
        }
        progress(QStringLiteral("start-up %1/%2: kelmora %3 ms (cpu %4 ms) %5 kB, bare %6 ms "
                                "(cpu %7 ms) %8 kB")
                     .arg(i + 1)
                     .arg(runs)
                     .arg(ours.paintMs)
                     .arg(ours.cpuMs)
                     .arg(ours.memory.pssKb)
                     .arg(theirs.paintMs)
                     .arg(theirs.cpuMs)
                     .arg(theirs.memory.pssKb));
        // A start that never painted has -1 here, and a bare window whose memory could not be read
        // would be a zero divisor. The pair is then left out of all four rows, so they keep the
        // same number of runs.
        if (ours.paintMs <= 0 || theirs.paintMs <= 0 || theirs.memory.pssKb <= 0)
            continue;
        // For example 1050 ms against 1000 ms gives 1.05, which just meets the target.
        startRow.ratios << ours.paintMs / theirs.paintMs;
        cpuRow.ratios << ours.cpuMs / theirs.cpuMs;
        memoryRow.ratios << double(ours.memory.pssKb) / double(theirs.memory.pssKb);
        privateRow.ratios << double(ours.memory.privateKb) / double(theirs.memory.privateKb);
        kelmoraMs << ours.paintMs;
        floorMs << theirs.paintMs;
    }
    // These medians are taken over each side alone, so their quotient need not equal the median
    // ratio in the table. With the pairs 1000/800, 900/1000 and 1200/1100 both medians are 1000
    // ms, yet the median ratio is 1.09.
    const auto kelmoraSummary = Measure::summarise(kelmoraMs);
    const auto floorSummary = Measure::summarise(floorMs);
    startRow.note = QStringLiteral("medians %1 ms vs %2 ms")
                        .arg(kelmoraSummary.median, 0, 'f', 0)
                        .arg(floorSummary.median, 0, 'f', 0);
    g_rows << startRow << cpuRow << memoryRow << privateRow;
}

// Times one call in milliseconds.
double timeMs(const std::function<void()> &work)
{
    QElapsedTimer clock;
    clock.start();
    work();
    // Nanoseconds keep the fraction that whole milliseconds would lose: 1250000 ns gives 1.25. The
    // work has to wait for its own result, because what it leaves pending is not timed.
    return double(clock.nsecsElapsed()) / 1e6;
}

// Ratios of the work against its floor, the two run by turns.
QList<double> sideBySide(int runs, const std::function<void()> &work,
                         const std::function<void()> &floor)
{
    // Even turns run the work first and odd turns the floor, so neither side always profits from
    // what the other has just warmed. Five runs put the work first in turns 0, 2 and 4.
    QList<double> ratios;
    for (int i = 0; i < runs; ++i) {
        double ours = 0;
        double theirs = 0;
        if (i % 2 == 0) {
            ours = timeMs(work);
            theirs = timeMs(floor);
        } else {
            theirs = timeMs(floor);
            ours = timeMs(work);
        }
        // A floor too short for the clock to see would divide by zero, so that turn gives no
        // ratio.
        if (theirs > 0)
            ratios << ours / theirs;
    }
    return ratios;
}

void benchGrab(const CShopSim &sim, int runs)
{
    // A shop page on the screen, as the click driver sees one.
    QWebEngineView view;
    view.setUrl(sim.homeUrl());
    view.showFullScreen();
    // The result is not checked: if no list cell appears within 30 seconds, the measurement goes
    // on with whatever the screen shows.
    waitUntil(
        [] {
            const QImage screen =
                QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
                    QImage::Format_RGB32);
            // Looking at every fourth pixel both ways reads a sixteenth of the screen. A cell at
            // least four pixels wide and high is still sure to be hit.
            for (int y = 0; y < screen.height(); y += 4) {
                for (int x = 0; x < screen.width(); x += 4) {
                    if ((screen.pixel(x, y) & 0xffffff) == CShopSim::kListCellColor)
                        return true;
                }
            }
            return false;
        },
        30000, 100);
    idle(500);
    // The same rectangle goes to the floor's single capture and to grabSize, so both encode an
    // area of the same size and content.
    const QRect rect = CMouseMove::watchedRect();
    CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
    // Captured once, outside the timed part, so that the floor holds the PNG encoding and no
    // screen access.
    const QImage image = capture.grabImage();
    const auto encode = [&image] {
        QByteArray png;
        QBuffer buffer(&png);
        buffer.open(QIODevice::WriteOnly);
        // Quality -1 is Qt's default setting for the format.
        image.save(&buffer, "PNG", -1);
    };
    const auto measure = [&rect] {
        CMouseMove::grabSize(rect.x(), rect.y(), rect.width(), rect.height(), QString());
    };
    progress(QStringLiteral("grabSize against the PNG encoding alone"));
    g_rows << Row{QStringLiteral("grabSize (capture + PNG) / PNG encoding alone"),
                  sideBySide(runs * 3, measure, encode), QStringLiteral("~1.1"),
                  QStringLiteral("1300x845, a shop list page on screen")};
}

// A plain GET of the address with one long-lived manager: the floor of a fetch.
void plainFetch(QNetworkAccessManager &manager, const QUrl &url)
{
    QNetworkReply *reply = manager.get(QNetworkRequest(url));
    waitUntil([reply] { return reply->isFinished(); }, 30000, 1);
    reply->readAll();
    // The manager is the parent of its replies and outlives this call, so without this line the
    // replies of many runs would pile up until the manager is destroyed.
    reply->deleteLater();
}

// A page that exists already loads the address and gives its HTML: fetch plus render.
void warmRender(QWebEnginePage &page, const std::function<void()> &start)
{
    bool loaded = false;
    // Connected before start() so that a quick load cannot finish unseen. It has to be
    // disconnected again below, because the page outlives this call and the lambda refers to a
    // local variable. The success flag of the signal is ignored, so a failed load ends the wait
    // too.
    const auto connection =
        QObject::connect(&page, &QWebEnginePage::loadFinished, [&loaded] { loaded = true; });
    start();
    waitUntil([&loaded] { return loaded; }, 30000, 1);
    QObject::disconnect(connection);
}

// runJavaScript returns at once and hands over the value later through the event loop. Waiting
// here makes it a blocking call that timeMs can measure whole.
QString warmScript(QWebEnginePage &page, const QString &script)
{
    QString result;
    bool done = false;
    page.runJavaScript(script, [&](const QVariant &value) {
        result = value.toString();
        done = true;
    });
    waitUntil([&done] { return done; }, 30000, 1);
    return result;
}

// Each way of finding an answer is set against a floor that does the same job with objects kept
// alive between runs. What a way spends on setting up and tearing down therefore shows in its
// ratio.
void benchLookup(const CShopSim &sim, int runs)
{
    // The ways read and write files beside the program: the bench's own folder here.
    const QString here = QCoreApplication::applicationDirPath();
    const QString scriptPage = here + QLatin1Char('/') + CAppState::ms_answerFileName;
    // QFile::copy does not overwrite, so a copy left by an earlier run has to go first or it would
    // be used in place of the current file.
    QFile::remove(scriptPage);
    QFile::copy(QStringLiteral(KELMORA_BIN_DIR "/") + CAppState::ms_answerFileName, scriptPage);
    // A copy takes over the permissions of its source, so one made from a read-only file would not
    // be writable.
    QFile::setPermissions(scriptPage, QFile::ReadOwner | QFile::WriteOwner);

    const QUrl plainPage = sim.answerUrl(QStringLiteral("101"));
    const QUrl scriptedPage = sim.answerUrl(QStringLiteral("103"));
    QNetworkAccessManager manager;
    // The profile is declared before the page so that it is destroyed after it. A page must not
    // outlive its profile.
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    // Both floors warm once: the first connection and the first document cost extra.
    plainFetch(manager, plainPage);
    warmRender(page, [&] { page.load(scriptedPage); });

    progress(QStringLiteral("answer lookup ways against a plain fetch"));
    g_rows << Row{QStringLiteral("lookup, plain GET way / plain fetch"),
                  sideBySide(
                      runs * 2, [&] { CAnswerFinder::fetchUrlText(plainPage.toString()); },
                      [&] { plainFetch(manager, plainPage); }),
                  QStringLiteral("~1"),
                  {}};
    g_rows << Row{QStringLiteral("lookup, hidden page way / plain fetch + render"),
                  sideBySide(
                      runs * 2, [&] { CCommonFun::loadHtml(scriptedPage); },
                      [&] {
                          warmRender(page, [&] { page.load(scriptedPage); });
                          // Loading alone yields no text, so the floor also fetches the rendered
                          // HTML, as the way it is compared with does.
                          warmScript(page, QStringLiteral("document.documentElement.outerHTML"));
                      }),
                  QStringLiteral("<= 2"), QStringLiteral("floor: a page made once loads it")};

    QFile file(scriptPage);
    file.open(QIODevice::ReadOnly);
    // Read once before timing, so the floor below contains no disk access for the text itself.
    const QString scriptText = QString::fromUtf8(file.readAll());
    file.close();
    const QString value = QStringLiteral("&#32418;&#33394;");
    g_rows << Row{QStringLiteral("lookup, answer script page / the page rendered + run"),
                  sideBySide(
                      runs * 2, [&] { CAnswerFinder::decodeByScript(value); },
                      [&] {
                          warmRender(page, [&] {
                              // setHtml loads asynchronously and reports through loadFinished like
                              // load does, so warmRender can wait for it. The file address as base
                              // makes relative links in the page resolve beside the script page.
                              page.setHtml(scriptText, QUrl::fromLocalFile(scriptPage));
                          });
                          // The value of the last expression, the text of divCode, is what
                          // runJavaScript returns. The semicolon-separated call before it runs
                          // first.
                          warmScript(page, QStringLiteral("tryalert(); "
                                                          "document.getElementById('divCode')"
                                                          ".textContent"));
                      }),
                  QStringLiteral("<= 2"), QStringLiteral("floor: a page made once shows it")};

    const QString library = here + QStringLiteral("/libgsourc.so");
    QFile::remove(library);
    // When the library cannot be copied the row is simply missing from the table, and the other
    // lookup rows stand.
    if (QFile::copy(QStringLiteral(KELMORA_SOURCE_LIBRARY), library)) {
        g_rows << Row{QStringLiteral("lookup, page-source library / plain fetch"),
                      sideBySide(
                          runs * 2, [&] { CAnswerFinder::loadPageSource(plainPage.toString()); },
                          [&] { plainFetch(manager, plainPage); }),
                      QStringLiteral("-"),
                      QStringLiteral("the test library, which fetches nothing")};
        QFile::remove(library);
    }
}

// A page whose content changes with each of its three buttons, like an item page: free-apply
// opens the form, submit shows the result, close goes back.
class TrialPage : public QWidget
{
public:
    // These rectangles are used for drawing, for the hit test and for the coordinates benchClick
    // gives the driver, so moving one here moves it in all three places. They must not overlap.
    static QRect applyButton() { return {200, 200, 160, 44}; }
    static QRect submitButton() { return {480, 430, 140, 40}; }
    static QRect closeButton() { return {700, 250, 80, 32}; }

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), m_state == 0 ? QColor(250, 250, 250) : QColor(230, 240, 255));
        // The states differ in the number of lines, 8, 50 or 25, so the picture changes with each
        // step. The form and the result share a background colour and are told apart by their
        // lines alone.
        const int lines = m_state == 0 ? 8 : m_state == 1 ? 50 : 25;
        for (int i = 0; i < lines; ++i)
            painter.drawText(QPoint(20 + (i * 37) % 300, 100 + i * 13),
                             QStringLiteral("试用申请 line %1 %2").arg(i).arg(i * 7919 % 1000));
        // Drawn last, so the buttons cover the text and look the same in each state.
        painter.fillRect(applyButton(), Qt::darkGreen);
        painter.fillRect(submitButton(), Qt::darkBlue);
        painter.fillRect(closeButton(), Qt::darkRed);
    }
    void mousePressEvent(QMouseEvent *event) override
    {
        const QPoint at = event->position().toPoint();
        // A button counts in its own state alone, and a press elsewhere changes nothing. A full
        // sequence goes 0, 1, 2 and back to 0, which leaves the page ready for the next run.
        if (m_state == 0 && applyButton().contains(at))
            m_state = 1;
        else if (m_state == 1 && submitButton().contains(at))
            m_state = 2;
        else if (m_state == 2 && closeButton().contains(at))
            m_state = 0;
        update();
    }

private:
    // 0 is the page as first shown, 1 the open form, 2 the result.
    int m_state = 0;
};

void benchClick(int runs)
{
    TrialPage page;
    page.setWindowTitle(QStringLiteral("Kelmora bench"));
    page.setWindowFlags(Qt::FramelessWindowHint);
    // Without a frame and over the whole screen, a point in the widget is the same point on a
    // primary screen that starts at 0,0. The button centres below rely on that.
    page.setGeometry(QGuiApplication::primaryScreen()->geometry());
    page.show();
    page.raise();
    page.activateWindow();
    idle(1000);

    // These shared values are set before the driver's thread starts, so it cannot meet them half
    // filled in.
    CAppState::ms_exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
    CAppState::ms_showCursor = 1;
    // The centre is in whole pixels: the apply button spans x 200 to 359 and y 200 to 243, which
    // gives 279,221.
    CAppState::ms_mainX = TrialPage::applyButton().center().x();
    CAppState::ms_mainY = TrialPage::applyButton().center().y();
    CAppState::ms_tiBtnX = TrialPage::submitButton().center().x();
    CAppState::ms_tiBtnY = TrialPage::submitButton().center().y();
    CAppState::ms_tiCloseX = TrialPage::closeButton().center().x();
    CAppState::ms_tiCloseY = TrialPage::closeButton().center().y();
    QDir().mkpath(QCoreApplication::applicationDirPath() + QStringLiteral("/image"));

    QThread thread;
    // Created without a parent, because Qt refuses to move an object that has one to another
    // thread. Its deletion is tied to the end of the thread instead.
    auto *driver = new CMouseMove;
    driver->moveToThread(&thread);
    QObject::connect(&thread, &QThread::finished, driver, &QObject::deleteLater);
    thread.start();

    // The designed pauses of a sequence whose two changes show at the first look: the
    // front wait, one wait for the form, one for the result, the pause before closing.
    const double floorMs = 4.0 * CMouseMove::pauseMs();
    Row row{QStringLiteral("click sequence / its designed pauses"),
            {},
            QStringLiteral("~1.1"),
            QStringLiteral("floor 4 pauses of %1 ms").arg(CMouseMove::pauseMs())};
    progress(QStringLiteral("click sequence, %1 runs").arg(runs));
    for (int i = 0; i < runs; ++i) {
        bool answered = false;
        bool ok = false;
        const auto connection =
            QObject::connect(driver, &CMouseMove::sigShouShenQFinish, [&](bool result) {
                ok = result;
                answered = true;
            });
        QElapsedTimer clock;
        clock.start();
        // The driver lives in the other thread, so the call is queued there and returns at once.
        // This thread stays free to take the clicks and repaint the page, which the sequence
        // depends on.
        QMetaObject::invokeMethod(driver, &CMouseMove::slotShouMoveMess);
        waitUntil([&answered] { return answered; }, 60000, 5);
        const double ms = double(clock.elapsed());
        QObject::disconnect(connection);
        // A sequence that reports failure, or gives no answer within 60 seconds, leaves a progress
        // line and no ratio, so the run count in the table drops.
        if (ok)
            row.ratios << ms / floorMs;
        else
            progress(QStringLiteral("click sequence %1 saw no change").arg(i + 1));
    }
    g_rows << row;
    thread.quit();
    // The thread must have ended before its object goes out of scope, since Qt aborts the program
    // when a running QThread is destroyed.
    thread.wait();
}

void printTable()
{
    QTextStream out(stdout);
    // Pads but does not cut: a text longer than its column pushes the rest of the line to the
    // right.
    const auto pad = [](const QString &text, int width) { return text.leftJustified(width); };
    out << Qt::endl
        << pad(QStringLiteral("measure"), 66) << pad(QStringLiteral("ratio"), 8)
        << pad(QStringLiteral("spread"), 14) << pad(QStringLiteral("runs"), 6)
        << pad(QStringLiteral("target"), 9) << QStringLiteral("note") << Qt::endl;
    for (const Row &row : std::as_const(g_rows)) {
        const Measure::Summary s = Measure::summarise(row.ratios);
        // A row without ratios shows dashes in place of numbers. Otherwise this is lowest to
        // highest, such as 0.98-1.07.
        const QString spread =
            s.runs ? QStringLiteral("%1-%2").arg(s.low, 0, 'f', 2).arg(s.high, 0, 'f', 2)
                   : QStringLiteral("-");
        out << pad(row.name, 66)
            << pad(s.runs ? QString::number(s.median, 'f', 2) : QStringLiteral("-"), 8)
            << pad(spread, 14) << pad(QString::number(s.runs), 6) << pad(row.target, 9) << row.note
            << Qt::endl;
    }
}
} // namespace

int main(int argc, char *argv[])
{
    BrowserEngine::prepare();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Kelmora side by side with its floors"));
    parser.addHelpOption();
    const QCommandLineOption runsOption(QStringLiteral("runs"),
                                        QStringLiteral("Pairs of runs per measure."),
                                        QStringLiteral("n"), QStringLiteral("5"));
    const QCommandLineOption walkRunsOption(QStringLiteral("walk-runs"),
                                            QStringLiteral("Walks of the random mode."),
                                            QStringLiteral("n"), QStringLiteral("2"));
    parser.addOption(runsOption);
    parser.addOption(walkRunsOption);
    parser.addPositionalArgument(QStringLiteral("section"),
                                 QStringLiteral("start, grab, lookup, click, walk, journal (all)"));
    parser.process(app);
    // Text that is no number reads as 0 and is raised to 1, as are 0 and negative values. The
    // default of 5 applies when the option is absent.
    const int runs = qMax(1, parser.value(runsOption).toInt());
    const int walkRuns = qMax(1, parser.value(walkRunsOption).toInt());
    // The names select sections but do not order them, because the checks below run in a fixed
    // order. A name that matches none is ignored.
    QStringList sections = parser.positionalArguments();
    if (sections.isEmpty())
        sections = {QStringLiteral("start"), QStringLiteral("grab"), QStringLiteral("lookup"),
                    QStringLiteral("click"), QStringLiteral("walk"), QStringLiteral("journal")};

    CShopSim sim;
    sim.addPage(QStringLiteral("/bench/first.htm"), [](const QHttpServerRequest &) {
        CShopSim::Reply reply;
        reply.body = kFirstPage;
        return reply;
    });
    // A return of 0 means the shop has no port to serve on. The bench then stops with exit code 1
    // before measuring anything.
    if (sim.start() == 0) {
        err() << "bench: the local shop cannot listen" << Qt::endl;
        return 1;
    }

    // Start-up first, while this process runs no browser of its own.
    if (sections.contains(QStringLiteral("start")))
        benchStart(sim, runs);
    if (sections.contains(QStringLiteral("grab")))
        benchGrab(sim, runs);
    if (sections.contains(QStringLiteral("lookup")))
        benchLookup(sim, runs);
    if (sections.contains(QStringLiteral("click")))
        benchClick(qMax(3, runs / 2));
    if (sections.contains(QStringLiteral("walk"))) {
        progress(QStringLiteral("random walk, %1 runs").arg(walkRuns));
        // The walk and the journal hand back results of their own types, which are copied field by
        // field into rows so that one table can print them.
        for (const WalkRun::Result &result : WalkRun::run(walkRuns))
            g_rows << Row{result.name, result.ratios, result.target, result.note};
    }
    if (sections.contains(QStringLiteral("journal"))) {
        for (const JournalBench::Result &result : JournalBench::run(runs))
            g_rows << Row{result.name, result.ratios, result.target, result.note};
    }
    printTable();
    // A missed target does not change the exit code. Judging the ratios is left to the reader.
    return 0;
}
