/*
 * Writes a year of generated journal rows into a database in a temporary folder, then times the
 * run log window against the sqlite3 program querying the same file. run() keeps a fixed order:
 * environment and journal span first, then the database, makeYear(), the paired timings and last
 * the memory of repeated toolbar openings. The steps share process-wide state (the APPDATA
 * variable, the CClock shift, the CAppState members), so other code that depends on it must not
 * run alongside.
 */
#include "JournalBench.h"

#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CJournal.h"
#include "CRunLogDlg.h"
#include "CToolWidget.h"
#include "Measure.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QProcess>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTextStream>
#include <QtTest/QTest>

#include <malloc.h>

namespace {
constexpr int kNights = 365;
constexpr int kEntriesPerNight = 500;
// The first night of the year; the window is opened the morning after the last.
const QDate kFirstNight(2025, 1, 1);
// Fixed width with the largest unit first, so comparing the text compares the times. The SQL below
// also relies on positions: characters 1 to 10 are the date, 12 and 13 the hour.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

void progress(const QString &line)
{
    QTextStream(stderr) << "bench: " << line << Qt::endl;
}

void waitExposed(QWidget *window)
{
    if (!QTest::qWaitForWindowExposed(window))
        progress(QStringLiteral("journal: the window did not show"));
}

QString dayStart(const QDate &day)
{
    return QStringLiteral("'%1'").arg(day.startOfDay().toString(kTimeFormat));
}

// Each night a walk from 22:00 for eight hours, its entries spread evenly, outcomes mixed as
// a night mixes them, two accounts by turns.
bool makeYear(QList<qint64> *runIds)
{
    const QList<CJournal::Outcome> outcomes = CJournal::outcomes();
    const QStringList accounts = {QStringLiteral("买家小王"), QStringLiteral("买家小李")};
    // One transaction holds all 182,500 entries; without it SQLite would commit each insert by
    // itself, which is far slower.
    if (!CAppState::ms_db.transaction())
        return false;
    for (int night = 0; night < kNights; ++night) {
        const QDateTime start(kFirstNight.addDays(night), QTime(22, 0));
        // beginRun() is given no time, so the clock has to stand at 22:00 before the call.
        CClock::shiftTo(start);
        const QString account = accounts[night % 2];
        const qint64 runId = CJournal::beginRun(CJournal::Page::Random, account);
        for (int i = 0; i < kEntriesPerNight; ++i) {
            CJournal::Entry entry;
            entry.runId = runId;
            // Whole-number division drops the fraction: entry 1 falls 57 s after 22:00, entry 125
            // exactly at midnight and entry 499 at 05:59:02. So 125 entries carry the starting
            // date and 375 the next one.
            entry.when = start.addSecs(qint64(i) * 8 * 3600 / kEntriesPerNight);
            entry.account = account;
            entry.page = CJournal::Page::Random;
            entry.category = QStringLiteral("美容护肤");
            entry.title = QStringLiteral("保湿面霜 第%1夜 第%2件").arg(night).arg(i);
            entry.url = QStringLiteral("https://item.taobao.com/item.htm?id=%1")
                            .arg(night * kEntriesPerNight + i);
            // Computed rather than random, so repeated benches write the same mix; adding the
            // night moves the cycle on by one each night.
            entry.outcome = outcomes[(i * 7 + night) % outcomes.size()];
            entry.reason = CJournal::outcomeName(entry.outcome);
            if (CJournal::record(entry) == 0)
                return false;
        }
        CClock::shiftTo(start.addSecs(8 * 3600));
        CJournal::endRun(runId, QStringLiteral("completed"), QStringLiteral("所有类别已申请完"));
        *runIds << runId;
    }
    // The sqlite3 process has its own connection and sees the rows only once they are committed.
    return CAppState::ms_db.commit();
}

// Milliseconds the sqlite3 program takes for the statements, from its start to its end.
double floorMs(const QString &file, const QStringList &statements)
{
    QProcess sqlite;
    QElapsedTimer timer;
    // Starts before the process does, so launching the program and opening the file count toward
    // the time.
    timer.start();
    sqlite.start(QStringLiteral("sqlite3"), {file, statements.join(QStringLiteral(";"))});
    if (!sqlite.waitForFinished(60000) || sqlite.exitCode() != 0) {
        progress(QStringLiteral("sqlite3 failed: ") +
                 QString::fromUtf8(sqlite.readAllStandardError()));
        return -1;
    }
    return double(timer.nsecsElapsed()) / 1e6;
}

double msOf(const std::function<void()> &work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

// The statements a day's view runs: its totals, its hours, its runs with their totals, the
// first screens of its entries.
QStringList dayStatements(const QDate &day)
{
    // Half-open, so an entry at 00:00:00 belongs to the day it begins and not to two days.
    const QString range =
        QStringLiteral("mtime>=%1 and mtime<%2").arg(dayStart(day), dayStart(day.addDays(1)));
    // The order matters to run(), which picks the hour counts by index 1 and replaces the last
    // statement. The third selects runs that overlap the day, with the next midnight as %1 and
    // this one as %2: a run from 22:00 to 06:00 counts on both of its dates.
    return {
        QStringLiteral("select moutcome,count(*) from tbJournal where %1 group by moutcome")
            .arg(range),
        QStringLiteral("select substr(mtime,12,2),moutcome,count(*) from tbJournal where %1 "
                       "group by 1,2")
            .arg(range),
        QStringLiteral("select moutcome,count(*) from tbJournal where mrun in (select mid from "
                       "tbRun where mstart<%1 and (mend='' or mend>=%2)) group by mrun,moutcome")
            .arg(dayStart(day.addDays(1)), dayStart(day)),
        QStringLiteral("select muser from tbJournal where %1 group by muser").arg(range),
        QStringLiteral("select * from tbJournal where %1 order by mtime,mid limit 200").arg(range),
    };
}

QString note(const QList<double> &ours, const QList<double> &floor)
{
    return QStringLiteral("ours %1 ms, sqlite3 %2 ms (aim: within 500 ms)")
        .arg(Measure::summarise(ours).median, 0, 'f', 0)
        .arg(Measure::summarise(floor).median, 0, 'f', 0);
}

qint64 privateKbAfterTrim()
{
    // Pending events run first, so memory they free is included; malloc_trim() then hands unused
    // heap back to the kernel, which would otherwise still show as private.
    QCoreApplication::processEvents();
    malloc_trim(0);
    return Measure::treeMemory(QCoreApplication::applicationPid()).privateKb;
}
} // namespace

QList<JournalBench::Result> JournalBench::run(int runs)
{
    QList<Result> results;
    QTemporaryDir folder;
    const QByteArray appData = qgetenv("APPDATA");
    qputenv("APPDATA", QFile::encodeName(folder.path()));
    // 366 days cover the 365 nights and the morning after; the old value is kept for the end.
    const int days = std::exchange(CAppState::ms_journalDays, kNights + 1);
    if (!CDataBase::initDataBase()) {
        progress(QStringLiteral("journal: no database"));
        return results;
    }
    progress(QStringLiteral("journal: making %1 nights of %2 entries")
                 .arg(kNights)
                 .arg(kEntriesPerNight));
    QList<qint64> runIds;
    if (!makeYear(&runIds)) {
        progress(QStringLiteral("journal: the year could not be written"));
        return results;
    }
    // This is 2026-01-01. The last night starts on 2025-12-31 and runs past midnight, so today
    // holds 375 entries. With a span of 366 days, the first day below comes out as 2025-01-01.
    const QDate today = kFirstNight.addDays(kNights);
    CClock::shiftTo(QDateTime(today, QTime(8, 0)));
    const QString file = CAppState::ms_db.databaseName();

    const qint64 midRun = runIds[kNights / 2];
    const QDate midDay = CJournal::run(midRun).start.date();
    const QDate first = today.addDays(1 - CAppState::ms_journalDays);
    const QStringList daysStatements = {
        QStringLiteral("select substr(mtime,1,10),moutcome,count(*) from tbJournal where "
                       "mtime>=%1 and mtime<%2 group by 1,2")
            .arg(dayStart(first), dayStart(today.addDays(1)))};
    // A run's view is set against the statements of its day, with the entry list narrowed to the
    // run and the run's own totals added.
    QStringList runStatements = dayStatements(midDay);
    runStatements.last() = QStringLiteral("select * from tbJournal where mrun=%1 order by "
                                          "mtime,mid limit 200")
                               .arg(midRun);
    runStatements << QStringLiteral("select moutcome,count(*) from tbJournal where mrun=%1 "
                                    "group by moutcome")
                         .arg(midRun);

    // Both lists grow by one value per round, and values at the same index form a pair.
    struct Measured
    {
        QString name;
        QList<double> ours;
        QList<double> floor;
    };
    Measured opening{QStringLiteral("run log opened on a year of nights / sqlite3 counts"), {}, {}};
    Measured daysChart{QStringLiteral("run log chart per day (a year) / sqlite3 counts"), {}, {}};
    Measured hoursChart{QStringLiteral("run log chart per hour / sqlite3 counts"), {}, {}};
    Measured runView{QStringLiteral("run log view of a run / sqlite3 counts"), {}, {}};
    for (int i = 0; i < runs; ++i) {
        progress(QStringLiteral("journal: run %1 of %2").arg(i + 1).arg(runs));
        // In each pair sqlite3 goes first, so the window reads a file whose pages the system has
        // likely cached.
        const double openFloor =
            floorMs(file, dayStatements(today.addDays(-1)) + dayStatements(today));
        CRunLogDlg *window = nullptr;
        opening.ours << msOf([&window] {
            window = new CRunLogDlg;
            window->show();
            waitExposed(window);
        });
        opening.floor << openFloor;
        daysChart.floor << floorMs(file, daysStatements);
        // Handling events inside the timed block counts the repaints and other work the call
        // queued, not just the call itself.
        daysChart.ours << msOf([window] {
            window->setChartSpan(CRunLogDlg::ChartSpan::Days);
            QCoreApplication::processEvents();
        });
        hoursChart.floor << floorMs(file, dayStatements(today).mid(1, 1));
        hoursChart.ours << msOf([window] {
            window->setChartSpan(CRunLogDlg::ChartSpan::Hours);
            QCoreApplication::processEvents();
        });
        runView.floor << floorMs(file, runStatements);
        runView.ours << msOf([window, midRun] {
            window->showRun(midRun);
            QCoreApplication::processEvents();
        });
        delete window;
    }
    // Dividing pair by pair keeps each ratio within one round: 300 ms against 150 ms gives 2.
    for (const Measured &measured : {opening, daysChart, hoursChart, runView}) {
        QList<double> ratios;
        for (int i = 0; i < measured.ours.size(); ++i)
            ratios << measured.ours[i] / measured.floor[i];
        results << Result{measured.name, ratios, QStringLiteral("-"),
                          note(measured.ours, measured.floor)};
    }

    // Ten openings from the toolbar, as a person opens it night after night.
    progress(QStringLiteral("journal: ten openings"));
    CToolWidget toolbar;
    const int page = int(toolbar.pages().indexOf(CToolWidget::Page::RunLog));
    QList<qint64> memory;
    for (int i = 0; i < 10; ++i) {
        toolbar.slotTurnPage(QString::number(page));
        waitExposed(toolbar.openRunLog());
        toolbar.openRunLog()->hide();
        memory << privateKbAfterTrim();
    }
    // Ten readings have nine steps between them: a rise from 102400 to 111616 KB gives 1 MB per
    // opening.
    const double perOpening = double(memory.last() - memory.first()) / 9 / 1024;
    results << Result{QStringLiteral("run log, private memory after ten openings / after one"),
                      {double(memory.last()) / double(memory.first())},
                      QStringLiteral("1.00"),
                      QStringLiteral("%1 MB after ten, %2 MB more per opening")
                          .arg(double(memory.last()) / 1024, 0, 'f', 1)
                          .arg(perOpening, 0, 'f', 2)};

    CClock::shiftTo(QDateTime());
    CAppState::ms_journalDays = days;
    // Null means the variable was not set before; writing it back as empty would leave it defined.
    if (appData.isNull())
        qunsetenv("APPDATA");
    else
        qputenv("APPDATA", appData);
    return results;
}
