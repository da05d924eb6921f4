/*
 * Exercises the run log window against a real journal filled with one fixed night of entries. The
 * setup points the application at a temporary folder, moves its clock through the night and
 * records two runs and their entries, and the tests then share that journal and clock. Each test
 * builds its own window, finds widgets by accessible name or caption, drives filters, dialogs and
 * scrolling, and compares what is shown with counts worked out from the fixture. Tests that record
 * further entries delete them again, because later tests rely on the exact totals of the night.
 */
#include "CAppState.h"
#include "CClock.h"
#include "CDataBase.h"
#include "CJournal.h"
#include "CJournalModel.h"
#include "CPictureViewDlg.h"
#include "CRunLogDlg.h"
#include "CToolWidget.h"
#include "TestSupport.h"

#include <QAbstractBarSeries>
#include <QApplication>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QHeaderView>
#include <QImage>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabWidget>
#include <QTableView>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QTimer>
#include <QtTest>

#include <numeric>

namespace {
using Outcome = CJournal::Outcome;
using Page = CJournal::Page;

// The night of the fixture: a walk from 23:00 the day before to 02:00, a replay at 03:00, two
// items by hand in the morning; the window is opened at 08:00.
const QDate kDay(2026, 4, 9);
// Derived, so the two days stay adjacent when kDay moves; the expected texts in the tests spell
// both dates out and would have to be changed by hand.
const QDate kEve = kDay.addDays(-1);

// One journal entry in a form that can stand in a constant table: text is plain UTF-8 for text()
// to convert, and the run is a small number, since the real run ids exist only once initTestCase
// has begun the runs.
struct Made
{
    QDate day;
    int hour;
    int minute;
    const char *account;
    Page page;
    Outcome outcome;
    const char *title;
    const char *url;
    const char *reason;
    int run; // 1 the walk, 2 the replay, 0 none
};

// Listed in time order, two entries on kEve and eight on kDay. The odd values each serve a test: a
// title with quotes and a comma and a reason with a line break for the CSV, a file: and an http:
// address for opening items, and NoAnswer on kEve alone for a filter that leaves nothing. Adding
// or changing a row shifts the totals, chart bars and titles expected below.
const Made kNight[] = {
    {kEve, 23, 10, "买家小王", Page::Random, Outcome::Applied, "保湿面霜",
     "https://item.taobao.com/item.htm?id=1", "申请成功", 1},
    {kEve, 23, 40, "买家小王", Page::Random, Outcome::NoAnswer, "蓝牙耳机",
     "https://item.taobao.com/item.htm?id=2", "没有找到答案", 1},
    {kDay, 0, 20, "买家小王", Page::Random, Outcome::Applied, "儿童书包 \"大号\", 蓝色",
     "https://item.taobao.com/item.htm?id=3", "申请成功", 1},
    {kDay, 1, 10, "买家小王", Page::Random, Outcome::ResultNeverShown, "电动牙刷",
     "https://detail.tmall.com/item.htm?id=4", "申请后\n结果没有出现", 1},
    {kDay, 1, 50, "买家小王", Page::Random, Outcome::StoppedByUser, "咖啡杯",
     "https://item.taobao.com/item.htm?id=5", "用户按了停止", 1},
    {kDay, 3, 5, "买家小李", Page::Replay, Outcome::Applied, "保湿面霜",
     "https://item.taobao.com/item.htm?id=1", "申请成功", 2},
    {kDay, 3, 10, "买家小李", Page::Replay, Outcome::AlreadyApplied, "蓝牙耳机",
     "https://item.taobao.com/item.htm?id=2", "已经申请过", 2},
    {kDay, 3, 20, "买家小李", Page::Replay, Outcome::LoadFailed, "台灯", "file:///etc/passwd",
     "页面加载失败", 2},
    {kDay, 10, 15, "买家小王", Page::Manual, Outcome::Failed, "雨伞",
     "http://item.taobao.com/item.htm?id=7", "申请失败", 0},
    {kDay, 10, 30, "买家小王", Page::Manual, Outcome::Applied, "水杯",
     "https://item.taobao.com/item.htm?id=8", "申请成功", 0},
};

// The table holds narrow UTF-8 literals, so they are decoded explicitly here.
QString text(const char *utf8)
{
    return QString::fromUtf8(utf8);
}

// Searches all descendants and returns the first label whose accessible name matches, or null.
// Tests depend on these names, not on layout or shown text, so renaming one in the window breaks
// the lookups here.
QLabel *labelNamed(QWidget &window, const QString &name)
{
    for (QLabel *label : window.findChildren<QLabel *>()) {
        if (label->accessibleName() == name)
            return label;
    }
    return nullptr;
}

// The same lookup for any widget type. T has to be a QObject class with its own meta-object, as
// findChildren filters by it; null means that no such widget carries the name.
template <class T> T *childNamed(QWidget &window, const QString &name)
{
    for (T *child : window.findChildren<T *>()) {
        if (child->accessibleName() == name)
            return child;
    }
    return nullptr;
}

// Matches the whole caption, including any mnemonic: the export button is found as "导出CSV(&E)",
// ampersand and all.
QPushButton *buttonCalled(QWidget &window, const QString &caption)
{
    for (QPushButton *button : window.findChildren<QPushButton *>()) {
        if (button->text() == caption)
            return button;
    }
    return nullptr;
}

// The number shown after an outcome's name: "申请成功: <b>3</b>".
int shownCount(QWidget &window, Outcome outcome)
{
    // Outcome labels are named "total:" plus the outcome's key. A missing label or one without a
    // bold number gives -1, which keeps it apart from an outcome that is shown with a count of 0.
    QLabel *label = labelNamed(window, QStringLiteral("total:") + CJournal::outcomeKey(outcome));
    if (!label)
        return -1;
    static const QRegularExpression number(QStringLiteral("<b>(\\d+)</b>"));
    const QRegularExpressionMatch match = number.match(label->text());
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

// Adds up the stacked parts of each bar, so a test can check the height per hour or day without
// knowing how outcomes are split into sets. The cast relies on every series in the chart being a
// bar series, and no set may hold more values than there are categories.
QList<double> sumsPerCategory(QChartView *view, int categories)
{
    // Parentheses matter: this is a list of that many zeros, while braces would make a list with
    // the one number in it.
    QList<double> sums(categories);
    for (QAbstractSeries *series : view->chart()->series()) {
        for (QBarSet *set : static_cast<QAbstractBarSeries *>(series)->barSets()) {
            for (int i = 0; i < set->count(); ++i)
                sums[i] += set->at(i);
        }
    }
    return sums;
}

// Selects a filter's choice by the value behind it; an empty value is "全部".
void choose(QWidget &window, const QString &filter, const QString &value)
{
    // The check macros return from this helper alone; the calling test carries on, already marked
    // as failed.
    QComboBox *box = childNamed<QComboBox>(window, filter);
    QVERIFY(box);
    // findData gives -1 for a value the filter does not offer, and the next check reports it with
    // the filter's name. Without that check, setting index -1 would clear the box and the test
    // would go on with no choice made.
    const int index = value.isEmpty() ? 0 : box->findData(value);
    QVERIFY2(index >= 0, qPrintable(filter + QLatin1Char(' ') + value));
    box->setCurrentIndex(index);
}

// Keeps the order of the window's entries, so comparisons check the sorting as well as the
// selection.
QStringList shownTitles(CRunLogDlg &window)
{
    QStringList titles;
    for (const CJournal::Entry &entry : window.shownEntries())
        titles << entry.title;
    return titles;
}

QTableView *entryTable(CRunLogDlg &window)
{
    return childNamed<QTableView>(window, QStringLiteral("entries"));
}

// Reads through the table's model by row and column, so rows scrolled out of view can be checked
// too; an index outside the model gives an empty string.
QString cellText(QTableView *table, int row, int column)
{
    return table->model()->index(row, column).data().toString();
}

// Selects the row of the entry with this title in the entries table.
void selectEntry(CRunLogDlg &window, const QString &title)
{
    QTableView *table = entryTable(window);
    QVERIFY(table);
    // The first match wins, so the title has to be unique among the shown entries. Within kDay the
    // fixture titles are, but 保湿面霜 and 蓝牙耳机 occur on both days and would be ambiguous in a list
    // spanning them.
    const int row = int(shownTitles(window).indexOf(title));
    QVERIFY2(row >= 0, qPrintable(title));
    // Makes sure that the table row and the position in shownEntries() mean the same entry before
    // the row is selected.
    QCOMPARE(cellText(table, row, 4), title);
    table->selectRow(row);
}
} // namespace

// Qt Test runs the private slots in the order they are declared, with initTestCase first and
// cleanupTestCase last, and a slot ending in _data supplies the rows for the slot of the same
// name. All tests work on the one journal set up at the start.
class TestRunLogDlg : public QObject
{
    Q_OBJECT

private:
    // Lives as long as the test object and is deleted with it; exported files and the source
    // picture go here as well.
    QTemporaryDir m_home;
    // Ids given by the journal when the fixture's runs begin; tests use them to open or filter by
    // a run.
    qint64 m_walk = 0;
    qint64 m_replay = 0;
    QStringList m_kept; // the pictures kept for the entry without a result

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Has to stay ahead of the next steps, one of which deletes the picture folder with
        // everything in it while another opens the database.
        TestSupport::isolateUserFolders(m_home.path());
        QDir(CJournal::pictureFolder()).removeRecursively();
        QVERIFY(CDataBase::initDataBase());
        // Sets the length of the chart by days: chartCountsTheEntries expects 30 bars, the last of
        // them for the clock's current day.
        CAppState::ms_journalDays = 30;

        // beginRun and endRun take no time as argument; the clock supplies it. It is therefore
        // moved before each call, and the runs table later shows exactly these times.
        CClock::shiftTo(QDateTime(kEve, QTime(23, 0)));
        m_walk = CJournal::beginRun(Page::Random, QStringLiteral("买家小王"));
        CClock::shiftTo(QDateTime(kDay, QTime(3, 0)));
        m_replay = CJournal::beginRun(Page::Replay, QStringLiteral("买家小李"));
        CClock::shiftTo(QDateTime(kDay, QTime(3, 30)));
        CJournal::endRun(m_replay, QStringLiteral("completed"), QStringLiteral("全部同步完成"));
        // The clock goes back from 03:30 to 02:00, so the walk ends before the replay began
        // although its end is recorded last. The runs table must order by the recorded times or
        // ids, not by when the end was written.
        CClock::shiftTo(QDateTime(kDay, QTime(2, 0)));
        CJournal::endRun(m_walk, QStringLiteral("stopped"), QStringLiteral("用户按了停止"));

        // The file name matters: the picture viewer takes the step of the application from it, and
        // mainsize.png stands for the picture before applying.
        const QString measured = m_home.path() + QStringLiteral("/mainsize.png");
        QImage picture(40, 30, QImage::Format_RGB32);
        picture.fill(Qt::red);
        QVERIFY(picture.save(measured));
        for (const Made &made : kNight) {
            CJournal::Entry entry;
            // Turns the table's run number into the id from the journal; 0 marks an entry made by
            // hand, outside any run.
            entry.runId = made.run == 1 ? m_walk : made.run == 2 ? m_replay : 0;
            entry.when = QDateTime(made.day, QTime(made.hour, made.minute));
            entry.account = text(made.account);
            entry.page = made.page;
            entry.category = made.page == Page::Random ? QStringLiteral("美容护肤") : QString();
            entry.title = text(made.title);
            entry.url = text(made.url);
            entry.outcome = made.outcome;
            entry.reason = text(made.reason);
            // A single row, 电动牙刷, has this outcome, so m_kept is set once and describes that
            // entry.
            const bool withPictures = made.outcome == Outcome::ResultNeverShown;
            // Two pictures are offered but shenqsize.png was never created, and the size check
            // below expects just the existing one to be kept. record() also writes back into the
            // entry: the kept names are read from entry.pictures right after it.
            QVERIFY(CJournal::record(entry,
                                     withPictures
                                         ? QStringList{measured, m_home.path() + "/shenqsize.png"}
                                         : QStringList()) > 0);
            if (withPictures)
                m_kept = entry.pictures;
        }
        // The second picture is kept, then gone, as the size limit leaves it.
        QCOMPARE(m_kept.size(), 1);
        // Adds a second picture behind the journal's back. Names are stored in one column
        // separated by line breaks, so the update appends a line break and gone.png to the one row
        // that has pictures; removing the file afterwards leaves a name without a picture.
        QVERIFY(QFile::copy(measured, CJournal::pictureFolder() + "/gone.png"));
        QSqlQuery query(CAppState::ms_db);
        QVERIFY(query.exec(QStringLiteral("update tbJournal set mpictures=mpictures||'\ngone.png' "
                                          "where mpictures<>''")));
        QFile::remove(CJournal::pictureFolder() + "/gone.png");
        m_kept << QStringLiteral("gone.png");
        // Leaves the clock at the moment the windows open. They take kDay as today from it, and
        // tests that move the clock put it back to this time.
        CClock::shiftTo(QDateTime(kDay, QTime(8, 0)));
    }

    // Hands the clock an invalid date-time, so none of the fixture's times stays set.
    void cleanupTestCase() { CClock::shiftTo(QDateTime()); }

    // The day's totals per outcome count the day's entries; the runs of the day, the walk
    // over midnight included, with how and why they ended and their totals.
    void totalsAndRuns()
    {
        CRunLogDlg window;
        QCOMPARE(childNamed<QComboBox>(window, QStringLiteral("day"))->currentText(),
                 QStringLiteral("2026-04-09"));
        // NoAnswer is left out because it occurs on the day before; value() gives 0 for it, and
        // since shownCount gives -1 for a missing label, its label still has to be there and show
        // 0.
        const QMap<Outcome, int> expected = {
            {Outcome::Applied, 3},       {Outcome::ResultNeverShown, 1},
            {Outcome::StoppedByUser, 1}, {Outcome::AlreadyApplied, 1},
            {Outcome::LoadFailed, 1},    {Outcome::Failed, 1},
        };
        for (Outcome outcome : CJournal::outcomes())
            QCOMPARE(shownCount(window, outcome), expected.value(outcome));
        QVERIFY2(labelNamed(window, QStringLiteral("total"))
                     ->text()
                     .contains(QStringLiteral("成功 3 失败 2 跳过 3")),
                 qPrintable(labelNamed(window, QStringLiteral("total"))->text()));
        // The eight kDay rows of the table, those from the walk after midnight included.
        QCOMPARE(window.shownEntries().size(), 8);

        QTableWidget *runs = childNamed<QTableWidget>(window, QStringLiteral("runs"));
        QCOMPARE(runs->rowCount(), 2);
        // The totals in the last column cover the whole run, not the shown day: the walk has two
        // successes, yet one of them, at 23:10, belongs to the day before. On kDay alone it would
        // read 成功 1.
        const QStringList walk = {
            "2026-04-08 23:00:00", "2026-04-09 02:00:00", "随机试用", "买家小王", "停止",
            "用户按了停止",        "成功 2 失败 1 跳过 2"};
        const QStringList replay = {
            "2026-04-09 03:00:00", "2026-04-09 03:30:00", "多账户同步", "买家小李", "完成",
            "全部同步完成",        "成功 1 失败 0 跳过 2"};
        for (int column = 0; column < 7; ++column) {
            QCOMPARE(runs->item(0, column)->text(), walk[column]);
            QCOMPARE(runs->item(1, column)->text(), replay[column]);
        }

        // What the journal gains while the window is open shows when it is refreshed.
        CJournal::Entry later;
        // Five minutes past the window's opening time but on the same day, with no run, so the
        // day's totals change while the runs table does not.
        later.when = QDateTime(kDay, QTime(8, 5));
        later.outcome = Outcome::Applied;
        QVERIFY(CJournal::record(later) > 0);
        // Still the old count, as nothing has returned to the event loop since the entry was
        // recorded; the click below then refreshes synchronously, which is why the new count can
        // be checked at once.
        QCOMPARE(shownCount(window, Outcome::Applied), 3);
        buttonCalled(window, QStringLiteral("刷新"))->click();
        QCOMPARE(shownCount(window, Outcome::Applied), 4);
        QCOMPARE(window.shownEntries().size(), 9);
        QSqlQuery query(CAppState::ms_db);
        // record() has filled in later.id. The row goes again so that this day is back to eight
        // entries for the tests that follow.
        QVERIFY(query.exec(QStringLiteral("delete from tbJournal where mid=%1").arg(later.id)));

        // The day before: its two entries and the same walk.
        childNamed<QComboBox>(window, QStringLiteral("day"))->setCurrentText("2026-04-08");
        // The walk appears under both days it touches, while its entries are split: 23:10 and
        // 23:40 count here, the other three on kDay. The runs table is the same widget refilled,
        // so the pointer from above is still good.
        QCOMPARE(shownCount(window, Outcome::Applied), 1);
        QCOMPARE(shownCount(window, Outcome::NoAnswer), 1);
        QCOMPARE(window.shownEntries().size(), 2);
        QCOMPARE(runs->rowCount(), 1);
        QCOMPARE(runs->item(0, 0)->text(), walk[0]);
    }

    void filters_data()
    {
        // The outcome and page columns hold the keys behind the choices, not the captions; an
        // empty string leaves that filter at its first choice, which is everything.
        QTest::addColumn<QString>("outcome");
        QTest::addColumn<QString>("account");
        QTest::addColumn<QString>("page");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("all") << QString() << QString() << QString()
                             << QStringList{"儿童书包 \"大号\", 蓝色",
                                            "电动牙刷",
                                            "咖啡杯",
                                            "保湿面霜",
                                            "蓝牙耳机",
                                            "台灯",
                                            "雨伞",
                                            "水杯"};
        QTest::newRow("applied") << "applied" << QString() << QString()
                                 << QStringList{"儿童书包 \"大号\", 蓝色", "保湿面霜", "水杯"};
        QTest::newRow("account") << QString() << "买家小李" << QString()
                                 << QStringList{"保湿面霜", "蓝牙耳机", "台灯"};
        QTest::newRow("page") << QString() << QString() << "manual" << QStringList{"雨伞", "水杯"};
        QTest::newRow("applied by hand by 买家小王") << "applied"
                                                     << "买家小王"
                                                     << "manual" << QStringList{"水杯"};
        // The one NoAnswer entry is at 23:40 on the day before, so on kDay the list is empty. The
        // choice must still be offered, or choose() would fail on it.
        QTest::newRow("nothing left") << "no_answer" << QString() << QString() << QStringList();
    }
    void filters()
    {
        QFETCH(QString, outcome);
        QFETCH(QString, account);
        QFETCH(QString, page);
        QFETCH(QStringList, titles);
        CRunLogDlg window;
        choose(window, QStringLiteral("outcome filter"), outcome);
        choose(window, QStringLiteral("account filter"), account);
        choose(window, QStringLiteral("page filter"), page);
        // Checked twice on purpose: once against the window's own list of entries and once, below,
        // against what the table's model displays, since the two could drift apart.
        QCOMPARE(shownTitles(window), titles);
        QTableView *table = entryTable(window);
        QCOMPARE(table->model()->rowCount(), titles.size());
        for (int row = 0; row < titles.size(); ++row)
            QCOMPARE(cellText(table, row, 4), titles[row]);
    }

    void pictureSteps_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("step");
        // The step follows from the part after the number and dash, so 12-mainsize.png gives 申请前;
        // a name that is not recognised is shown as it is.
        QTest::newRow("before") << "12-mainsize.png"
                                << "申请前";
        QTest::newRow("after apply") << "12-shenqsize.png"
                                     << "点击免费申请后";
        QTest::newRow("after submit") << "12-sucessSize.png"
                                      << "提交后";
        QTest::newRow("other") << "gone.png"
                               << "gone.png";
    }
    void pictureSteps()
    {
        QFETCH(QString, name);
        QFETCH(QString, step);
        QCOMPARE(CPictureViewDlg::stepName(name), step);
    }

    // Nothing matching the filters is said in words; the runs table has a row for each run.
    void emptyResultAndRunRows()
    {
        CRunLogDlg window;
        // isVisible() is false for every child of a window that is not shown, so without this the
        // first check on the label would prove nothing and the later one could not pass.
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *empty = labelNamed(window, QStringLiteral("empty"));
        QVERIFY(empty);
        QVERIFY(!empty->isVisible());
        choose(window, QStringLiteral("account filter"), QStringLiteral("买家小李"));
        // The filters combine: 买家小李 has three entries on kDay, all from the replay, so asking for
        // those made by hand leaves none. Both choices are still on offer although together they
        // match nothing.
        choose(window, QStringLiteral("page filter"), QStringLiteral("manual"));
        QVERIFY(window.shownEntries().isEmpty());
        QVERIFY(empty->isVisible());
        QCOMPARE(empty->text(), QStringLiteral("没有符合条件的记录"));
        choose(window, QStringLiteral("page filter"), QString());
        QVERIFY(!empty->isVisible());
        QTableWidget *runs = childNamed<QTableWidget>(window, QStringLiteral("runs"));
        QCOMPARE(runs->rowCount(), 2);
        // Room for both runs without scrolling, measured in default row heights; it needs the
        // laid-out sizes of an exposed window.
        QVERIFY(runs->viewport()->height() >= 2 * runs->verticalHeader()->defaultSectionSize());
    }

    // The window opened at a run: the day it began, that run's entries over both days.
    void openedAtARun()
    {
        CRunLogDlg window;
        // showRun sets the day and the run filter together. The walk has two entries on 8 April
        // and three after midnight, and all five must be listed although the day box names one
        // date.
        window.showRun(m_walk);
        QCOMPARE(childNamed<QComboBox>(window, QStringLiteral("day"))->currentText(),
                 QStringLiteral("2026-04-08"));
        QCOMPARE(
            shownTitles(window),
            (QStringList{"保湿面霜", "蓝牙耳机", "儿童书包 \"大号\", 蓝色", "电动牙刷", "咖啡杯"}));
        QTableWidget *runs = childNamed<QTableWidget>(window, QStringLiteral("runs"));
        // The walk is the only run on 8 April, so its row is the first one.
        QCOMPARE(runs->selectedItems().first()->row(), 0);
        // Dropping the run filter leaves the day where it was, so the list shrinks from the walk's
        // five entries to the two of 8 April.
        choose(window, QStringLiteral("run filter"), QString());
        QCOMPARE(window.shownEntries().size(), 2);
        // All runs: none is shown as chosen.
        QVERIFY(runs->selectedItems().isEmpty());
    }

    // One set of counts: the header's three sums are the sums of the outcome lines under them,
    // and the totals and the chart count what is chosen (a run, an account, a page).
    void countsFollowTheSelection_data()
    {
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("sums");
        QTest::addColumn<double>("charted");
        QTest::newRow("the day") << QString() << QString() << "成功 3 失败 2 跳过 3" << 8.0;
        // The word run is a marker: the replay's id is assigned by the journal, so the test puts
        // m_replay in its place.
        QTest::newRow("the replay") << "run" << QString() << "成功 1 失败 0 跳过 2" << 3.0;
        QTest::newRow("an account") << "account filter"
                                    << "买家小李"
                                    << "成功 1 失败 0 跳过 2" << 3.0;
        QTest::newRow("a page") << "page filter"
                                << "manual"
                                << "成功 1 失败 1 跳过 0" << 2.0;
    }

    void countsFollowTheSelection()
    {
        QFETCH(QString, filter);
        QFETCH(QString, value);
        QFETCH(QString, sums);
        QFETCH(double, charted);
        CRunLogDlg window;
        if (filter == QLatin1String("run"))
            choose(window, QStringLiteral("run filter"), QString::number(m_replay));
        else if (!filter.isEmpty())
            choose(window, filter, value);
        const QString header = labelNamed(window, QStringLiteral("total"))->text();
        QVERIFY2(header.contains(sums), qPrintable(header));
        // Each sum's line: its heading and the outcomes under it add up.
        const QStringList names = {QStringLiteral("成功"), QStringLiteral("失败"),
                                   QStringLiteral("跳过")};
        // Names and numbers alternate, so the number for a group is at 2 * group + 1. For "成功 3 失败
        // 2 跳过 3", group 1 reads index 3, which is 2.
        const QStringList numbers = sums.split(QLatin1Char(' '));
        for (int group = 0; group < 3; ++group) {
            QLabel *heading = labelNamed(window, QStringLiteral("group:%1").arg(group));
            QVERIFY(heading);
            QVERIFY2(
                heading->text().contains(names[group] + QLatin1Char(' ') + numbers[2 * group + 1]),
                qPrintable(heading->text()));
            int under = 0;
            for (Outcome outcome : CJournal::outcomes()) {
                // Every outcome falls into exactly one group: success is asked first, then
                // failure, and whatever is left counts as skipped. An outcome added to the journal
                // lands in the third group unless one of the two functions claims it.
                const int inGroup = CJournal::isSuccess(outcome)   ? 0
                                    : CJournal::isFailure(outcome) ? 1
                                                                   : 2;
                if (inGroup == group)
                    under += shownCount(window, outcome);
            }
            QCOMPARE(under, numbers[2 * group + 1].toInt());
        }
        const QList<double> hours = sumsPerCategory(window.chartView(), 24);
        // The start value has to be 0.0; with 0 the sum would be kept as an int. For the replay,
        // the three entries at 03:05, 03:10 and 03:20 all stand in one bar and give 3.
        QCOMPARE(std::accumulate(hours.cbegin(), hours.cend(), 0.0), charted);
    }

    // Open while a run goes on, the window follows the journal by itself: a new entry and the
    // run's end show without 刷新.
    void followsARunThatEnds()
    {
        CClock::shiftTo(QDateTime(kDay, QTime(11, 0)));
        // Begun before the window is built, so the run is in the table from the start as its third
        // row, after the walk and the replay.
        const qint64 run = CJournal::beginRun(Page::Random, QStringLiteral("买家小赵"));
        CRunLogDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTableWidget *runs = childNamed<QTableWidget>(window, QStringLiteral("runs"));
        QCOMPARE(runs->rowCount(), 3);
        QCOMPARE(runs->item(2, 4)->text(), QStringLiteral("进行中"));
        // Taken from the window instead of written as a number, so the check below is about the
        // one entry gained.
        const int applied = shownCount(window, Outcome::Applied);

        CJournal::Entry entry;
        entry.runId = run;
        entry.when = QDateTime(kDay, QTime(11, 5));
        entry.account = QStringLiteral("买家小赵");
        entry.page = Page::Random;
        entry.outcome = Outcome::Applied;
        QVERIFY(CJournal::record(entry) > 0);
        CClock::shiftTo(QDateTime(kDay, QTime(11, 10)));
        CJournal::endRun(run, QStringLiteral("completed"), QStringLiteral("全部完成"));
        // The cell is fetched anew on every try, because a refresh may replace the table's items.
        // Three times kRefreshMs leaves slack for a slow machine.
        QTRY_COMPARE_WITH_TIMEOUT(runs->item(2, 4)->text(), QStringLiteral("完成"),
                                  3 * CRunLogDlg::kRefreshMs);
        // Compared without waiting: the entry was recorded before the run's end, so by the time
        // the end shows the entry must be counted too.
        QCOMPARE(shownCount(window, Outcome::Applied), applied + 1);

        QSqlQuery query(CAppState::ms_db);
        // Takes the entry, the run and the clock change back, so the following tests again find
        // two runs and eight entries at 08:00.
        QVERIFY(query.exec(QStringLiteral("delete from tbJournal where mrun=%1").arg(run)));
        QVERIFY(query.exec(QStringLiteral("delete from tbRun where mid=%1").arg(run)));
        CClock::shiftTo(QDateTime(kDay, QTime(8, 0)));
    }

    // Per hour of the day and per day of the days kept: every entry once, in its place.
    void chartCountsTheEntries()
    {
        CRunLogDlg window;
        // One bar per hour, indexed by the hour itself: 00:20 makes 1, 01:10 and 01:50 make 2, the
        // replay makes 3 at hour 3, and the two by hand make 2 at hour 10. Together they are the
        // day's eight.
        QList<double> hours(24);
        hours[0] = 1;
        hours[1] = 2;
        hours[3] = 3;
        hours[10] = 2;
        QCOMPARE(sumsPerCategory(window.chartView(), 24), hours);

        window.setChartSpan(CRunLogDlg::ChartSpan::Days);
        // The last bar is today, so with 30 days kept index 29 is 9 April, index 28 is 8 April and
        // index 0 is 11 March.
        QList<double> days(30);
        days[28] = 2; // the day before
        days[29] = 8;
        QCOMPARE(sumsPerCategory(window.chartView(), 30), days);
        auto *series = static_cast<QAbstractBarSeries *>(window.chartView()->chart()->series()[0]);
        // The seven outcomes that occur in the fixture, in the order of the bar sets. 没有找到答案 comes
        // from the day before alone, so the span by days has to include it even though today has
        // none.
        QStringList sets;
        for (QBarSet *set : series->barSets())
            sets << set->label();
        QCOMPARE(sets, (QStringList{"申请成功", "申请失败", "没有找到答案", "已经申请过",
                                    "页面加载失败", "结果没有出现", "停止时未申请"}));

        // Page-load failures left out on request: the day's one is gone from its bar.
        window.findChild<QCheckBox *>()->setChecked(true);
        days[29] = 7;
        QCOMPARE(sumsPerCategory(window.chartView(), 30), days);
    }

    // The shown entries as a spreadsheet reads them: a byte-order mark, a header, quotes
    // around fields with a comma, a quote or a line break, quotes doubled.
    void csvOfTheShownEntries()
    {
        CRunLogDlg window;
        // These two filters leave the three walk entries after midnight, which between them need
        // every kind of quoting: a comma with quotes in a title and a line break in a reason.
        choose(window, QStringLiteral("account filter"), QStringLiteral("买家小王"));
        choose(window, QStringLiteral("page filter"), QStringLiteral("random"));
        const QString path = m_home.path() + QStringLiteral("/运行记录.csv");
        QString why;
        QCOMPARE(window.exportCsv(path, &why), 3);
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // Compared as bytes, so the mark, the line ends and the encoding count as well. Rows end
        // in CR LF, whereas the break inside the quoted reason stays a bare LF. The picture names
        // share one field separated by a space, with the missing gone.png still listed, and the
        // run is named by its start and kind.
        const QByteArray expected =
            QByteArray("\xEF\xBB\xBF") +
            QStringLiteral(
                "时间,账号,方式,类别,商品,网址,结果,原因,图片,运行\r\n"
                "2026-04-09 00:20:00,买家小王,随机试用,美容护肤,\"儿童书包 \"\"大号\"\", "
                "蓝色\",https://item.taobao.com/item.htm?id=3,申请成功,申请成功,,%2\r\n"
                "2026-04-09 01:10:00,买家小王,随机试用,美容护肤,电动牙刷,"
                "https://detail.tmall.com/"
                "item.htm?id=4,结果没有出现,\"申请后\n结果没有出现\",%1,%2\r\n"
                "2026-04-09 01:50:00,买家小王,随机试用,美容护肤,咖啡杯,"
                "https://item.taobao.com/item.htm?id=5,停止时未申请,用户按了停止,,%2\r\n")
                .arg(m_kept.join(QLatin1Char(' ')), QStringLiteral("2026-04-08 23:00:00 随机试用"))
                .toUtf8();
        QCOMPARE(file.readAll(), expected);

        // The whole shown day instead: every entry of it, those of no run with an empty run.
        QCOMPARE(window.exportCsv(path, &why, CRunLogDlg::ExportScope::Day), 8);
        // Written anew: read from the new file.
        file.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromUtf8(file.readAll()).split(QStringLiteral("\r\n"));
        QCOMPARE(lines.size(), 1 + 8 + 1);
        QVERIFY(lines.at(6).endsWith(QStringLiteral(",2026-04-09 03:00:00 多账户同步")));
        QVERIFY(lines.at(8).startsWith(QStringLiteral("2026-04-09 10:30:00,买家小王,手动试用")));
        QVERIFY(lines.at(8).endsWith(QLatin1Char(',')));
    }

    // A title from the shop that begins like a formula stays text in a spreadsheet.
    void csvKeepsFormulasAsText_data()
    {
        // The leading characters =, +, -, @ and tab get an apostrophe in front; one further
        // inside, as in the plain row, changes nothing.
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("field");
        // The apostrophe goes in before the quoting, so it ends up inside the outer quotes and the
        // doubled quotes follow it.
        QTest::newRow("formula") << "=HYPERLINK(\"http://x\")"
                                 << "\"'=HYPERLINK(\"\"http://x\"\")\"";
        QTest::newRow("plus") << "+1+2"
                              << "'+1+2";
        QTest::newRow("minus") << "-2"
                               << "'-2";
        QTest::newRow("at") << "@SUM(A1)"
                            << "'@SUM(A1)";
        QTest::newRow("tab") << "\tx"
                             << "'\tx";
        QTest::newRow("plain") << "保温杯 = 好"
                               << "保温杯 = 好";
    }
    void csvKeepsFormulasAsText()
    {
        QFETCH(QString, title);
        QFETCH(QString, field);
        CJournal::Entry entry;
        entry.title = title;
        const QStringList lines =
            QString::fromUtf8(CRunLogDlg::csv({entry})).split(QStringLiteral("\r\n"));
        // The title is field 4 of ten, and the sixth from the end is the same field. Counting from
        // both sides would keep a title whole even if it held commas.
        QCOMPARE(lines.value(1).section(QLatin1Char(','), 4, -6), field);
    }

    // Through the save dialog; a file that cannot be written is told, not passed over.
    void csvExportThroughTheDialog_data()
    {
        QTest::addColumn<bool>("writable");
        // With a filter on, which entries is asked: "" none asked, else the button's start.
        QTest::addColumn<QString>("choice");
        QTest::addColumn<int>("written");
        QTest::newRow("written") << true << QString() << 8;
        QTest::newRow("folder missing") << false << QString() << 0;
        QTest::newRow("filtered, the filtered") << true << QStringLiteral("筛选出的") << 3;
        QTest::newRow("filtered, the whole day") << true << QStringLiteral("当天全部") << 8;
    }
    void csvExportThroughTheDialog()
    {
        QFETCH(bool, writable);
        QFETCH(QString, choice);
        QFETCH(int, written);
        CRunLogDlg window;
        window.show();
        // Together the filters leave three of the eight entries, which is what makes the export
        // ask. With no filter on, it goes straight to the save dialog.
        if (!choice.isEmpty())
            choose(window, QStringLiteral("account filter"), QStringLiteral("买家小王"));
        if (!choice.isEmpty())
            choose(window, QStringLiteral("page filter"), QStringLiteral("random"));
        const QString path = m_home.path() + (writable ? QStringLiteral("/night.csv")
                                                       : QStringLiteral("/missing/night.csv"));
        // Several rows write to the same file, so it is removed first; otherwise its existence
        // afterwards could come from an earlier row.
        QFile::remove(path);
        QString told;
        QString asked;
        // Answers the save dialog from inside its own event loop. It is a lambda because it is
        // either called directly or queued behind the question about which entries; it holds
        // references to the test's locals, which stay alive because the click below does not
        // return until the dialogs are done.
        const auto saveAs = [&] {
            QTRY_VERIFY(qobject_cast<QFileDialog *>(QApplication::activeModalWidget()));
            auto *dialog = qobject_cast<QFileDialog *>(QApplication::activeModalWidget());
            if (!writable) {
                // Queued before the dialog is accepted: the message about the failed write opens
                // within the same blocked call, so nothing after it could close it.
                QTimer::singleShot(0, this, [&] {
                    QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
                    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
                    told = box->text();
                    box->accept();
                });
            }
            dialog->selectFile(path);
            // accept() is protected in QFileDialog, so the slot is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(dialog, "accept");
        };
        // Set up before the click, because the click blocks in the first modal dialog. The timer
        // fires in that dialog's event loop and waits for the expected kind of window to become
        // active.
        QTimer::singleShot(0, this, [&] {
            if (choice.isEmpty()) {
                saveAs();
                return;
            }
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QAbstractButton *chosen = nullptr;
            for (QAbstractButton *button : box->buttons()) {
                asked += button->text() + QLatin1Char('|');
                if (button->text().startsWith(choice))
                    chosen = button;
            }
            QVERIFY(chosen);
            // The save dialog opens once the question has closed, and that needs this handler to
            // return first. So the next answer is queued, not called here, before the button is
            // clicked.
            QTimer::singleShot(0, this, saveAs);
            chosen->click();
        });
        buttonCalled(window, QStringLiteral("导出CSV(&E)"))->click();
        QCOMPARE(QFile::exists(path), writable);
        // Both buttons name their number of entries, whichever is chosen: eight for the day, three
        // for the filters.
        if (!choice.isEmpty())
            QVERIFY2(asked.contains(QStringLiteral("当天全部 (8 条)")) &&
                         asked.contains(QStringLiteral("筛选出的 (3 条)")),
                     qPrintable(asked));
        if (writable) {
            QVERIFY(told.isEmpty());
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadOnly));
            // One line end per entry and one for the header, so eight entries give nine. The line
            // break inside a reason is a bare LF and does not count.
            QCOMPARE(QString::fromUtf8(file.readAll()).count(QStringLiteral("\r\n")), written + 1);
            QCOMPARE(window.exportNote(),
                     QStringLiteral("已导出 %1 条记录到 %2").arg(written).arg(path));
        } else {
            QVERIFY2(told.startsWith(QStringLiteral("无法写入") + path), qPrintable(told));
            // A failed export is reported in the message box and leaves no note of success behind.
            QVERIFY(window.exportNote().isEmpty());
        }
    }

    // An entry opens its pictures, a missing one saying so; its item goes to the manual page
    // when it is a web page, and not otherwise.
    void entryOpensPicturesAndItem()
    {
        CRunLogDlg window;
        QSignalSpy opened(&window, &CRunLogDlg::sigOpenItem);
        QPushButton *pictures = buttonCalled(window, QStringLiteral("查看图片"));
        QPushButton *item = buttonCalled(window, QStringLiteral("在手动试用中打开"));

        selectEntry(window, QStringLiteral("电动牙刷"));
        QVERIFY(pictures->isEnabled());
        // The click returns with the viewer open and found as a child of the window, so the viewer
        // must not block the way the export dialogs do.
        pictures->click();
        auto *viewer = window.findChild<CPictureViewDlg *>();
        QVERIFY(viewer);
        // The viewer's labels carry the picture's file name as accessible name. The size below is
        // that of the picture drawn in initTestCase, so it is shown unscaled.
        QLabel *kept = labelNamed(*viewer, m_kept[0]);
        QLabel *gone = labelNamed(*viewer, m_kept[1]);
        QVERIFY(kept && gone);
        QCOMPARE(kept->pixmap().size(), QSize(40, 30));
        QCOMPARE(gone->text(), QStringLiteral("图片文件不存在:gone.png"));
        // The tabs say which step of the application a picture shows.
        auto *tabs = viewer->findChild<QTabWidget *>();
        QVERIFY(tabs);
        QCOMPARE(tabs->tabText(0), QStringLiteral("申请前"));
        QCOMPARE(tabs->tabText(1), QStringLiteral("gone.png"));
        item->click();
        QCOMPARE(opened.size(), 1);
        QCOMPARE(opened.first().first().toUrl(),
                 QUrl(QStringLiteral("https://detail.tmall.com/item.htm?id=4")));

        selectEntry(window, QStringLiteral("台灯"));
        QVERIFY(!pictures->isEnabled());
        QVERIFY(!item->isEnabled());
        // Calls the slot directly, past the disabled button: the file: address must be refused by
        // the slot as well, so the number of signals stays at 1.
        window.slotOpenItem();
        QCOMPARE(opened.size(), 1);

        // Made by hand and with a plain http address, which counts as a web page just like https.
        selectEntry(window, QStringLiteral("雨伞"));
        item->click();
        QCOMPARE(opened.size(), 2);
        QCOMPARE(opened.last().first().toUrl().scheme(), QStringLiteral("http"));
    }

    void webAddresses_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<bool>("web");
        QTest::newRow("https") << "https://item.taobao.com/item.htm?id=1" << true;
        QTest::newRow("http") << "http://127.0.0.1:8080/item.htm?id=1" << true;
        QTest::newRow("file") << "file:///etc/passwd" << false;
        QTest::newRow("script") << "javascript:alert(1)" << false;
        QTest::newRow("no host") << "http:///item.htm" << false;
        QTest::newRow("empty") << "" << false;
    }
    void webAddresses()
    {
        QFETCH(QString, url);
        QFETCH(bool, web);
        QCOMPARE(CRunLogDlg::isWebAddress(QUrl(url)), web);
    }

    // A day of many entries: the table reads a batch at a time as it is scrolled and has, at
    // the end, the day's entries in their order; the totals, the chart, the runs and the
    // filters are counted by the database and agree with the entries themselves.
    void bigDayReadAsScrolled()
    {
        const QDate day(2025, 11, 3);
        // Three full batches and a rest: with the batch of 200 seen below this is 617, so the last
        // read is a short one.
        const int count = 3 * CJournalModel::kBatch + 17;
        const QList<Outcome> outcomes = CJournal::outcomes();
        CClock::shiftTo(QDateTime(day, QTime(0, 0)));
        const qint64 run = CJournal::beginRun(Page::Random, QStringLiteral("买家小赵"));
        // One transaction around all the inserts; without it each record would be committed by
        // itself and the setup would be much slower.
        QVERIFY(CAppState::ms_db.transaction());
        for (int i = 0; i < count; ++i) {
            CJournal::Entry entry;
            // Every third entry, from 0 on, belongs to no run and counts as made by hand: 206 of
            // the 617, leaving 411 in the run.
            entry.runId = i % 3 ? run : 0;
            // Several entries share a second: their order is kept by their ids.
            entry.when = QDateTime(day, QTime(0, 0)).addSecs(i / 3 * 250);
            entry.account = i % 2 ? QStringLiteral("买家小赵") : QStringLiteral("买家小钱");
            entry.page = i % 3 ? Page::Random : Page::Manual;
            entry.outcome = outcomes[i * 7 % outcomes.size()];
            entry.title = QStringLiteral("商品%1").arg(i);
            QVERIFY(CJournal::record(entry) > 0);
        }
        QVERIFY(CAppState::ms_db.commit());
        CClock::shiftTo(QDateTime(day, QTime(23, 0)));
        CJournal::endRun(run, QStringLiteral("completed"), QString());
        // Back to the usual opening time, so the window starts at kDay and has to be moved to the
        // big day by showDay.
        CClock::shiftTo(QDateTime(kDay, QTime(8, 0)));
        // The whole day read at once. This list is the reference for order, totals and hours that
        // the batched and counted results are compared with.
        const QList<CJournal::Entry> all = CJournal::entries(day);
        QCOMPARE(all.size(), count);

        CRunLogDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        window.showDay(day);
        CJournalModel *model = window.entryModel();
        QCOMPARE(model->rowCount(), CJournalModel::kBatch);
        QTableView *table = entryTable(window);
        // Braces here: a list starting with the first batch's row count. Each growth is appended,
        // so the list also proves that no scroll read more than one batch.
        QList<int> seen{model->rowCount()};
        QVERIFY(QTest::qWaitFor(
            [&] {
                table->scrollToBottom();
                if (model->rowCount() != seen.last())
                    seen << model->rowCount();
                return model->rowCount() == count;
            },
            20000));
        QCOMPARE(seen, (QList<int>{200, 400, 600, count}));
        QStringList expected;
        for (const CJournal::Entry &entry : all)
            expected << entry.title;
        QStringList read;
        for (int row = 0; row < model->rowCount(); ++row)
            read << cellText(table, row, CJournalModel::Title);
        QCOMPARE(read, expected);
        QCOMPARE(window.shownEntries().size(), count);

        const CJournal::Totals totals = CJournal::totals(all);
        for (Outcome outcome : outcomes)
            QCOMPARE(shownCount(window, outcome), totals.counts.value(outcome));
        QList<double> hours(24);
        for (const CJournal::Entry &entry : all)
            hours[entry.when.time().hour()] += 1;
        QCOMPARE(sumsPerCategory(window.chartView(), 24), hours);
        QTableWidget *runs = childNamed<QTableWidget>(window, QStringLiteral("runs"));
        // The run's cell is counted by the window; the right side adds up the run's entries. It is
        // the only run of that day, so it is in row 0.
        QCOMPARE(runs->item(0, 6)->text(), CJournal::totals(CJournal::entriesOfRun(run)).text());

        // Narrowed: counted by the database as the entries count.
        CJournal::Filter filters[5];
        for (CJournal::Filter &filter : filters)
            filter.day = day;
        filters[1].runId = run;
        filters[2].outcomeKey = CJournal::outcomeKey(Outcome::Applied);
        filters[3].account = QStringLiteral("买家小钱");
        filters[4].runId = run;
        filters[4].pageKey = CJournal::pageKey(Page::Random);
        filters[4].account = QStringLiteral("买家小赵");
        for (const CJournal::Filter &filter : filters) {
            const QList<CJournal::Entry> entries = CJournal::entries(filter);
            QVERIFY(!entries.isEmpty());
            QCOMPARE(CJournal::totals(filter).counts, CJournal::totals(entries).counts);
            QCOMPARE(CJournal::totals(filter).total(), int(entries.size()));
        }
        // The even entries, 309 of them, belong to this account. That is more than one batch, so
        // the narrowed list also starts at a full batch and has to be scrolled for the rest.
        choose(window, QStringLiteral("account filter"), QStringLiteral("买家小钱"));
        QCOMPARE(model->rowCount(), CJournalModel::kBatch);
        QVERIFY(QTest::qWaitFor(
            [&] {
                table->scrollToBottom();
                return !model->canFetchMore(QModelIndex());
            },
            20000));
        QCOMPARE(model->rowCount(), CJournal::totals(filters[3]).total());

        QSqlQuery query(CAppState::ms_db);
        // Deleted by date and not by run, because a third of the entries belong to no run.
        QVERIFY(query.exec(QStringLiteral("delete from tbJournal where mtime like '2025-11-03%'")));
        QVERIFY(query.exec(QStringLiteral("delete from tbRun where mid=%1").arg(run)));
    }

    // The toolbar and the end of a run show the one window; opened from the toolbar again it
    // shows today, as a new one did.
    void oneWindowReused()
    {
        CToolWidget toolbar;
        QSignalSpy made(&toolbar, &CToolWidget::sigRunLogDialogMade);
        CRunLogDlg *first = toolbar.openRunLog();
        // Moves the window away from today first, so the return to today below is a real change.
        first->showRun(m_walk);
        QComboBox *day = childNamed<QComboBox>(*first, QStringLiteral("day"));
        QCOMPARE(day->currentText(), QStringLiteral("2026-04-08"));
        first->hide();
        // The slot takes a page's position as text, so it is looked up in the toolbar's own list
        // of pages and does not depend on their order.
        toolbar.slotTurnPage(QString::number(toolbar.pages().indexOf(CToolWidget::Page::RunLog)));
        QCOMPARE(toolbar.findChildren<CRunLogDlg *>(), QList<CRunLogDlg *>{first});
        QVERIFY(first->isVisible());
        QCOMPARE(day->currentText(), QStringLiteral("2026-04-09"));
        QCOMPARE(toolbar.openRunLog(), first);
        // The signal is sent when a window is made, not when it is shown, so three openings leave
        // one.
        QCOMPARE(made.size(), 1);
    }

    // Text of the shop's shows as it was written, also in a tooltip, which reads markup: an
    // image tag stays text and loads no file, an entity stays as typed.
    void shopTextShownAsText()
    {
        CJournal::Entry entry;
        entry.when = QDateTime(kDay, QTime(11, 0));
        // Each value carries markup that would vanish or change if it were read as HTML: an image
        // tag, an entity, and in the address an ampersand and a tag.
        entry.title = QStringLiteral("<img src=\"file:///etc/kelmora.png\">保温杯 &amp; 杯盖");
        entry.url = QStringLiteral("https://item.taobao.com/item.htm?id=9&a=<b>");
        entry.reason = QStringLiteral("<b>没有</b>找到答案");
        entry.outcome = Outcome::NoAnswer;
        QVERIFY(CJournal::record(entry) > 0);
        CRunLogDlg window;
        QTableView *table = entryTable(window);
        const int row = int(shownTitles(window).indexOf(entry.title));
        QVERIFY(row >= 0);
        // The title's tooltip is expected to hold the title and, on a second line, the address;
        // the reason's tooltip holds the reason.
        const struct
        {
            int column;
            QString text;
        } cells[] = {{CJournalModel::Title, entry.title + QLatin1Char('\n') + entry.url},
                     {CJournalModel::Reason, entry.reason}};
        for (const auto &cell : cells) {
            const QModelIndex index = table->model()->index(row, cell.column);
            const QString tip = index.data(Qt::ToolTipRole).toString();
            QTextDocument shown;
            // Follows what Qt's tooltips do: text that looks like markup is rendered as HTML, the
            // rest as plain text. Comparing the rendered result lets the model either escape the
            // text or leave it, as long as the reader sees what was written.
            if (Qt::mightBeRichText(tip))
                shown.setHtml(tip);
            else
                shown.setPlainText(tip);
            QCOMPARE(shown.toPlainText(), cell.text);
        }
        // The cell itself holds the raw text; escaping belongs in the tooltip and would show up
        // here as stray entities.
        QCOMPARE(cellText(table, row, CJournalModel::Title), entry.title);
        QSqlQuery query(CAppState::ms_db);
        QVERIFY(query.exec(QStringLiteral("delete from tbJournal where mid=%1").arg(entry.id)));
    }

    // For a person to look at: the window on the fixture night.
    void screenshot()
    {
        CRunLogDlg window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        selectEntry(window, QStringLiteral("电动牙刷"));
        // Written beside the test program and not into the temporary folder, which is deleted at
        // the end. The pictures are not compared with anything; the test fails when one cannot be
        // saved.
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        QVERIFY(window.grab().save(folder + "/runlog-hours.png"));
        window.setChartSpan(CRunLogDlg::ChartSpan::Days);
        // The chart draws its new series once the scene has taken the change in.
        QCoreApplication::processEvents();
        QVERIFY(window.grab().save(folder + "/runlog-days.png"));
    }
};

// Supplies main() with a QApplication, which the widgets need. The class with Q_OBJECT is defined
// in a source file, so its generated moc code has to be included after it.
QTEST_MAIN(TestRunLogDlg)
#include "TestRunLogDlg.moc"
