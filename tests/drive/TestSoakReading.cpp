/*
 * Checks how a long run is judged from what it leaves behind. ItemOutcomes turns log lines into
 * outcomes per item, LogFollower hands out the lines added since its last call, and SoakRecords
 * compares receipts with records, looks for missing pictures and works out time and memory bounds.
 * The tests feed them log texts, journal entries and memory samples written out here, so neither
 * the program nor a shop has to run. ItemOutcomes and LogFollower keep state between calls, so the
 * order of the calls matters.
 */
#include "ItemOutcomes.h"
#include "LogFollower.h"
#include "ProgramPlace.h"
#include "SoakRecords.h"

#include <QDateTime>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {
const QString kItem = QStringLiteral("http://127.0.0.1:8080/detail.htm?id=%1");
const QString kList = QStringLiteral("http://127.0.0.1:8080/list.htm?o_cat_id=1601&page=1");

// Log lines as the program writes them, from their texts, a second apart.
QStringList logOf(const QStringList &texts)
{
    const QDateTime start(QDate(2026, 3, 1), QTime(10, 0));
    QStringList log;
    for (qsizetype i = 0; i < texts.size(); ++i)
        log << start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz ")) +
                   QStringLiteral("[debug] ") + texts.at(i) + QLatin1Char('\r');
    return log;
}

// An outcome as "kind item", with " +" when it counts as progress.
QStringList described(const QList<ItemOutcomes::Outcome> &outcomes)
{
    // The expected lists use this form, such as "applied g1 +". An outcome without an item leaves
    // two spaces in a row, as in "applied  +".
    QStringList texts;
    for (const ItemOutcomes::Outcome &outcome : outcomes)
        texts << ItemOutcomes::name(outcome.kind) + QLatin1Char(' ') + outcome.item +
                     (outcome.progress ? QStringLiteral(" +") : QString());
    return texts;
}

// A program folder that holds only its logs.
class LogFolder : public ProgramPlace
{
public:
    explicit LogFolder(const QString &path) : m_path(path) {}
    QString dataFolder() const override { return m_path; }
    QString databasePath() const override { return {}; }
    QProcess *start(QObject *, const QStringList &) const override { return nullptr; }

    // Adds the bytes exactly as given, so a test can stop in the middle of a line. The file
    // closes, and so is flushed, when append returns, before the follower looks at it.
    void append(const QString &name, const QByteArray &data) const
    {
        QFile file(dataFilePath(name));
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Append));
        file.write(data);
    }

private:
    QString m_path;
};
} // namespace

// The soak's reading of a run: the items' outcomes from the program's log (its measure of
// progress), the log followed while it grows, and the shop's receipts set against the
// successes the program recorded.
class TestSoakReading : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void followsTheLogAsItGrows();
    void onlyTheProgramsOwnLines();
    void records_data();
    void records();
    void failedSequencesKeepTheirPictures();
    void quietBoundFitsThePart_data();
    void quietBoundFitsThePart();
    void memoryJudgedByItsLowest_data();
    void memoryJudgedByItsLowest();
};

// Each row gives log texts and the outcomes they have to produce. Where the deciding line holds no
// address, the item comes from the address line before it. An outcome counts as progress when it
// is the first for its item or when it is an application: in the last row g2 is closed with
// progress, then closed and skipped without, then applied with progress.
void TestSoakReading::outcomes_data()
{
    QTest::addColumn<QStringList>("texts");
    QTest::addColumn<QStringList>("expected");

    // The shop fails every item page: the walk asks for item after item and none is read.
    QTest::newRow("every item page fails: no outcome")
        << QStringList{QStringLiteral("m_clickNum 1"),
                       QStringLiteral("页面加载失败:") + kItem.arg("g1") +
                           QStringLiteral(" Connection reset"),
                       QStringLiteral("页面加载失败,第1次重新加载:") + kItem.arg("g1"),
                       QStringLiteral("currenturl ") + kItem.arg("g1"),
                       QStringLiteral("页面既不是列表页也不是商品页,跳过: ") + kItem.arg("g1"),
                       QStringLiteral("currenturl ") + kList,
                       QStringLiteral("m_clickNum 2"),
                       QStringLiteral("等待页面超时:") + kItem.arg("g2"),
                       QStringLiteral("页面加载失败,跳过: ") + kItem.arg("g2")}
        << QStringList();
    // slotZhiShenQFinish ends a sequence but gives no outcome of its own; the application counts
    // by the end time line after it. An item applied for before is reported as closed, the same
    // kind as one whose trial has ended (g3 and g12).
    QTest::newRow("walk: applied, applied before, no answer, closed")
        << QStringList{QStringLiteral("currenturl ") + kItem.arg("g1"),
                       QStringLiteral("m_shenUrl ") + kItem.arg("g1"),
                       QStringLiteral("答案是:红色"),
                       QStringLiteral("slotZhiShenQFinish"),
                       QStringLiteral("最后结束时间: 10:00:07"),
                       QStringLiteral("currenturl ") + kList,
                       QStringLiteral("currenturl ") + kItem.arg("g3"),
                       QStringLiteral("此页面已经提交过申请啦,因此进入下一条"),
                       QStringLiteral("currenturl ") + kItem.arg("g4"),
                       QStringLiteral("m_shenUrl ") + kItem.arg("g4"),
                       QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条"),
                       QStringLiteral("currenturl ") + kItem.arg("g12"),
                       QStringLiteral("此商品试用已结束,换下一个种类: ") + kItem.arg("g12")}
        << QStringList{QStringLiteral("applied g1 +"), QStringLiteral("closed g3 +"),
                       QStringLiteral("skipped g4 +"), QStringLiteral("closed g12 +")};
    // An item page that could be read settles the matter: refused when it shows no application
    // (g5), applied when it shows one (g7). The page of g6 could not be read, so no outcome is
    // expected. The two closing lines of g7 must give one applied, not two.
    QTest::newRow("sequences without a result box, read back from the shop")
        << QStringList{QStringLiteral("m_shenUrl ") + kItem.arg("g5"),
                       QStringLiteral("结果没有出现,商品页未显示申请:") + kItem.arg("g5"),
                       QStringLiteral("m_shenUrl ") + kItem.arg("g6"),
                       QStringLiteral("结果没有出现,商品页无法读取:") + kItem.arg("g6"),
                       QStringLiteral("m_shenUrl ") + kItem.arg("g7"),
                       QStringLiteral("结果没有出现,商品页显示已提交申请:") + kItem.arg("g7"),
                       QStringLiteral("最后结束时间: 10:01:00")}
        << QStringList{QStringLiteral("refused g5 +"), QStringLiteral("applied g7 +")};
    QTest::newRow("the walk's own reasons to pass an item over")
        << QStringList{QStringLiteral("m_shenUrl ") + kItem.arg("g8"),
                       QStringLiteral("上一次申请的结果还没有返回,跳过此商品"),
                       QStringLiteral("m_shenUrl ") + kItem.arg("g9"),
                       QStringLiteral("程序窗口无法切换到最前,跳过此商品")}
        << QStringList{QStringLiteral("skipped g8 +"), QStringLiteral("skipped g9 +")};
    // The replay names its items in 同步的网址 lines and reports success as 申请成功. The page of g24 is no
    // trial item page, so it yields no outcome. The 申请失败 after the refusal of g25 must not add a
    // second one, and g21 counts once as closed although its line runs several reasons together.
    QTest::newRow("replay")
        << QStringList{QStringLiteral("同步的网址:") + kItem.arg("g20"),
                       QStringLiteral("申请成功 10:02:00"),
                       QStringLiteral("同步的网址:") + kItem.arg("g21"),
                       QStringLiteral(
                           "此页面已经提交过申请啦 人获得该试用品 申请已结束，名单审核中，"
                           "因此退出"),
                       QStringLiteral("同步的网址:") + kItem.arg("g22"),
                       QStringLiteral("需手动填写个人信息才可申请,跳过:") + kItem.arg("g22"),
                       QStringLiteral("同步的网址:") + kItem.arg("g23"),
                       QStringLiteral("setTopWindow is error"),
                       QStringLiteral("同步的网址:") + kItem.arg("g24"),
                       QStringLiteral("页面不是试用商品页,跳过:") + kItem.arg("g24"),
                       QStringLiteral("同步的网址:") + kItem.arg("g25"),
                       QStringLiteral("结果没有出现,商品页未显示申请:") + kItem.arg("g25"),
                       QStringLiteral("申请失败 10:03:00")}
        << QStringList{QStringLiteral("applied g20 +"), QStringLiteral("closed g21 +"),
                       QStringLiteral("skipped g22 +"), QStringLiteral("skipped g23 +"),
                       QStringLiteral("refused g25 +")};
    // A walk that meets the same item again and again stands still; an application moves on.
    QTest::newRow("the same item again")
        << QStringList{QStringLiteral("currenturl ") + kItem.arg("g2"),
                       QStringLiteral("此页面已经提交过申请啦,因此进入下一条"),
                       QStringLiteral("currenturl ") + kList,
                       QStringLiteral("currenturl ") + kItem.arg("g2"),
                       QStringLiteral("此页面已经提交过申请啦,因此进入下一条"),
                       QStringLiteral("currenturl ") + kItem.arg("g2"),
                       QStringLiteral("页面问题没有找到或者答案的网址非正常,因此进入下一条"),
                       QStringLiteral("最后结束时间: 10:04:00")}
        << QStringList{QStringLiteral("closed g2 +"), QStringLiteral("closed g2"),
                       QStringLiteral("skipped g2"), QStringLiteral("applied g2 +")};
}

void TestSoakReading::outcomes()
{
    QFETCH(QStringList, texts);
    QFETCH(QStringList, expected);
    ItemOutcomes reader;
    QCOMPARE(described(reader.read(logOf(texts))), expected);

    // Read a line at a time as the log grows, the same.
    ItemOutcomes stepwise;
    // With one line per call, an item's address and the line that decides its outcome arrive in
    // different calls, so the reader has to remember the current item and the items it has already
    // seen.
    QList<ItemOutcomes::Outcome> outcomes;
    for (const QString &line : logOf(texts))
        outcomes << stepwise.read({line});
    QCOMPARE(described(outcomes), expected);
}

void TestSoakReading::followsTheLogAsItGrows()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const LogFolder folder(dir.path());
    folder.append(QStringLiteral("kelmora.260301.log"), "before the run\r\n");
    // Made after the first write, so what the log already held counts as read and "before the run"
    // does not come out.
    LogFollower follower(folder);
    QCOMPARE(follower.newLines(), QStringList());

    folder.append(QStringLiteral("kelmora.260301.log"), "one\r\ntwo, half");
    // Lines are cut at the LF and keep their CR. The unfinished "two, half" is held back, and
    // asking again gives nothing until its LF has come.
    QCOMPARE(follower.newLines(), QStringList{QStringLiteral("one\r")});
    QCOMPARE(follower.newLines(), QStringList());
    folder.append(QStringLiteral("kelmora.260301.log"), " and the rest\r\n");
    // The next day's file.
    folder.append(QStringLiteral("kelmora.260302.log"), "三\r\nfour\r\n");
    // The held half comes out joined with its rest, ahead of the lines from the next day's file,
    // so a change of file neither loses nor reorders lines.
    QCOMPARE(follower.newLines(), (QStringList{QStringLiteral("two, half and the rest\r"),
                                               QStringLiteral("三\r"), QStringLiteral("four\r")}));
}

void TestSoakReading::onlyTheProgramsOwnLines()
{
    // The rest of a message that held a line break has no time; another level is no outcome.
    ItemOutcomes reader;
    const QStringList lines{
        QStringLiteral("2026-03-01 10:00:00.000 [debug] 问题是:"),
        QStringLiteral("最后结束时间: 10:00:00\r"),
        QStringLiteral("2026-03-01 10:00:01.000 [warn-] 最后结束时间: 10:00:01\r")};
    QCOMPARE(described(reader.read(lines)), QStringList());
    // The same reader does report such a text once it has a time and the debug level, so the empty
    // list above comes from the form of the lines, not their words. No address came first, so the
    // item is empty.
    QCOMPARE(described(reader.read(logOf({QStringLiteral("最后结束时间: 10:00:02")}))),
             QStringList{QStringLiteral("applied  +")});
}

void TestSoakReading::records_data()
{
    QTest::addColumn<QStringList>("received");
    QTest::addColumn<QStringList>("recorded");
    QTest::addColumn<QStringList>("unrecorded");
    QTest::addColumn<QStringList>("unreceived");
    QTest::addColumn<QStringList>("tooOften");

    // A key is item and buyer together: g1 for buyer1 and g1 for buyer2 are separate applications.
    // The "agree" row also shows that the order of the records does not matter.
    const QString a = QStringLiteral("g1|buyer1");
    const QString b = QStringLiteral("g2|buyer1");
    const QString c = QStringLiteral("g1|buyer2");
    QTest::newRow("agree") << QStringList{a, b, c} << QStringList{c, a, b} << QStringList()
                           << QStringList() << QStringList();
    // Two records stand against one receipt: the key is reported with both counts and stays out of
    // unreceived, because the shop did receive it once.
    QTest::newRow("a success recorded twice")
        << QStringList{a, b} << QStringList{a, b, a} << QStringList() << QStringList()
        << QStringList{QStringLiteral("g1|buyer1 (recorded 2 times, received 1)")};
    QTest::newRow("received, never recorded")
        << QStringList{a, b} << QStringList{b}
        << QStringList{QStringLiteral("g1|buyer1 (received 10:00:00.000)")} << QStringList()
        << QStringList();
    QTest::newRow("recorded, never received")
        << QStringList{a} << QStringList{a, c} << QStringList() << QStringList{c} << QStringList();
    // Received twice is a double application, a bound of its own; recorded as often, the
    // records agree.
    QTest::newRow("received and recorded twice") << QStringList{a, a} << QStringList{a, a}
                                                 << QStringList() << QStringList() << QStringList();
}

void TestSoakReading::records()
{
    QFETCH(QStringList, received);
    QFETCH(QStringList, recorded);
    QFETCH(QStringList, unrecorded);
    QFETCH(QStringList, unreceived);
    QFETCH(QStringList, tooOften);
    QHash<QString, QList<QDateTime>> receipts;
    // Each further receipt of a key comes a second later: the first at 10:00:00, which the "never
    // recorded" row expects in its text, the second at 10:00:01.
    for (const QString &key : received)
        receipts[key] << QDateTime(QDate(2026, 3, 1), QTime(10, 0)).addSecs(receipts[key].size());
    const SoakRecords::Disagreements found = SoakRecords::compare(receipts, recorded);
    QCOMPARE(found.unrecorded, unrecorded);
    QCOMPARE(found.unreceived, unreceived);
    QCOMPARE(found.recordedTooOften, tooOften);
    QCOMPARE(found.isEmpty(), unrecorded.isEmpty() && unreceived.isEmpty() && tooOften.isEmpty());
}

// An entry holds item, buyer, page, result and picture names, parted by bars, with a line break
// between the names. Both failed and result_never_shown count as a failed sequence, which must
// name at least one picture and have each named one present.
void TestSoakReading::failedSequencesKeepTheirPictures()
{
    // Journal entries as the soak reads them, and the pictures found in the journal's folder.
    const QStringList journal{QStringLiteral("g1|buyer1|random|failed|1-before.bmp\n1-after.bmp"),
                              QStringLiteral("g2|buyer1|random|failed|2-before.bmp\n2-after.bmp"),
                              QStringLiteral("g3|buyer1|random|failed|"),
                              QStringLiteral("g4|buyer2|replay|result_never_shown|4-before.bmp"),
                              QStringLiteral("g5|buyer2|replay|result_never_shown|5-before.bmp"),
                              QStringLiteral("g6|buyer1|random|applied|"),
                              QStringLiteral("g7|buyer1|random|skipped|")};
    const QStringList kept{QStringLiteral("1-before.bmp"), QStringLiteral("1-after.bmp"),
                           QStringLiteral("2-before.bmp"), QStringLiteral("5-before.bmp")};
    // g1 and g5 have all the pictures they name. g2 lacks 2-after.bmp, g4 lacks its only one, and
    // g3 names none, which counts as missing. g6 and g7 did not fail, so their empty picture
    // fields do not matter.
    QCOMPARE(SoakRecords::failedWithoutPictures(
                 journal, [&kept](const QString &name) { return kept.contains(name); }),
             (QStringList{QStringLiteral("g2|buyer1"), QStringLiteral("g3|buyer1"),
                          QStringLiteral("g4|buyer2")}));
    // Every picture there: the bound holds.
    QCOMPARE(SoakRecords::failedWithoutPictures(journal.mid(0, 1) + journal.mid(4),
                                                [](const QString &) { return true; }),
             QStringList());
    // What the bound judged, per page; a page without a failed sequence has none.
    const QHash<QString, int> judged = SoakRecords::failedSequences(journal);
    // g1, g2 and g3 failed on the random page, g4 and g5 on the replay page; sequences count
    // whether or not their pictures were kept.
    QCOMPARE(judged.value(QStringLiteral("random")), 3);
    QCOMPARE(judged.value(QStringLiteral("replay")), 2);
    QCOMPARE(SoakRecords::failedSequences(journal.mid(5)).value(QStringLiteral("random")), 0);
}

void TestSoakReading::quietBoundFitsThePart_data()
{
    QTest::addColumn<qint64>("partMs");
    QTest::addColumn<qint64>("boundMs");
    // The expected bound is a third of the part, but at most two minutes: 240000 / 3 = 80000,
    // while 3600000 / 3 = 1200000 is cut to 120000. Six minutes is where the two meet.
    QTest::newRow("an hour's part") << qint64(3600000) << qint64(120000);
    QTest::newRow("six minutes") << qint64(360000) << qint64(120000);
    QTest::newRow("the short soak's four minutes") << qint64(240000) << qint64(80000);
    QTest::newRow("two minutes") << qint64(120000) << qint64(40000);
}

void TestSoakReading::quietBoundFitsThePart()
{
    QFETCH(qint64, partMs);
    QFETCH(qint64, boundMs);
    QCOMPARE(SoakRecords::quietBoundMs(partMs), boundMs);
}

void TestSoakReading::memoryJudgedByItsLowest_data()
{
    // Samples every 15 s of a four-minute part (the short soak's replay): per sample, the
    // engine's processes as "pid:MiB" (the program steady at 250 MiB); the reference minute
    // starts half way (samples 8 to 11), the last minute is samples 12 to 16.
    QTest::addColumn<QStringList>("engine");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<double>("growth");
    QTest::addColumn<int>("moreProcesses");
    // Seventeen samples 15 s apart run from 0 to 240 s. With the program's 250 MiB each steady
    // sample totals 450 MiB.
    const QStringList steady(17, QStringLiteral("1:100 2:100"));
    QStringList rendererAtTheEnd = steady;
    rendererAtTheEnd.last() += QStringLiteral(" 9:80");
    QStringList renderersNowAndThen = steady;
    // Samples 8, 13 and 16 fall in the compared minutes, but both minutes also have samples
    // without the extra process, and the lowest one is what counts.
    for (const int at : {3, 8, 13, 16})
        renderersNowAndThen[at] += QStringLiteral(" %1:75").arg(10 + at);
    // The hidden page's renderer, from the first answer that needs it to the end.
    QStringList hiddenPageLate = steady;
    // Missing in samples 8 to 10 but there in all of 12 to 16, so even the lowest sample of the
    // last minute holds it. It is expected as one more process, not as growth.
    for (int i = 11; i < 17; ++i)
        hiddenPageLate[i] += QStringLiteral(" 3:80");
    // A renderer that took another's place for the rest of the part, a little bigger.
    QStringList replaced = steady;
    // Process 5 takes the place of process 2, so the count stays at two. Growth is expected to
    // stay 1.0 although 5 is 10 MiB bigger, which fits comparing only what both samples hold: 350
    // / 350.
    for (int i = 10; i < 17; ++i)
        replaced[i] = QStringLiteral("1:100 5:110");
    QStringList leaking;
    // Process 2 gains 30 MiB a sample: 340 in sample 8 and 460 in sample 12. The growth expected
    // below is 810 / 690, about 1.17.
    for (int i = 0; i < 17; ++i)
        leaking << QStringLiteral("1:100 2:%1").arg(100 + 30 * i);
    QStringList pagesPilingUp = steady;
    for (int i = 9; i < 17; ++i) {
        // Sample 9 gets page 9, sample 10 gets pages 9 and 10, and so on up to eight pages in
        // sample 16, so the lowest of the last minute is its first sample.
        for (int page = 9; page <= i; ++page)
            pagesPilingUp[i] += QStringLiteral(" %1:60").arg(page);
    }
    QTest::newRow("steady") << steady << true << 1.0 << 0;
    QTest::newRow("a page's renderer in the last sample") << rendererAtTheEnd << true << 1.0 << 0;
    QTest::newRow("renderers now and then") << renderersNowAndThen << true << 1.0 << 0;
    QTest::newRow("the hidden page opened late") << hiddenPageLate << true << 1.0 << 1;
    QTest::newRow("a renderer replaced") << replaced << true << 1.0 << 0;
    // The lowest of the reference minute (process 2 at 340) and of the last (at 460).
    QTest::newRow("a process that grows")
        << leaking << true << (250.0 + 100 + 460) / (250.0 + 100 + 340) << 0;
    // The reference minute's lowest (sample 8) has no page yet, the last minute's lowest
    // (sample 12) has pages 9 to 12.
    QTest::newRow("pages that pile up") << pagesPilingUp << true << 1.0 << 4;
    // Seven samples end at 90 s: a reference minute from 45 s would overlap the last minute, which
    // starts at 30 s. The figures are then expected to be not valid, with a growth of 0.
    QTest::newRow("a part of a minute and a half") << steady.mid(0, 7) << false << 0.0 << 0;
}

void TestSoakReading::memoryJudgedByItsLowest()
{
    QFETCH(QStringList, engine);
    QFETCH(bool, valid);
    QFETCH(double, growth);
    QFETCH(int, moreProcesses);
    QList<SoakRecords::MemorySample> samples;
    for (int i = 0; i < engine.size(); ++i) {
        SoakRecords::MemorySample sample;
        sample.atMs = i * 15000;
        sample.programKib = 250 * 1024;
        for (const QString &process : engine.at(i).split(QLatin1Char(' ')))
            sample.engineKib.insert(process.section(QLatin1Char(':'), 0, 0).toLongLong(),
                                    process.section(QLatin1Char(':'), 1).toLongLong() * 1024);
        samples << sample;
    }
    // The last sample's time is the length of the part. For 17 samples that is 16 * 15000 = 240000
    // ms, so the reference minute starts at 120000, which is sample 8.
    const qint64 partMs = samples.last().atMs;
    const SoakRecords::MemoryFigures figures = SoakRecords::memoryFigures(samples, partMs / 2);
    QCOMPARE(figures.valid, valid);
    QCOMPARE(figures.growth(), growth);
    QCOMPARE(figures.moreProcesses(), moreProcesses);
    // first is sample 0, not the lowest of the reference minute: it holds 450 MiB in every row,
    // the one that is not valid included, while sample 8 of the growing row holds 690.
    QCOMPARE(figures.first.total(), qint64(450) * 1024);
}

QTEST_GUILESS_MAIN(TestSoakReading)
#include "TestSoakReading.moc"
