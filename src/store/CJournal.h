#pragma once

#include <QDateTime>
#include <QList>
#include <QMap>
#include <QString>
#include <QStringList>

#include <optional>

class QLabel;

// What happened to every item the pages dealt with, and to every walk and replay: a table of
// entries and a table of runs in the records database. The pages write items' entries only
// through the item recorder (CItemRecorder); the record window reads only what it stored.
class CJournal
{
public:
    CJournal() = delete;

    enum class Page
    {
        Manual,
        Random,
        Replay
    };

    // Stored by key (outcomeKey), shown by name (outcomeName). New outcomes go at the end.
    enum class Outcome
    {
        Applied,
        Failed,
        Skipped,
        NoAnswer,
        AlreadyApplied,
        TrialClosed,
        NotInFront,
        LoadFailed,
        LoginLost,
        ResultNeverShown,
        StoppedByUser,
        // The click driver never clicked (not in front, the screen never still).
        NotClicked,
        // After a sequence without its result, the item's page could not be read.
        PageUnreadable,
        // Written before the first click, completed with the outcome.
        Applying,
        // An entry still "申请中" when its program ended: the shop may have the application.
        ResultUnknown
    };
    static QList<Outcome> outcomes();
    static QString outcomeKey(Outcome outcome);
    static QString outcomeName(Outcome outcome);
    // The outcome stored under a key; nullopt-like false for a key this version does not know.
    static bool outcomeFromKey(const QString &key, Outcome *outcome);
    static QString pageKey(Page page);
    static QString pageName(Page page);
    static bool pageFromKey(const QString &key, Page *page);
    // How an outcome counts: a success, a failed application, or neither.
    static bool isSuccess(Outcome outcome);
    static bool isFailure(Outcome outcome);

    struct Entry
    {
        qint64 id = 0;
        qint64 runId = 0;
        QDateTime when;
        QString account;
        Page page = Page::Manual;
        QString category;
        QString title;
        QString url;
        Outcome outcome = Outcome::Skipped;
        QString reason;
        // Files kept for the entry in the journal's picture folder (names only).
        QStringList pictures;
        // A later entry of the same item (a late answer) says what became of it: this one is
        // kept, but no longer counted.
        bool superseded = false;
    };

    struct Run
    {
        qint64 id = 0;
        Page page = Page::Random;
        QString account;
        QDateTime start;
        QDateTime end; // invalid while the run goes on
        QString how;   // "completed", "stopped", "paused", "failed", ... empty while running
        QString why;
    };

    // Counts per outcome; the three a person asks for first are summed from them.
    struct Totals
    {
        QMap<Outcome, int> counts;
        int applied() const;
        int failed() const;
        int skipped() const;
        int total() const;
        void add(Outcome outcome) { counts[outcome] += 1; }
        // An item counted under an earlier outcome counts under its last one instead.
        void replace(Outcome earlier, Outcome later);
        // "成功 3 失败 1 跳过 5", for tip lines and notifications.
        QString text() const;
    };

    // Creates the journal's tables unless an earlier start made them; false with why.
    static bool createTables(QString *why);

    // Stores an entry (its id is set). Pictures named by full path are copied into the
    // journal's picture folder for it. A refused write is told on the tip line and logged
    // once for a spell of refusals; the caller goes on either way. Returns the id, 0 when
    // the write was refused.
    static qint64 record(Entry &entry, const QStringList &picturePaths = {},
                         QLabel *tipLabel = nullptr);
    // The entry stored under entry.id takes the entry's time, outcome, reason and pictures;
    // false when the write was refused.
    static bool complete(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel);
    // The entry is kept but no longer counted: a later one of the same item replaces it.
    static bool supersede(qint64 id, QLabel *tipLabel);
    // At start: an entry still "申请中" was left by a process that ended in the sequence.
    static void closeApplicationsLeftOpen();

    static qint64 beginRun(Page page, const QString &account);
    // Also prunes: a program left open for weeks of nights keeps only what the settings keep.
    static void endRun(qint64 runId, const QString &how, const QString &why);
    // At start: a run an earlier process left without an end (it quit or died while the run
    // went on) ends, "stopped", at its last entry, or at its start without one; otherwise it
    // would be listed as going on under every later day.
    static void closeRunsLeftOpen();
    // A run that paused goes on: it has no end again until endRun.
    static void resumeRun(qint64 runId);

    // Which entries a reader wants: a run's (runId set) or else a day's, narrowed by outcome,
    // account and page when those are set.
    struct Filter
    {
        QDate day;
        qint64 runId = 0;
        QString outcomeKey;             // empty: every outcome
        std::optional<QString> account; // none: every account
        QString pageKey;                // empty: every page
    };

    // Reading, for the record window and the checks of a night.
    static QList<Entry> entries(const QDate &day);
    static QList<Entry> entriesOfRun(qint64 runId);
    // In time order; with a limit, at most that many, those after the entry `after` (a
    // reader that fetches as it goes passes the last one it has).
    static QList<Entry> entries(const Filter &filter, int limit = -1, const Entry *after = nullptr);
    static QList<Run> runs(const QDate &day);
    static Run run(qint64 runId);
    // Entries a later one replaced are not counted.
    static Totals totals(const QList<Entry> &entries);
    // Counted by the database, without reading the entries.
    static Totals totals(const Filter &filter);
    static Totals totalsOfRun(qint64 runId);
    // The accounts of the filter's day or run, in the order they first appear.
    static QStringList accounts(const Filter &filter);
    // Entries per outcome in each hour of a day, and in each of `count` days from `first`;
    // only those of the narrowing filter's run, outcome, account and page (its day unused).
    static QMap<Outcome, QList<int>> countsPerHour(const QDate &day, const Filter &narrow);
    static QMap<Outcome, QList<int>> countsPerDay(const QDate &first, int count,
                                                  const Filter &narrow);
    // The days that have entries, newest first.
    static QList<QDate> days();

    // Where the pictures are kept: "journal" in the data folder in use.
    static QString pictureFolder();
    // A name the journal gives a picture it keeps: the entry's id, "-", a file name of the
    // click driver. Nothing else in the folder is the journal's.
    static bool isPictureName(const QString &name);

    // Removes entries and runs older than keepDays and, oldest first, pictures beyond
    // pictureLimitBytes in all. Run at start, at the end of every run and when a recorded
    // entry's pictures pass the limit.
    static void prune(int keepDays, qint64 pictureLimitBytes);
    // With the days and megabytes of the settings.
    static void prune();

private:
    // Copies the pictures for a stored entry and names them in it.
    static void storePictures(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel);
};
