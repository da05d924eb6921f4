/*
 * Drives the category picker through its buttons and compares its boxes, the static lists in
 * CAppState and the ini file. A test fills CAppState::ms_speciesList first and then builds a
 * picker, which turns each entry into a group box with a grid of check boxes. Confirming writes
 * the ticked names under deid and emits sigZiComm; a fetch asks a local web server and reports its
 * outcome through sigSpeciesFetched. The ini file and the statics live on from one test to the
 * next, so the order of the slots matters where exact contents are compared.
 */
#include "CAppState.h"
#include "CConfig.h"
#include "CShopSim.h"
#include "CSilentServer.h"
#include "CSpeciesTree.h"
#include "CSpeciesWdg.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QtTest>

class TestSpeciesWdg : public QObject
{
    Q_OBJECT

private:
    // Declared ahead of m_config, so the folder holding the ini file is removed after the config
    // object is gone.
    QTemporaryDir m_dir;
    QString m_ini;
    QScopedPointer<CConfig> m_config;

    // Builds one category entry as "name&id^part&id,part&id,". A count of 2 gives
    // "服装&1^子类0&100,子类1&101," with a comma after the last part too. Such an entry makes count + 1
    // check boxes, because the category gets one of its own.
    static QString entryWithSubs(int count)
    {
        QString entry = QStringLiteral("服装&1^");
        for (int i = 0; i < count; ++i)
            entry += QStringLiteral("子类%1&%2,").arg(i).arg(100 + i);
        return entry;
    }
    // Reads the ini file instead of CAppState, so a pick shows up here once it is really stored.
    // The result is empty if the deid group has no keys.
    QStringList storedPicks() const
    {
        QSettings ini(m_ini, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("deid"));
        QStringList picks;
        for (const QString &key : ini.childKeys())
            picks << key + QLatin1Char('=') + ini.value(key).toString();
        return picks;
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateUserFolders(m_dir.path());
        m_ini = m_dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(m_ini, QStringLiteral("main/waitwin"), QStringLiteral("6"));
        // The pickers below are handed no path, yet their picks turn up in m_ini, the file this
        // object is built on, so it is kept for the whole run.
        m_config.reset(new CConfig(m_ini, nullptr));
    }

    // The boxes are checked without show(), so they have to exist once the constructor returns.
    // checkBoxes() is one flat list over the groups: 0 to 18 belong to the first entry, the second
    // adds none, and 19 to 21 are 食品, 零食 and 饮料.
    void groupsAndGrid()
    {
        CAppState::ms_speciesList = {entryWithSubs(18), QStringLiteral("no caret entry"),
                                     QStringLiteral("食品&2^零食,饮料&22,")};
        CSpeciesWdg picker;
        QCOMPARE(picker.palette().color(QPalette::Window), QColor(172, 192, 235));
        QVERIFY(!(picker.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(picker.okButton()->text(), QStringLiteral("确认"));
        QCOMPARE(picker.groupBoxes().size(), 3);
        QCOMPARE(picker.groupBoxes()[0]->objectName(), QStringLiteral("服装&1"));
        QCOMPARE(picker.groupBoxes()[0]->title(), QStringLiteral("服装"));
        // An entry without a caret still gets a group box and a grid, both empty, so groupBoxes()
        // and gridLayouts() keep the index of the entry in the list.
        QCOMPARE(picker.groupBoxes()[1]->title(), QString());
        QCOMPARE(picker.groupBoxes()[1]->objectName(), QString());
        QCOMPARE(picker.gridLayouts()[1]->count(), 0);
        QCOMPARE(picker.groupBoxes()[2]->title(), QStringLiteral("食品"));

        // 19 boxes in the first group: rows of eight, eight and three.
        QCOMPARE(picker.checkBoxes().size(), 19 + 3);
        QGridLayout *grid = picker.gridLayouts()[0];
        QCOMPARE(grid->count(), 19);
        QList<int> perRow(3, 0);
        for (int i = 0; i < 19; ++i) {
            int row, column, rowSpan, columnSpan;
            // getItemPosition() wants the layout's own item index, which need not equal the index
            // in checkBoxes(), hence the indexOf().
            grid->getItemPosition(grid->indexOf(picker.checkBoxes()[i]), &row, &column, &rowSpan,
                                  &columnSpan);
            // Box 8 opens the second row at column 0, and box 18, the last, sits at column 18 % 8
            // = 2.
            QCOMPARE(column, i % 8);
            ++perRow[row];
        }
        QCOMPARE(perRow, QList<int>({8, 8, 3}));
        // The category's own box comes first and shifts its parts by one, so box 1 is 子类0. The
        // object name keeps the whole "name&id" text, which is what gets stored on confirming.
        QCOMPARE(picker.checkBoxes()[0]->objectName(), QStringLiteral("服装&1"));
        QCOMPARE(picker.checkBoxes()[0]->text(), QStringLiteral("服装"));
        QCOMPARE(picker.checkBoxes()[1]->objectName(), QStringLiteral("子类0&100"));
        QCOMPARE(picker.checkBoxes()[1]->text(), QStringLiteral("子类0"));
        // A text without "&" is shown and kept whole.
        QCOMPARE(picker.checkBoxes()[20]->objectName(), QStringLiteral("零食"));
        QCOMPARE(picker.checkBoxes()[20]->text(), QStringLiteral("零食"));
        QCOMPARE(picker.gridLayouts()[2]->count(), 3);
    }

    void confirmRenumbersPicks()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        // Number 7 lies beyond the new picks id0 to id2, so overwriting alone would leave it
        // behind; the last file check needs the old group emptied first.
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id7"), QStringLiteral("更旧&8"));
        CAppState::ms_speciesList = {entryWithSubs(3), QStringLiteral("食品&2^零食,饮料&22,")};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.show();
        // Boxes 0 to 3 are 服装 and its parts, 4 to 6 are 食品, 零食 and 饮料. Ticking 2, 4 and 5 picks a
        // part, a category and a text without an id, numbered from 0 in box order.
        picker.checkBoxes()[2]->setChecked(true);
        picker.checkBoxes()[4]->setChecked(true);
        picker.checkBoxes()[5]->setChecked(true);
        // Ticking alone stores nothing.
        QCOMPARE(storedPicks(), QStringList({"id0=旧&9", "id7=更旧&8"}));
        picker.okButton()->click();
        QCOMPARE(done.count(), 1);
        QVERIFY(picker.isHidden());
        QCOMPARE(storedPicks(), QStringList({"id0=子类1&101", "id1=食品&2", "id2=零食"}));
        QCOMPARE(CAppState::ms_pickedIds, QStringList({"子类1&101", "食品&2", "零食"}));
    }

    // Confirming without a tick still counts as confirming: the signal goes out, and the old picks
    // vanish from the file and from ms_pickedIds, which the previous test left with three entries.
    void confirmWithNothingTicked()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        CAppState::ms_speciesList = {entryWithSubs(2)};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.okButton()->click();
        QCOMPARE(done.count(), 1);
        QCOMPARE(storedPicks(), QStringList());
        QVERIFY(CAppState::ms_pickedIds.isEmpty());
    }

    // No category known: the picker fetches them from the trial centre as it opens, says so
    // meanwhile, stores and shows them. The update button fetches again on request and keeps
    // the ticks.
    void fetchesCategoriesWhenItHasNone()
    {
        CShopSim sim;
        QVERIFY(sim.start() != 0);
        CAppState::ms_shouUrl = sim.homeUrl().toString();
        CConfig::removeGroup(m_ini, QStringLiteral("species"));
        CAppState::ms_speciesList.clear();
        // The expected list comes from the same page and parser the picker is compared with, so
        // the test does not depend on the simulator's actual categories.
        const QStringList expected = CSpeciesTree::parseSpecies(
            CSpeciesTree::getHtml(CSpeciesTree::renewalUrl(CAppState::ms_shouUrl)));
        QVERIFY(expected.size() > 1);
        // Taken after the fetch above, which is itself a request to the simulator; the later
        // counts are relative to this.
        const int renewals = int(sim.requests().size());

        CSpeciesWdg picker;
        QSignalSpy fetched(&picker, &CSpeciesWdg::sigSpeciesFetched);
        picker.show();
        QVERIFY2(picker.status().contains(QStringLiteral("正在从试用中心获取")),
                 qPrintable(picker.status()));
        // wait() needs a signal emitted while it waits, so the fetch must not finish inside
        // show().
        QVERIFY(fetched.wait(10000));
        QCOMPARE(fetched.first().first().toBool(), true);
        QCOMPARE(sim.requests().size(), renewals + 1);
        QVERIFY(sim.requests().last().contains(QStringLiteral("catid=100")));
        QCOMPARE(CAppState::ms_speciesList, expected);
        QStringList stored;
        CConfig::readKeyList(stored, m_ini, QStringLiteral("species/typename"));
        QCOMPARE(stored, expected);
        QCOMPARE(picker.groupBoxes().size(), expected.size());
        QVERIFY(picker.checkBoxes().size() > expected.size());
        // A box for each category and for each of its parts.
        qsizetype boxes = 0;
        // An entry "服装&1^子类0&100,子类1&101," adds 1 + 2; skipping empty parts drops the one after
        // the last comma.
        for (const QString &entry : expected)
            boxes += 1 + entry.section(QLatin1Char('^'), 1)
                             .split(QLatin1Char(','), Qt::SkipEmptyParts)
                             .size();
        QCOMPARE(picker.status(),
                 QStringLiteral("已获取%1个商品大类,共%2项可勾选,请勾选后点击“确认”")
                     .arg(expected.size())
                     .arg(boxes));
        QVERIFY(picker.okButton()->isEnabled());

        // Again on request: the same boxes, the tick kept, the keyboard order unchanged.
        picker.checkBoxes()[1]->setChecked(true);
        const QString ticked = picker.checkBoxes()[1]->objectName();
        // Unlike the fetch on opening, this one is over when click() returns, so the checks follow
        // without a wait.
        picker.updateButton()->click();
        QCOMPARE(fetched.size(), 2);
        QCOMPARE(sim.requests().size(), renewals + 2);
        QCOMPARE(picker.groupBoxes().size(), expected.size());
        QCOMPARE(picker.checkBoxes()[1]->objectName(), ticked);
        QVERIFY(picker.checkBoxes()[1]->isChecked());
        // Boxes created later join the end of the focus chain by default, so this order has to be
        // restored if an update builds new ones.
        QCOMPARE(picker.okButton()->nextInFocusChain(), picker.checkBoxes()[0]);
        picker.okButton()->click();
        QCOMPARE(CAppState::ms_pickedIds, QStringList({ticked}));
    }

    void fetchFailureSaysWhy_data()
    {
        // The reason is matched as the start of a message, so a row can stop at the opening
        // bracket and leave the rest to vary.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        QTest::newRow("server error") << "server error" << QStringLiteral("网站出错(HTTP 500)");
        QTest::newRow("no categories")
            << "no categories" << QStringLiteral("网页中没有找到商品种类");
        QTest::newRow("nobody listens") << "nobody listens" << QStringLiteral("无法连接网站(");
        QTest::newRow("no answer") << "no answer" << QStringLiteral("网站1秒内没有应答");
    }

    // A fetch that fails leaves the known categories as they were and says why on the
    // picker; one that hangs ends at the fetch deadline, and says meanwhile that it runs.
    void fetchFailureSaysWhy()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        CShopSim sim;
        QVERIFY(sim.start() != 0);
        CSilentServer silent;
        QVERIFY(silent.start() != 0);
        CAppState::ms_shouUrl = sim.homeUrl().toString();
        if (kind == QLatin1String("server error")) {
            sim.addPage(QStringLiteral("/list.htm"), [](const QHttpServerRequest &) {
                CShopSim::Reply reply;
                reply.status = 500;
                reply.body = "<h1>500 Internal Server Error</h1>";
                return reply;
            });
        } else if (kind == QLatin1String("no categories")) {
            sim.addPage(QStringLiteral("/list.htm"), [](const QHttpServerRequest &) {
                CShopSim::Reply reply;
                reply.body = QStringLiteral("<html><body>系统繁忙</body></html>").toUtf8();
                return reply;
            });
        } else if (kind == QLatin1String("nobody listens")) {
            // Listening reserves a free port, and the server is destroyed at the end of this
            // block. The address then has no listener, and the connection is refused.
            QTcpServer closed;
            QVERIFY(closed.listen(QHostAddress::LocalHost));
            CAppState::ms_shouUrl =
                QStringLiteral("http://127.0.0.1:%1/list.htm").arg(closed.serverPort());
        } else {
            CAppState::ms_shouUrl = silent.url(QStringLiteral("/list.htm"));
            // One second keeps the row short and is the figure the expected messages quote.
            CAppState::ms_fetchTimeoutMs = 1000;
        }
        const QStringList known = {entryWithSubs(2)};
        CConfig::removeGroup(m_ini, QStringLiteral("species"));
        // The same entry goes into the file and into memory, since both are checked for being
        // untouched after the failure.
        CConfig::setConfigValue(m_ini, QStringLiteral("species/typename0"), known.first());
        CAppState::ms_speciesList = known;

        CSpeciesWdg picker;
        QSignalSpy fetched(&picker, &CSpeciesWdg::sigSpeciesFetched);
        picker.show();
        // Categories known: nothing is fetched until asked for.
        QTest::qWait(100);
        QCOMPARE(fetched.size(), 0);
        QCOMPARE(picker.status(), QString());
        // Looked at while the fetch runs.
        QString during;
        // Starts as true so that the check below fails if the timer never fires during the fetch.
        bool okDuring = true;
        // Fires inside click(), whose fetch keeps events running while it waits. At 50 ms it falls
        // well within the one-second deadline of the silent server.
        QTimer::singleShot(50, &picker, [&] {
            during = picker.status();
            okDuring = picker.okButton()->isEnabled() || picker.updateButton()->isEnabled();
        });
        picker.updateButton()->click();
        // The fetch has ended by now, so the default returns before a failing check can leave the
        // function.
        CAppState::ms_fetchTimeoutMs = CAppState::kDefaultFetchTimeoutSecs * 1000;

        QCOMPARE(fetched.size(), 1);
        QCOMPARE(fetched.first().first().toBool(), false);
        // The other rows may finish before the 50 ms are up, so what the timer saw is checked for
        // this row alone.
        if (kind == QLatin1String("no answer")) {
            QVERIFY2(during.startsWith(QStringLiteral("正在从试用中心获取商品种类,最长等待1秒")),
                     qPrintable(during));
            QVERIFY(!okDuring);
            QVERIFY(!silent.releasedByServer());
        }
        QVERIFY2(picker.status().startsWith(QStringLiteral("获取商品种类失败:") + reason),
                 qPrintable(picker.status()));
        QVERIFY(picker.status().contains(QStringLiteral("“更新种类”重试")));
        QVERIFY(picker.okButton()->isEnabled());
        QVERIFY(picker.updateButton()->isEnabled());
        QCOMPARE(CAppState::ms_speciesList, known);
        QStringList stored;
        CConfig::readKeyList(stored, m_ini, QStringLiteral("species/typename"));
        QCOMPARE(stored, known);
        QCOMPARE(picker.groupBoxes().size(), 1);
    }

    // The exact comparison at the end relies on earlier tests leaving no key but id0 in the group,
    // which is overwritten here.
    void closingStoresNothing()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        CAppState::ms_speciesList = {entryWithSubs(2)};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.show();
        picker.checkBoxes()[1]->setChecked(true);
        picker.close();
        QCOMPARE(done.count(), 0);
        QCOMPARE(storedPicks(), QStringList({"id0=旧&9"}));
    }
};

// Widgets need the QApplication this macro creates. The moc include has to follow because the
// Q_OBJECT class is defined in a source file.
QTEST_MAIN(TestSpeciesWdg)
#include "TestSpeciesWdg.moc"
