/*
 * Records what became of an item. entryOf builds the journal entry, write stores it with the day's
 * count and the history row, and count then brings the run's totals up to date and emits the
 * change. record does all this in one call; beginApplication and complete split it in two, joined
 * by a key that stays valid until an outcome is given as the last. The state lives in the maps of
 * the single instance, under numbers that count up from 1.
 */
#include "CItemRecorder.h"

#include "CAppState.h"
#include "CClock.h"
#include "CRecordWrite.h"

#include <QDebug>
#include <QSqlQuery>

namespace {
const QString kDayFormat = QStringLiteral("yyyy-MM-dd");

bool runStatement(const QString &statement, const QVariantList &values, QLabel *tipLabel,
                  int *rowsAffected = nullptr)
{
    QSqlQuery query(CAppState::ms_db);
    // The result of prepare is handed on rather than tested here, so a refused statement and a
    // refused execution both come back as false from one place.
    const bool prepared = query.prepare(statement);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!CRecordWrite::run(query, prepared, tipLabel))
        return false;
    if (rowsAffected)
        *rowsAffected = query.numRowsAffected();
    return true;
}

// One more success in today's stored count. Added to what is stored: both trial pages count
// into the same day, each from its own start.
bool countSuccess(QLabel *tipLabel)
{
    const QString today = CClock::today().toString(kDayFormat);
    int rows = 0;
    // An update that matches no row still succeeds, which is why the affected rows are asked for:
    // 4 stored becomes 5, no row at all leads to the insert below.
    if (!runStatement(QStringLiteral("update tbResult set mscu=mscu+1 where mdate=?"), {today},
                      tipLabel, &rows))
        return false;
    // A run that went past midnight has no row for the new day yet.
    return rows > 0 ||
           runStatement(QStringLiteral("insert into tbResult(mdate,mscu,merr) values(?,1,0)"),
                        {today}, tipLabel);
}

// The history row of an application; none without account, title or address.
bool addHistory(const CItemRecorder::Item &item, bool success, QLabel *tipLabel)
{
    // Returning true lets the transaction go on: a missing field costs the history row, not the
    // journal entry.
    if (item.account.isEmpty() || item.title.isEmpty() || item.url.isEmpty()) {
        qDebug().noquote() << QStringLiteral("user||url||title empty");
        return true;
    }
    return runStatement(
        QStringLiteral("insert into tbUser (mname,murl,muser,mdate,mstate) values (?,?,?,?,?)"),
        {item.title, item.url, item.account, CClock::today().toString(kDayFormat),
         success ? QStringLiteral("申请成功") : QStringLiteral("申请失败")},
        tipLabel);
}
} // namespace

CItemRecorder *CItemRecorder::instance()
{
    static CItemRecorder recorder;
    return &recorder;
}

int CItemRecorder::beginRun(CJournal::Page page, const QString &account)
{
    const int run = ++m_lastRun;
    m_runIds.insert(run, CJournal::beginRun(page, account));
    m_totals.insert(run, {});
    return run;
}

qint64 CItemRecorder::runId(int run) const
{
    // An unknown key reads as 0 and is not added to the map.
    return m_runIds.value(run);
}

CJournal::Totals CItemRecorder::totals(int run) const
{
    return m_totals.value(run);
}

CJournal::Entry CItemRecorder::entryOf(const Item &item, CJournal::Outcome outcome,
                                       const QString &reason) const
{
    CJournal::Entry entry;
    entry.runId = runId(item.run);
    entry.account = item.account;
    entry.page = item.page;
    entry.category = item.category;
    entry.title = item.title;
    entry.url = item.url;
    entry.outcome = outcome;
    entry.reason = reason;
    return entry;
}

int CItemRecorder::Change::successDelta() const
{
    // A failed item that turns out applied gives 1 - 0 = 1 here and 0 - 1 = -1 in failureDelta; a
    // first outcome takes nothing back.
    return int(CJournal::isSuccess(entry.outcome)) - int(replaces && CJournal::isSuccess(replaced));
}

int CItemRecorder::Change::failureDelta() const
{
    return int(CJournal::isFailure(entry.outcome)) - int(replaces && CJournal::isFailure(replaced));
}

bool CItemRecorder::write(const Item &item, CJournal::Entry &entry, const QStringList &pictures,
                          qint64 earlier, QLabel *tipLabel)
{
    const auto writes = [&] {
        if (CJournal::isSuccess(entry.outcome) && !countSuccess(tipLabel))
            return false;
        // ResultNeverShown gets no history row, although isFailure counts it among the failed.
        if ((CJournal::isSuccess(entry.outcome) || entry.outcome == CJournal::Outcome::Failed) &&
            !addHistory(item, CJournal::isSuccess(entry.outcome), tipLabel))
            return false;
        // An id already set belongs to the row beginApplication wrote, which is completed in
        // place; otherwise a new row is inserted and its id put into entry.
        if (entry.id > 0 ? !CJournal::complete(entry, pictures, tipLabel)
                         : CJournal::record(entry, pictures, tipLabel) == 0)
            return false;
        return earlier <= 0 || CJournal::supersede(earlier, tipLabel);
    };
    if (!runStatement(QStringLiteral("begin"), {}, tipLabel))
        return false;
    // A refused commit leads to the rollback just like a refused step.
    if (writes() && runStatement(QStringLiteral("commit"), {}, tipLabel))
        return true;
    // Nothing of the item is kept rather than a count without its history or entry.
    QSqlQuery(CAppState::ms_db).exec(QStringLiteral("rollback"));
    return false;
}

void CItemRecorder::count(int run, const Change &change)
{
    // The totals are made on first use, which is how key 0 gets its own without a beginRun.
    CJournal::Totals &totals = m_totals[run];
    if (change.replaces)
        totals.replace(change.replaced, change.entry.outcome);
    else
        totals.add(change.entry.outcome);
    // Emitted after the totals have changed, so a directly connected slot reads the new ones from
    // totals().
    emit recorded(change);
}

bool CItemRecorder::record(const Item &item, CJournal::Outcome outcome, const QString &reason,
                           const QStringList &pictures, QLabel *tipLabel)
{
    Change change;
    change.run = item.run;
    change.entry = entryOf(item, outcome, reason);
    CJournal::Entry &entry = change.entry;
    const bool written = write(item, entry, pictures, 0, tipLabel);
    // The entry may have been given an id before the rollback; listeners must not receive the id
    // of a row that is gone.
    if (!written)
        entry.id = 0;
    count(item.run, change);
    return written;
}

int CItemRecorder::beginApplication(const Item &item, QLabel *tipLabel)
{
    Application application;
    application.item = item;
    CJournal::Entry entry =
        entryOf(item, CJournal::Outcome::Applying, QStringLiteral("点击申请中"));
    // Runs outside the transaction of write(), so the entry does not wait for the outcome to be
    // stored. If it is refused the id is 0, and complete() inserts a new entry instead.
    application.entryId = CJournal::record(entry, {}, tipLabel);
    const int key = ++m_lastApplication;
    m_applications.insert(key, application);
    return key;
}

bool CItemRecorder::complete(int key, CJournal::Outcome outcome, const QString &reason,
                             const QStringList &pictures, bool last, QLabel *tipLabel)
{
    const auto found = m_applications.find(key);
    // An unknown key, or one whose last outcome was already given, writes and counts nothing.
    if (found == m_applications.end())
        return false;
    Application &application = *found;
    const Item &item = application.item;
    Change change;
    change.run = item.run;
    // If ResultNeverShown came first and Applied follows, the item moves from the one count to the
    // other instead of being counted twice.
    change.replaces = application.counted;
    change.replaced = application.outcome;
    change.entry = entryOf(item, outcome, reason);
    CJournal::Entry &entry = change.entry;
    // The first outcome completes the entry written before the clicks; a later one is kept
    // beside the earlier, which it replaces.
    entry.id = application.counted ? 0 : application.entryId;
    const qint64 earlier = application.counted ? application.entryId : 0;
    const bool written = write(item, entry, pictures, earlier, tipLabel);
    if (!written)
        entry.id = 0;
    count(item.run, change);
    if (last) {
        // Erased only after count(), because application and item refer into the hash.
        m_applications.erase(found);
    } else {
        application.counted = true;
        application.outcome = outcome;
        // A refused entry leaves the earlier one to be replaced, if it was stored.
        if (written)
            application.entryId = entry.id;
    }
    return written;
}
