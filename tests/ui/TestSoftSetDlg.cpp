/*
 * Exercises the settings dialog against a settings file in a temporary folder and compares three
 * places with one another: the dialog's widgets, the CAppState statics and the file itself. load()
 * writes the file and runs CConfig over it, which fills the statics; a dialog built afterwards
 * shows them, and OK puts the edited values into both the file and the statics. A test that needs
 * its own settings therefore calls load() before it builds the dialog. The statics outlive a
 * single test, so init() puts a small known file in place before each one. Position fields are
 * reached by their place in the layout, which has to agree with the key table below.
 */
#include "CAppState.h"
#include "CConfig.h"
#include "CHtmlBrowser.h"
#include "CSoftSetDlg.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDateTime>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {
// The position fields in the order the dialog lays them out, with their keys.
const char *const kPositionKeys[] = {"main_x",    "main_y",    "tibtn_x",    "tibtn_y",
                                     "ticlose_x", "ticlose_y", "zhi_x",      "zhi_y",
                                     "zhi_w",     "zhi_h",     "zhi_scrolly"};
// Comes to eleven. okWritesEveryKeyAndTheRuntimeState() compares it with the number of fields
// found, so a field added to the dialog without a key fails there before the loops pair the wrong
// ones.
constexpr int kPositionFields = int(std::size(kPositionKeys));

// Matches the whole label exactly, including any mnemonic sign, and takes the first hit. It gives
// null when no button carries the text, and the callers hand the result straight to mouseClick(),
// so a changed label has to be changed in the tests too.
QPushButton *buttonNamed(QWidget *parent, const QString &text)
{
    for (QPushButton *button : parent->findChildren<QPushButton *>()) {
        if (button->text() == text)
            return button;
    }
    return nullptr;
}

// What the journal's two fields show: days kept, megabytes of pictures.
QList<int> journalLimits(QWidget &dialog)
{
    QList<int> values;
    // The order is that of the object tree, not of screen coordinates: the days box has to come
    // before the megabytes box for the comparisons such as {12, 34} to hold.
    for (QSpinBox *box : dialog.findChildren<QSpinBox *>())
        values << box->value();
    return values;
}

QList<QWidget *> topLevelsTitled(const QString &title)
{
    QList<QWidget *> found;
    // Hidden windows are in this list as well, which is why helpWindows() still counts two after
    // closing one.
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (widget->windowTitle() == title)
            found << widget;
    }
    return found;
}
} // namespace

// Qt Test runs the private slots: initTestCase() once at the start, init() and cleanup() around
// each test and each data row, cleanupTestCase() at the end. A slot ending in _data supplies the
// rows for the test of the same name and is not a test itself.
class TestSoftSetDlg : public QObject
{
    Q_OBJECT

private:
    // Removes the folder and what is in it when the test object goes.
    QTemporaryDir m_home;
    QString m_ini;
    // Owned here. load() replaces it each time, so a pointer kept from before a load() is dangling
    // afterwards.
    CConfig *m_config = nullptr;
    // Counts loads to give each written file a time of its own, even when two loads fall within
    // the same second.
    int m_loads = 0;

    // Reads the raw text past QSettings, so that a test sees exactly what is on disk, formatting
    // included. A file that cannot be opened gives the same empty array as an empty one.
    QByteArray iniBytes() const
    {
        QFile file(m_ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

    // The text fields of a dialog shown in the clear, in layout order; not the number
    // fields' own.
    static QList<QLineEdit *> plainEdits(CSoftSetDlg &dialog)
    {
        QList<QLineEdit *> edits;
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
            // The password drops out by its echo mode, and a spin box's inner editor by its parent
            // being the spin box. With the address fields removed too, what remains is the eleven
            // position fields followed by the login name; positionEdits() and userEdit() both
            // build on that order.
            if (edit->echoMode() == QLineEdit::Normal &&
                !qobject_cast<QSpinBox *>(edit->parent()) && !dialog.addressEdits().contains(edit))
                edits << edit;
        }
        return edits;
    }

    // The position fields of a dialog, in layout order: free-apply, submit, grid.
    static QList<QLineEdit *> positionEdits(CSoftSetDlg &dialog)
    {
        QList<QLineEdit *> edits = plainEdits(dialog);
        // The last normal field is the login name.
        edits.removeLast();
        return edits;
    }

    static QLineEdit *userEdit(CSoftSetDlg &dialog) { return plainEdits(dialog).last(); }

    // Found by echo mode, as it has no other mark. Null if no field hides its text.
    static QLineEdit *passwordEdit(CSoftSetDlg &dialog)
    {
        for (QLineEdit *edit : dialog.findChildren<QLineEdit *>()) {
            if (edit->echoMode() == QLineEdit::Password)
                return edit;
        }
        return nullptr;
    }

    // Loads a settings file of the given content for a screen size, as start-up does.
    void load(const QByteArray &content, const QSize &screen)
    {
        QFile file(m_ini);
        // Truncating drops what an earlier load or an OK left behind, so each load starts from the
        // given content alone.
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
        // Closing flushes the content before the time is set; a later flush would give the file
        // the current time again. Reopening with ReadWrite keeps the content.
        file.close();
        // QSettings keeps a parsed file while its size and time stay the same; a new time
        // for every load makes it read what was just written.
        QVERIFY(file.open(QIODevice::ReadWrite));
        // The first load is stamped one second past midnight, the second two seconds past, and so
        // on, so no two loads share a time.
        QVERIFY(file.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(++m_loads),
                                 QFileDevice::FileModificationTime));
        file.close();
        delete m_config;
        m_config = new CConfig(m_ini, nullptr);
        m_config->loadConfig();
        // The size selects the position group: 1440 by 900 reads postion1440900. It is passed in,
        // so the tests do not depend on the size of the real screen.
        m_config->loadPositions(screen);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
        m_ini = m_home.filePath(QStringLiteral("cxauto.xdv"));
    }

    void cleanupTestCase() { delete m_config; }

    void init()
    {
        // An OK in an earlier test leaves this set, and closingWithoutOkChangesNothing() needs it
        // false at the start.
        CAppState::ms_posChanged = false;
        // Tests that never call load() themselves, such as escCancelsAPick() and
        // positionNumbers(), run on this content.
        load("[main]\nwaitwin=6\n", QSize(1440, 900));
    }

    void cleanup()
    {
        // Dialogs on the stack are gone by now. This clears what was made with new or has no
        // parent, such as the dialog and the help windows of helpWindows(), so that they are not
        // counted by a later search through the top-level widgets.
        for (QWidget *widget : QApplication::topLevelWidgets())
            delete widget;
    }

    void showsTheRuntimeValues()
    {
        // Each field gets a different number, 11 to 21 in the order of the keys, so two swapped
        // fields would show.
        load("[show]\nshowzhi=1\n[main]\nwaitwin=9\nshowcursor=1\nautologin=1\n"
             "[postion1440900]\nmain_x=11\nmain_y=12\ntibtn_x=13\ntibtn_y=14\n"
             "ticlose_x=15\nticlose_y=16\nzhi_x=17\nzhi_y=18\nzhi_w=19\nzhi_h=20\n"
             "zhi_scrolly=21\n[journal]\ndays=12\npicturemb=34\n",
             QSize(1440, 900));
        // Set after load(), since the file holds no login and the dialog takes it from the statics
        // when it is built.
        CAppState::ms_loginUser = QStringLiteral("买家甲");
        CAppState::ms_loginPasswd = QStringLiteral("pa55wörd");
        CSoftSetDlg dialog;
        QStringList shown;
        for (QLineEdit *edit : positionEdits(dialog))
            shown << edit->text();
        QCOMPARE(shown,
                 QStringList({"11", "12", "13", "14", "15", "16", "17", "18", "19", "20", "21"}));
        QCOMPARE(dialog.findChild<QComboBox *>()->currentText(), QStringLiteral("9"));
        const QList<QCheckBox *> checks = dialog.findChildren<QCheckBox *>();
        // Fixes the number of boxes first; the loop below would pass over an empty list without
        // checking anything.
        QCOMPARE(checks.size(), 3);
        for (QCheckBox *check : checks)
            QVERIFY(check->isChecked());
        QCOMPARE(userEdit(dialog)->text(), QStringLiteral("买家甲"));
        QCOMPARE(journalLimits(dialog), (QList<int>{12, 34}));

        // The password is there but its characters never show.
        QLineEdit *password = passwordEdit(dialog);
        QVERIFY(password);
        QCOMPARE(password->text(), QStringLiteral("pa55wörd"));
        QVERIFY(!password->displayText().contains(QStringLiteral("pa55")));
        // One mask character stands for each typed one: eight here.
        QCOMPARE(password->displayText().size(), password->text().size());
    }

    // With autologin at 2, neither 0 nor 1, both account fields stay empty although the statics
    // hold a name and a password. With 1, as in showsTheRuntimeValues(), they are filled.
    void autoLoginOutOfRangeLeavesTheAccountEmpty()
    {
        load("[main]\nautologin=2\n", QSize(1440, 900));
        CAppState::ms_loginUser = QStringLiteral("someone");
        CAppState::ms_loginPasswd = QStringLiteral("secret");
        CSoftSetDlg dialog;
        QVERIFY(userEdit(dialog)->text().isEmpty());
        QVERIFY(passwordEdit(dialog)->text().isEmpty());
    }

    void okWritesEveryKeyAndTheRuntimeState()
    {
        // The starting values differ from those entered below, so a key that OK skipped would be
        // noticed. main_z has no field in the dialog and postion1280800 belongs to another screen;
        // both are there to be found unchanged at the end.
        load("[main]\nwaitwin=6\nautologin=0\n[postion1440900]\nticlose_x=777\nzhi_scrolly=500\n"
             "main_z=9\n[postion1280800]\nmain_x=1\n",
             QSize(1440, 900));
        CSoftSetDlg dialog;
        dialog.show();
        const QList<QLineEdit *> edits = positionEdits(dialog);
        QCOMPARE(edits.size(), kPositionFields);
        // Field i gets 100 + i, so main_x becomes 100 and zhi_scrolly 110. The checks on the file
        // and on the statics count on the same rule.
        for (int i = 0; i < edits.size(); ++i)
            edits[i]->setText(QString::number(100 + i));
        const QList<QCheckBox *> checks = dialog.findChildren<QCheckBox *>();
        for (QCheckBox *check : checks)
            check->setChecked(true);
        dialog.findChild<QComboBox *>()->setCurrentText(QStringLiteral("10"));
        const QList<QSpinBox *> journal = dialog.findChildren<QSpinBox *>();
        QCOMPARE(journalLimits(dialog).size(), 2);
        journal[0]->setValue(7);
        // Zero is a value of its own here and has to be stored as such, not left out.
        journal[1]->setValue(0);
        // The blanks around both entries must be gone from the stored and the runtime values;
        // those checks expect the trimmed text.
        userEdit(dialog)->setText(QStringLiteral("  买家乙 "));
        passwordEdit(dialog)->setText(QStringLiteral(" Geheim-123 "));

        // A real click, so the button's connection is covered too; many other tests call
        // slotSureClick() directly.
        QTest::mouseClick(buttonNamed(&dialog, QStringLiteral("确定")), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
        QVERIFY(CAppState::ms_posChanged);

        // Opened after OK, to look at the file by a way that does not go through the dialog or
        // CConfig.
        QSettings ini(m_ini, QSettings::IniFormat);
        for (int i = 0; i < kPositionFields; ++i) {
            const QString key = QStringLiteral("postion1440900/") + kPositionKeys[i];
            QCOMPARE(ini.value(key).toInt(), 100 + i);
        }
        // The same eleven numbers in the runtime state, in key order. A mix-up between two statics
        // shows as a wrong number, for instance 105 in ms_tiCloseX, which should hold 104.
        QCOMPARE(CAppState::ms_mainX.load(), 100);
        QCOMPARE(CAppState::ms_mainY.load(), 101);
        QCOMPARE(CAppState::ms_tiBtnX.load(), 102);
        QCOMPARE(CAppState::ms_tiBtnY.load(), 103);
        QCOMPARE(CAppState::ms_tiCloseX.load(), 104);
        QCOMPARE(CAppState::ms_tiCloseY.load(), 105);
        QCOMPARE(CAppState::ms_zhi_x.load(), 106);
        QCOMPARE(CAppState::ms_zhi_y.load(), 107);
        QCOMPARE(CAppState::ms_zhi_w.load(), 108);
        QCOMPARE(CAppState::ms_zhi_h.load(), 109);
        QCOMPARE(CAppState::ms_zhiScrollY.load(), 110);
        QCOMPARE(ini.value(QStringLiteral("main/showcursor")).toInt(), 1);
        QCOMPARE(CAppState::ms_showCursor.load(), 1);
        QCOMPARE(ini.value(QStringLiteral("main/autologin")).toInt(), 1);
        QCOMPARE(CAppState::ms_autoLogin, 1);
        QCOMPARE(ini.value(QStringLiteral("journal/days")).toInt(), 7);
        // Compared as text because toInt() gives 0 for a missing key as well, which would hide
        // that nothing was written.
        QCOMPARE(ini.value(QStringLiteral("journal/picturemb")).toString(), QStringLiteral("0"));
        QCOMPARE((QList<int>{CAppState::ms_journalDays, CAppState::ms_journalPictureMb}),
                 (QList<int>{7, 0}));
        QCOMPARE(ini.value(QStringLiteral("main/waitwin")).toInt(), 10);
        QCOMPARE(CAppState::ms_waitWin.load(), 10);
        QCOMPARE(ini.value(QStringLiteral("show/showzhi")).toInt(), 1);
        QCOMPARE(CAppState::ms_showZhi, 1);
        QCOMPARE(CAppState::ms_loginUser, QStringLiteral("买家乙"));
        QCOMPARE(CAppState::ms_loginPasswd, QStringLiteral("Geheim-123"));
        // The name is kept in a coded form, so the raw value cannot be compared with the text;
        // readCodedText() turns it back.
        QCOMPARE(CConfig::readCodedText(ini, QStringLiteral("main/lguser")),
                 QStringLiteral("买家乙"));

        // The password is stored protected: neither in the clear nor as plain Base64.
        const QByteArray stored = ini.value(QStringLiteral("main/lgpasswd")).toByteArray();
        QVERIFY(stored.startsWith("enc1:"));
        // Searches the whole file, not just the one key, so a copy under any other key would be
        // found too.
        QVERIFY(!iniBytes().contains("Geheim"));
        QVERIFY(!iniBytes().contains(QByteArray("Geheim-123").toBase64()));
        QCOMPARE(CConfig::readSecret(ini, QStringLiteral("main/lgpasswd")),
                 QStringLiteral("Geheim-123"));

        // What the dialog does not show stays as it was, and so does another screen's group.
        QCOMPARE(ini.value(QStringLiteral("postion1440900/main_z")).toInt(), 9);
        QCOMPARE(ini.value(QStringLiteral("postion1280800/main_x")).toInt(), 1);
        QStringList groups = ini.childGroups();
        groups.sort();
        // The loaded file had neither a journal nor a show group; OK adds them. The exact list
        // also shows that it creates no others, and sorting keeps the check independent of the
        // order in the file.
        QCOMPARE(groups,
                 QStringList({"journal", "main", "postion1280800", "postion1440900", "show"}));

        // A later load reads back what was saved.
        m_config->loadConfig();
        m_config->loadPositions(QSize(1440, 900));
        QCOMPARE(CAppState::ms_zhi_h.load(), 109);
        QCOMPARE(CAppState::ms_zhiScrollY.load(), 110);
        QCOMPARE(CAppState::ms_loginPasswd, QStringLiteral("Geheim-123"));
        QCOMPARE((QList<int>{CAppState::ms_journalDays, CAppState::ms_journalPictureMb}),
                 (QList<int>{7, 0}));
    }

    // Each row gives the text placed in the show group, the state the box must start in, and the
    // state it is left in before OK. A missing showzhi counts as off.
    void showZhiBox_data()
    {
        QTest::addColumn<QByteArray>("show");
        QTest::addColumn<bool>("shownChecked");
        QTest::addColumn<bool>("tick");
        QTest::newRow("shipped, ticked") << QByteArray("showzhi=0\n") << false << true;
        QTest::newRow("absent, left") << QByteArray() << false << false;
        QTest::newRow("on, cleared") << QByteArray("showzhi=1\n") << true << false;
        QTest::newRow("on, left") << QByteArray("showzhi=1\n") << true << true;
    }

    // The random page's box shows the setting; OK stores it, keeps the rest of its group and
    // tells the window, which adds or hides the page.
    void showZhiBox()
    {
        QFETCH(QByteArray, show);
        QFETCH(bool, shownChecked);
        QFETCH(bool, tick);
        // The row's text goes in unchanged, so it has to bring its own line end or the next group
        // header would run on from it. The title line is there to prove that OK keeps the group's
        // other keys.
        load("[show]\ntitle=KelmoraV5.4.2\n" + show + "[main]\nwaitwin=6\n", QSize(1440, 900));
        CSoftSetDlg dialog;
        QSignalSpy saved(&dialog, &CSoftSetDlg::sigShowZhiSaved);
        QCOMPARE(dialog.showZhiCheck()->text(), QStringLiteral("显示随机自动试用页面(&R)"));
        QCOMPARE(dialog.showZhiCheck()->isChecked(), shownChecked);
        dialog.showZhiCheck()->setChecked(tick);
        // Ticking alone announces nothing; the signal waits for OK.
        QCOMPARE(saved.size(), 0);
        dialog.slotSureClick();
        // OK sends the signal even when the box was left as it stood, as in the rows "absent,
        // left" and "on, left". A receiver must cope with being told the state it already has.
        QCOMPARE(saved.size(), 1);
        QCOMPARE(saved.first().first().toBool(), tick);
        QCOMPARE(CAppState::ms_showZhi, tick ? 1 : 0);
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("show/showzhi")).toInt(), tick ? 1 : 0);
        QCOMPARE(ini.value(QStringLiteral("show/title")).toString(),
                 QStringLiteral("KelmoraV5.4.2"));
        // A reload reads the same.
        m_config->loadConfig();
        QCOMPARE(CAppState::ms_showZhi, tick ? 1 : 0);
    }

    // Positions of this screen size are known once stored: the file holds their group, or OK
    // wrote positions the user taught, picked, typed or checked.
    void positionsStoredForThisScreen()
    {
        // The file has a position group, but for another screen size, so it does not count for
        // this one. Loading the same content for 1280 by 800 turns the flag on.
        load("[postion1280800]\nmain_x=1\n", QSize(1440, 900));
        QVERIFY(!CAppState::ms_positionsStored);
        load("[postion1280800]\nmain_x=1\n", QSize(1280, 800));
        QVERIFY(CAppState::ms_positionsStored);
        load("", QSize(1440, 900));
        QVERIFY(!CAppState::ms_positionsStored);
        CSoftSetDlg dialog;
        dialog.close();
        QVERIFY(!CAppState::ms_positionsStored);
        // The shipped positions, untouched: not stored, and the file keeps no group for them.
        dialog.slotSureClick();
        QVERIFY(!CAppState::ms_positionsStored);
        // Reading the positions again shows that the file has no group either, not just that the
        // flag is off.
        m_config->loadPositions(QSize(1440, 900));
        QVERIFY(!CAppState::ms_positionsStored);
        // Typed, as a user does.
        CSoftSetDlg typed;
        QSignalSpy saved(&typed, &CSoftSetDlg::sigPositionsSaved);
        QLineEdit *x = positionEdits(typed).first();
        x->setFocus();
        // With the old number selected, the typed digits replace it; otherwise they would be added
        // to it.
        x->selectAll();
        // Key events make the field send textEdited, which setText() does not, so this goes the
        // way of a user's own typing.
        QTest::keyClicks(x, QStringLiteral("812"));
        typed.slotSureClick();
        QVERIFY(CAppState::ms_positionsStored);
        QCOMPARE(saved.size(), 1);
        // Loads from the file again: the flag now rests on the stored group, and 812 has to come
        // back from there.
        m_config->loadPositions(QSize(1440, 900));
        QVERIFY(CAppState::ms_positionsStored);
        QCOMPARE(CAppState::ms_mainX.load(), 812);
    }

    // Looked at with the check, the shipped positions count as confirmed; taught positions
    // closed without OK are said to be lost.
    void checkedPositionsAreStoredAndDroppedOnesTold()
    {
        // An empty file has no group for this screen, so ms_positionsStored starts out false, as
        // the test before shows.
        load("", QSize(1440, 900));
        CSoftSetDlg checked;
        // The fields are not touched at all. This call alone makes the difference to the untouched
        // dialog of the test before, where OK stored nothing.
        checked.confirmPositions();
        checked.slotSureClick();
        QVERIFY(CAppState::ms_positionsStored);

        // Empties the file and loads again, which puts the flag back to false after the OK above.
        load("", QSize(1440, 900));
        CSoftSetDlg taught;
        QSignalSpy dropped(&taught, &CSoftSetDlg::sigPositionsDropped);
        QSignalSpy saved(&taught, &CSoftSetDlg::sigPositionsSaved);
        taught.show();
        // Fills the five zhi fields in the order x, y, width, height, scroll, as if teaching had
        // found them.
        taught.setListGrid(400, 300, 380, 157, 467);
        QVERIFY(taught.hasUnsavedPositions());
        taught.close();
        QCOMPARE(dropped.size(), 1);
        QCOMPARE(saved.size(), 0);
        QVERIFY(!CAppState::ms_positionsStored);
    }

    // The rows set out the rules. A page needs http or https and a host, and blanks around it are
    // allowed. The list address passes with both %speid% and %pageid% in it and fails without the
    // page mark. A host may carry a port but no scheme or path, and must not be empty.
    void shopAddresses_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("kind"); // 0 a page, 1 the list address, 2 a host
        QTest::addColumn<bool>("accepted");
        QTest::newRow("http page") << "http://127.0.0.1:8080/member/login.jhtml" << 0 << true;
        QTest::newRow("https page, blanks")
            << "  https://try.taobao.com/list.htm?#!/x " << 0 << true;
        QTest::newRow("no scheme") << "127.0.0.1:8080/list.htm" << 0 << false;
        QTest::newRow("ftp") << "ftp://example.com/list" << 0 << false;
        QTest::newRow("no host") << "http:///list.htm" << 0 << false;
        QTest::newRow("javascript") << "javascript:alert(1)" << 0 << false;
        QTest::newRow("list with marks")
            << "http://127.0.0.1:8080/list.htm?o_cat_id=%speid%&page=%pageid%" << 1 << true;
        QTest::newRow("list without page mark")
            << "http://127.0.0.1:8080/list.htm?o_cat_id=%speid%" << 1 << false;
        QTest::newRow("list, no scheme") << "127.0.0.1/list.htm?c=%speid%&p=%pageid%" << 1 << false;
        QTest::newRow("host") << "detail.tmall.example" << 2 << true;
        QTest::newRow("host and port") << "localhost:8080" << 2 << true;
        QTest::newRow("host with path") << "localhost:8080/item.htm" << 2 << false;
        QTest::newRow("host as address") << "http://localhost:8080" << 2 << false;
        QTest::newRow("empty host") << "" << 2 << false;
    }

    void shopAddresses()
    {
        QFETCH(QString, text);
        QFETCH(int, kind);
        QFETCH(bool, accepted);
        // Both functions return the complaint as text, so an empty string means the entry is
        // accepted. The second argument asks for the marks of the list address.
        const QString problem = kind == 2 ? CSoftSetDlg::hostProblem(text)
                                          : CSoftSetDlg::addressProblem(text, kind == 1);
        QCOMPARE(problem.isEmpty(), accepted);

        // In the dialog: a wrong one keeps it open, with the field named, and stores nothing;
        // a right one is stored trimmed and used at once.
        load("[main]\nwaitwin=6\n", QSize(1440, 900));
        CSoftSetDlg dialog;
        dialog.show();
        // Turns the kind into an index shared by addressEdits(), keys and inUse, so the three have
        // to stay in the same order. Kind 1, for example, gives field 2: the key main/mourl and
        // ms_listUrl.
        const int field = kind == 2 ? 3 : kind == 1 ? 2 : 0;
        const char *const keys[] = {"main/lurl", "main/shouurl", "main/mourl", "main/tmallhost"};
        QCOMPARE(dialog.addressEdits().size(), 5);
        dialog.addressEdits().at(field)->setText(text);
        dialog.slotSureClick();
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(dialog.isVisible(), !accepted);
        // The file just loaded has none of these keys, so finding one means that OK wrote it.
        QCOMPARE(ini.contains(QLatin1String(keys[field])), accepted);
        if (accepted) {
            QCOMPARE(ini.value(QLatin1String(keys[field])).toString(), text.trimmed());
            const QString inUse[] = {CAppState::ms_loginUrl, CAppState::ms_shouUrl,
                                     CAppState::ms_listUrl, CAppState::ms_tmallHost};
            QCOMPARE(inUse[field], text.trimmed());
        } else {
            QVERIFY2(dialog.note().startsWith(QStringLiteral("没有保存:")),
                     qPrintable(dialog.note()));
            // A widget is visible only if the widgets around it are shown too, so this also proves
            // that the part of the dialog with the wrong field has been brought to the front.
            QVERIFY(dialog.addressEdits().at(field)->isVisible());
        }
    }

    // The shipped addresses pass as they are, and OK over them writes none of them.
    void shippedAddressesStayUnwritten()
    {
        // No address is in the file, so the statics hold the built-in ones afterwards.
        load("[main]\nwaitwin=6\n", QSize(1440, 900));
        for (int i = 0; i < 3; ++i) {
            const QString address = i == 0   ? CAppState::ms_loginUrl
                                    : i == 1 ? CAppState::ms_shouUrl
                                             : CAppState::ms_listUrl;
            // Only the third address, the list, has to carry the marks.
            QVERIFY2(CSoftSetDlg::addressProblem(address, i == 2).isEmpty(), qPrintable(address));
        }
        QVERIFY(CSoftSetDlg::hostProblem(CAppState::ms_tmallHost).isEmpty());
        QVERIFY(CSoftSetDlg::hostProblem(CAppState::ms_taobaoHost).isEmpty());
        CSoftSetDlg dialog;
        QSignalSpy changed(&dialog, &CSoftSetDlg::sigAddressesSaved);
        dialog.slotSureClick();
        QCOMPARE(changed.size(), 0);
        // Two searches are needed, as "lurl" does not occur inside "mourl".
        QVERIFY(!iniBytes().contains("lurl"));
        QVERIFY(!iniBytes().contains("mourl"));
    }

    void positionsGoToTheGroupOfTheScreenSize()
    {
        load("", QSize(1280, 800));
        CSoftSetDlg dialog;
        // With an empty file, 815 is the built-in main_x for this size; for 1440 by 900 it is 897,
        // as pickFillsOnePair() shows. The defaults therefore depend on the size as well.
        QCOMPARE(positionEdits(dialog).first()->text(), QStringLiteral("815"));
        positionEdits(dialog).first()->setText(QStringLiteral("900"));
        dialog.slotSureClick();
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("postion1280800/main_x")).toInt(), 900);
        QVERIFY(!ini.childGroups().contains(QStringLiteral("postion1440900")));
    }

    void closingWithoutOkChangesNothing()
    {
        const QByteArray before = "[main]\nwaitwin=6\n[postion1440900]\nmain_x=5\n";
        load(before, QSize(1440, 900));
        CSoftSetDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        positionEdits(dialog).first()->setText(QStringLiteral("999"));
        dialog.findChildren<QCheckBox *>().first()->setChecked(true);
        dialog.close();
        // Comparing bytes also catches a file that was merely rewritten with the same values.
        QCOMPARE(iniBytes(), before);
        // The 5 comes from the file and 999 was in the field: closing must not let the edit reach
        // the runtime state.
        QCOMPARE(CAppState::ms_mainX.load(), 5);
        QCOMPARE(CAppState::ms_showCursor.load(), 0);
        QVERIFY(!CAppState::ms_posChanged);
    }

    void taughtValuesAreStoredByOkAlone()
    {
        const QByteArray before = "[main]\nwaitwin=6\n";
        load(before, QSize(1440, 900));
        CSoftSetDlg dialog;
        dialog.show();
        // Only the spies listen to these signals, so the clicks below start no teaching; they
        // prove that each button sends its own signal once.
        QSignalSpy teachClicks(&dialog, &CSoftSetDlg::sigTeachClicks);
        QSignalSpy teachGrid(&dialog, &CSoftSetDlg::sigTeachGrid);
        QSignalSpy check(&dialog, &CSoftSetDlg::sigCheckPositions);
        QTest::mouseClick(dialog.teachButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.teachGridButton(), Qt::LeftButton);
        QTest::mouseClick(dialog.checkButton(), Qt::LeftButton);
        QCOMPARE(teachClicks.size(), 1);
        QCOMPARE(teachGrid.size(), 1);
        QCOMPARE(check.size(), 1);

        // What teaching found fills the fields; the file waits for OK.
        dialog.setButtonPositions({{700, 500}, {640, 560}, {880, 300}});
        // These five numbers follow the three points above, which fill the first six fields.
        dialog.setListGrid(430, 279, 380, 157, 467);
        dialog.showNote(QStringLiteral("已填入示教得到的位置"));
        QCOMPARE(dialog.note(), QStringLiteral("已填入示教得到的位置"));
        QCOMPARE(dialog.buttonPositions(), QList<QPoint>({{700, 500}, {640, 560}, {880, 300}}));
        QCOMPARE(iniBytes(), before);

        // Return is OK, also with a teaching button in focus: it never starts teaching again.
        dialog.activateWindow();
        dialog.teachButton()->setFocus();
        // A push button in a dialog normally takes Return for itself while it has the focus. The
        // dialog has to turn it into OK instead, and the count of clicks staying at 1 shows that
        // it does.
        QTest::keyClick(dialog.teachButton(), Qt::Key_Return);
        QVERIFY(!dialog.isVisible());
        QCOMPARE(teachClicks.size(), 1);
        QSettings ini(m_ini, QSettings::IniFormat);
        // In key order: three points make the first six numbers, the grid the last five. So 880
        // belongs to ticlose_x and 467 to zhi_scrolly, the two checked in the runtime state below.
        const int stored[] = {700, 500, 640, 560, 880, 300, 430, 279, 380, 157, 467};
        for (int i = 0; i < kPositionFields; ++i)
            QCOMPARE(ini.value(QStringLiteral("postion1440900/") + kPositionKeys[i]).toInt(),
                     stored[i]);
        QCOMPARE(CAppState::ms_tiCloseX.load(), 880);
        QCOMPARE(CAppState::ms_zhiScrollY.load(), 467);
    }

    // One row for each outcome, with the message the dialog must show. Only Picked changes fields.
    // The outcome travels as an int and is cast back when it is queued.
    void pickFillsOnePair_data()
    {
        using Pick = CDesktopServices::PointPick;
        QTest::addColumn<int>("outcome");
        QTest::addColumn<QString>("note");
        QTest::addColumn<bool>("filled");
        QTest::newRow("picked") << int(Pick::Picked)
                                << QStringLiteral("已选取位置 X:640 Y:360，按确定保存") << true;
        QTest::newRow("other button")
            << int(Pick::Cancelled) << QStringLiteral("已取消选取") << false;
        QTest::newRow("no click in time")
            << int(Pick::TimedOut) << QStringLiteral("30秒内没有点击，已取消选取") << false;
        QTest::newRow("pointer held elsewhere")
            << int(Pick::Unavailable)
            << QStringLiteral("鼠标正被其他程序占用，无法选取，请稍后再试") << false;
    }

    void pickFillsOnePair()
    {
        QFETCH(int, outcome);
        QFETCH(QString, note);
        QFETCH(bool, filled);
        auto owned = std::make_unique<CFakeDesktopServices>();
        // setInstance() takes over ownership; this plain pointer stays for steering the fake and
        // must not be used once the instance is replaced.
        CFakeDesktopServices *fake = owned.get();
        CDesktopServices::setInstance(std::move(owned));
        // Runs even when a failed check leaves the test early. It is declared before the dialog,
        // so the dialog is destroyed first and never outlives the fake it was using.
        const auto restore = qScopeGuard([] { CDesktopServices::setInstance(nullptr); });
        // Only ticlose_x is given. Its partner falls back to the built-in 353, which the rows
        // without a pick expect to find again.
        const QByteArray before = "[main]\nwaitwin=6\n[postion1440900]\nticlose_x=5\n";
        load(before, QSize(1440, 900));

        CSoftSetDlg dialog;
        dialog.show();
        QCOMPARE(dialog.pickButtons().size(), 4);
        // Beside the result-close pair.
        QTest::mouseClick(dialog.pickButtons().at(2), Qt::LeftButton);
        // Out of the way while the pointer is held, with a word on what to do.
        QVERIFY(!dialog.isVisible());
        // The request comes some time after the click, so the event loop has to run until the fake
        // has noted it. No result is queued yet, which keeps the pick open while the hint is
        // looked for.
        QVERIFY(TestSupport::waitFor(
            [fake] { return fake->events().contains(QStringLiteral("pick")); }, 5000));
        bool hinted = false;
        // The hint is a label with a window of its own, not a child of the hidden dialog, so it
        // has to be sought among the top-level widgets.
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *label = qobject_cast<QLabel *>(widget);
            hinted |= label && label->isVisible() &&
                      label->text().contains(QStringLiteral("请在屏幕上点击要选取的位置"));
        }
        QVERIFY(hinted);

        // Every row passes the same point, so the outcomes other than Picked also prove that a
        // point coming with them is ignored.
        fake->queuePick({CDesktopServices::PointPick::Outcome(outcome), QPoint(640, 360)});
        QVERIFY(TestSupport::waitFor([&dialog] { return dialog.isVisible(); }, 5000));
        QCOMPARE(dialog.note(), note);
        const QList<QLineEdit *> edits = positionEdits(dialog);
        // Pick button 2 serves the pair at 2 * 2 and the one after it, fields 4 and 5. They take
        // 640 and 360, or keep 5 and 353.
        QCOMPARE(edits.at(4)->text(), filled ? QStringLiteral("640") : QStringLiteral("5"));
        QCOMPARE(edits.at(5)->text(), filled ? QStringLiteral("360") : QStringLiteral("353"));
        // The other pairs keep what they had.
        QCOMPARE(edits.at(0)->text(), QStringLiteral("897"));
        // A pick fills the fields and nothing more; the file waits for OK.
        QCOMPARE(iniBytes(), before);
    }

    // No result is ever queued in the fake, so the dialog can only come back because of the key.
    void escCancelsAPick()
    {
        auto owned = std::make_unique<CFakeDesktopServices>();
        CFakeDesktopServices *fake = owned.get();
        CDesktopServices::setInstance(std::move(owned));
        const auto restore = qScopeGuard([] { CDesktopServices::setInstance(nullptr); });
        CSoftSetDlg dialog;
        dialog.show();
        const QString before = positionEdits(dialog).first()->text();
        QTest::mouseClick(dialog.pickButtons().first(), Qt::LeftButton);
        QVERIFY(TestSupport::waitFor(
            [fake] { return fake->events().contains(QStringLiteral("pick")); }, 5000));
        // Esc in any of the program's windows; nobody clicks.
        QWidget other;
        other.show();
        // Sent to a window that has nothing to do with the dialog: the key has to be caught for
        // the whole program, since the dialog itself is hidden and cannot receive it.
        QTest::keyClick(&other, Qt::Key_Escape);
        QVERIFY(TestSupport::waitFor([&dialog] { return dialog.isVisible(); }, 5000));
        QCOMPARE(dialog.note(), QStringLiteral("已取消选取"));
        QCOMPARE(positionEdits(dialog).first()->text(), before);
    }

    // Blanks and tabs at the ends are dropped, and the rest has to be a whole number, with a minus
    // sign allowed. Anything else becomes 0 as a whole: "8a" gives 0, not 8, and "4.5" gives 0,
    // not 4.
    void positionNumbers_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("stored");
        QTest::newRow("blanks around") << " 815 " << 815;
        QTest::newRow("letter after digit") << "8a" << 0;
        QTest::newRow("empty") << "" << 0;
        QTest::newRow("negative") << "-12" << -12;
        QTest::newRow("tab and digits") << "\t42" << 42;
        QTest::newRow("decimal point") << "4.5" << 0;
    }

    void positionNumbers()
    {
        QFETCH(QString, typed);
        QFETCH(int, stored);
        // The conversion is checked alone first, then the same text on its way through the dialog,
        // so a failure tells which of the two is at fault.
        QCOMPARE(CSoftSetDlg::fieldNumber(typed), stored);

        CSoftSetDlg dialog;
        // Field 2 is tibtn_x.
        positionEdits(dialog)[2]->setText(typed);
        dialog.slotSureClick();
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("postion1440900/tibtn_x")).toInt(), stored);
        QCOMPARE(CAppState::ms_tiBtnX.load(), stored);
    }

    // A setting that is not among the entries, whether too large or no number, shows the first
    // one, 4.
    void waitCombo_data()
    {
        QTest::addColumn<QByteArray>("setting");
        QTest::addColumn<QString>("shown");
        QTest::newRow("6") << QByteArray("6") << "6";
        QTest::newRow("4") << QByteArray("4") << "4";
        QTest::newRow("10") << QByteArray("10") << "10";
        QTest::newRow("12 is not offered") << QByteArray("12") << "4";
        QTest::newRow("no number") << QByteArray("x") << "4";
    }

    void waitCombo()
    {
        QFETCH(QByteArray, setting);
        QFETCH(QString, shown);
        load("[main]\nwaitwin=" + setting + "\n", QSize(1440, 900));
        CSoftSetDlg dialog;
        auto *combo = dialog.findChild<QComboBox *>();
        QStringList items;
        for (int i = 0; i < combo->count(); ++i)
            items << combo->itemText(i);
        QCOMPARE(items, QStringList({"4", "5", "6", "7", "8", "9", "10"}));
        QCOMPARE(combo->currentText(), shown);
        // OK stores what the box shows, so a file with 12 comes out with 4, in the runtime state
        // as well.
        dialog.slotSureClick();
        QCOMPARE(QSettings(m_ini, QSettings::IniFormat).value("main/waitwin").toString(), shown);
        QCOMPARE(CAppState::ms_waitWin.load(), shown.toInt());
    }

    // Each row names the button, then the title, size and heading of the window it opens.
    void helpWindows_data()
    {
        QTest::addColumn<QString>("button");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QString>("heading");
        QTest::newRow("free-apply")
            << "免费按钮位置设置使用文档"
            << "免费申请,提交按钮位置设置值" << QSize(990, 618) << "免费申请和提交按钮设置方法";
        QTest::newRow("random") << "随机试用设置使用文档"
                                << "随机自动试用设置值" << QSize(1019, 723)
                                << "随机自动试用设置xy坐标以及宽度高度方法";
    }

    void helpWindows()
    {
        QFETCH(QString, button);
        QFETCH(QString, title);
        QFETCH(QSize, size);
        QFETCH(QString, heading);
        // Made with new and not deleted here; cleanup() removes it together with the help windows.
        auto *dialog = new CSoftSetDlg;
        dialog->show();
        QTest::mouseClick(buttonNamed(dialog, button), Qt::LeftButton);
        QTest::mouseClick(buttonNamed(dialog, button), Qt::LeftButton);
        const QList<QWidget *> windows = topLevelsTitled(title);
        // Each press makes a window of its own, with no parent.
        QCOMPARE(windows.size(), 2);
        for (QWidget *window : windows) {
            QVERIFY(window->isVisible());
            QVERIFY(!window->parentWidget());
            QVERIFY(!window->isModal());
            QCOMPARE(window->size(), size);
            // The starting size is also the smallest, so the window can grow but not shrink.
            QCOMPARE(window->minimumSize(), size);
            QCOMPARE(window->palette().color(QPalette::Window), QColor(255, 255, 255));
            auto *browser = window->findChild<QTextBrowser *>();
            QVERIFY(browser);
            QVERIFY(!browser->openLinks());
            QVERIFY(browser->toPlainText().contains(heading));
            // Both screenshots of the page are found in the resources.
            const QString html = browser->toHtml();
            // The title tells which page this is. The free-apply page has shou1.jpg, shou2.jpg and
            // teach_clicks.jpg, the random page zhi1.jpg, zhi2.jpg and teach_grid.jpg.
            const bool buttons = title.startsWith(QStringLiteral("免费"));
            const QString teaching = buttons ? "teach_clicks.jpg" : "teach_grid.jpg";
            for (const QString &picture : {QStringLiteral("1.jpg"), QStringLiteral("2.jpg")}) {
                const QString name = (buttons ? "shou" : "zhi") + picture;
                // The name in the page and the picture in the resources are checked separately, as
                // a page can name a picture that does not exist.
                QVERIFY2(html.contains(name), qPrintable(name));
                QVERIFY(!QImage(QStringLiteral(":/html/") + name).isNull());
                // The page leads with teaching: its picture comes before the typed way's.
                QVERIFY(html.indexOf(teaching) < html.indexOf(name));
            }
            // Needed beside the order check above: for a missing name indexOf() gives -1, which is
            // smaller than any position and would pass there.
            QVERIFY(html.contains(teaching));
            QVERIFY(!QImage(QStringLiteral(":/html/") + teaching).isNull());
        }
        // Closing only hides them.
        windows.first()->close();
        QCOMPARE(topLevelsTitled(title).size(), 2);
    }

    // A page that cannot be found must leave a usable, empty browser behind.
    void missingPageLeavesTheBrowserEmpty()
    {
        CHtmlBrowser browser(QStringLiteral(":/html/none.html"), nullptr);
        QVERIFY(browser.toPlainText().isEmpty());
    }
};

// Supplies main() with a QApplication, which the widgets need, and runs the slots. The include
// after it brings in the meta-object code, necessary because the Q_OBJECT class is defined in a
// source file and not in a header.
QTEST_MAIN(TestSoftSetDlg)
#include "TestSoftSetDlg.moc"
