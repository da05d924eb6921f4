// The soak run: the real program left alone against a misbehaving local shop, first on its
// random walk, then replaying a long stored history of another account, with real clicks on
// the display it runs on; a stand-in user drawn from the seed comes by the walk now and then
// (another tab shown, pause and resume, the stop key and a new walk). It prints one table and
// checks the bounds of unattended running: each part applies for something, no item applied for
// twice by one account, every application the shop received recorded as a success once (whatever
// day the program's clock gave it) and no success recorded that the shop did not receive, every
// failed sequence with its pictures kept, never longer without an item reaching an outcome in the
// program's log than the part allows (two minutes, a third of a shorter part), no crash, no set-up
// that failed, each part ended by the program's own stop key, and memory at the end within 15 % of
// the reference (the lowest of a minute each, of what lives through both), with at most one
// engine process started in between, and every visit of the user answered as its user expects.
// --program-clock starts the program's clock at that time of today (libfaketime), e.g. a few
// minutes before midnight.
//
// Usage: kelmora-soak [--minutes M] [--faults PERCENT] [--seed N] [--items N] [--hang]
//                     [--click-pause MS] [--program-clock HH:MM] [--keep DIR]
// Exit code 0 when every bound holds, 1 when one fails, 2 when the run could not be made.

#include "CManualRun.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "ItemOutcomes.h"
#include "LogFollower.h"
#include "ProgramClock.h"
#include "ProgramCopy.h"
#include "SoakRecords.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDate>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QImage>
#include <QMap>
#include <QMetaEnum>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QTextStream>
#include <QTimer>
#include <QUrlQuery>

#include <algorithm>
#include <csignal>
#include <random>

namespace {
constexpr double kMemoryBound = 1.15;
// A page the program opens once, late in a part (the hidden page on the first answer that
// needs it), starts a renderer of its own; more are pages that pile up.
constexpr int kMoreProcessesBound = 1;
constexpr qint64 kMemoryReferenceMs = 5 * 60000;
const QString kBuyer1 = QStringLiteral("buyer1");
const QString kBuyer2 = QStringLiteral("buyer2");
const QString kSuccess = QStringLiteral("申请成功");
// The stand-in user's visits to the walk: the manual tab shown for a while, the pause button,
// the stop key and a new walk.
const QString kOtherTab = QStringLiteral("other tab");
const QString kPause = QStringLiteral("pause");
const QString kStopKey = QStringLiteral("stop key");
// To the replay: the program hangs in a click sequence until its answer's deadline has passed
// (as a machine that sleeps or is starved of time can), and then answers late.
const QString kHang = QStringLiteral("hang");

QTextStream &out()
{
    static QTextStream stream(stdout);
    return stream;
}

void say(const QString &line)
{
    out() << line << Qt::endl;
}

// Resident memory of a process in KiB, from /proc; 0 when it is gone.
qint64 rssKib(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return 0;
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').first().toLongLong();
    }
    return 0;
}

// Every process below the given one (the browser engine's processes), from /proc.
QList<qint64> descendants(qint64 root)
{
    QHash<qint64, qint64> parentOf;
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs);
    for (const QString &entry : entries) {
        bool isPid = false;
        const qint64 pid = entry.toLongLong(&isPid);
        if (!isPid)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        // The command may hold blanks and brackets: the fields after its last ")" are plain.
        const QByteArray text = stat.readAll();
        const QList<QByteArray> fields = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (fields.size() > 1)
            parentOf.insert(pid, fields.at(1).toLongLong());
    }
    QList<qint64> found;
    for (auto it = parentOf.cbegin(); it != parentOf.cend(); ++it) {
        for (qint64 up = it.value(); up > 1; up = parentOf.value(up, 0)) {
            if (up == root) {
                found << it.key();
                break;
            }
        }
    }
    return found;
}

using SoakRecords::MemoryFigures;
using SoakRecords::MemorySample;

MemorySample sampleMemory(qint64 pid, qint64 atMs)
{
    MemorySample sample;
    sample.atMs = atMs;
    sample.programKib = rssKib(pid);
    for (const qint64 child : descendants(pid))
        sample.engineKib.insert(child, rssKib(child));
    return sample;
}

QString mib(qint64 kib)
{
    return QString::number(double(kib) / 1024.0, 'f', 0);
}

// The rows a query on the program's records answers, each as its columns joined by '|', the
// first column (an item's address) given as the item's id.
QStringList recordRows(const ProgramCopy &folder, const QString &statement)
{
    QStringList rows;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("soak"));
        db.setDatabaseName(folder.databasePath());
        if (db.open()) {
            QSqlQuery query(db);
            query.exec(statement);
            const int columns = query.record().count();
            while (query.next()) {
                QStringList row{QUrlQuery(QUrl(query.value(0).toString()))
                                    .queryItemValue(QStringLiteral("id"))};
                for (int column = 1; column < columns; ++column)
                    row << query.value(column).toString();
                rows << row.join(QLatin1Char('|'));
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("soak"));
    return rows;
}

// The history's rows as "item|account|state|day|row".
QStringList historyRows(const ProgramCopy &folder)
{
    return recordRows(folder,
                      QStringLiteral("select murl, muser, mstate, mdate, rowid from tbUser"));
}

// The journal's entries as "item|account|page|outcome|pictures"; an entry a later answer
// replaced (the deadline's "result never shown" before a late answer) is none.
QStringList journalRows(const ProgramCopy &folder)
{
    return recordRows(folder, QStringLiteral("select murl, muser, mpage, moutcome, mpictures "
                                             "from tbJournal where msuperseded=0"));
}

// The successes the program recorded, on whatever day, as "item|account", one per row; the
// rows of the stored history (by row id) are not the program's.
QStringList recordedSuccesses(const ProgramCopy &folder, const QSet<QString> &storedRows)
{
    QStringList successes;
    for (const QString &row : historyRows(folder)) {
        const QStringList parts = row.split(QLatin1Char('|'));
        if (parts.value(2) == kSuccess && !storedRows.contains(parts.value(4)))
            successes << parts.value(0) + QLatin1Char('|') + parts.value(1);
    }
    return successes;
}

// The day of the stored history another account left: the day before the program's clock.
QString historyDay(const ProgramClock &clock)
{
    return clock.now().date().addDays(-1).toString(QStringLiteral("yyyy-MM-dd"));
}

// Where the account and the day stand in the replay tab's choice boxes (0: the first below
// the prompt): the history's accounts and days, each in the order first met; -1 when absent.
QPair<int, int> replayChoice(const ProgramCopy &folder, const QString &account, const QString &day)
{
    QStringList accounts;
    QStringList days;
    for (const QString &row : historyRows(folder)) {
        const QStringList parts = row.split(QLatin1Char('|'));
        const QString key = parts.value(1) + QLatin1Char('&') + parts.value(3);
        const QStringList pair = key.split(QLatin1Char('&'));
        if (pair.size() != 2 || pair.first().isEmpty() || pair.last().isEmpty())
            continue;
        if (!accounts.contains(pair.first()))
            accounts << pair.first();
        if (!days.contains(pair.last()))
            days << pair.last();
    }
    return {int(accounts.indexOf(account)), int(days.indexOf(day))};
}

// Stores the history another account left the day before: a success on each open item. The
// row ids stored go to `rows`.
bool storeHistory(const ProgramCopy &folder, const CShopSim &sim, const QString &account,
                  const QString &day, int count, QSet<QString> &rows)
{
    bool ok = false;
    {
        QSqlDatabase db =
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("history"));
        db.setDatabaseName(folder.databasePath());
        if (db.open()) {
            db.transaction();
            int stored = 0;
            for (const CShopSim::Item &item : sim.items()) {
                if (stored == count)
                    break;
                if (item.state != CShopSim::ItemState::Open ||
                    !item.id.startsWith(QLatin1Char('g')))
                    continue;
                QSqlQuery insert(db);
                insert.prepare(QStringLiteral("insert into tbUser (mname,murl,muser,mdate,mstate) "
                                              "values (?,?,?,?,?)"));
                insert.addBindValue(item.title);
                insert.addBindValue(sim.itemUrl(item.id).toString());
                insert.addBindValue(account);
                insert.addBindValue(day);
                insert.addBindValue(kSuccess);
                ok = insert.exec();
                if (!ok)
                    break;
                rows.insert(insert.lastInsertId().toString());
                ++stored;
            }
            ok = ok && db.commit();
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("history"));
    return ok;
}

// One part of the soak, with one start of the program at a time: what it saw and measured.
struct Phase
{
    QString name;
    QSet<QString> itemsSeen;
    QMap<ItemOutcomes::Kind, int> outcomes;
    // The items the log names an outcome for.
    QSet<QString> itemsDealtWith;
    int applicationsBefore = 0;
    int applications = 0;
    qint64 quietBoundMs = 0;
    qint64 longestQuietMs = 0;
    // The part did not end by the program's stop key.
    QString unstopped;
    int crashes = 0;
    int setUpFailures = 0;
    int restarts = 0;
    QList<MemorySample> memory;
    QStringList notes;
    // The stand-in user's visits by kind, and what the program did not answer to them.
    QMap<QString, int> visits;
    QStringList unanswered;
};

class CSoak
{
public:
    CSoak(CShopSim &sim, ProgramCopy &folder, const ProgramClock &clock, int faults, quint32 seed,
          const QString &pause)
        : m_sim(sim), m_folder(folder), m_clock(clock), m_faults(faults), m_seed(seed),
          m_pause(pause), m_walk(sim, folder), m_manual(sim, folder), m_user(seed)
    {
    }

    // Runs a phase for the time given; `setUp` starts the program and its work and answers
    // what it waited for in vain, empty when all is set. `page` names the phase's runs in the
    // journal ("random", "replay").
    void run(Phase &phase, qint64 durationMs, const QString &page,
             const std::function<QString()> &setUp, const std::function<QProcess *()> &program,
             const QStringList &visits, bool again);
    QString setUpWalk();
    QString setUpReplay();
    QProcess *walkProgram() const { return m_walk.process(); }
    QProcess *replayProgram() const { return m_manual.process(); }
    void stopAll()
    {
        m_walk.stop();
        m_manual.stop();
    }

private:
    // Faults stay off while the program is set up as its user would, and come on for the
    // part it is left alone with; each set-up draws anew from its own seed.
    void faultsOff() { m_sim.setFaults(0, 0); }
    // The part's first application is dropped: every part meets a failed sequence, so the
    // bounds on failed sequences always have one to judge.
    void faultsOn()
    {
        m_sim.setFaults(m_faults, m_seed + quint32(m_setUps++));
        m_sim.dropNextApplications(1);
    }
    QProcessEnvironment environment() const;
    QString openReplayTab();
    QString stopByKey(const QString &page, QProcess *process);
    // The stand-in user comes by the walk: one visit of the kind given. Answers what the
    // program did not do as its user expects, empty when it did.
    QString visitWalk(const QString &kind);
    QString hangReplay();
    QString resumeWalk();
    qsizetype logCount(const QString &text) const { return m_folder.logText().count(text); }
    bool lastRunEnded(const QString &page) const;

    CShopSim &m_sim;
    ProgramCopy &m_folder;
    const ProgramClock &m_clock;
    int m_faults;
    quint32 m_seed;
    QString m_pause;
    int m_setUps = 0;
    CRandomRun m_walk;
    CManualRun m_manual;
    QPoint m_replayOrigin{-1, -1};
    // The stand-in user's draws: when it comes by and how long it stays.
    std::mt19937 m_user;
};

QProcessEnvironment CSoak::environment() const
{
    QProcessEnvironment env;
    if (!m_pause.isEmpty())
        env.insert(QStringLiteral("KELMORA_CLICK_PAUSE_MS"), m_pause);
    return env;
}

QString CSoak::setUpWalk()
{
    faultsOff();
    m_walk.writeSettings(kBuyer1, QStringLiteral("pass1"));
    const bool ready = m_walk.start(environment()) && m_walk.calibrate() &&
                       m_walk.pick(CShopSim::largeCatalogueCategories());
    faultsOn();
    return ready ? QString() : m_walk.failure();
}

QString CSoak::setUpReplay()
{
    faultsOff();
    const QString failure = openReplayTab();
    faultsOn();
    return failure;
}

QString CSoak::openReplayTab()
{
    m_walk.stop();
    // The second account logs in on the manual page by itself. Its button positions come
    // from where a first start shows the trial home.
    const QString ini = m_folder.filePath(QStringLiteral("cxauto.xdv"));
    const QString password = QStringLiteral("pa'ss\"2\\");
    if (m_replayOrigin.x() < 0) {
        CManualRun::writeShopSettings(ini, m_sim, kBuyer2, password, 1, QPoint());
        if (!m_manual.start())
            return QStringLiteral("the trial home on a first start");
        m_replayOrigin = m_manual.documentOrigin();
    }
    CManualRun::writeShopSettings(ini, m_sim, kBuyer2, password, 1, m_replayOrigin);
    {
        // A click answer's deadline the hang can pass in well under a minute: twice the longest
        // sequence of 5 + 2 x 7 + 1 pauses.
        QSettings settings(ini, QSettings::IniFormat);
        settings.setValue(QStringLiteral("main/frontwait"), 5);
        settings.setValue(QStringLiteral("main/waitwin"), 6);
        settings.setValue(QStringLiteral("main/clicktimeout"), 1);
    }
    if (!m_manual.start())
        return QStringLiteral("the trial home");
    const QPoint tab = CRandomRun::tabCentre(1);
    if (tab.x() < 0)
        return QStringLiteral("the tabs on the screen");
    DesktopProbe::click(tab);
    CManualRun::waitUntil([] { return false; }, 1500);
    // The history table fills the middle of the tab; from it the focus chain runs back over
    // the check box, the delete, sync and tutorial buttons to the day and the account box,
    // where the arrow keys move from the prompt to the stored history's account and day.
    const QSize screen = DesktopProbe::screenshot().size();
    DesktopProbe::click(QPoint(screen.width() / 2, screen.height() / 2));
    CManualRun::waitUntil([] { return false; }, 500);
    const QString started = QStringLiteral("同步的网址:");
    const qsizetype before = m_folder.logText().count(started);
    QStringList keys(6, QStringLiteral("shift+Tab"));
    const QPair<int, int> choice = replayChoice(m_folder, kBuyer1, historyDay(m_clock));
    if (choice.first < 0 || choice.second < 0)
        return QStringLiteral("the stored history's account and day");
    keys << QStringList(choice.first + 1, QStringLiteral("Down")) << QStringLiteral("Tab")
         << QStringList(choice.second + 1, QStringLiteral("Down")) << QStringLiteral("Tab")
         << QStringLiteral("Tab") << QStringLiteral("space");
    for (const QString &name : keys) {
        DesktopProbe::key(name);
        CManualRun::waitUntil([] { return false; }, 300);
    }
    const bool replaying = CManualRun::waitUntil(
        [this, &started, before] { return m_folder.logText().count(started) > before; }, 20000);
    return replaying ? QString() : QStringLiteral("the replay's first address in the log");
}

// Ends the page's run as its user would, by the program's stop key: the sequence under way is
// answered and recorded first, then the run's journal row tells how it ended. Answers what did
// not happen, empty when the run ended.
QString CSoak::stopByKey(const QString &page, QProcess *process)
{
    if (!process || process->state() != QProcess::Running)
        return QStringLiteral("the program was not running at the end");
    if (lastRunEnded(page))
        return QStringLiteral("the run had ended before the stop key");
    DesktopProbe::key(QStringLiteral("ctrl+alt+s"));
    // The sequence under way may wait for its answer for as long as the click driver allows.
    if (!CManualRun::waitUntil([this, &page] { return lastRunEnded(page); }, 90000))
        return QStringLiteral("the stop key did not end the run within 90 s");
    return {};
}

bool CSoak::lastRunEnded(const QString &page) const
{
    const QStringList runs =
        recordRows(m_folder, QStringLiteral("select '', mhow from tbRun where mpage='%1' "
                                            "order by mid desc limit 1")
                                 .arg(page));
    return !runs.isEmpty() && !runs.first().section(QLatin1Char('|'), 1).isEmpty();
}

QString CSoak::visitWalk(const QString &kind)
{
    // A pause takes hold once the item under way has its answer: as long as the click driver
    // may take.
    constexpr int kHoldMs = 90000;
    const auto stay = [this] {
        CManualRun::waitUntil([] { return false; },
                              std::uniform_int_distribution<int>(2000, 8000)(m_user));
    };
    // Another tab shown, or the pause button: the walk must pause saying so, and go on at 继续
    // (on its own tab).
    if (kind == kOtherTab || kind == kPause) {
        const bool tab = kind == kOtherTab;
        const QString held = tab ? QStringLiteral("随机自动试用页面不在前,随机试用已暂停")
                                 : QStringLiteral("随机试用已暂停,点击继续按钮继续");
        const qsizetype before = logCount(held);
        if (!(tab ? m_walk.showTab(0) : m_walk.pressPause()))
            return m_walk.failure();
        if (!CManualRun::waitUntil([&] { return logCount(held) > before; }, kHoldMs))
            return tab ? QStringLiteral("the walk did not pause, saying why, with its tab behind")
                       : QStringLiteral("the walk did not pause at the pause button");
        stay();
        if (tab && !m_walk.showTab(2))
            return m_walk.failure();
        return resumeWalk();
    }
    // The stop key, and a new walk of the same categories.
    const auto runs = [this] {
        return recordRows(m_folder, QStringLiteral("select '', count(*) from tbRun where "
                                                   "mpage='random'"))
            .value(0)
            .section(QLatin1Char('|'), 1)
            .toInt();
    };
    const int runsBefore = runs();
    DesktopProbe::key(QStringLiteral("ctrl+alt+s"));
    if (!CManualRun::waitUntil([this] { return lastRunEnded(QStringLiteral("random")); }, kHoldMs))
        return QStringLiteral("the stop key did not end the walk");
    stay();
    faultsOff();
    const bool picked = m_walk.pick(CShopSim::largeCatalogueCategories());
    faultsOn();
    if (!picked)
        return m_walk.failure();
    if (!CManualRun::waitUntil([&] { return runs() > runsBefore; }, 30000))
        return QStringLiteral("the new walk did not begin");
    return {};
}

QString CSoak::hangReplay()
{
    // The click driver says each of its waits for a change, from the first click on.
    const QString driving = QStringLiteral("[debug] wait ");
    const qsizetype sequences = logCount(driving);
    if (!CManualRun::waitUntil([&] { return logCount(driving) > sequences; }, 60000))
        return QStringLiteral("no click sequence began to hang in");
    QProcess *process = m_manual.process();
    if (!process || process->state() != QProcess::Running)
        return QStringLiteral("the program ended before the hang");
    const qint64 pid = process->processId();
    const QString overdue = QStringLiteral("点击结果超时:");
    const QString next = QStringLiteral("同步的网址:");
    const qsizetype overdueBefore = logCount(overdue);
    // Stopped in steps, let on for a moment between them: the deadline's timer fires in such
    // a moment once its time has passed, while the sequence moves on a few steps at most.
    constexpr int kStepMs = 10000;
    constexpr int kStepsAtMost = 12;
    // Should this process end meanwhile, the program still goes on.
    QProcess::startDetached(QStringLiteral("sh"),
                            {QStringLiteral("-c"), QStringLiteral("sleep %1; kill -CONT %2")
                                                       .arg((kStepsAtMost + 2) * kStepMs / 1000)
                                                       .arg(pid)});
    qsizetype nextBefore = 0;
    for (int step = 0; step < kStepsAtMost && logCount(overdue) == overdueBefore; ++step) {
        ::kill(pid_t(pid), SIGSTOP);
        CManualRun::waitUntil([] { return false; }, kStepMs);
        nextBefore = logCount(next);
        ::kill(pid_t(pid), SIGCONT);
        CManualRun::waitUntil([&] { return logCount(overdue) > overdueBefore; }, 200);
    }
    if (logCount(overdue) == overdueBefore)
        return QStringLiteral("the click answer's deadline never passed");
    // The replay goes on to its next address without waiting for the late answer, which is
    // recorded for its own item when it comes (no longer a result never shown).
    const QString line = m_folder.logText().section(overdue, -1).section(QLatin1Char('\n'), 0, 0);
    const QString item = QUrlQuery(QUrl(line.trimmed())).queryItemValue(QStringLiteral("id"));
    if (!CManualRun::waitUntil([&] { return logCount(next) > nextBefore; }, 60000))
        return QStringLiteral("the replay did not go on past the overdue answer");
    // Its entry, no longer "result never shown" (nor still "applying"), counts.
    const QString entries = QStringLiteral(
        "select murl, moutcome from tbJournal where mpage='replay' and msuperseded=0 and "
        "moutcome not in ('result_never_shown', 'applying')");
    const bool answered = CManualRun::waitUntil(
        [&] {
            const QStringList rows = recordRows(m_folder, entries);
            return std::any_of(rows.cbegin(), rows.cend(), [&item](const QString &row) {
                return row.section(QLatin1Char('|'), 0, 0) == item;
            });
        },
        60000);
    return answered ? QString()
                    : QStringLiteral("the late answer for %1 was never recorded").arg(item);
}

QString CSoak::resumeWalk()
{
    const QString going = QStringLiteral("随机试用继续");
    const qsizetype before = logCount(going);
    // A press the button did not take (seen once on a loaded machine) is pressed again, as its
    // user would; a second one that does nothing is the program's.
    for (int press = 0; press < 2; ++press) {
        if (!m_walk.pressPause())
            return m_walk.failure();
        if (CManualRun::waitUntil([&] { return logCount(going) > before; }, 20000))
            return {};
    }
    return QStringLiteral("the walk did not go on at the resume button, pressed twice");
}

void CSoak::run(Phase &phase, qint64 durationMs, const QString &page,
                const std::function<QString()> &setUp, const std::function<QProcess *()> &program,
                const QStringList &visits, bool again)
{
    QElapsedTimer clock;
    clock.start();
    phase.applicationsBefore = int(m_sim.applications().size());
    // What the program does during its set-up counts too (the replay's first item).
    qsizetype requestsRead = m_sim.requests().size();
    LogFollower log(m_folder);
    ItemOutcomes outcomes;
    // A set-up that fails is told as one, with what it waited for and the screen it failed
    // on; only a program that ended by a crash meanwhile counts as a crash too.
    const auto setUpLooked = [&] {
        const QString failure = setUp();
        if (failure.isEmpty())
            return true;
        ++phase.setUpFailures;
        const QString shot =
            m_folder.root() + QStringLiteral("/setup-failure-%1.png").arg(m_setUps);
        DesktopProbe::screenshot().save(shot);
        QString ended;
        if (const QProcess *process = program(); process && process->state() != QProcess::Running) {
            ended = QStringLiteral("; ") + ProgramPlace::howItEnded(process);
            if (process->exitStatus() == QProcess::CrashExit)
                ++phase.crashes;
        }
        phase.notes << QStringLiteral("at %1 s: the set-up failed waiting for %2%3, screen in %4")
                           .arg(clock.elapsed() / 1000)
                           .arg(failure, ended, shot);
        return false;
    };
    bool ready = setUpLooked();
    // The quiet time counts from the end of the set-up, which this run drives itself.
    qint64 lastProgress = clock.elapsed();
    // Memory every 15 s of a program set up, also while a visit of the user waits.
    QTimer sampler;
    QObject::connect(&sampler, &QTimer::timeout, [&] {
        QProcess *process = program();
        if (ready && process && process->state() == QProcess::Running)
            phase.memory << sampleMemory(process->processId(), clock.elapsed());
    });
    sampler.start(15000);
    // The stand-in user comes by every 15 to 35 s, each kind of visit once in turn, in an
    // order drawn from the seed; and again when the part's visits come again.
    const auto gap = [this] { return std::uniform_int_distribution<int>(15000, 35000)(m_user); };
    QStringList kinds = visits;
    std::shuffle(kinds.begin(), kinds.end(), m_user);
    qint64 nextVisit = clock.elapsed() + gap();
    int visitCount = 0;
    // Progress: an item reaching an outcome in the program's log. A request for an item page
    // is none: the shop may fail it, and the item is then never read.
    const auto followProgress = [&](qint64 now) {
        const QStringList &requests = m_sim.requests();
        for (; requestsRead < requests.size(); ++requestsRead) {
            const QString &request = requests.at(requestsRead);
            if (request.startsWith(QStringLiteral("/detail.htm?")))
                phase.itemsSeen.insert(QUrlQuery(request.section(QLatin1Char('?'), 1))
                                           .queryItemValue(QStringLiteral("id")));
        }
        for (const ItemOutcomes::Outcome &outcome : outcomes.read(log.newLines())) {
            ++phase.outcomes[outcome.kind];
            if (!outcome.item.isEmpty())
                phase.itemsDealtWith.insert(outcome.item);
            if (outcome.progress)
                lastProgress = now;
        }
        phase.longestQuietMs = qMax(phase.longestQuietMs, now - lastProgress);
    };
    while (clock.elapsed() < durationMs) {
        CManualRun::waitUntil([] { return false; }, 1000);
        const qint64 now = clock.elapsed();
        followProgress(now);

        QString restartFor;
        if (ready) {
            QProcess *process = program();
            const bool running = process && process->state() == QProcess::Running;
            if (running && !kinds.isEmpty() && now >= nextVisit &&
                (again || visitCount < kinds.size())) {
                const QString kind = kinds.at(visitCount++ % kinds.size());
                ++phase.visits[kind];
                const QString missed = kind == kHang ? hangReplay() : visitWalk(kind);
                if (!missed.isEmpty()) {
                    const QString shot =
                        m_folder.root() + QStringLiteral("/visit-failure-%1.png").arg(visitCount);
                    DesktopProbe::screenshot().save(shot);
                    phase.unanswered << QStringLiteral("at %1 s, %2: %3, screen in %4")
                                            .arg(now / 1000)
                                            .arg(kind, missed, shot);
                }
                // The time the user held the walk is no stand-still of the program's.
                const qint64 back = clock.elapsed();
                lastProgress += back - now;
                nextVisit = back + gap();
                continue;
            }
            if (!running) {
                ++phase.crashes;
                restartFor = ProgramPlace::howItEnded(process);
            } else if (now - lastProgress > phase.quietBoundMs) {
                restartFor =
                    QStringLiteral("no progress for %1 s").arg((now - lastProgress) / 1000);
            }
            if (restartFor.isEmpty())
                continue;
            phase.notes << QStringLiteral("at %1 s: %2; last log lines:\n%3")
                               .arg(now / 1000)
                               .arg(restartFor, m_folder.logText().right(1500));
        }
        // A program that ended or stands still, or a set-up that failed, is set up anew.
        ++phase.restarts;
        ready = setUpLooked();
        lastProgress = clock.elapsed();
        // The memory of a new start is not comparable with the one before.
        phase.memory.clear();
    }
    // The last sample before the stop, which may wait for an answer.
    if (QProcess *process = program(); process && process->state() == QProcess::Running)
        phase.memory << sampleMemory(process->processId(), clock.elapsed());
    // Stopped from the program, never by ending it: an application under way is answered
    // and recorded before the program goes.
    phase.unstopped = ready ? stopByKey(page, program()) : QStringLiteral("no run was set up");
    followProgress(qMin(clock.elapsed(), qMax(durationMs, lastProgress)));
    phase.applications = int(m_sim.applications().size()) - phase.applicationsBefore;
    stopAll();
}

} // namespace

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Soak run of the program against a "
                                                    "misbehaving local shop"));
    parser.addHelpOption();
    const QCommandLineOption minutesOption(QStringLiteral("minutes"),
                                           QStringLiteral("Length of the run."),
                                           QStringLiteral("M"), QStringLiteral("60"));
    const QCommandLineOption faultsOption(QStringLiteral("faults"),
                                          QStringLiteral("Share of faulty shop replies, %."),
                                          QStringLiteral("PERCENT"), QStringLiteral("10"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the shop's faults."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    const QCommandLineOption itemsOption(QStringLiteral("items"),
                                         QStringLiteral("Size of the shop's catalogue."),
                                         QStringLiteral("N"), QStringLiteral("1000"));
    const QCommandLineOption pauseOption(
        QStringLiteral("click-pause"),
        QStringLiteral("The click driver's pauses in ms (default: the product's)."),
        QStringLiteral("MS"));
    const QCommandLineOption clockOption(
        QStringLiteral("program-clock"),
        QStringLiteral("The program's clock at the start, a time of today (libfaketime)."),
        QStringLiteral("HH:MM"));
    const QCommandLineOption keepOption(QStringLiteral("keep"),
                                        QStringLiteral("Folder for the program copy and logs."),
                                        QStringLiteral("DIR"));
    // Stopping the program in steps can also stop its browser engine's own watchdogs: once in
    // four runs the program ended (exit 1) after such a hang, so it is asked for, not assumed.
    const QCommandLineOption hangOption(
        QStringLiteral("hang"),
        QStringLiteral("Make the program hang once in a replay sequence past its click deadline."));
    parser.addOption(hangOption);
    parser.addOptions({minutesOption, faultsOption, seedOption, itemsOption, pauseOption,
                       clockOption, keepOption});
    parser.process(app);
    const double minutes = parser.value(minutesOption).toDouble();
    const int faults = parser.value(faultsOption).toInt();
    const quint32 seed = parser.value(seedOption).toUInt();
    const int items = parser.value(itemsOption).toInt();
    if (minutes <= 0 || faults < 0 || faults > 100 || items <= 0) {
        say(QStringLiteral("soak: --minutes, --faults (0 to 100) and --items take numbers"));
        return 2;
    }
    // Every program started from here on runs on the program's clock: each start goes on
    // from where the clock stands, across midnight too.
    ProgramClock clock;
    if (parser.isSet(clockOption)) {
        const QTime start = QTime::fromString(parser.value(clockOption), QStringLiteral("HH:mm"));
        if (!start.isValid() || !clock.isValid() ||
            !clock.set(QDateTime(QDate::currentDate(), start))) {
            say(QStringLiteral("soak: --program-clock takes HH:MM, and needs libfaketime"));
            return 2;
        }
        const QProcessEnvironment env = clock.environment();
        for (const QString &name : env.keys())
            qputenv(name.toLocal8Bit().constData(), env.value(name).toLocal8Bit());
    }

    CShopSim sim;
    sim.addLargeCatalogue(items);
    if (sim.start() == 0) {
        say(QStringLiteral("soak: the shop simulator could not listen"));
        return 2;
    }
    ProgramCopy folder(QStringLiteral(KELMORA_BIN_DIR), parser.value(keepOption));
    if (!folder.isValid()) {
        say(QStringLiteral("soak: cannot make the program folder"));
        return 2;
    }
    say(QStringLiteral("soak: %1 min, faults on %2 % of the shop's replies (seed %3), %4 items, "
                       "program clock from %5, program folder %6")
            .arg(minutes)
            .arg(faults)
            .arg(seed)
            .arg(sim.items().size())
            .arg(clock.now().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")), folder.root()));

    CSoak soak(sim, folder, clock, faults, seed, parser.value(pauseOption));
    const qint64 totalMs = qint64(minutes * 60000);
    // Half walk, half replay of the other account's history.
    const qint64 walkMs = totalMs / 2;
    const qint64 replayMs = totalMs - walkMs;
    Phase walk;
    walk.name = QStringLiteral("random walk");
    walk.quietBoundMs = SoakRecords::quietBoundMs(walkMs);
    soak.run(
        walk, walkMs, QStringLiteral("random"), [&soak] { return soak.setUpWalk(); },
        [&soak] { return soak.walkProgram(); }, {kOtherTab, kPause, kStopKey}, true);
    Phase replay;
    replay.name = QStringLiteral("replay");
    replay.quietBoundMs = SoakRecords::quietBoundMs(replayMs);
    QSet<QString> storedRows;
    if (!storeHistory(folder, sim, kBuyer1, historyDay(clock), 400, storedRows)) {
        say(QStringLiteral("soak: the other account's history could not be stored"));
        return 2;
    }
    soak.run(
        replay, replayMs, QStringLiteral("replay"), [&soak] { return soak.setUpReplay(); },
        [&soak] { return soak.replayProgram(); },
        parser.isSet(hangOption) ? QStringList{kHang} : QStringList(), false);

    // The shop's record against the history: when each item and account was received.
    QHash<QString, QList<QDateTime>> received;
    for (const CShopSim::Application &application : sim.applications())
        received[application.itemId + QLatin1Char('|') + application.account]
            << application.receivedAt;
    QStringList doubles;
    for (auto it = received.cbegin(); it != received.cend(); ++it) {
        if (it.value().size() > 1)
            doubles << QStringLiteral("%1 x%2").arg(it.key()).arg(it.value().size());
    }
    const QStringList recorded = recordedSuccesses(folder, storedRows);
    const SoakRecords::Disagreements records = SoakRecords::compare(received, recorded);
    // The journal tells the same night item by item: its applications are the shop's.
    const QStringList journal = journalRows(folder);
    QStringList journalApplied;
    for (const QString &entry : journal) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        if (parts.value(3) == QLatin1String("applied"))
            journalApplied << parts.value(0) + QLatin1Char('|') + parts.value(1);
    }
    const SoakRecords::Disagreements journalRecords =
        SoakRecords::compare(received, journalApplied);
    // Every item a page dealt with has its entry; every failed sequence keeps its pictures.
    QHash<QString, QSet<QString>> journalItems;
    for (const QString &entry : journal) {
        const QStringList parts = entry.split(QLatin1Char('|'));
        journalItems[parts.value(2)].insert(parts.value(0));
    }
    const QStringList failedWithoutPictures =
        SoakRecords::failedWithoutPictures(journal, [&folder](const QString &name) {
            return QFile::exists(folder.dataFilePath(QStringLiteral("journal/") + name));
        });

    // The memory reference: after the first 5 minutes of a program's run; a shorter run
    // takes the sample half way through instead.
    const auto figures = [](const Phase &phase, qint64 lengthMs) {
        return SoakRecords::memoryFigures(phase.memory, qMin(kMemoryReferenceMs, lengthMs / 2));
    };
    const MemoryFigures walkMemory = figures(walk, walkMs);
    const MemoryFigures replayMemory = figures(replay, replayMs);

    const auto row = [](const QString &name, const QString &a, const QString &b,
                        const QString &bound) {
        say(QStringLiteral("| %1 | %2 | %3 | %4 |")
                .arg(name, -44)
                .arg(a, 12)
                .arg(b, 12)
                .arg(bound, -22));
    };
    const auto memoryText = [](const MemoryFigures &m, bool engine) {
        if (!m.valid)
            return QStringLiteral("-");
        const auto part = [engine](const MemorySample &s) {
            return mib(engine ? s.engineTotal() : s.programKib);
        };
        return QStringLiteral("%1/%2/%3").arg(part(m.first), part(m.reference), part(m.last));
    };
    say(QString());
    row(QStringLiteral("figure"), walk.name, replay.name, QStringLiteral("bound"));
    row(QStringLiteral("items seen"), QString::number(walk.itemsSeen.size()),
        QString::number(replay.itemsSeen.size()), QString());
    const auto outcomeText = [](const Phase &phase) {
        QStringList counts;
        for (const ItemOutcomes::Kind kind :
             {ItemOutcomes::Kind::Applied, ItemOutcomes::Kind::Refused, ItemOutcomes::Kind::Closed,
              ItemOutcomes::Kind::Skipped})
            counts << QString::number(phase.outcomes.value(kind));
        return counts.join(QLatin1Char('/'));
    };
    row(QStringLiteral("outcomes applied/refused/closed/skipped"), outcomeText(walk),
        outcomeText(replay), QString());
    row(QStringLiteral("applications the shop received"), QString::number(walk.applications),
        QString::number(replay.applications), QStringLiteral(">= 1"));
    const auto recordedBy = [&recorded](const QString &account) {
        return QString::number(recorded.filter(QLatin1Char('|') + account).size());
    };
    row(QStringLiteral("applications recorded as success"), recordedBy(kBuyer1),
        recordedBy(kBuyer2), QStringLiteral("= received"));
    // The journal's totals beside the soak's own: applied/failed/other entries of each page.
    const auto journalText = [&journal](const QString &page) {
        int applied = 0;
        int failed = 0;
        int other = 0;
        for (const QString &entry : journal) {
            const QStringList parts = entry.split(QLatin1Char('|'));
            if (parts.value(2) != page)
                continue;
            const QString outcome = parts.value(3);
            if (outcome == QLatin1String("applied"))
                ++applied;
            else if (outcome == QLatin1String("failed") ||
                     outcome == QLatin1String("result_never_shown"))
                ++failed;
            else
                ++other;
        }
        return QStringLiteral("%1/%2/%3").arg(applied).arg(failed).arg(other);
    };
    row(QStringLiteral("journal applied/failed/other"), journalText(QStringLiteral("random")),
        journalText(QStringLiteral("replay")), QStringLiteral("applied = received"));
    row(QStringLiteral("double applications (item and account)"),
        QString::number(doubles.filter(QLatin1Char('|') + kBuyer1).size()),
        QString::number(doubles.filter(QLatin1Char('|') + kBuyer2).size()), QStringLiteral("0"));
    row(QStringLiteral("longest time without progress (s)"),
        QString::number(walk.longestQuietMs / 1000), QString::number(replay.longestQuietMs / 1000),
        QStringLiteral("<= %1 / %2").arg(walk.quietBoundMs / 1000).arg(replay.quietBoundMs / 1000));
    row(QStringLiteral("crashes"), QString::number(walk.crashes), QString::number(replay.crashes),
        QStringLiteral("0"));
    row(QStringLiteral("set-ups that failed"), QString::number(walk.setUpFailures),
        QString::number(replay.setUpFailures), QStringLiteral("0"));
    row(QStringLiteral("restarts needed"), QString::number(walk.restarts),
        QString::number(replay.restarts), QStringLiteral("0"));
    const auto visitText = [](const Phase &phase) {
        QStringList counts;
        for (const QString &kind : {kOtherTab, kPause, kStopKey, kHang})
            counts << QString::number(phase.visits.value(kind));
        return counts.join(QLatin1Char('/'));
    };
    row(QStringLiteral("user's visits tab/pause/stop key/hang"), visitText(walk), visitText(replay),
        QString());
    row(QStringLiteral("visits the program did not answer"),
        QString::number(walk.unanswered.size()), QString::number(replay.unanswered.size()),
        QStringLiteral("0"));
    row(QStringLiteral("RSS program MiB (start/ref/end lowest)"), memoryText(walkMemory, false),
        memoryText(replayMemory, false), QString());
    row(QStringLiteral("RSS engine MiB (start/ref/end lowest)"), memoryText(walkMemory, true),
        memoryText(replayMemory, true), QString());
    row(QStringLiteral("engine processes more than at the reference"),
        QString::number(walkMemory.moreProcesses()), QString::number(replayMemory.moreProcesses()),
        QStringLiteral("<= %1").arg(kMoreProcessesBound));
    row(QStringLiteral("memory end / reference (what lives through)"),
        QString::number(walkMemory.growth(), 'f', 3),
        QString::number(replayMemory.growth(), 'f', 3), QStringLiteral("<= 1.150"));
    QStringList dealt;
    const QMetaEnum faultNames = QMetaEnum::fromType<CShopSim::Fault>();
    for (auto it = sim.faultCounts().cbegin(); it != sim.faultCounts().cend(); ++it)
        dealt << QStringLiteral("%1 %2")
                     .arg(QLatin1String(faultNames.valueToKey(int(it.key()))))
                     .arg(it.value());
    say(QStringLiteral("faults dealt: ") + dealt.join(QStringLiteral(", ")));
    say(QString());

    QStringList failed;
    if (!doubles.isEmpty())
        failed << QStringLiteral("double applications: ") + doubles.join(QStringLiteral(", "));
    const auto disagreements = [&failed](const SoakRecords::Disagreements &found,
                                         const QString &kept) {
        if (!found.unrecorded.isEmpty())
            failed << QStringLiteral("received by the shop but not %1: ").arg(kept) +
                          found.unrecorded.join(QStringLiteral(", "));
        if (!found.unreceived.isEmpty())
            failed << QStringLiteral("%1 but never received: ").arg(kept) +
                          found.unreceived.join(QStringLiteral(", "));
        if (!found.recordedTooOften.isEmpty())
            failed << QStringLiteral("%1 more often than received: ").arg(kept) +
                          found.recordedTooOften.join(QStringLiteral(", "));
    };
    disagreements(records, QStringLiteral("recorded as success"));
    disagreements(journalRecords, QStringLiteral("in the journal as applied"));
    if (!failedWithoutPictures.isEmpty())
        failed << QStringLiteral("failed sequences in the journal without their pictures: ") +
                      failedWithoutPictures.join(QStringLiteral(", "));
    const QHash<QString, int> failedSequences = SoakRecords::failedSequences(journal);
    for (const auto &[phase, page] : {std::pair{&walk, QStringLiteral("random")},
                                      std::pair{&replay, QStringLiteral("replay")}}) {
        // Each part's first application is dropped while faults are on.
        if (faults > 0 && failedSequences.value(page) == 0)
            failed << QStringLiteral("%1: no failed sequence, so nothing judged its pictures")
                          .arg(phase->name);
        QStringList missing;
        for (const QString &item : std::as_const(phase->itemsDealtWith)) {
            if (!journalItems.value(page).contains(item))
                missing << item;
        }
        if (!missing.isEmpty())
            failed << QStringLiteral("%1: items dealt with but not in the journal: %2")
                          .arg(phase->name, missing.join(QStringLiteral(", ")));
    }
    for (const Phase *phase : {&walk, &replay}) {
        // A part that applies for nothing has not done its work, however calm it was.
        if (phase->applications == 0)
            failed << QStringLiteral("%1: no application").arg(phase->name);
        if (phase->longestQuietMs > phase->quietBoundMs)
            failed << QStringLiteral("%1: %2 s without progress")
                          .arg(phase->name)
                          .arg(phase->longestQuietMs / 1000);
        if (phase->crashes > 0)
            failed << QStringLiteral("%1: %2 crashes").arg(phase->name).arg(phase->crashes);
        if (phase->setUpFailures > 0)
            failed << QStringLiteral("%1: the set-up failed %2 times")
                          .arg(phase->name)
                          .arg(phase->setUpFailures);
        if (phase->restarts > 0)
            failed << QStringLiteral("%1: %2 restarts").arg(phase->name).arg(phase->restarts);
        if (!phase->unstopped.isEmpty())
            failed << QStringLiteral("%1: not stopped from the program: %2")
                          .arg(phase->name, phase->unstopped);
        for (const QString &note : phase->notes)
            say(QStringLiteral("%1: %2").arg(phase->name, note));
    }
    for (const Phase *phase : {&walk, &replay}) {
        for (const QString &visit : phase->unanswered)
            failed << QStringLiteral("%1: the user's visit %2").arg(phase->name, visit);
    }
    for (const auto &[phase, memory] :
         {std::pair{&walk, &walkMemory}, std::pair{&replay, &replayMemory}}) {
        if (!memory->valid)
            failed << QStringLiteral("%1: too few memory samples to judge").arg(phase->name);
        else if (memory->growth() > kMemoryBound)
            failed << QStringLiteral("%1: memory grew to %2 of the reference")
                          .arg(phase->name)
                          .arg(memory->growth(), 0, 'f', 3);
        if (memory->valid && memory->moreProcesses() > kMoreProcessesBound)
            failed << QStringLiteral("%1: %2 engine processes more than at the reference")
                          .arg(phase->name)
                          .arg(memory->moreProcesses());
    }
    for (const QString &failure : failed)
        say(QStringLiteral("soak: bound failed: ") + failure);
    say(failed.isEmpty() ? QStringLiteral("soak: every bound held")
                         : QStringLiteral("soak: %1 bounds failed").arg(failed.size()));
    return failed.isEmpty() ? 0 : 1;
}
