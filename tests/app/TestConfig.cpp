/*
 * Checks how settings are read from and written to an ini file, and how the key that seals stored
 * passwords is made, kept and refused. A typical test writes m_ini, loads it through a CConfig and
 * compares the static CAppState values; these outlive a test, so one that depends on an earlier
 * value sets it first. The user's folders point into m_home, and tests that need another key, or
 * none, switch them elsewhere and back again. The replaced fsync records nothing until
 * g_watchedKey names a key.
 */
#include "CAppState.h"
#include "CConfig.h"
#include "CSecret.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace {
// The syncs to disk made while a key is written: what was synced, its size, and whether the
// key's name existed at that moment.
struct Sync
{
    QString path;
    qint64 size;
    // Tells the two syncs of a new key apart: false while its bytes are written under another
    // name, true once the folder is synced with the key in place.
    bool keyExisted;
};
QList<Sync> g_syncs;
// Empty switches the recording off. A test sets it just before the call it watches and clears it
// right after, so syncs made elsewhere in the program do not count.
QString g_watchedKey;
// A key put at the watched key's name at the first sync of another file in its folder, as
// another start of the program would make it while this one writes its own.
QByteArray g_keyMadeMeanwhile;
} // namespace

// Stands in for the C library's fsync in this test program, the program's code included: it
// records the syncs below the watched key's folder and then syncs for real.
extern "C" int fsync(int fd)
{
    if (!g_watchedKey.isEmpty()) {
        // Only a descriptor arrives here; its link under /proc/self/fd leads back to the path of
        // the open file or folder.
        const QString path = QFile::symLinkTarget(QStringLiteral("/proc/self/fd/%1").arg(fd));
        if (path.startsWith(QFileInfo(g_watchedKey).absolutePath())) {
            struct stat info = {};
            fstat(fd, &info);
            // Recorded before a key is put in place below, so keyExisted describes the moment the
            // sync was asked for. The size shows whether the whole key had been written by then:
            // 32 bytes, not fewer.
            g_syncs.append({path, qint64(info.st_size), QFileInfo::exists(g_watchedKey)});
            if (!g_keyMadeMeanwhile.isEmpty() && path != g_watchedKey) {
                QFile key(g_watchedKey);
                // NewOnly refuses to open a name that exists, so a key already in place is not
                // overwritten. Mode 0600 is needed as well, since a key open to others is refused.
                // The bytes are cleared only when all steps worked, which makes this happen once
                // and lets the test see that it did.
                if (key.open(QIODevice::NewOnly) && key.write(g_keyMadeMeanwhile) == 32 &&
                    key.setPermissions(QFile::ReadOwner | QFile::WriteOwner))
                    g_keyMadeMeanwhile.clear();
            }
        }
    }
    // Goes to the kernel directly: a call to fsync by name would end up in this function again.
    return int(syscall(SYS_fsync, fd));
}

namespace {
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_logged << message;
}

// Writes a key file of the user's own (0600) with these bytes, making its folder.
bool writeKeyFile(const QString &key, const QByteArray &bytes)
{
    // The permissions are given to open itself, so the file is created with them and is not open
    // to others even for a moment. They count only for a new file; an existing one keeps its mode.
    QFile file(key);
    return QDir().mkpath(QFileInfo(key).absolutePath()) &&
           file.open(QIODevice::WriteOnly, QFile::ReadOwner | QFile::WriteOwner) &&
           file.write(bytes) == bytes.size();
}
} // namespace

class TestConfig : public QObject
{
    Q_OBJECT

private:
    // Shared by all tests of the class. A key made in here by one test stays and serves the later
    // ones, so a test that needs to see a key being made uses a folder of its own.
    QTemporaryDir m_home;
    QString m_ini;

    // Writes the bytes directly and not through QSettings, so a test decides the exact form on
    // file, damaged or outdated ones included. A failed check in here leaves only this helper; the
    // calling test is marked as failed but runs on.
    void writeIni(const QByteArray &content)
    {
        QFile file(m_ini);
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(content);
    }
    QByteArray iniBytes() const
    {
        QFile file(m_ini);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        // Has to come before the first test, as sealing a password makes a key file in the user's
        // folders.
        TestSupport::isolateUserFolders(m_home.path());
        m_ini = m_home.filePath(QStringLiteral("cxauto.xdv"));
    }

    void init()
    {
        QFile::remove(m_ini);
        // loadConfig keeps a title that is already set, so without this the first title loaded
        // would stay for every later test. This runs before each test and each data row.
        CAppState::ms_title.clear();
    }

    void emptyFileGivesDefaults()
    {
        writeIni("");
        // Set to the opposite of the default, so that the 1 expected below can come only from the
        // load.
        CAppState::ms_mailSave = 0;
        CConfig config(m_ini, nullptr);
        // The constructor registers the object as the one in use;
        // pathInUseFollowsTheLoadedSettings shows the other half, the destructor taking it back.
        QCOMPARE(CAppState::ms_config, &config);
        config.loadConfig();
        QCOMPARE(CAppState::ms_title, QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(CAppState::ms_showZhi, 0);
        QCOMPARE(CAppState::ms_showDaili, 0);
        QCOMPARE(CAppState::ms_waitWin.load(), 6);
        QCOMPARE(CAppState::ms_showCursor.load(), 0);
        QCOMPARE(CAppState::ms_shenDiff.load(), 1000);
        QCOMPARE(CAppState::ms_mailSave, 1);
        QCOMPARE(CAppState::ms_mailClickNum, 0);
        QVERIFY(CAppState::ms_mailClickDate.isNull());
        QVERIFY(CAppState::ms_mailAddress.isEmpty());
        QVERIFY(CAppState::ms_mailPasswd.isEmpty());
        QVERIFY(CAppState::ms_loginUser.isEmpty());
        QVERIFY(CAppState::ms_contactQq.size() > 0);
        QVERIFY(CAppState::ms_siteUrl.startsWith(QStringLiteral("http")));
        QVERIFY(
            CAppState::ms_shouUrl.endsWith(QStringLiteral("/list.htm?#!/search/?tab=2&page=1")));
        QVERIFY(CAppState::ms_loginUrl.startsWith(QStringLiteral("https://")));
        QVERIFY(CAppState::ms_loginUrl.endsWith(QStringLiteral("/member/login.jhtml")));
        QVERIFY(CAppState::ms_listUrl.contains(QStringLiteral("o_cat_id=%speid%&page=%pageid%")));
        QCOMPARE(CAppState::ms_tmallHost, QStringLiteral("detail.tmall.com"));
        QCOMPARE(CAppState::ms_taobaoHost, QStringLiteral("item.taobao.com"));
        QVERIFY(CAppState::ms_speciesList.isEmpty());
        QVERIFY(CAppState::ms_pickedIds.isEmpty());
    }

    // A file as the Qt 4 program wrote it: byte-array coded texts, a date variant, a position
    // section, list keys with a gap.
    void legacyFileReadsEveryValue()
    {
        QVERIFY(TestSupport::copyFile(TestSupport::sourceDir() +
                                          QStringLiteral("/tests/app/fixtures/legacy-cxauto.xdv"),
                                      m_ini));
        // Loading may write to the file, as it seals passwords kept in the older form, so the copy
        // has to be writable whatever mode the fixture has.
        QFile::setPermissions(m_ini, QFile::ReadOwner | QFile::WriteOwner);
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE(CAppState::ms_showZhi, 1);
        QCOMPARE(CAppState::ms_contactQq, QStringLiteral("12345678"));
        QCOMPARE(CAppState::ms_siteUrl, QStringLiteral("http://www.example.com/kelmora"));
        QCOMPARE(CAppState::ms_title, QStringLiteral("KelmoraV5.3.0"));
        QCOMPARE(CAppState::ms_showDaili, 1);
        QCOMPARE(CAppState::ms_waitWin.load(), 4);
        QCOMPARE(CAppState::ms_showCursor.load(), 1);
        QCOMPARE(CAppState::ms_shenDiff.load(), 800);
        QCOMPARE(CAppState::ms_autoLogin, 1);
        QCOMPARE(CAppState::ms_loginUser, QStringLiteral("试用达人"));
        QCOMPARE(CAppState::ms_loginPasswd, QStringLiteral("p@ss,word"));
        QCOMPARE(CAppState::ms_mailAddress, QStringLiteral("someone@163.com"));
        QCOMPARE(CAppState::ms_mailPasswd, QStringLiteral("mailpw"));
        QCOMPARE(CAppState::ms_mailClickNum, 3);
        QCOMPARE(CAppState::ms_mailClickDate, QDate(2014, 5, 24));
        QCOMPARE(CAppState::ms_shouUrl,
                 QStringLiteral("http://try.example.com/list.htm?#!/search/?tab=2&page=1"));
        // The commas belong to the entries: each string is the value of one key, and splitting at
        // commas would break a category apart.
        QCOMPARE(CAppState::ms_speciesList, QStringList({QStringLiteral("女装&1^连衣裙&11,T恤&12,"),
                                                         QStringLiteral("男装&2^衬衫&21,")}));
        QCOMPARE(CAppState::ms_pickedIds, QStringList({QStringLiteral("1"), QStringLiteral("2")}));

        // loadConfig has already loaded positions for the desktop the test runs on. This second
        // call replaces them with the section for a known size, so the result does not depend on
        // the machine.
        config.loadPositions(QSize(1366, 768));
        // The stored numbers differ from the defaults on purpose: 801 and 590 here against 815 and
        // 585, so a section that was not read would be noticed.
        QCOMPARE(CAppState::ms_mainX.load(), 801);
        QCOMPARE(CAppState::ms_mainY.load(), 590);
        QCOMPARE(CAppState::ms_tiBtnX.load(), 640);
        QCOMPARE(CAppState::ms_tiBtnY.load(), 580);
        QCOMPARE(CAppState::ms_tiCloseX.load(), 890);
        QCOMPARE(CAppState::ms_tiCloseY.load(), 310);
        QCOMPARE(CAppState::ms_zhi_x.load(), 431);
        QCOMPARE(CAppState::ms_zhi_y.load(), 280);
        QCOMPARE(CAppState::ms_zhi_w.load(), 381);
        QCOMPARE(CAppState::ms_zhi_h.load(), 158);
        QCOMPARE(CAppState::ms_zhiScrollY.load(), 470);
    }

    void titleIsReadOnlyOnce()
    {
        writeIni("[show]\ntitle=First\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE(CAppState::ms_title, QStringLiteral("First"));
        // Changes the file behind the loaded object; the second load sees the new title there but
        // leaves the one in use alone.
        CConfig::setConfigValue(m_ini, QStringLiteral("show/title"), QStringLiteral("Second"));
        config.loadConfig();
        QCOMPARE(CAppState::ms_title, QStringLiteral("First"));
    }

    void numbersAndTexts_data()
    {
        // The default is for a missing key only. A key that is present but empty or not a number
        // reads as 0, so "waitwin=" gives 0 and no line at all gives 6.
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<int>("waitWin");
        QTest::newRow("number") << QByteArray("waitwin=3") << 3;
        QTest::newRow("not a number") << QByteArray("waitwin=abc") << 0;
        QTest::newRow("empty") << QByteArray("waitwin=") << 0;
        QTest::newRow("missing") << QByteArray() << 6;
    }
    void numbersAndTexts()
    {
        QFETCH(QByteArray, stored);
        QFETCH(int, waitWin);
        writeIni("[main]\n" + stored + "\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE(CAppState::ms_waitWin.load(), waitWin);
    }

    // The limits of the unattended run: seconds in the file, at least one second each; at
    // least one front test; no retries at the least.
    void unattendedLimits_data()
    {
        QTest::addColumn<QByteArray>("stored");
        // In order: fetch, page and click timeouts in milliseconds, front tests, retries, and the
        // count to pause after. Only the first three are multiplied, so fetchtimeout=5 becomes
        // 5000 while frontwait=9 stays 9.
        QTest::addColumn<QList<int>>("limits");
        QTest::newRow("missing") << QByteArray() << QList<int>{20000, 30000, 90000, 20, 2, 5};
        QTest::newRow("given") << QByteArray("fetchtimeout=5\npagetimeout=7\nclicktimeout=60\n"
                                             "frontwait=9\nretries=1\npauseafter=3")
                               << QList<int>{5000, 7000, 60000, 9, 1, 3};
        // Values are raised to the least allowed one, not replaced by the default. "abc" reads as
        // 0 seconds, is raised to 1 and gives 1000, where a missing key would give 90000.
        QTest::newRow("zero and below")
            << QByteArray("fetchtimeout=0\npagetimeout=-3\nclicktimeout=abc\nfrontwait=0\n"
                          "retries=-1\npauseafter=0")
            << QList<int>{1000, 1000, 1000, 1, 0, 1};
    }
    void unattendedLimits()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QList<int>, limits);
        writeIni("[main]\n" + stored + "\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        // The extra parentheses keep the macro from taking the commas inside the braces as
        // separators between its arguments.
        QCOMPARE((QList<int>{CAppState::ms_fetchTimeoutMs, CAppState::ms_pageTimeoutMs,
                             CAppState::ms_clickTimeoutMs, CAppState::ms_frontWait.load(),
                             CAppState::ms_retries, CAppState::ms_pauseAfter}),
                 limits);
    }

    // The journal's limits remove records at start: a value that is not a number in range
    // keeps the default instead of emptying the journal; no pictures at all may be asked for.
    void journalLimits_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QList<int>>("limits"); // days, picture megabytes
        QTest::newRow("missing") << QByteArray() << QList<int>{30, 200};
        QTest::newRow("given") << QByteArray("days=7\npicturemb=50") << QList<int>{7, 50};
        // The lowest values accepted as they are: one day and zero megabytes. One step below,
        // days=0 falls back to 30, unlike the unattended limits, which are raised to their
        // minimum.
        QTest::newRow("least") << QByteArray("days=1\npicturemb=0") << QList<int>{1, 0};
        QTest::newRow("below") << QByteArray("days=0\npicturemb=-5") << QList<int>{30, 200};
        // "12MB" is refused as a whole; its leading 12 is not used.
        QTest::newRow("not numbers")
            << QByteArray("days=abc\npicturemb=12MB") << QList<int>{30, 200};
        QTest::newRow("empty") << QByteArray("days=\npicturemb=") << QList<int>{30, 200};
    }
    void journalLimits()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QList<int>, limits);
        writeIni("[journal]\n" + stored + "\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE((QList<int>{CAppState::ms_journalDays, CAppState::ms_journalPictureMb}), limits);
    }

    // The key that stops a run from any window: Ctrl+Alt+S unless the file names another.
    void stopKey_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::addColumn<QString>("key");
        QTest::newRow("missing") << QByteArray() << QStringLiteral("Ctrl+Alt+S");
        QTest::newRow("given") << QByteArray("stopkey=Ctrl+Shift+F12")
                               << QStringLiteral("Ctrl+Shift+F12");
    }
    void stopKey()
    {
        QFETCH(QByteArray, stored);
        QFETCH(QString, key);
        writeIni("[main]\n" + stored + "\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE(CAppState::ms_stopKey, key);
    }

    void positionDefaultsPerScreen_data()
    {
        QTest::addColumn<QSize>("screen");
        QTest::addColumn<QList<int>>("expected"); // main, tibtn, ticlose
        QTest::newRow("1280x800") << QSize(1280, 800) << QList<int>{815, 572, 632, 576, 885, 308};
        QTest::newRow("1440x900") << QSize(1440, 900) << QList<int>{897, 605, 710, 634, 966, 353};
        QTest::newRow("1600x900") << QSize(1600, 900) << QList<int>{974, 554, 795, 622, 966, 353};
        QTest::newRow("1024x768") << QSize(1024, 768) << QList<int>{684, 580, 507, 554, 757, 283};
        QTest::newRow("1366x768") << QSize(1366, 768) << QList<int>{815, 585, 632, 576, 884, 306};
    }
    void positionDefaultsPerScreen()
    {
        QFETCH(QSize, screen);
        QFETCH(QList<int>, expected);
        // Loading a size without main and button defaults of its own keeps those from the load
        // before, and the earlier rows have changed them. Without this reset the 1366x768 row,
        // coming after 1024x768, would get 684 for the main x instead of 815.
        CAppState::ms_defMainX = 815;
        CAppState::ms_defMainY = 585;
        CAppState::ms_defTiBtnX = 632;
        CAppState::ms_defTiBtnY = 576;
        writeIni("");
        CConfig config(m_ini, nullptr);
        config.loadPositions(screen);
        const QList<int> actual{CAppState::ms_mainX,    CAppState::ms_mainY,
                                CAppState::ms_tiBtnX,   CAppState::ms_tiBtnY,
                                CAppState::ms_tiCloseX, CAppState::ms_tiCloseY};
        QCOMPARE(actual, expected);
        QCOMPARE(CAppState::ms_posScreenWidth.load(), screen.width());
        QCOMPARE(CAppState::ms_posScreenHeight.load(), screen.height());
        // These defaults are the same for every size in the table, so they are not part of the
        // rows.
        QCOMPARE(CAppState::ms_zhi_x.load(), 430);
        QCOMPARE(CAppState::ms_zhi_y.load(), 279);
        QCOMPARE(CAppState::ms_zhi_w.load(), 380);
        QCOMPARE(CAppState::ms_zhi_h.load(), 157);
        QCOMPARE(CAppState::ms_zhiScrollY.load(), 467);
    }

    // An unknown size keeps the defaults of the size loaded before it; its own section is
    // separate from the others, which stay as they were.
    void unknownSizeKeepsEarlierDefaults()
    {
        writeIni("[postion1280800]\nmain_x=700\n");
        CConfig config(m_ini, nullptr);
        config.loadPositions(QSize(1440, 900));
        config.loadPositions(QSize(1366, 768));
        // 897 and 634 are left over from 1440x900, while 884 is a value 1366x768 brings itself:
        // only the main and button positions carry over.
        QCOMPARE(CAppState::ms_mainX.load(), 897);
        QCOMPARE(CAppState::ms_tiBtnY.load(), 634);
        QCOMPARE(CAppState::ms_tiCloseX.load(), 884);
        config.loadPositions(QSize(1280, 800));
        // 700 comes from the file. The section has no main_y, so that one falls back to 572, the
        // default for 1280x800: each key is decided for itself.
        QCOMPARE(CAppState::ms_mainX.load(), 700);
        QCOMPARE(CAppState::ms_mainY.load(), 572);
        // The name is the prefix followed by width and height with nothing between them. The
        // spelling "postion" is what existing files contain; changing it would lose every stored
        // position.
        QCOMPARE(CConfig::positionGroup(QSize(1366, 768)), QStringLiteral("postion1366768"));
        QVERIFY(iniBytes().contains("[postion1280800]\nmain_x=700"));
    }

    // The group and its defaults come from the whole desktop in screen pixels, as the desktop
    // services report it: a scaled interface or a second monitor changes nothing of that.
    void positionsOfTheWholeDesktop_data()
    {
        QTest::addColumn<QRect>("desktop");
        QTest::addColumn<QString>("group");
        QTest::addColumn<int>("mainX"); // the stored value, else the default
        // The section for this size holds only main_y, so main_x shows the default, 897. The other
        // two rows find a stored main_x.
        QTest::newRow("one 1440x900 screen") << QRect(0, 0, 1440, 900) << "postion1440900" << 897;
        QTest::newRow("2880x1800, whatever the scale")
            << QRect(0, 0, 2880, 1800) << "postion28801800" << 2001;
        // The desktop runs from -1024 to 1366, so its width is 1024 + 1366 = 2390, and the group
        // is named after that and not after the primary screen.
        QTest::newRow("a monitor left of the primary")
            << QRect(-1024, 0, 2390, 768) << "postion2390768" << 1500;
    }
    void positionsOfTheWholeDesktop()
    {
        QFETCH(QRect, desktop);
        QFETCH(QString, group);
        QFETCH(int, mainX);
        auto services = std::make_unique<CFakeDesktopServices>();
        services->setDesktop(desktop);
        // The fake is handed over here and the local pointer is empty afterwards, so its desktop
        // has to be set before. It must be in place before loadConfig asks for the size.
        CDesktopServices::setInstance(std::move(services));
        writeIni("[postion1440900]\nmain_y=1\n[postion28801800]\nmain_x=2001\n"
                 "[postion2390768]\nmain_x=1500\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        // Taken out before the checks, because a failing one returns at once and would leave the
        // fake desktop to later tests.
        CDesktopServices::setInstance(nullptr);
        QCOMPARE(CConfig::positionGroup(QSize(CAppState::ms_posScreenWidth.load(),
                                              CAppState::ms_posScreenHeight.load())),
                 group);
        QCOMPARE(CAppState::ms_mainX.load(), mainX);
    }

    void keyLists_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QStringList>("expected");
        // Keys are read from id0 upwards until one is missing: without id2 the search stops and
        // id3 is not reached.
        QTest::newRow("gap ends the list")
            << QByteArray("[deid]\nid0=a\nid1=b\nid3=d\n") << QStringList{"a", "b"};
        // An empty value ends the list just as a missing key does, so id1 is not read although it
        // exists.
        QTest::newRow("empty first entry") << QByteArray("[deid]\nid0=\nid1=b\n") << QStringList{};
        // QSettings reads an unquoted comma as a list, so id0 gives two entries; the search still
        // goes on with id1.
        QTest::newRow("list value spreads")
            << QByteArray("[deid]\nid0=a, b\nid1=c\n") << QStringList{"a", "b", "c"};
        // The quotes keep the value one string. Category entries, which are full of commas, depend
        // on this.
        QTest::newRow("quoted comma stays one")
            << QByteArray("[deid]\nid0=\"a,b,\"\n") << QStringList{"a,b,"};
        QTest::newRow("none") << QByteArray() << QStringList{};
    }
    void keyLists()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeIni(content);
        // Starts with an entry that must be gone afterwards, also in the rows where nothing is
        // found: readKeyList replaces the list and does not add to it.
        QStringList list{QStringLiteral("stale")};
        CConfig::readKeyList(list, m_ini, QStringLiteral("deid/id"));
        QCOMPARE(list, expected);
    }

    // The renewal runs on every load that asks for it, with the settings object it was handed
    // to; an object made without one says so and keeps the stored categories.
    void renewalHandedInAtConstruction()
    {
        writeIni("[main]\nrenew=1\n[species]\ntypename0=old&0^x&1,\n");
        int runs = 0;
        // Writes through the path of the object it is given. The new category shows up in the same
        // load only if the categories are read after the renewal has run.
        CConfig config(m_ini, nullptr, [&runs](CConfig &renewing) {
            ++runs;
            CConfig::setConfigValue(renewing.iniPath(), QStringLiteral("species/typename0"),
                                    QStringLiteral("new&1^y&2,"));
        });
        config.loadConfig();
        config.loadConfig();
        // renew=1 stays in the file, so the second load asks for the renewal again.
        QCOMPARE(runs, 2);
        QCOMPARE(CAppState::ms_speciesList, QStringList{QStringLiteral("new&1^y&2,")});

        CConfig without(m_ini, nullptr);
        // Has to be announced before the load. The test fails if the warning does not come, so
        // this checks the message as well as keeping it out of the output.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("renew")));
        without.loadConfig();
        QCOMPARE(CAppState::ms_speciesList, QStringList{QStringLiteral("new&1^y&2,")});
    }

    // Readers and writers all find the settings file through the loaded settings object.
    void pathInUseFollowsTheLoadedSettings()
    {
        writeIni("");
        {
            // The block ends the object's life, so the checks after it see what remains once no
            // settings are loaded.
            CConfig config(m_ini, nullptr);
            QCOMPARE(CConfig::iniPathInUse(), m_ini);
        }
        QCOMPARE(CAppState::ms_config, nullptr);
        QCOMPARE(CConfig::iniPathInUse(), CConfig::defaultIniPath());
    }

    void setValueAndRemoveGroup()
    {
        // The main section is there to show, at the end, that removing one group leaves the others
        // alone.
        writeIni("[deid]\nid0=1\nid1=2\n[main]\nwaitwin=2\n");
        CConfig::setConfigValue(m_ini, QStringLiteral("species/typename0"),
                                QStringLiteral("女装&1^连衣裙&11,T恤&12,"));
        QStringList list;
        CConfig::readKeyList(list, m_ini, QStringLiteral("species/typename"));
        // The text comes back as one entry although it holds commas, so setConfigValue must have
        // stored it in a form that QSettings does not split.
        QCOMPARE(list, QStringList{QStringLiteral("女装&1^连衣裙&11,T恤&12,")});
        CConfig::removeGroup(m_ini, QStringLiteral("deid"));
        CConfig::readKeyList(list, m_ini, QStringLiteral("deid/id"));
        QVERIFY(list.isEmpty());
        QCOMPARE(QSettings(m_ini, QSettings::IniFormat).value("main/waitwin").toInt(), 2);
    }

    void codedText_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("ascii") << QStringLiteral("user1");
        QTest::newRow("chinese") << QStringLiteral("试用达人");
        QTest::newRow("comma and quote") << QStringLiteral("a,\"b\"");
        QTest::newRow("empty") << QString();
    }
    void codedText()
    {
        QFETCH(QString, text);
        writeIni("");
        {
            // QSettings writes its changes to disk at the latest when it is destroyed; the block
            // makes sure of that before the raw bytes are looked at.
            QSettings ini(m_ini, QSettings::IniFormat);
            CConfig::writeCodedText(ini, QStringLiteral("main/lguser"), text);
        }
        if (!text.isEmpty())
            QVERIFY(iniBytes().contains("@ByteArray(" + text.toUtf8().toBase64() + ")"));
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(CConfig::readCodedText(ini, QStringLiteral("main/lguser")), text);
        // The same Base64 without Qt's byte-array wrapper reads the same.
        QCOMPARE(CConfig::decodeCodedText(text.toUtf8().toBase64()), text);
    }

    void secretRoundTrip()
    {
        writeIni("");
        // Mixes Chinese characters, a space, a comma and an @, which the ini format or a wrong
        // text encoding could change on the way.
        const QString password = QStringLiteral("密码 p@ss,word");
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), password);
        }
        const QByteArray bytes = iniBytes();
        QVERIFY(bytes.contains("@ByteArray(enc1:"));
        QVERIFY(!bytes.contains(password.toUtf8()));
        // Base64 alone is the older coded form and can be turned back by anyone, so the password
        // must not appear in that form either.
        QVERIFY(!bytes.contains(password.toUtf8().toBase64()));
        CConfig config(m_ini, nullptr);
        config.loadConfig();
        // Read back through a full load and not just readSecret, so the way from the file to
        // CAppState is covered too.
        QCOMPARE(CAppState::ms_loginPasswd, password);

        // The key is the user's alone.
        const QFileInfo key(CSecret::keyFilePath());
        QVERIFY(key.exists());
        QCOMPARE(key.size(), qint64(32));
        QCOMPARE(key.permissions() &
                     (QFile::ReadGroup | QFile::ReadOther | QFile::WriteGroup | QFile::WriteOther),
                 QFile::Permissions());

        // Two protections of one text differ: the nonce is random.
        QVERIFY(CConfig::encodeSecret(password) != CConfig::encodeSecret(password));
    }

    void secretThatCannotBeDecrypted_data()
    {
        QTest::addColumn<QByteArray>("stored");
        QTest::newRow("damaged") << QByteArray(
            "enc1:AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA");
        QTest::newRow("too short") << QByteArray("enc1:AAAA");
        QTest::newRow("not base64") << QByteArray("enc1:%%%");
        QTest::newRow("marker only") << QByteArray("enc1:");
    }
    void secretThatCannotBeDecrypted()
    {
        QFETCH(QByteArray, stored);
        // A failure gives the same empty text as an empty password. What tells them apart for the
        // user is the list that loadConfig keeps in unopenedSecrets, tested further down.
        QCOMPARE(CConfig::decodeSecret(stored), QString());
    }

    // A key that cannot be read or made never leads to an empty password on file: the value
    // stored before stays, the log and the key problem say why. A damaged key is set aside
    // under another name and a new one serves.
    void keyThatCannotBeHad_data()
    {
        QTest::addColumn<QString>("blocker");
        QTest::addColumn<bool>("saved");
        QTest::newRow("key file damaged") << QStringLiteral("damaged key") << true;
        QTest::newRow("key file unreadable (a folder)") << QStringLiteral("key folder") << false;
        QTest::newRow("data folder cannot be made (a file)")
            << QStringLiteral("data file") << false;
    }
    void keyThatCannotBeHad()
    {
        QFETCH(QString, blocker);
        QFETCH(bool, saved);
        writeIni("");
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            // Sealed with the good key in m_home, so there is a value to lose when the folders are
            // switched below.
            QVERIFY(CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), "old"));
        }
        const QByteArray before = iniBytes();

        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        // Declared after the temporary folder and so destroyed before it: the user's folders point
        // back to m_home before the other one is removed, also when a check fails halfway.
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        const QString key = CSecret::keyFilePath();
        const QByteArray damaged = "not a key";
        if (blocker == QStringLiteral("damaged key")) {
            // Nine bytes where a key has 32, in a file with the right owner and mode, so its
            // content is the only thing wrong with it.
            QVERIFY(writeKeyFile(key, damaged));
        } else if (blocker == QStringLiteral("key folder")) {
            // Makes a folder under the key's own name. Opening it as a file fails for the
            // superuser too, which taking away read permission would not achieve.
            QVERIFY(QDir().mkpath(key));
        } else {
            const QString folder = QFileInfo(key).absolutePath();
            // Makes everything down to the parent, then puts a file where the key's folder
            // belongs, so neither the folder nor a key in it can be made.
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QFile file(folder);
            QVERIFY(file.open(QIODevice::WriteOnly));
        }

        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        bool written = false;
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            written = CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), "new");
        }
        qInstallMessageHandler(previous);
        QCOMPARE(written, saved);
        // Holds in the saved case as well: a damaged key is reported even though a new one took
        // its place, since passwords sealed with the old key can no longer be opened.
        QVERIFY(!CSecret::keyProblem().isEmpty());
        QVERIFY2(g_logged.join('\n').contains(CSecret::keyProblem()),
                 qPrintable(g_logged.join('\n')));
        if (saved) {
            // The damaged key is kept as it was; the new value opens with the new key.
            QFile aside(key + QStringLiteral(".damaged"));
            // Kept byte for byte under the new name, so a key that can still be repaired is not
            // lost.
            QVERIFY(aside.open(QIODevice::ReadOnly));
            QCOMPARE(aside.readAll(), damaged);
            QCOMPARE(QFileInfo(key).size(), qint64(32));
            QSettings ini(m_ini, QSettings::IniFormat);
            QCOMPARE(CConfig::readSecret(ini, QStringLiteral("main/lgpasswd")),
                     QStringLiteral("new"));
        } else {
            // The sealed "old" is still there unchanged: a failed save writes neither an empty
            // value nor the password in a readable form.
            QCOMPARE(iniBytes(), before);
            QVERIFY(g_logged.join('\n').contains(QStringLiteral("密码没有保存")));
        }
    }

    // A password in the older coded form is sealed at the first load that reads it, and then
    // stays as sealed; without a key it stays coded and is still read.
    void legacyPasswordsAreSealed_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("keyAvailable");
        QTest::newRow("login password") << QStringLiteral("main/lgpasswd") << true;
        QTest::newRow("mail password") << QStringLiteral("mail/passwd") << true;
        QTest::newRow("login password, no key to be had")
            << QStringLiteral("main/lgpasswd") << false;
    }
    void legacyPasswordsAreSealed()
    {
        QFETCH(QString, key);
        QFETCH(bool, keyAvailable);
        const QString password = QStringLiteral("旧密码 p@ss,word");
        writeIni("");
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            // Puts the password on file in the older form, which is only coded and needs no key.
            // That is why it can still be read in the row without one.
            CConfig::writeCodedText(ini, key, password);
        }
        const QByteArray coded = iniBytes();
        QVERIFY(coded.contains(password.toUtf8().toBase64()));

        QTemporaryDir other;
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        if (!keyAvailable) {
            // A file where the key's folder would be.
            TestSupport::isolateUserFolders(other.path());
            const QString folder = QFileInfo(CSecret::keyFilePath()).absolutePath();
            QVERIFY(QDir().mkpath(QFileInfo(folder).absolutePath()));
            QFile blocker(folder);
            QVERIFY(blocker.open(QIODevice::WriteOnly));
        }
        // Picks the value that belongs to the row's key, so the same checks serve the login and
        // the mail password.
        const auto loaded = [&key] {
            return key == QStringLiteral("mail/passwd") ? CAppState::ms_mailPasswd
                                                        : CAppState::ms_loginPasswd;
        };

        CConfig config(m_ini, nullptr);
        config.loadConfig();
        QCOMPARE(loaded(), password);
        // Also expected without a key: a password that could not be sealed was still read, so it
        // does not count as unopened.
        QCOMPARE(config.unopenedSecrets(), QStringList());
        const QByteArray afterFirst = iniBytes();
        if (!keyAvailable) {
            // Where sealing is not possible the file stays exactly as it was; losing the password
            // would be worse than keeping the older form until a key can be had.
            QCOMPARE(afterFirst, coded);
            return;
        }
        QVERIFY(afterFirst.contains("@ByteArray(enc1:"));
        QVERIFY(!afterFirst.contains(password.toUtf8().toBase64()));
        QSettings ini(m_ini, QSettings::IniFormat);
        QCOMPARE(CConfig::readSecret(ini, key), password);

        // The next start reads it as it is; it is not sealed again.
        config.loadConfig();
        QCOMPARE(loaded(), password);
        // Sealing uses a random nonce, so sealing the same password again would change the bytes.
        // Equal bytes show that the second load left it alone.
        QCOMPARE(iniBytes(), afterFirst);
    }

    // Stored passwords that cannot be opened are noted for the user with the reason, and
    // stay on file as they were: the right key may come back.
    void storedPasswordsThatCannotBeOpened_data()
    {
        QTest::addColumn<QString>("keyState");
        QTest::addColumn<QString>("problem");
        // No key file is written for this row: the folder is simply a different user's. The key
        // itself has no fault, so the expected problem is empty although both passwords fail to
        // open.
        QTest::newRow("another user's key") << QStringLiteral("other") << QString();
        QTest::newRow("damaged key") << QStringLiteral("damaged") << QStringLiteral("已损坏");
        QTest::newRow("key readable by others")
            << QStringLiteral("open") << QStringLiteral("其他用户");
    }
    void storedPasswordsThatCannotBeOpened()
    {
        QFETCH(QString, keyState);
        QFETCH(QString, problem);
        writeIni("");
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            QVERIFY(CConfig::writeSecret(ini, QStringLiteral("mail/passwd"), "mail"));
            QVERIFY(CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), "login"));
        }
        const QByteArray before = iniBytes();

        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        const QString key = CSecret::keyFilePath();
        if (keyState != QStringLiteral("other")) {
            // The key for the "open" row has the right length, 32 bytes, so that its mode is the
            // only reason to refuse it. The damaged one has five.
            QVERIFY(writeKeyFile(key, keyState == QStringLiteral("damaged") ? QByteArray("short")
                                                                            : QByteArray(32, 'k')));
            if (keyState == QStringLiteral("open"))
                QVERIFY(chmod(QFile::encodeName(key).constData(), 0644) == 0);
        }

        CConfig config(m_ini, nullptr);
        config.loadConfig();
        // The comparison includes the order, mail before login, which is the order the load notes
        // them in.
        QCOMPARE(config.unopenedSecrets(),
                 QStringList({QStringLiteral("mail/passwd"), QStringLiteral("main/lgpasswd")}));
        QVERIFY(CAppState::ms_mailPasswd.isEmpty());
        QVERIFY(CAppState::ms_loginPasswd.isEmpty());
        // An empty text is contained in any other, so the row without a problem needs an exact
        // comparison to mean anything.
        if (problem.isEmpty())
            QCOMPARE(config.unopenedSecretsProblem(), QString());
        else
            QVERIFY2(config.unopenedSecretsProblem().contains(problem),
                     qPrintable(config.unopenedSecretsProblem()));
        QCOMPARE(iniBytes(), before);

        // All opened: nothing noted.
        TestSupport::isolateUserFolders(m_home.path());
        // Uses the same object again, so the names noted by the first load must be cleared and not
        // kept or added to. The passwords open now because the file was not touched.
        config.loadConfig();
        QCOMPARE(config.unopenedSecrets(), QStringList());
        QCOMPARE(CAppState::ms_loginPasswd, QStringLiteral("login"));
    }

    // The key is used only as a file of the user's own that nobody else can read or change,
    // and never through a link; such a key is left as it is, not set aside.
    void keyNotTheUsersOwn_data()
    {
        // Either a word for a special case or the mode itself as octal digits, which the last
        // branch below turns into a number.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("problem");
        QTest::newRow("a link to a good key") << QStringLiteral("link") << QStringLiteral("链接");
        QTest::newRow("readable by others") << QStringLiteral("0604") << QStringLiteral("其他用户");
        QTest::newRow("writable by the group")
            << QStringLiteral("0620") << QStringLiteral("其他用户");
        QTest::newRow("another account's")
            << QStringLiteral("owner") << QStringLiteral("不属于当前用户");
    }
    void keyNotTheUsersOwn()
    {
        QFETCH(QString, kind);
        QFETCH(QString, problem);
        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        const QString key = CSecret::keyFilePath();
        // Sealing something makes a good key as a side effect. Each row then changes one thing
        // about it, so a refusal can only come from that change.
        const QByteArray sealed = CConfig::encodeSecret(QStringLiteral("secret"));
        QVERIFY(!sealed.isEmpty());
        QFile keyFile(key);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // Read before the key is changed, to show at the end that the refusal did not alter it.
        const QByteArray keyBytes = keyFile.readAll();
        keyFile.close();
        const QByteArray name = QFile::encodeName(key);
        if (kind == QStringLiteral("link")) {
            const QString target = other.filePath(QStringLiteral("elsewhere.key"));
            // The good key is moved and linked back under its old name: content, owner and mode
            // stay right, and being reached through a link is all that differs.
            QVERIFY(QFile::rename(key, target));
            QVERIFY(QFile::link(target, key));
        } else if (kind == QStringLiteral("owner")) {
            // Only root may give files away, so the row is skipped for others. The test then runs
            // as user 0, and any other number makes the key someone else's.
            if (geteuid() != 0)
                QSKIP("giving a file to another account needs root");
            QVERIFY(chown(name.constData(), 65534, 65534) == 0);
        } else {
            // "0604" read in base 8 is mode 0604: the owner's bits stay as they were and others
            // gain the right to read.
            QVERIFY(chmod(name.constData(), mode_t(kind.toUInt(nullptr, 8))) == 0);
        }

        QCOMPARE(CConfig::decodeSecret(sealed), QString());
        QVERIFY2(CSecret::keyProblem().contains(problem), qPrintable(CSecret::keyProblem()));
        // Sealing is refused as well. A new key made here would replace the present one and leave
        // everything sealed with it unreadable.
        QCOMPARE(CConfig::encodeSecret(QStringLiteral("new")), QByteArray());
        QVERIFY(!QFileInfo::exists(key + QStringLiteral(".damaged")));
        // The link is still a link and was not swapped for a plain file; in the other rows no link
        // may have appeared.
        QCOMPARE(QFileInfo(key).isSymLink(), kind == QStringLiteral("link"));
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        // The QFile opens the same name again, so in the link row this reads the target through
        // the link.
        QCOMPARE(keyFile.readAll(), keyBytes);
    }

    // A new key reaches the disk before it takes its name, and its name before it is used:
    // a crash leaves the whole key or none, never a short one. Nothing else is left behind.
    void keyIsWrittenDurably()
    {
        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        const QString key = CSecret::keyFilePath();
        const QString folder = QFileInfo(key).absolutePath();
        g_syncs.clear();
        // Recording covers just the one call that makes the key. The folder is new, so no key
        // exists and one has to be written.
        g_watchedKey = key;
        QVERIFY(!CConfig::encodeSecret(QStringLiteral("secret")).isEmpty());
        g_watchedKey.clear();

        // A file synced while the key's name did not exist yet, holding the key, then the folder.
        QCOMPARE(g_syncs.size(), 2);
        QVERIFY2(QFileInfo(g_syncs.at(0).path).absolutePath() == folder &&
                     g_syncs.at(0).path != key && !g_syncs.at(0).keyExisted &&
                     g_syncs.at(0).size == 32,
                 qPrintable(g_syncs.at(0).path));
        // The folder is synced after the key has its name, because a name is stored in the folder
        // and not in the file. Without this a crash could lose a key that already sealed a
        // password.
        QCOMPARE(g_syncs.at(1).path, folder);
        QVERIFY(g_syncs.at(1).keyExisted);
        // Hidden entries are listed too, so a temporary file with a leading dot would be found.
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList(QStringLiteral("secret.key")));
        struct stat info = {};
        QVERIFY(lstat(QFile::encodeName(key).constData(), &info) == 0);
        // Compares all the mode bits and not just those of others, so a key its owner cannot
        // write, or one marked executable, fails too.
        QCOMPARE(int(info.st_mode & 07777), 0600);
        QCOMPARE(info.st_size, off_t(32));
    }

    // A key that appears while this start writes its own was made by another start of the
    // program and may already seal passwords: it stays, and is the key this start uses.
    void keyMadeMeanwhileIsKept()
    {
        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        const auto restore =
            qScopeGuard([this] { TestSupport::isolateUserFolders(m_home.path()); });
        const QString key = CSecret::keyFilePath();
        const QByteArray first(32, 'k');
        g_watchedKey = key;
        // From here on the first sync in the key's folder puts these bytes in place, which falls
        // between writing the new key and giving it its name.
        g_keyMadeMeanwhile = first;
        const QByteArray stored = CConfig::encodeSecret(QStringLiteral("secret"));
        g_watchedKey.clear();
        // If the key was never put in place, the checks below would say nothing about two starts
        // meeting, so the test stops here.
        QVERIFY2(g_keyMadeMeanwhile.isEmpty(), "no key was put in place during the write");

        QFile keyFile(key);
        QVERIFY(keyFile.open(QIODevice::ReadOnly));
        QCOMPARE(keyFile.readAll(), first);
        // The key on file is the first one, so the text opens only if it was sealed with that key
        // and not with the one this start had prepared.
        QCOMPARE(CConfig::decodeSecret(stored), QStringLiteral("secret"));
        QCOMPARE(CSecret::keyProblem(), QString());
        // The key prepared in vain must be cleaned up as well; only the one in use remains.
        QCOMPARE(QDir(QFileInfo(key).absolutePath())
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList(QStringLiteral("secret.key")));
    }

    // A value protected with another user's key reads as empty.
    void secretOfAnotherUser()
    {
        const QByteArray stored = CConfig::encodeSecret(QStringLiteral("mine"));
        QCOMPARE(CConfig::decodeSecret(stored), QStringLiteral("mine"));
        QTemporaryDir other;
        TestSupport::isolateUserFolders(other.path());
        QCOMPARE(CConfig::decodeSecret(stored), QString());
        TestSupport::isolateUserFolders(m_home.path());
        // Opens again after the switch back, so the key follows the user's folder in use and is
        // not held from an earlier call.
        QCOMPARE(CConfig::decodeSecret(stored), QStringLiteral("mine"));
    }
};

// The class is declared in this .cpp file, so its generated .moc has to be included after it.
QTEST_MAIN(TestConfig)
#include "TestConfig.moc"
