#include "CAppState.h"
#include "CConfig.h"
#include "CSecret.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QFile>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

class TestConfig : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    QString m_ini;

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
        TestSupport::isolateUserFolders(m_home.path());
        m_ini = m_home.filePath(QStringLiteral("cxauto.xdv"));
    }

    void init()
    {
        QFile::remove(m_ini);
        CAppState::ms_title.clear();
    }

    void emptyFileGivesDefaults()
    {
        writeIni("");
        CAppState::ms_mailSave = 0;
        CConfig config(m_ini, nullptr);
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
        QCOMPARE(CAppState::ms_speciesList, QStringList({QStringLiteral("女装&1^连衣裙&11,T恤&12,"),
                                                         QStringLiteral("男装&2^衬衫&21,")}));
        QCOMPARE(CAppState::ms_pickedIds, QStringList({QStringLiteral("1"), QStringLiteral("2")}));

        config.loadPositions(QSize(1366, 768));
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
        CConfig::setConfigValue(m_ini, QStringLiteral("show/title"), QStringLiteral("Second"));
        config.loadConfig();
        QCOMPARE(CAppState::ms_title, QStringLiteral("First"));
    }

    void numbersAndTexts_data()
    {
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
        QCOMPARE(CAppState::ms_mainX.load(), 897);
        QCOMPARE(CAppState::ms_tiBtnY.load(), 634);
        QCOMPARE(CAppState::ms_tiCloseX.load(), 884);
        config.loadPositions(QSize(1280, 800));
        QCOMPARE(CAppState::ms_mainX.load(), 700);
        QCOMPARE(CAppState::ms_mainY.load(), 572);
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
        QTest::newRow("one 1440x900 screen") << QRect(0, 0, 1440, 900) << "postion1440900" << 897;
        QTest::newRow("2880x1800, whatever the scale")
            << QRect(0, 0, 2880, 1800) << "postion28801800" << 2001;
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
        CDesktopServices::setInstance(std::move(services));
        writeIni("[postion1440900]\nmain_y=1\n[postion28801800]\nmain_x=2001\n"
                 "[postion2390768]\nmain_x=1500\n");
        CConfig config(m_ini, nullptr);
        config.loadConfig();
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
        QTest::newRow("gap ends the list")
            << QByteArray("[deid]\nid0=a\nid1=b\nid3=d\n") << QStringList{"a", "b"};
        QTest::newRow("empty first entry") << QByteArray("[deid]\nid0=\nid1=b\n") << QStringList{};
        QTest::newRow("list value spreads")
            << QByteArray("[deid]\nid0=a, b\nid1=c\n") << QStringList{"a", "b", "c"};
        QTest::newRow("quoted comma stays one")
            << QByteArray("[deid]\nid0=\"a,b,\"\n") << QStringList{"a,b,"};
        QTest::newRow("none") << QByteArray() << QStringList{};
    }
    void keyLists()
    {
        QFETCH(QByteArray, content);
        QFETCH(QStringList, expected);
        writeIni(content);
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
        CConfig config(m_ini, nullptr, [&runs](CConfig &renewing) {
            ++runs;
            CConfig::setConfigValue(renewing.iniPath(), QStringLiteral("species/typename0"),
                                    QStringLiteral("new&1^y&2,"));
        });
        config.loadConfig();
        config.loadConfig();
        QCOMPARE(runs, 2);
        QCOMPARE(CAppState::ms_speciesList, QStringList{QStringLiteral("new&1^y&2,")});

        CConfig without(m_ini, nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("renew")));
        without.loadConfig();
        QCOMPARE(CAppState::ms_speciesList, QStringList{QStringLiteral("new&1^y&2,")});
    }

    // Readers and writers all find the settings file through the loaded settings object.
    void pathInUseFollowsTheLoadedSettings()
    {
        writeIni("");
        {
            CConfig config(m_ini, nullptr);
            QCOMPARE(CConfig::iniPathInUse(), m_ini);
        }
        QCOMPARE(CAppState::ms_config, nullptr);
        QCOMPARE(CConfig::iniPathInUse(), CConfig::defaultIniPath());
    }

    void setValueAndRemoveGroup()
    {
        writeIni("[deid]\nid0=1\nid1=2\n[main]\nwaitwin=2\n");
        CConfig::setConfigValue(m_ini, QStringLiteral("species/typename0"),
                                QStringLiteral("女装&1^连衣裙&11,T恤&12,"));
        QStringList list;
        CConfig::readKeyList(list, m_ini, QStringLiteral("species/typename"));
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
        const QString password = QStringLiteral("密码 p@ss,word");
        {
            QSettings ini(m_ini, QSettings::IniFormat);
            CConfig::writeSecret(ini, QStringLiteral("main/lgpasswd"), password);
        }
        const QByteArray bytes = iniBytes();
        QVERIFY(bytes.contains("@ByteArray(enc1:"));
        QVERIFY(!bytes.contains(password.toUtf8()));
        QVERIFY(!bytes.contains(password.toUtf8().toBase64()));
        CConfig config(m_ini, nullptr);
        config.loadConfig();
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
        QCOMPARE(CConfig::decodeSecret(stored), QString());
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
        QCOMPARE(CConfig::decodeSecret(stored), QStringLiteral("mine"));
    }
};

QTEST_MAIN(TestConfig)
#include "TestConfig.moc"
