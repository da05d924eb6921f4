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
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>
#include <iterator>

namespace {
const QString kEntryTable = QStringLiteral("tbJournal");
const QString kRunTable = QStringLiteral("tbRun");
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

// A value as the file keeps it (key) and as a person reads it (name).
template <typename Value> struct Named
{
    Value value;
    const char *key;
    const char *name;
};
const Named<CJournal::Outcome> kOutcomes[] = {
    {CJournal::Outcome::Applied, "applied", "申请成功"},
    {CJournal::Outcome::Failed, "failed", "申请失败"},
    {CJournal::Outcome::Skipped, "skipped", "跳过"},
    {CJournal::Outcome::NoAnswer, "no_answer", "没有找到答案"},
    {CJournal::Outcome::AlreadyApplied, "already_applied", "已经申请过"},
    {CJournal::Outcome::TrialClosed, "trial_closed", "试用已结束"},
    {CJournal::Outcome::NotInFront, "not_in_front", "窗口不在最前"},
    {CJournal::Outcome::LoadFailed, "load_failed", "页面加载失败"},
    {CJournal::Outcome::LoginLost, "login_lost", "登录失效"},
    {CJournal::Outcome::ResultNeverShown, "result_never_shown", "结果没有出现"},
    {CJournal::Outcome::StoppedByUser, "stopped_by_user", "用户停止"},
};
const Named<CJournal::Page> kPages[] = {
    {CJournal::Page::Manual, "manual", "手动试用"},
    {CJournal::Page::Random, "random", "随机试用"},
    {CJournal::Page::Replay, "replay", "多账户同步"},
};

template <typename Value, std::size_t N>
const Named<Value> *namedValue(const Named<Value> (&table)[N], Value value)
{
    const auto *found =
        std::find_if(std::begin(table), std::end(table),
                     [value](const Named<Value> &named) { return named.value == value; });
    return found == std::end(table) ? nullptr : found;
}

template <typename Value, std::size_t N>
bool valueFromKey(const Named<Value> (&table)[N], const QString &key, Value *value)
{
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
    return named ? QString::fromUtf8(named->name) : QString();
}

QString dayStart(const QDate &day)
{
    return day.startOfDay().toString(kTimeFormat);
}

CJournal::Entry readEntry(const QSqlQuery &query)
{
    CJournal::Entry entry;
    entry.id = query.value(0).toLongLong();
    entry.runId = query.value(1).toLongLong();
    entry.when = QDateTime::fromString(query.value(2).toString(), kTimeFormat);
    entry.account = query.value(3).toString();
    CJournal::pageFromKey(query.value(4).toString(), &entry.page);
    entry.category = query.value(5).toString();
    entry.title = query.value(6).toString();
    entry.url = query.value(7).toString();
    if (!CJournal::outcomeFromKey(query.value(8).toString(), &entry.outcome))
        entry.outcome = CJournal::Outcome::Skipped;
    entry.reason = query.value(9).toString();
    const QString pictures = query.value(10).toString();
    if (!pictures.isEmpty())
        entry.pictures = pictures.split(QLatin1Char('\n'));
    return entry;
}

const QString kEntryColumns =
    QStringLiteral("mid,mrun,mtime,muser,mpage,mcategory,mname,murl,moutcome,mreason,mpictures");

QList<CJournal::Entry> selectEntries(const QString &where, const QVariantList &values)
{
    QSqlQuery query(CAppState::ms_db);
    QList<CJournal::Entry> list;
    if (!query.prepare(QStringLiteral("select %1 from %2 where %3 order by mtime,mid")
                           .arg(kEntryColumns, kEntryTable, where)))
        return list;
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec())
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
    run.end = QDateTime::fromString(query.value(4).toString(), kTimeFormat);
    run.how = query.value(5).toString();
    run.why = query.value(6).toString();
    return run;
}

const QString kRunColumns = QStringLiteral("mid,mpage,muser,mstart,mend,mhow,mwhy");

// Copies the measured pictures beside the entry's id: the click driver overwrites its own at
// the next sequence.
QStringList keepPictures(qint64 id, const QStringList &paths)
{
    QStringList kept;
    const QString folder = CJournal::pictureFolder();
    if (paths.isEmpty() || !QDir().mkpath(folder))
        return kept;
    CUserFolders::makePrivateFolder(folder);
    for (const QString &path : paths) {
        const QString name = QStringLiteral("%1-%2").arg(id).arg(QFileInfo(path).fileName());
        const QString target = folder + QLatin1Char('/') + name;
        QFile::remove(target);
        if (QFile::copy(path, target))
            kept.append(name);
        else
            qDebug().noquote() << QStringLiteral("运行记录的图片未能保存:") + path;
    }
    return kept;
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

int CJournal::Totals::skipped() const
{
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
                                     "mreason vchar,mpictures vchar)")
                          .arg(kEntryTable)},
        {kRunTable, QStringLiteral("create table %1 (mid integer primary key autoincrement,"
                                   "mpage vchar,muser vchar,mstart datetime,mend datetime,"
                                   "mhow vchar,mwhy vchar)")
                        .arg(kRunTable)},
    };
    const QStringList tables = CAppState::ms_db.tables();
    QSqlQuery query(CAppState::ms_db);
    for (const auto &statement : statements) {
        if (tables.contains(statement[0]))
            continue;
        if (!query.exec(statement[1])) {
            *why =
                CAppState::ms_db.databaseName() + QStringLiteral(": ") + query.lastError().text();
            qDebug().noquote() << QStringLiteral("数据库语句失败:") + statement[1] << *why;
            return false;
        }
    }
    return true;
}

qint64 CJournal::record(Entry &entry, const QStringList &picturePaths, QLabel *tipLabel)
{
    if (!entry.when.isValid())
        entry.when = CClock::now();
    QSqlQuery query(CAppState::ms_db);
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
    query.addBindValue(QString());
    if (!CRecordWrite::run(query, prepared, tipLabel))
        return 0;
    entry.id = query.lastInsertId().toLongLong();
    entry.pictures = keepPictures(entry.id, picturePaths);
    if (!entry.pictures.isEmpty()) {
        QSqlQuery update(CAppState::ms_db);
        const bool ready = update.prepare(
            QStringLiteral("update %1 set mpictures=? where mid=?").arg(kEntryTable));
        update.addBindValue(entry.pictures.join(QLatin1Char('\n')));
        update.addBindValue(entry.id);
        CRecordWrite::run(update, ready, tipLabel);
    }
    return entry.id;
}

qint64 CJournal::beginRun(Page page, const QString &account)
{
    QSqlQuery query(CAppState::ms_db);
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
}

void CJournal::closeRunsLeftOpen()
{
    QSqlQuery query(CAppState::ms_db);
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
    const bool prepared = query.prepare(
        QStringLiteral("update %1 set mend='',mhow='',mwhy='' where mid=?").arg(kRunTable));
    query.addBindValue(runId);
    CRecordWrite::run(query, prepared, nullptr);
}

QList<CJournal::Entry> CJournal::entries(const QDate &day)
{
    return selectEntries(QStringLiteral("mtime>=? and mtime<?"),
                         {dayStart(day), dayStart(day.addDays(1))});
}

QList<CJournal::Entry> CJournal::entriesOfRun(qint64 runId)
{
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
    return {};
}

CJournal::Totals CJournal::totals(const QList<Entry> &entries)
{
    Totals totals;
    for (const Entry &entry : entries)
        totals.add(entry.outcome);
    return totals;
}

QList<QDate> CJournal::days()
{
    QList<QDate> list;
    QSqlQuery query(CAppState::ms_db);
    if (!query.exec(QStringLiteral("select distinct substr(mtime,1,10) from %1 order by 1 desc")
                        .arg(kEntryTable)))
        return list;
    while (query.next()) {
        const QDate day = QDate::fromString(query.value(0).toString(), Qt::ISODate);
        if (day.isValid())
            list.append(day);
    }
    return list;
}

QString CJournal::pictureFolder()
{
    return CCommonFun::programDataFolder() + QStringLiteral("/journal");
}

void CJournal::prune(int keepDays, qint64 pictureLimitBytes)
{
    const QString limit = dayStart(CClock::today().addDays(-qMax(keepDays, 1) + 1));
    QSqlQuery query(CAppState::ms_db);
    // A run goes when it ended before the days kept; one a program left open when it ended
    // without a word goes by its start.
    const QString deletes[] = {
        QStringLiteral("delete from %1 where mtime<?").arg(kEntryTable),
        QStringLiteral("delete from %1 where (case when mend='' then mstart else mend end)<?")
            .arg(kRunTable),
    };
    for (const QString &statement : deletes) {
        const bool prepared = query.prepare(statement);
        query.addBindValue(limit);
        CRecordWrite::run(query, prepared, nullptr);
    }

    // The pictures of the entries left, newest entry first, as long as they fit in the limit;
    // an entry's pictures stay or go together. Every other file goes: its entry was removed
    // or never stored. By the entries' times, not the files': a copy of the data folder
    // gives every file the same time.
    QSet<QString> keep;
    if (!query.exec(QStringLiteral("select mpictures from %1 where mpictures<>'' "
                                   "order by mtime desc,mid desc")
                        .arg(kEntryTable)))
        return; // without the list, no file can be told from another's
    QDir folder(pictureFolder());
    qint64 size = 0;
    bool full = false;
    while (query.next() && !full) {
        const QStringList names = query.value(0).toString().split(QLatin1Char('\n'));
        qint64 entrySize = 0;
        for (const QString &name : names)
            entrySize += QFileInfo(folder.filePath(name)).size();
        full = size + entrySize > pictureLimitBytes;
        if (!full) {
            size += entrySize;
            for (const QString &name : names)
                keep.insert(name);
        }
    }
    for (const QString &name : folder.entryList(QDir::Files)) {
        if (!keep.contains(name))
            folder.remove(name);
    }
}
