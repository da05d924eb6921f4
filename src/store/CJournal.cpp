/*
 * Keeps the journal: a row in tbJournal for an item's outcome, a row in tbRun for a run, and an
 * entry's pictures as files named after its id. Outcomes and pages are stored as keys and
 * translated through two tables of names. readEntry and readRun pick columns by position, so they
 * depend on the order in kEntryColumns and kRunColumns. createTables has to succeed before the
 * rest is used. prune, which runs when a run ends or the pictures pass their limit, removes aged
 * rows first and then the pictures that no kept entry names.
 */
#include "CJournal.h"

#include "CAppState.h"
#include "CClock.h"
#include "CCommonFun.h"
#include "CRecordWrite.h"
#include "CUserFolders.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>
#include <functional>
#include <iterator>

namespace {
const QString kEntryTable = QStringLiteral("tbJournal");
const QString kRunTable = QStringLiteral("tbRun");
// Fixed widths with the largest unit first make text order the same as time order. The comparisons
// in SQL and the substr positions of the counts depend on this form.
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A value as the file keeps it (key) and as a person reads it (name).
template <typename Value> struct Named
{
    Value value;
    const char *key;
    const char *name;
};
// The keys are what the file holds: with a key changed here, rows already stored under the old one
// would read back as Skipped. The order is the one outcomes() returns.
const Named<CJournal::Outcome> kOutcomes[] = {
    {CJournal::Outcome::Applied, "applied", "申请成功"},
    {CJournal::Outcome::Failed, "failed", "申请失败"},
    {CJournal::Outcome::Skipped, "skipped", "其他原因跳过"},
    {CJournal::Outcome::NoAnswer, "no_answer", "没有找到答案"},
    {CJournal::Outcome::AlreadyApplied, "already_applied", "已经申请过"},
    {CJournal::Outcome::TrialClosed, "trial_closed", "试用已结束"},
    {CJournal::Outcome::NotInFront, "not_in_front", "窗口不在最前"},
    {CJournal::Outcome::LoadFailed, "load_failed", "页面加载失败"},
    {CJournal::Outcome::LoginLost, "login_lost", "登录失效"},
    {CJournal::Outcome::ResultNeverShown, "result_never_shown", "结果没有出现"},
    {CJournal::Outcome::StoppedByUser, "stopped_by_user", "停止时未申请"},
    {CJournal::Outcome::NotClicked, "not_clicked", "没有点击"},
    {CJournal::Outcome::PageUnreadable, "page_unreadable", "商品页无法读取"},
    {CJournal::Outcome::Applying, "applying", "申请中"},
    {CJournal::Outcome::ResultUnknown, "result_unknown", "结果未知"},
};
const Named<CJournal::Page> kPages[] = {
    {CJournal::Page::Manual, "manual", "手动试用"},
    {CJournal::Page::Random, "random", "随机试用"},
    {CJournal::Page::Replay, "replay", "多账户同步"},
};

template <typename Value, std::size_t N>
const Named<Value> *namedValue(const Named<Value> (&table)[N], Value value)
{
    // The array's size is part of its type, so the search ends at its real end. A value not listed
    // gives null, which keyOf and nameOf turn into an empty string.
    const auto *found =
        std::find_if(std::begin(table), std::end(table),
                     [value](const Named<Value> &named) { return named.value == value; });
    return found == std::end(table) ? nullptr : found;
}

template <typename Value, std::size_t N>
bool valueFromKey(const Named<Value> (&table)[N], const QString &key, Value *value)
{
    // An unknown key leaves *value untouched, so a caller can set its fallback beforehand, as
    // storedOutcome does.
    const auto *found =
        std::find_if(std::begin(table), std::end(table),
                     [&key](const Named<Value> &named) { return key == QLatin1String(named.key); });
    if (found == std::end(table))
        return false;
    *value = found->value;
    return true;
}

template <typename Value, std::size_t N> QString keyOf(const Named<Value> (&table)[N], Value value)
{
    const Named<Value> *named = namedValue(table, value);
    return named ? QString::fromLatin1(named->key) : QString();
}

template <typename Value, std::size_t N> QString nameOf(const Named<Value> (&table)[N], Value value)
{
    const Named<Value> *named = namedValue(table, value);
    // The names are Chinese and need UTF-8; the keys are plain ASCII, for which Latin-1 is enough.
    return named ? QString::fromUtf8(named->name) : QString();
}

QString dayStart(const QDate &day)
{
    // Where a clock change skips midnight, this is the first time that exists on the day, not
    // 00:00:00.
    return day.startOfDay().toString(kTimeFormat);
}

// The picture names stored for an entry, each a plain name inside the picture folder: the file
// can be copied or edited, and a name that climbs out of the folder would show or weigh
// another file of the user's.
QStringList pictureNames(const QString &stored)
{
    QStringList names;
    for (const QString &name : stored.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        // The test looks at the text, not at path parts, so a name such as a..b.png is dropped
        // too.
        if (!name.contains(QLatin1Char('/')) && !name.contains(QLatin1String("..")) &&
            !name.contains(QChar(0)))
            names << name;
        else
            qDebug().noquote() << QStringLiteral("运行记录中的图片名无效,已忽略:") + name;
    }
    return names;
}

CJournal::Entry readEntry(const QSqlQuery &query)
{
    CJournal::Entry entry;
    entry.id = query.value(0).toLongLong();
    entry.runId = query.value(1).toLongLong();
    // Text in another form gives an invalid time, not an error.
    entry.when = QDateTime::fromString(query.value(2).toString(), kTimeFormat);
    entry.account = query.value(3).toString();
    // An unknown page key leaves the page a fresh Entry starts with.
    CJournal::pageFromKey(query.value(4).toString(), &entry.page);
    entry.category = query.value(5).toString();
    entry.title = query.value(6).toString();
    entry.url = query.value(7).toString();
    // The same fallback as in storedOutcome, so the lists and the counts agree on a key that is
    // not in kOutcomes.
    if (!CJournal::outcomeFromKey(query.value(8).toString(), &entry.outcome))
        entry.outcome = CJournal::Outcome::Skipped;
    entry.reason = query.value(9).toString();
    entry.pictures = pictureNames(query.value(10).toString());
    entry.superseded = query.value(11).toInt() != 0;
    return entry;
}

// readEntry reads these by position, 0 for mid up to 11 for msuperseded. A new column belongs at
// the end, or the indexes there have to move with it.
const QString kEntryColumns =
    QStringLiteral("mid,mrun,mtime,muser,mpage,mcategory,mname,murl,moutcome,mreason,mpictures,"
                   "msuperseded");
// Only the last outcome of an item counts.
const QString kCounted = QStringLiteral("msuperseded=0");

// Runs a select of the journal with values bound in order; false when it could not run.
bool runSelect(QSqlQuery &query, const QString &statement, const QVariantList &values)
{
    // Rows can then be read forwards only, and Qt need not cache them; it has to be set before the
    // query runs.
    query.setForwardOnly(true);
    if (!query.prepare(statement))
        return false;
    for (const QVariant &value : values)
        query.addBindValue(value);
    return query.exec();
}

QList<CJournal::Entry> selectEntries(const QString &where, const QVariantList &values,
                                     const QString &limit = QString())
{
    QSqlQuery query(CAppState::ms_db);
    QList<CJournal::Entry> list;
    // mid decides between entries of the same second, and entries() relies on this order to go on
    // after a given entry. limit is SQL text that brings its own leading space. An empty list
    // means either no rows or a select that failed.
    if (!runSelect(query,
                   QStringLiteral("select %1 from %2 where %3 order by mtime,mid%4")
                       .arg(kEntryColumns, kEntryTable, where, limit),
                   values))
        return list;
    while (query.next())
        list.append(readEntry(query));
    return list;
}

CJournal::Run readRun(const QSqlQuery &query)
{
    CJournal::Run run;
    run.id = query.value(0).toLongLong();
    CJournal::pageFromKey(query.value(1).toString(), &run.page);
    run.account = query.value(2).toString();
    run.start = QDateTime::fromString(query.value(3).toString(), kTimeFormat);
    // A run still open has an empty mend, which gives an invalid end.
    run.end = QDateTime::fromString(query.value(4).toString(), kTimeFormat);
    run.how = query.value(5).toString();
    run.why = query.value(6).toString();
    return run;
}

// In the order of the indexes in readRun.
const QString kRunColumns = QStringLiteral("mid,mpage,muser,mstart,mend,mhow,mwhy");

// The conditions of a filter, to follow "where", and the values they bind in order.
// The parts of a filter beside its day: run, outcome, account, page.
QStringList narrowingParts(const CJournal::Filter &filter, QVariantList *values)
{
    // Each condition and its value are appended together, so the placeholders and the bound values
    // stay in step.
    QStringList parts;
    if (filter.runId != 0) {
        parts << QStringLiteral("mrun=?");
        *values << filter.runId;
    }
    if (!filter.outcomeKey.isEmpty()) {
        parts << QStringLiteral("moutcome=?");
        *values << filter.outcomeKey;
    }
    // An account that is set but empty still narrows, to the entries stored without one; empty
    // outcome and page keys are ignored.
    if (filter.account) {
        parts << QStringLiteral("muser=?");
        *values << *filter.account;
    }
    if (!filter.pageKey.isEmpty()) {
        parts << QStringLiteral("mpage=?");
        *values << filter.pageKey;
    }
    return parts;
}

QString filterWhere(const CJournal::Filter &filter, QVariantList *values)
{
    QStringList parts;
    // A run's entries whatever their day; otherwise the day's.
    if (filter.runId == 0) {
        // The upper bound is left out: an entry at the next midnight belongs to the next day, and
        // none falls into two days.
        parts << QStringLiteral("mtime>=? and mtime<?");
        *values << dayStart(filter.day) << dayStart(filter.day.addDays(1));
    }
    // There is at least one condition here: the day's without a run, mrun with one. The day's
    // values are already in the list, as its condition comes first.
    return (parts + narrowingParts(filter, values)).join(QStringLiteral(" and "));
}

CJournal::Outcome storedOutcome(const QString &key)
{
    CJournal::Outcome outcome = CJournal::Outcome::Skipped;
    CJournal::outcomeFromKey(key, &outcome);
    return outcome;
}

// Entries per outcome in slots named by the first column of a "slot, outcome, count" select.
QMap<CJournal::Outcome, QList<int>> countsPerSlot(const QString &slot, const QDateTime &from,
                                                  const QDateTime &to,
                                                  const std::function<int(const QString &)> &index,
                                                  int slotCount, const CJournal::Filter &narrow)
{
    // An outcome without entries has no key; one that is present has slotCount numbers, zeros
    // included.
    QMap<CJournal::Outcome, QList<int>> counts;
    // The two times go in before narrowingParts adds its values, matching the order of the
    // conditions below.
    QVariantList values = {from.toString(kTimeFormat), to.toString(kTimeFormat)};
    const QStringList parts = QStringList{QStringLiteral("mtime>=? and mtime<?"), kCounted} +
                              narrowingParts(narrow, &values);
    QSqlQuery query(CAppState::ms_db);
    if (!runSelect(query,
                   QStringLiteral("select %1,moutcome,count(*) from %2 where %3 group by 1,2")
                       .arg(slot, kEntryTable, parts.join(QStringLiteral(" and "))),
                   values))
        return counts;
    while (query.next()) {
        const int i = index(query.value(0).toString());
        // The index functions give -1 for text they cannot read; such rows, and slots outside the
        // range, are passed over, so the write below stays inside the row.
        if (i < 0 || i >= slotCount)
            continue;
        QList<int> &row = counts[storedOutcome(query.value(1).toString())];
        row.resize(slotCount);
        // Added rather than assigned: several unknown keys fall back to Skipped and can meet in
        // one slot.
        row[i] += query.value(2).toInt();
    }
    return counts;
}

// Copies the measured pictures beside the entry's id: the click driver overwrites its own at
// the next sequence.
QStringList keepPictures(qint64 id, const QStringList &paths)
{
    QStringList kept;
    const QString folder = CJournal::pictureFolder();
    // Only into a real folder of the user's, never through a link planted in its place.
    if (paths.isEmpty() || !CUserFolders::makePrivateFolder(folder))
        return kept;
    for (const QString &path : paths) {
        // Entry 12 and shot.png give 12-shot.png. The source name must consist of letters, digits
        // and underscores before .png, or isPictureName will not know the copy as the journal's.
        const QString name = QStringLiteral("%1-%2").arg(id).arg(QFileInfo(path).fileName());
        const QString target = folder + QLatin1Char('/') + name;
        // QFile::copy does not overwrite. A file of this name can be left from an entry whose
        // transaction was rolled back, since its id is then given out again.
        QFile::remove(target);
        if (QFile::copy(path, target))
            kept.append(name);
        else
            qDebug().noquote() << QStringLiteral("运行记录的图片未能保存:") + path;
    }
    // Holds the copies that succeeded, so the row does not name a file that was not made.
    return kept;
}

// The bytes of the journal's own pictures in the folder.
qint64 pictureBytes()
{
    qint64 bytes = 0;
    // A folder that does not exist lists no files, which gives 0 bytes.
    const QFileInfoList files =
        QDir(CJournal::pictureFolder()).entryInfoList(QDir::Files | QDir::NoSymLinks);
    for (const QFileInfo &file : files) {
        // Other files are not weighed, because prune would not remove them either.
        if (CJournal::isPictureName(file.fileName()))
            bytes += file.size();
    }
    return bytes;
}

qint64 pictureLimitBytes()
{
    // Megabytes to bytes: 3 becomes 3145728. Widened before the shift, as 2048 MB would no longer
    // fit in a 32-bit int.
    return qint64(CAppState::ms_journalPictureMb) << 20;
}
} // namespace

QList<CJournal::Outcome> CJournal::outcomes()
{
    QList<Outcome> list;
    for (const Named<Outcome> &named : kOutcomes)
        list.append(named.value);
    return list;
}

QString CJournal::outcomeKey(Outcome outcome)
{
    return keyOf(kOutcomes, outcome);
}

QString CJournal::outcomeName(Outcome outcome)
{
    return nameOf(kOutcomes, outcome);
}

bool CJournal::outcomeFromKey(const QString &key, Outcome *outcome)
{
    return valueFromKey(kOutcomes, key, outcome);
}

QString CJournal::pageKey(Page page)
{
    return keyOf(kPages, page);
}

QString CJournal::pageName(Page page)
{
    return nameOf(kPages, page);
}

bool CJournal::pageFromKey(const QString &key, Page *page)
{
    return valueFromKey(kPages, key, page);
}

bool CJournal::isSuccess(Outcome outcome)
{
    return outcome == Outcome::Applied;
}

bool CJournal::isFailure(Outcome outcome)
{
    // Applying and ResultUnknown are neither success nor failure, so Totals::skipped() takes them
    // in.
    return outcome == Outcome::Failed || outcome == Outcome::ResultNeverShown;
}

int CJournal::Totals::applied() const
{
    int sum = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        sum += isSuccess(count.key()) ? count.value() : 0;
    return sum;
}

int CJournal::Totals::failed() const
{
    int sum = 0;
    for (auto count = counts.cbegin(); count != counts.cend(); ++count)
        sum += isFailure(count.key()) ? count.value() : 0;
    return sum;
}

void CJournal::Totals::replace(Outcome earlier, Outcome later)
{
    // An outcome that was not counted is left alone, so no count falls below zero. One that
    // reaches zero leaves the map: Failed at 3 becomes 2, Failed at 1 disappears.
    if (counts.value(earlier) > 0 && --counts[earlier] == 0)
        counts.remove(earlier);
    add(later);
}

int CJournal::Totals::skipped() const
{
    // No outcome is both success and failure, so nothing is taken off twice: 10 in all with 4
    // applied and 1 failed leaves 5.
    return total() - applied() - failed();
}

int CJournal::Totals::total() const
{
    int sum = 0;
    for (int count : counts)
        sum += count;
    return sum;
}

QString CJournal::Totals::text() const
{
    return QStringLiteral("成功 %1 失败 %2 跳过 %3").arg(applied()).arg(failed()).arg(skipped());
}

bool CJournal::createTables(QString *why)
{
    const QString statements[][2] = {
        {kEntryTable, QStringLiteral("create table %1 (mid integer primary key autoincrement,"
                                     "mrun integer,mtime datetime,muser vchar,mpage vchar,"
                                     "mcategory vchar,mname vchar,murl vchar,moutcome vchar,"
                                     "mreason vchar,mpictures vchar,msuperseded integer default 0)")
                          .arg(kEntryTable)},
        {kRunTable, QStringLiteral("create table %1 (mid integer primary key autoincrement,"
                                   "mpage vchar,muser vchar,mstart datetime,mend datetime,"
                                   "mhow vchar,mwhy vchar)")
                        .arg(kRunTable)},
    };
    // A year of nights is read by day, by run and, for the pictures, newest first: without
    // these every look reads the whole table. Made also in files of earlier versions.
    const QString indexes[] = {
        QStringLiteral("create index if not exists ixJournalTime on %1(mtime)").arg(kEntryTable),
        QStringLiteral("create index if not exists ixJournalRun on %1(mrun,mtime)")
            .arg(kEntryTable),
        QStringLiteral("create index if not exists ixJournalPictures on %1(mtime,mid) "
                       "where mpictures<>''")
            .arg(kEntryTable),
        QStringLiteral("create index if not exists ixRunStart on %1(mstart)").arg(kRunTable),
    };
    // Read once, before the loop below creates anything.
    const QStringList tables = CAppState::ms_db.tables();
    QSqlQuery query(CAppState::ms_db);
    // why must point at a string here; initDataBase supplies one even when its own caller passed
    // null.
    const auto run = [&query, why](const QString &statement) {
        if (query.exec(statement))
            return true;
        *why = CAppState::ms_db.databaseName() + QStringLiteral(": ") + query.lastError().text();
        qDebug().noquote() << QStringLiteral("数据库语句失败:") + statement << *why;
        return false;
    };
    // The tables come first, because the added column and the indexes need them to exist.
    for (const auto &statement : statements) {
        if (!tables.contains(statement[0]) && !run(statement[1]))
            return false;
    }
    // Files of earlier versions have no column for entries a later one replaced: none was.
    if (!CAppState::ms_db.record(kEntryTable).contains(QStringLiteral("msuperseded")) &&
        !run(QStringLiteral("alter table %1 add column msuperseded integer default 0")
                 .arg(kEntryTable)))
        return false;
    // Stops at the first index refused, so why keeps that one's reason.
    return std::all_of(std::begin(indexes), std::end(indexes), run);
}

qint64 CJournal::record(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel)
{
    // A time set by the caller is kept; otherwise the caller's entry receives the present one as
    // well.
    if (!entry.when.isValid())
        entry.when = CClock::now();
    QSqlQuery query(CAppState::ms_db);
    // msuperseded is left to its default of 0, so a new entry counts at once.
    const bool prepared =
        query.prepare(QStringLiteral("insert into %1 (mrun,mtime,muser,mpage,mcategory,mname,"
                                     "murl,moutcome,mreason,mpictures) "
                                     "values (?,?,?,?,?,?,?,?,?,?)")
                          .arg(kEntryTable));
    query.addBindValue(entry.runId);
    query.addBindValue(entry.when.toString(kTimeFormat));
    query.addBindValue(entry.account);
    query.addBindValue(pageKey(entry.page));
    query.addBindValue(entry.category);
    query.addBindValue(entry.title);
    query.addBindValue(entry.url);
    query.addBindValue(outcomeKey(entry.outcome));
    query.addBindValue(entry.reason);
    // The picture names contain the entry's id, which is known only after the insert, so the
    // column starts empty and storePictures fills it.
    query.addBindValue(QString());
    if (!CRecordWrite::run(query, prepared, tipLabel))
        return 0;
    entry.id = query.lastInsertId().toLongLong();
    // Pictures that cannot be kept do not undo the entry: its id is returned all the same.
    storePictures(entry, picturePaths, tipLabel);
    return entry.id;
}

void CJournal::storePictures(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel)
{
    // From here on the entry holds the names of the copies, which can be fewer than the paths
    // given.
    entry.pictures = keepPictures(entry.id, picturePaths);
    if (entry.pictures.isEmpty())
        return;
    QSqlQuery update(CAppState::ms_db);
    const bool ready =
        update.prepare(QStringLiteral("update %1 set mpictures=? where mid=?").arg(kEntryTable));
    // One name per line, the form pictureNames splits again.
    update.addBindValue(entry.pictures.join(QLatin1Char('\n')));
    update.addBindValue(entry.id);
    // If the names cannot be stored the entry stays without them, and a later prune removes the
    // files, as no row names them.
    CRecordWrite::run(update, ready, tipLabel);
    // A night of failures would otherwise fill the disk before the run ends.
    if (pictureBytes() > pictureLimitBytes())
        prune();
}

bool CJournal::complete(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel)
{
    if (!entry.when.isValid())
        entry.when = CClock::now();
    QSqlQuery query(CAppState::ms_db);
    // The time, outcome and reason change; account, page, title and address stay as record() wrote
    // them, whatever entry holds now. The entry thereby moves to the time of its outcome in the
    // lists.
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set mtime=?,moutcome=?,mreason=? where mid=?").arg(kEntryTable));
    query.addBindValue(entry.when.toString(kTimeFormat));
    query.addBindValue(outcomeKey(entry.outcome));
    query.addBindValue(entry.reason);
    query.addBindValue(entry.id);
    if (!CRecordWrite::run(query, prepared, tipLabel))
        return false;
    storePictures(entry, picturePaths, tipLabel);
    return true;
}

bool CJournal::supersede(qint64 id, QLabel *tipLabel)
{
    QSqlQuery query(CAppState::ms_db);
    // The row stays in the lists; the counts leave it out through kCounted.
    const bool prepared =
        query.prepare(QStringLiteral("update %1 set msuperseded=1 where mid=?").arg(kEntryTable));
    query.addBindValue(id);
    return CRecordWrite::run(query, prepared, tipLabel);
}

void CJournal::closeApplicationsLeftOpen()
{
    QSqlQuery query(CAppState::ms_db);
    // Takes in every entry still marked as applying, whatever its run, so it must not be called
    // while an application is under way. mtime is left alone and still tells when the entry was
    // written.
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set moutcome=?,mreason=? where moutcome=?").arg(kEntryTable));
    query.addBindValue(outcomeKey(Outcome::ResultUnknown));
    query.addBindValue(QStringLiteral("结果未知(程序在申请中结束)"));
    query.addBindValue(outcomeKey(Outcome::Applying));
    CRecordWrite::run(query, prepared, nullptr);
}

qint64 CJournal::beginRun(Page page, const QString &account)
{
    QSqlQuery query(CAppState::ms_db);
    // An empty mend marks a run as open. runs(), prune() and closeRunsLeftOpen() compare with the
    // empty text, which a null would not match.
    const bool prepared = query.prepare(
        QStringLiteral("insert into %1 (mpage,muser,mstart,mend,mhow,mwhy) values (?,?,?,'','','')")
            .arg(kRunTable));
    query.addBindValue(pageKey(page));
    query.addBindValue(account);
    query.addBindValue(CClock::now().toString(kTimeFormat));
    if (!CRecordWrite::run(query, prepared, nullptr))
        return 0;
    return query.lastInsertId().toLongLong();
}

void CJournal::endRun(qint64 runId, const QString &how, const QString &why)
{
    // A run whose row could not be written has id 0: there is nothing to close, and prune is not
    // called.
    if (runId <= 0)
        return;
    QSqlQuery query(CAppState::ms_db);
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set mend=?,mhow=?,mwhy=? where mid=?").arg(kRunTable));
    query.addBindValue(CClock::now().toString(kTimeFormat));
    query.addBindValue(how);
    query.addBindValue(why);
    query.addBindValue(runId);
    CRecordWrite::run(query, prepared, nullptr);
    // Comes after the end is stored, so prune judges this run by its end and not by its start.
    prune();
}

void CJournal::closeRunsLeftOpen()
{
    QSqlQuery query(CAppState::ms_db);
    // The end is taken from the run's last entry: with entries at 01:10 and 03:25 it becomes
    // 03:25. max() over no entries is null, and coalesce then falls back to the start. Every open
    // run is closed, so this must not be called while one is in progress.
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set mend=coalesce((select max(mtime) from %2 where mrun=%1.mid),"
                       "mstart),mhow='stopped',mwhy=? where mend=''")
            .arg(kRunTable, kEntryTable));
    query.addBindValue(QStringLiteral("程序退出时仍在运行"));
    CRecordWrite::run(query, prepared, nullptr);
}

void CJournal::resumeRun(qint64 runId)
{
    if (runId <= 0)
        return;
    QSqlQuery query(CAppState::ms_db);
    // Empties the fields beginRun leaves empty, so the run counts as open again; its start and its
    // entries stay.
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set mend='',mhow='',mwhy='' where mid=?").arg(kRunTable));
    query.addBindValue(runId);
    CRecordWrite::run(query, prepared, nullptr);
}

QList<CJournal::Entry> CJournal::entries(const QDate &day)
{
    Filter filter;
    filter.day = day;
    return entries(filter);
}

QList<CJournal::Entry> CJournal::entries(const Filter &filter, int limit, const Entry *after)
{
    QVariantList values;
    QString where = filterWhere(filter, &values);
    // Goes on where a page of the list ended: after id 7 at 10:00:05 come id 8 of the same second
    // and anything later, but not id 6. The outer brackets keep the "or" from getting round the
    // filter's conditions.
    if (after) {
        where += QStringLiteral(" and (mtime>? or (mtime=? and mid>?))");
        const QString when = after->when.toString(kTimeFormat);
        values << when << when << after->id;
    }
    // A negative limit means no limit, while 0 gives no entries.
    return selectEntries(where, values,
                         limit < 0 ? QString() : QStringLiteral(" limit %1").arg(limit));
}

QList<CJournal::Entry> CJournal::entriesOfRun(qint64 runId)
{
    // Replaced entries are included; totals() of a list passes over them.
    return selectEntries(QStringLiteral("mrun=?"), {runId});
}

QList<CJournal::Run> CJournal::runs(const QDate &day)
{
    QList<Run> list;
    QSqlQuery query(CAppState::ms_db);
    // A run belongs to every day it touched: one that crossed midnight shows on both.
    if (!query.prepare(QStringLiteral("select %1 from %2 where mstart<? and (mend='' or mend>=?) "
                                      "order by mstart,mid")
                           .arg(kRunColumns, kRunTable)))
        return list;
    // Bound in the order of the placeholders: the day's end is compared with mstart, its beginning
    // with mend. An open run therefore shows on each day from its start on.
    query.addBindValue(dayStart(day.addDays(1)));
    query.addBindValue(dayStart(day));
    if (!query.exec())
        return list;
    while (query.next())
        list.append(readRun(query));
    return list;
}

CJournal::Run CJournal::run(qint64 runId)
{
    QSqlQuery query(CAppState::ms_db);
    if (query.prepare(
            QStringLiteral("select %1 from %2 where mid=?").arg(kRunColumns, kRunTable))) {
        query.addBindValue(runId);
        if (query.exec() && query.next())
            return readRun(query);
    }
    // An empty Run stands for an unknown id and for a failed select alike.
    return {};
}

CJournal::Totals CJournal::totals(const QList<Entry> &entries)
{
    Totals totals;
    for (const Entry &entry : entries) {
        // The same rule as kCounted, so counting loaded entries and counting in SQL agree.
        if (!entry.superseded)
            totals.add(entry.outcome);
    }
    return totals;
}

CJournal::Totals CJournal::totals(const Filter &filter)
{
    Totals totals;
    QVariantList values;
    const QString where = filterWhere(filter, &values);
    QSqlQuery query(CAppState::ms_db);
    if (!runSelect(query,
                   QStringLiteral("select moutcome,count(*) from %1 where %2 and %3 "
                                  "group by moutcome")
                       .arg(kEntryTable, where, kCounted),
                   values))
        return totals;
    while (query.next())
        totals.counts[storedOutcome(query.value(0).toString())] += query.value(1).toInt();
    return totals;
}

CJournal::Totals CJournal::totalsOfRun(qint64 runId)
{
    Filter run;
    // filterWhere ignores the day once a run is set, so none is given.
    run.runId = runId;
    return totals(run);
}

QStringList CJournal::accounts(const Filter &filter)
{
    // Account, outcome and page are left out on purpose of the list: it names all accounts of the
    // day or run, even while the filter shows just one of them.
    Filter whole;
    whole.day = filter.day;
    whole.runId = filter.runId;
    QVariantList values;
    const QString where = filterWhere(whole, &values);
    QStringList list;
    QSqlQuery query(CAppState::ms_db);
    // Accounts come in the order of their first entry; min(mid) decides between those that began
    // in the same second.
    if (!runSelect(query,
                   QStringLiteral("select muser from %1 where %2 group by muser "
                                  "order by min(mtime),min(mid)")
                       .arg(kEntryTable, where),
                   values))
        return list;
    while (query.next())
        list << query.value(0).toString();
    return list;
}

QMap<CJournal::Outcome, QList<int>> CJournal::countsPerHour(const QDate &day, const Filter &narrow)
{
    // Characters 12 and 13 of the stored time are the hour, so 07:15:00 falls into slot 7.
    return countsPerSlot(
        QStringLiteral("substr(mtime,12,2)"), day.startOfDay(), day.addDays(1).startOfDay(),
        [](const QString &hour) {
            bool ok = false;
            const int value = hour.toInt(&ok);
            return ok ? value : -1;
        },
        24, narrow);
}

QMap<CJournal::Outcome, QList<int>> CJournal::countsPerDay(const QDate &first, int count,
                                                           const Filter &narrow)
{
    // With the 3rd as first and a count of 7, the 3rd to the 9th are read, and an entry of the 5th
    // falls into slot 2.
    return countsPerSlot(
        QStringLiteral("substr(mtime,1,10)"), first.startOfDay(), first.addDays(count).startOfDay(),
        [&first](const QString &day) {
            const QDate date = QDate::fromString(day, Qt::ISODate);
            return date.isValid() ? int(first.daysTo(date)) : -1;
        },
        count, narrow);
}

QList<QDate> CJournal::days()
{
    // From the newest entry back, one look in the time index per day: a year of entries is
    // never read for its few hundred dates.
    QList<QDate> list;
    QSqlQuery query(CAppState::ms_db);
    if (!query.prepare(QStringLiteral("select max(mtime) from %1 where mtime<?").arg(kEntryTable)))
        return list;
    // Not a number: the column's numeric affinity would turn one into a number, which sorts
    // below every text.
    QString before = QStringLiteral("9999-12-31 23:59:59");
    for (;;) {
        // With entries on the 5th and the 3rd, the first look finds the latest time of the 5th.
        // The next asks for times below the bare date of the 5th and finds the 3rd, and the one
        // after that finds nothing. The list is thus newest first.
        query.bindValue(0, before);
        // max() over no rows still gives one row, holding null; that ends the search.
        if (!query.exec() || !query.next() || query.value(0).isNull())
            break;
        const QString newest = query.value(0).toString();
        // Text that is no date is not listed, but the bound still moves below it, so the loop goes
        // on to an end.
        const QDate day = QDate::fromString(newest.left(10), Qt::ISODate);
        if (day.isValid())
            list.append(day);
        // Every later look is below this day's first possible time.
        before = newest.left(10);
        // Frees the result so that the prepared statement can run again with the new bound.
        query.finish();
    }
    return list;
}

QString CJournal::pictureFolder()
{
    return CCommonFun::programDataFolder() + QStringLiteral("/journal");
}

bool CJournal::isPictureName(const QString &name)
{
    // Matches the names keepPictures makes: 12-shot.png passes, 0-shot.png and 12-my-shot.png do
    // not. prune deletes by this test, so a wider pattern would expose other files in the folder
    // to removal.
    static const QRegularExpression own(QStringLiteral("^[1-9][0-9]*-[A-Za-z0-9_]+\\.png$"));
    return own.match(name).hasMatch();
}

void CJournal::prune()
{
    // Can be reached through storePictures inside the transaction CItemRecorder::write holds open,
    // so pruning must not begin one of its own: SQLite does not nest them.
    prune(CAppState::ms_journalDays, pictureLimitBytes());
}

void CJournal::prune(int keepDays, qint64 pictureLimitBytes)
{
    // Today is one of the days kept: with 3 on the 10th the limit is the start of the 8th, so the
    // 8th, 9th and 10th stay. Zero or less is treated as 1, which keeps today.
    const QString limit = dayStart(CClock::today().addDays(-qMax(keepDays, 1) + 1));
    QSqlQuery query(CAppState::ms_db);
    // A run goes when it ended before the days kept; one a program left open when it ended
    // without a word goes by its start.
    const QString deletes[] = {
        QStringLiteral("delete from %1 where mtime<?").arg(kEntryTable),
        QStringLiteral("delete from %1 where (case when mend='' then mstart else mend end)<?")
            .arg(kRunTable),
    };
    // Rows go before the files are looked at, so the pictures of a removed entry are no longer
    // named by any row and go as well.
    for (const QString &statement : deletes) {
        const bool prepared = query.prepare(statement);
        query.addBindValue(limit);
        CRecordWrite::run(query, prepared, nullptr);
    }

    // The pictures of the entries left, newest entry first, as long as they fit in the limit;
    // an entry's pictures stay or go together. Every other picture of the journal's goes: its
    // entry was removed or never stored; files it did not name are not its own to remove. By the
    // entries' times, not the files': a copy of the data folder gives every file the same time.
    const QFileInfo place(pictureFolder());
    if (!place.exists() && !place.isSymLink())
        return; // no picture was ever kept
    // Only a real folder of the user's: through a link planted in its place every file of
    // the folder it points at would go.
    if (!CUserFolders::makePrivateFolder(place.filePath())) {
        qDebug().noquote() << QStringLiteral("运行记录的图片文件夹不可用,图片未清理:") +
                                  place.filePath();
        return;
    }
    QSet<QString> keep;
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("select mpictures from %1 where mpictures<>'' "
                                   "order by mtime desc,mid desc")
                        .arg(kEntryTable)))
        return; // without the list, no file can be told from another's
    QDir folder(place.filePath());
    qint64 size = 0;
    bool full = false;
    // Ends at the first entry that does not fit; older ones are not tried even if they are
    // smaller. With a limit of 10 MB and entries of 6, 5 and 1 MB, newest first, just the 6 MB
    // stay. An entry that reaches the limit exactly still fits.
    while (query.next() && !full) {
        const QStringList names = pictureNames(query.value(0).toString());
        qint64 entrySize = 0;
        // A file that is gone has size 0 and takes nothing from the limit.
        for (const QString &name : names)
            entrySize += QFileInfo(folder.filePath(name)).size();
        full = size + entrySize > pictureLimitBytes;
        if (!full) {
            size += entrySize;
            for (const QString &name : names)
                keep.insert(name);
        }
    }
    // The list of names is complete before the first file is removed.
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (isPictureName(name) && !keep.contains(name))
            folder.remove(name);
    }
}
