#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CJournal.h"
#include "TestSupport.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QScopeGuard>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QtTest>

#include <utility>

namespace {
using Outcome = CJournal::Outcome;
using Page = CJournal::Page;

const QDate kDay(2026, 3, 14);

QDateTime at(const QDate &day, int hour, int minute)
{
    return QDateTime(day, QTime(hour, minute));
}

bool writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
           file.write(bytes) == bytes.size();
}

QByteArray readFile(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Makes every later write of the connection fail, as a full disk or a read-only file does.
void refuseWrites(bool refuse)
{
    QSqlQuery query(CAppState::ms_db);
    QVERIFY(query.exec(refuse ? QStringLiteral("pragma query_only=1")
                              : QStringLiteral("pragma query_only=0")));
}
} // namespace

class TestJournal : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QTemporaryDir m_measured;

    CJournal::Entry entry(const QDateTime &when, Outcome outcome, qint64 runId = 0)
    {
        CJournal::Entry made;
        made.runId = runId;
        made.when = when;
        made.account = QStringLiteral("买家小王");
        made.page = Page::Random;
        made.category = QStringLiteral("美容护肤");
        made.title = QStringLiteral("保湿面霜 \"限量\", 50ml");
        made.url = QStringLiteral("https://item.taobao.com/item.htm?id=42");
        made.outcome = outcome;
        made.reason = QStringLiteral("没有找到答案：问题“颜色”");
        return made;
    }

    // A picture the click driver measured, with bytes of its own.
    QString measured(const QString &name, const QByteArray &bytes)
    {
        const QString path = m_measured.path() + QLatin1Char('/') + name;
        return writeFile(path, bytes) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        QVERIFY(m_measured.isValid());
        TestSupport::isolateUserFolders(m_home.path());
    }

    void init()
    {
        TestSupport::closeRecordsDatabase(m_home.path());
        QDir(CJournal::pictureFolder()).removeRecursively();
        QVERIFY(CDataBase::initDataBase());
    }

    void cleanup() { CClock::shiftTo(QDateTime()); }

    // One entry of every outcome and page comes back as it was stored, Chinese text, quotes
    // and commas included, in the order made; its totals count each outcome once.
    void everyOutcomeReadsBack()
    {
        QList<CJournal::Entry> made;
        const QList<Outcome> outcomes = CJournal::outcomes();
        const Page pages[] = {Page::Manual, Page::Random, Page::Replay};
        for (int i = 0; i < outcomes.size(); ++i) {
            CJournal::Entry one = entry(at(kDay, 9, i), outcomes[i]);
            one.page = pages[i % 3];
            one.reason += QString::number(i);
            QVERIFY(CJournal::record(one) > 0);
            made << one;
        }
        // Another day's entry is not the day's.
        CJournal::Entry other = entry(at(kDay.addDays(1), 0, 0), Outcome::Applied);
        QVERIFY(CJournal::record(other) > 0);

        const QList<CJournal::Entry> read = CJournal::entries(kDay);
        QCOMPARE(read.size(), made.size());
        for (int i = 0; i < read.size(); ++i) {
            QCOMPARE(read[i].id, made[i].id);
            QCOMPARE(read[i].when, made[i].when);
            QCOMPARE(read[i].account, made[i].account);
            QCOMPARE(read[i].page, made[i].page);
            QCOMPARE(read[i].category, made[i].category);
            QCOMPARE(read[i].title, made[i].title);
            QCOMPARE(read[i].url, made[i].url);
            QCOMPARE(read[i].outcome, made[i].outcome);
            QCOMPARE(read[i].reason, made[i].reason);
            QVERIFY(read[i].pictures.isEmpty());
        }
        const CJournal::Totals totals = CJournal::totals(read);
        for (Outcome outcome : outcomes)
            QCOMPARE(totals.counts.value(outcome), 1);
        QCOMPARE(totals.text(), QStringLiteral("成功 1 失败 2 跳过 %1").arg(outcomes.size() - 3));
        QCOMPARE(CJournal::days(), (QList<QDate>{kDay.addDays(1), kDay}));
    }

    // A walk that runs past midnight is listed on both days, with its entries on the day each
    // was made; its end, how and why come back.
    void runCrossingMidnight()
    {
        CClock::shiftTo(at(kDay, 23, 50));
        const qint64 runId = CJournal::beginRun(Page::Random, QStringLiteral("买家小王"));
        QVERIFY(runId > 0);
        QCOMPARE(CJournal::run(runId).end, QDateTime());
        CJournal::Entry before = entry(at(kDay, 23, 55), Outcome::Applied, runId);
        CJournal::Entry after = entry(at(kDay.addDays(1), 0, 5), Outcome::LoadFailed, runId);
        QVERIFY(CJournal::record(before) > 0);
        QVERIFY(CJournal::record(after) > 0);
        CClock::shiftTo(at(kDay.addDays(1), 0, 10));
        CJournal::endRun(runId, QStringLiteral("completed"), QStringLiteral("所有类别已申请完"));

        const CJournal::Run run = CJournal::run(runId);
        QCOMPARE(run.page, Page::Random);
        QCOMPARE(run.account, QStringLiteral("买家小王"));
        QCOMPARE(run.start.date(), kDay);
        QCOMPARE(run.start.time().hour(), 23);
        QCOMPARE(run.end.date(), kDay.addDays(1));
        QCOMPARE(run.how, QStringLiteral("completed"));
        QCOMPARE(run.why, QStringLiteral("所有类别已申请完"));

        const QDate days[] = {kDay.addDays(-1), kDay, kDay.addDays(1), kDay.addDays(2)};
        const int listed[] = {0, 1, 1, 0};
        for (int i = 0; i < 4; ++i) {
            const QList<CJournal::Run> runs = CJournal::runs(days[i]);
            QVERIFY2(runs.size() == listed[i], qPrintable(days[i].toString()));
            if (!runs.isEmpty())
                QCOMPARE(runs.first().id, runId);
        }
        QCOMPARE(CJournal::entries(kDay).size(), 1);
        QCOMPARE(CJournal::entries(kDay.addDays(1)).size(), 1);
        const QList<CJournal::Entry> ofRun = CJournal::entriesOfRun(runId);
        QCOMPARE(ofRun.size(), 2);
        QCOMPARE(CJournal::totals(ofRun).text(), QStringLiteral("成功 1 失败 0 跳过 1"));
    }

    // At start, a run an earlier process left open ends at its last entry (or its start) and
    // is no longer listed under the later days; ended runs keep their end.
    void runsLeftOpenEndAtStart()
    {
        CClock::shiftTo(at(kDay, 22, 0));
        const qint64 withEntries = CJournal::beginRun(Page::Random, QStringLiteral("买家小王"));
        const qint64 without = CJournal::beginRun(Page::Replay, QStringLiteral("买家小李"));
        const qint64 ended = CJournal::beginRun(Page::Random, QStringLiteral("买家小王"));
        CClock::shiftTo(at(kDay, 22, 30));
        CJournal::endRun(ended, QStringLiteral("completed"), QStringLiteral("完成"));
        CJournal::Entry last = entry(at(kDay.addDays(1), 1, 15), Outcome::Skipped, withEntries);
        CJournal::Entry first = entry(at(kDay, 23, 0), Outcome::Applied, withEntries);
        QVERIFY(CJournal::record(last) > 0);
        QVERIFY(CJournal::record(first) > 0);
        QCOMPARE(CJournal::runs(kDay.addDays(5)).size(), 2);

        CClock::shiftTo(at(kDay.addDays(5), 9, 0));
        CJournal::closeRunsLeftOpen();
        const struct
        {
            qint64 id;
            QDateTime end;
            const char *how;
            const char *why;
        } expected[] = {
            {withEntries, at(kDay.addDays(1), 1, 15), "stopped", "程序退出时仍在运行"},
            {without, at(kDay, 22, 0), "stopped", "程序退出时仍在运行"},
            {ended, at(kDay, 22, 30), "completed", "完成"},
        };
        for (const auto &run : expected) {
            const CJournal::Run read = CJournal::run(run.id);
            QCOMPARE(read.end, run.end);
            QCOMPARE(read.how, QString::fromUtf8(run.how));
            QCOMPARE(read.why, QString::fromUtf8(run.why));
        }
        QCOMPARE(CJournal::runs(kDay.addDays(5)).size(), 0);
        QCOMPARE(CJournal::runs(kDay.addDays(1)).size(), 1);
    }

    // The measured pictures are copied for the entry: the click driver overwrites its own at
    // the next sequence, the entry's stay. A picture that is not there is left out.
    void picturesAreKeptForTheEntry()
    {
        const QString main = measured(QStringLiteral("mainsize.png"), "main before");
        const QString shenq = measured(QStringLiteral("shenqsize.png"), "shenq before");
        CJournal::Entry failed = entry(at(kDay, 3, 0), Outcome::ResultNeverShown);
        TestSupport::collectLog();
        QVERIFY(CJournal::record(
                    failed, {main, shenq, m_measured.path() + QStringLiteral("/gone.png")}) > 0);
        qInstallMessageHandler(nullptr);
        const QString prefix = QString::number(failed.id) + QLatin1Char('-');
        QCOMPARE(failed.pictures, (QStringList{prefix + "mainsize.png", prefix + "shenqsize.png"}));
        QVERIFY(TestSupport::logHas(QStringLiteral("运行记录的图片未能保存:")));
        QVERIFY(writeFile(main, "main overwritten"));

        const QList<CJournal::Entry> read = CJournal::entries(kDay);
        QCOMPARE(read.size(), 1);
        QCOMPARE(read.first().pictures, failed.pictures);
        const QString folder = CJournal::pictureFolder() + QLatin1Char('/');
        QCOMPARE(readFile(folder + read.first().pictures[0]), QByteArray("main before"));
        QCOMPARE(readFile(folder + read.first().pictures[1]), QByteArray("shenq before"));
    }

    // A refused write is told once on the tip line and in the log for a spell of refusals,
    // also when the first refusal of the spell had no tip line (a run's beginning); the
    // caller goes on. The next write that goes through ends the spell.
    void refusedWriteIsToldOnce()
    {
        QLabel tip;
        TestSupport::collectLog();
        refuseWrites(true);
        QCOMPARE(CJournal::beginRun(Page::Random, QStringLiteral("买家小王")), qint64(0));
        CJournal::Entry first = entry(at(kDay, 1, 0), Outcome::Applied);
        QCOMPARE(CJournal::record(first, {}, &tip), qint64(0));
        QVERIFY2(tip.text().contains(QStringLiteral("记录未能写入数据库:")),
                 qPrintable(tip.text()));
        tip.setText(QStringLiteral("正在试用途中..."));
        CJournal::Entry second = entry(at(kDay, 1, 1), Outcome::Skipped);
        QCOMPARE(CJournal::record(second, {}, &tip), qint64(0));
        QCOMPARE(tip.text(), QStringLiteral("正在试用途中..."));
        QCOMPARE(TestSupport::collectedLog().filter(QStringLiteral("记录未能写入数据库:")).size(),
                 1);

        refuseWrites(false);
        CJournal::Entry third = entry(at(kDay, 1, 2), Outcome::Applied);
        QVERIFY(CJournal::record(third, {}, &tip) > 0);
        refuseWrites(true);
        CJournal::Entry fourth = entry(at(kDay, 1, 3), Outcome::Applied);
        QCOMPARE(CJournal::record(fourth, {}, &tip), qint64(0));
        refuseWrites(false);
        qInstallMessageHandler(nullptr);
        QVERIFY2(tip.text().contains(QStringLiteral("记录未能写入数据库:")),
                 qPrintable(tip.text()));
        QCOMPARE(TestSupport::collectedLog().filter(QStringLiteral("记录未能写入数据库:")).size(),
                 2);
        QCOMPARE(CJournal::entries(kDay).size(), 1);
    }

    // At start: entries and runs older than the days kept go with their pictures; a run that
    // ended within them stays, also when it began before; a run left open by a program that
    // did not end before the days kept goes. Then the pictures beyond the size limit go,
    // those of the oldest entries first.
    void pruneAtStart_data()
    {
        QTest::addColumn<int>("keepDays");
        QTest::addColumn<qint64>("limit");
        QTest::addColumn<QList<int>>("entryDays"); // days before today of the entries kept
        QTest::addColumn<QList<int>>("pictureDays");
        QTest::newRow("thirty days, room for all")
            << 30 << qint64(1 << 20) << QList<int>{29, 10, 1, 0} << QList<int>{29, 10, 1, 0};
        QTest::newRow("thirty days, room for two entries' pictures")
            << 30 << qint64(4 * 100) << QList<int>{29, 10, 1, 0} << QList<int>{1, 0};
        // An entry's pictures stay or go together.
        QTest::newRow("two days, room for one entry's pictures and a half")
            << 2 << qint64(350) << QList<int>{1, 0} << QList<int>{0};
        QTest::newRow("no room") << 30 << qint64(0) << QList<int>{29, 10, 1, 0} << QList<int>{};
    }
    void pruneAtStart()
    {
        QFETCH(int, keepDays);
        QFETCH(qint64, limit);
        QFETCH(QList<int>, entryDays);
        QFETCH(QList<int>, pictureDays);
        const QDate today(2026, 5, 20);
        const QByteArray bytes(100, 'p');
        // Made in another order than their days: the entry of today is copied first.
        QMap<int, CJournal::Entry> made;
        for (int daysBefore : {0, 40, 30, 29, 10, 1}) {
            CJournal::Entry one =
                entry(at(today.addDays(-daysBefore), 12, 0), Outcome::ResultNeverShown);
            QVERIFY(CJournal::record(one, {measured(QStringLiteral("mainsize.png"), bytes),
                                           measured(QStringLiteral("shenqsize.png"), bytes)}) > 0);
            made[daysBefore] = one;
        }
        // Runs: ended 31 days ago; began 31 days ago and ended 29 days ago; left open 40 days
        // ago; ended yesterday.
        const struct
        {
            int startBefore;
            int endBefore; // -1: never ended
        } runs[] = {{31, 31}, {31, 29}, {40, -1}, {1, 1}};
        QList<qint64> runIds;
        for (const auto &run : runs) {
            CClock::shiftTo(at(today.addDays(-run.startBefore), 8, 0));
            runIds << CJournal::beginRun(Page::Replay, QStringLiteral("买家小王"));
            if (run.endBefore >= 0) {
                CClock::shiftTo(at(today.addDays(-run.endBefore), 9, 0));
                CJournal::endRun(runIds.last(), QStringLiteral("completed"), QString());
            }
        }
        CClock::shiftTo(at(today, 7, 0));
        CJournal::prune(keepDays, limit);

        QList<int> kept;
        QList<int> withPictures;
        const QDir folder(CJournal::pictureFolder());
        for (const CJournal::Entry &left : CJournal::entriesOfRun(0))
            kept << int(left.when.date().daysTo(today));
        for (auto it = made.cbegin(); it != made.cend(); ++it) {
            const int present =
                int(std::count_if(it->pictures.cbegin(), it->pictures.cend(),
                                  [&folder](const QString &name) { return folder.exists(name); }));
            QVERIFY2(present == 0 || present == 2, qPrintable(QString::number(it.key())));
            if (present == 2)
                withPictures << it.key();
        }
        std::sort(withPictures.begin(), withPictures.end(), std::greater<int>());
        QCOMPARE(kept, entryDays);
        QCOMPARE(withPictures, pictureDays);
        QCOMPARE(folder.entryList(QDir::Files).size(), 2 * pictureDays.size());

        QStringList runsLeft;
        for (int i = 0; i < runIds.size(); ++i) {
            if (CJournal::run(runIds[i]).id == runIds[i])
                runsLeft << QString::number(i);
        }
        QCOMPARE(runsLeft, keepDays > 29 ? QStringList({"1", "3"}) : QStringList({"3"}));
    }

    // The picture folder replaced by a link (to the user's documents, say): nothing is kept
    // or removed through it, and every file it leads to stays.
    void pictureFolderThroughALink()
    {
        QTemporaryDir documents;
        QVERIFY(documents.isValid());
        const QStringList files = {"12-mainsize.png", "2024-report.png", "notes.txt"};
        for (const QString &name : files)
            QVERIFY(writeFile(documents.filePath(name), "mine"));
        QVERIFY(QDir().mkpath(QFileInfo(CJournal::pictureFolder()).path()));
        QVERIFY(QFile::link(documents.path(), CJournal::pictureFolder()));
        const auto removeLink = qScopeGuard([] { QFile::remove(CJournal::pictureFolder()); });

        CClock::shiftTo(at(kDay, 12, 0));
        TestSupport::collectLog();
        CJournal::Entry failed = entry(at(kDay, 3, 0), Outcome::ResultNeverShown);
        QVERIFY(CJournal::record(failed, {measured(QStringLiteral("mainsize.png"), "new")}) > 0);
        CJournal::prune(30, 0);
        qInstallMessageHandler(nullptr);
        QVERIFY(TestSupport::logHas(QStringLiteral("运行记录的图片文件夹不可用,图片未清理:")));
        QVERIFY(failed.pictures.isEmpty());
        QCOMPARE(QDir(documents.path()).entryList(QDir::Files), files);
        for (const QString &name : files)
            QCOMPARE(readFile(documents.filePath(name)), QByteArray("mine"));
    }

    // Picture names in the database that lead out of the folder are neither read nor weighed;
    // prune removes only the journal's own pictures that no entry keeps, nothing else there.
    void hostilePictureNames()
    {
        CClock::shiftTo(at(kDay, 12, 0));
        CJournal::Entry failed = entry(at(kDay, 3, 0), Outcome::ResultNeverShown);
        QVERIFY(CJournal::record(
                    failed, {measured(QStringLiteral("mainsize.png"), QByteArray(100, 'p'))}) > 0);
        QCOMPARE(failed.pictures.size(), 1);
        const QString folder = CJournal::pictureFolder();
        const QString outside = QFileInfo(folder).path() + QStringLiteral("/victim.png");
        const QByteArray victim(1000, 'v');
        QVERIFY(writeFile(outside, victim));
        QVERIFY(writeFile(folder + QStringLiteral("/notes.txt"), "mine"));
        QVERIFY(writeFile(folder + QStringLiteral("/999999-mainsize.png"), "left behind"));
        const QStringList stored = {QStringLiteral("../victim.png"), outside, QStringLiteral(".."),
                                    failed.pictures.first()};
        QSqlQuery query(CAppState::ms_db);
        QVERIFY(query.prepare(QStringLiteral("update tbJournal set mpictures=? where mid=?")));
        query.addBindValue(stored.join(QLatin1Char('\n')));
        query.addBindValue(failed.id);
        QVERIFY(query.exec());

        QCOMPARE(CJournal::entries(kDay).first().pictures, failed.pictures);
        // Room for the entry's own picture, not for the file outside as well.
        CJournal::prune(30, 150);
        QCOMPARE(QDir(folder).entryList(QDir::Files),
                 (QStringList{failed.pictures.first(), QStringLiteral("notes.txt")}));
        QCOMPARE(readFile(outside), victim);
        QVERIFY(QFile::remove(outside));
    }

    // While the program stays open: an entry whose pictures pass the limit makes room at
    // once, the oldest entry's pictures first, and the end of a run removes what aged out.
    void pruneWhileOpen()
    {
        const int days = std::exchange(CAppState::ms_journalDays, 3);
        const int megabytes = std::exchange(CAppState::ms_journalPictureMb, 1);
        const QByteArray bytes(600 * 1024, 'p');
        CClock::shiftTo(at(kDay, 1, 0));
        CJournal::Entry first = entry(at(kDay, 1, 0), Outcome::ResultNeverShown);
        QVERIFY(CJournal::record(first, {measured(QStringLiteral("mainsize.png"), bytes)}) > 0);
        const QDir folder(CJournal::pictureFolder());
        QCOMPARE(first.pictures.size(), 1);
        QCOMPARE(folder.entryList(QDir::Files), first.pictures);
        CJournal::Entry second = entry(at(kDay, 2, 0), Outcome::ResultNeverShown);
        QVERIFY(CJournal::record(second, {measured(QStringLiteral("mainsize.png"), bytes)}) > 0);
        QCOMPARE(QDir(CJournal::pictureFolder()).entryList(QDir::Files), second.pictures);

        CJournal::Entry aged = entry(at(kDay.addDays(-3), 23, 0), Outcome::Applied);
        QVERIFY(CJournal::record(aged) > 0);
        const qint64 runId = CJournal::beginRun(Page::Random, QStringLiteral("买家小王"));
        QCOMPARE(CJournal::entries(kDay.addDays(-3)).size(), 1);
        CJournal::endRun(runId, QStringLiteral("completed"), QString());
        QCOMPARE(CJournal::entries(kDay.addDays(-3)).size(), 0);
        QCOMPARE(CJournal::entries(kDay).size(), 2);
        CAppState::ms_journalDays = days;
        CAppState::ms_journalPictureMb = megabytes;
    }

    // Days with entries, newest first, each once, over gaps and a year.
    void daysOverAYear()
    {
        QList<QDate> expected;
        QVERIFY(CAppState::ms_db.transaction());
        for (int i = 0; i < 365; i += 3) {
            const QDate day = kDay.addDays(-i);
            for (int hour : {0, 12, 23}) {
                CJournal::Entry one = entry(at(day, hour, 59), Outcome::Skipped);
                QVERIFY(CJournal::record(one) > 0);
            }
            expected << day;
        }
        QVERIFY(CAppState::ms_db.commit());
        QCOMPARE(CJournal::days(), expected);
    }
};

QTEST_MAIN(TestJournal)
#include "TestJournal.moc"
