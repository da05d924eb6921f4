#include "CAppState.h"
#include "CClickThread.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CDataBase.h"
#include "CJournal.h"
#include "CMouseMove.h"
#include "CNotifier.h"
#include "CRunControl.h"
#include "CRunLogDlg.h"
#include "CShouSWdg.h"
#include "CShowWebMw.h"
#include "CSilentServer.h"
#include "CSoftSetDlg.h"
#include "CTabPage.h"
#include "CTitleWidget.h"
#include "CToolButton.h"
#include "CToolWidget.h"
#include "CZhiSWdg.h"
#include "PushButton.h"
#include "TestSupport.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>
#include <QScreen>
#include <QSettings>
#include <QSignalSpy>
#include <QSqlQuery>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QtTest>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <unistd.h>

namespace {
// Moves the real pointer to a position on the root window, as a user's mouse does.
void movePointer(int x, int y)
{
    Display *display = XOpenDisplay(nullptr);
    QVERIFY(display);
    XTestFakeMotionEvent(display, -1, x, y, CurrentTime);
    XSync(display, False);
    XCloseDisplay(display);
}

// Another program's window in front of ours, until the process ends.
bool putOtherProgramInFront(QProcess &other)
{
    const QString title = QStringLiteral("OtherProgram");
    other.start(QStringLiteral("xmessage"),
                {QStringLiteral("-title"), title, QStringLiteral("another program")});
    return QTest::qWaitFor([&title] { return CCommonFun::foregroundTitle() == title; }, 10000);
}

QString posText(int x, int y)
{
    return QStringLiteral("<font size=4 color='white'><B>鼠标当前坐标X:%1 Y:%2</B></font>")
        .arg(x)
        .arg(y);
}

// Screenshots for a person to look at, kept in the build folder.
QString shotFolder()
{
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/screenshots");
    QDir().mkpath(folder);
    return folder;
}

QImage screenshot(const QString &name)
{
    const QString path = shotFolder() + QLatin1Char('/') + name + QStringLiteral(".png");
    QProcess::execute(QStringLiteral("import"),
                      {QStringLiteral("-window"), QStringLiteral("root"), path});
    return QImage(path);
}

// A picture with something drawn on it has many colours; a blank or black one has few.
int colourCount(const QImage &image)
{
    QSet<QRgb> colours;
    for (int y = 0; y < image.height(); y += 3) {
        for (int x = 0; x < image.width(); x += 3)
            colours.insert(image.pixel(x, y));
    }
    return colours.size();
}
} // namespace

class TestShowWebMw : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

    // The settings file beside this test's executable, as the program keeps it.
    void writeSettings(const QByteArray &show)
    {
        QFile file(CConfig::defaultIniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[show]\ntitle=KelmoraV5.4.2\n" + show + "[main]\nwaitwin=6\n");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
    }

    void cleanupTestCase() { QFile::remove(CConfig::defaultIniPath()); }

    void construction_data()
    {
        QTest::addColumn<QByteArray>("show");
        QTest::addColumn<QStringList>("tabs");
        QTest::newRow("two tabs") << QByteArray() << QStringList({"手动试用", "多账户自动试用"});
        QTest::newRow("showzhi 2")
            << QByteArray("showzhi=2\n") << QStringList({"手动试用", "多账户自动试用"});
        QTest::newRow("random tab") << QByteArray("showzhi=1\n")
                                    << QStringList({"手动试用", "多账户自动试用", "随机自动试用"});
    }

    void construction()
    {
        QFETCH(QByteArray, show);
        QFETCH(QStringList, tabs);
        writeSettings(show);
        CShowWebMw window;
        QCOMPARE(window.windowFlags() & ~Qt::WindowType_Mask, Qt::FramelessWindowHint);
        QCOMPARE(window.windowType(), Qt::Window);
        QCOMPARE(window.palette().color(QPalette::Active, QPalette::Window), QColor(119, 157, 238));
        QCOMPARE(window.palette().color(QPalette::Inactive, QPalette::Window),
                 QColor(119, 157, 238));
        QVERIFY(window.autoFillBackground());
        QVERIFY(CAppState::ms_config);
        QVERIFY(CAppState::ms_db.isOpen());
        QCOMPARE(window.windowTitle(), QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(window.titleWidget()->text(), QStringLiteral("KelmoraV5.4.2"));

        // Title bar, toolbar and tabs, top to bottom, without gaps.
        auto *layout = qobject_cast<QVBoxLayout *>(window.layout());
        QVERIFY(layout);
        QCOMPARE(layout->count(), 3);
        QCOMPARE(layout->itemAt(0)->widget(), window.titleWidget());
        QCOMPARE(layout->itemAt(1)->widget(), window.toolWidget());
        QCOMPARE(layout->itemAt(2)->widget(), window.tabWidget());
        QCOMPARE(layout->spacing(), 0);
        QCOMPARE(layout->contentsMargins(), QMargins());

        QStringList shown;
        for (int i = 0; i < window.tabWidget()->count(); ++i)
            shown << window.tabWidget()->tabText(i);
        QCOMPARE(shown, tabs);
        QCOMPARE(window.tabWidget()->currentIndex(), 0);
        QCOMPARE(window.tabWidget()->styleSheet(),
                 QStringLiteral("QTabBar::tab{min-width:40ex; min-height:10ex;}QTabBar::tab:hover{"
                                "background:rgb(255, 255, 255, 100);}QTabBar::tab:selected{border-"
                                "color: white;background:white;color:red;}"));
    }

    // Category renewal on, and the trial centre takes the connection and never answers: the
    // window is built all the same once the fetch deadline has passed.
    void appearsWithoutRenewalServer()
    {
        CSilentServer silent;
        QVERIFY(silent.start() != 0);
        QFile file(CConfig::defaultIniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[show]\ntitle=KelmoraV5.4.2\n[main]\nrenew=1\nfetchtimeout=1\nshouurl=" +
                   silent.url(QStringLiteral("/list.htm")).toUtf8() + "\n");
        file.close();
        CShowWebMw window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QVERIFY2(!silent.releasedByServer(), "the window waited for the server");
        QCOMPARE(silent.requests().size(), 1);
        QTRY_COMPARE(silent.clientsGaveUp(), 1);
        CAppState::ms_fetchTimeoutMs = CAppState::kDefaultFetchTimeoutSecs * 1000;
    }

    // The window goes (the program closes) while the click driver waits in a sequence with
    // the product's pauses: its thread is stopped and the driver is gone with the window.
    void closingStopsTheClickDriver()
    {
        writeSettings("");
        auto *window = new CShowWebMw;
        CAppState::ms_frontWait = 1000;
        const int pause = CMouseMove::pauseMs();
        CMouseMove::setPauseMs(1000);
        const QPointer<CMouseMove> driver = window->clickThread()->driver();
        QSignalSpy answers(driver.data(), &CMouseMove::sigShouShenQFinish);
        // The window is not shown, so the program is not in front: the driver waits for it.
        QMetaObject::invokeMethod(driver.data(), &CMouseMove::slotShouMoveMess,
                                  Qt::QueuedConnection);
        QTest::qWait(1500);
        delete window;
        CMouseMove::setPauseMs(pause);
        CAppState::ms_frontWait = CAppState::kDefaultFrontWait;
        QVERIFY(driver.isNull());
        QCOMPARE(answers.count(), 0);
    }

    // Stored passwords the start cannot open are told on the screen before auto-login or the
    // prize mail would go on with an empty one: which, and where to enter them again.
    void unopenedPasswordsAreToldAtStart()
    {
        // Sealed with a key that is not this user's.
        const QByteArray foreign = "@ByteArray(enc1:" + QByteArray(60, 'x').toBase64() + ")";
        writeSettings("[mail]\npasswd=\"" + foreign + "\"\n");
        QString text;
        bool onTop = false;
        // Gone with the test, should no box come.
        QTimer answer;
        answer.setSingleShot(true);
        connect(&answer, &QTimer::timeout, this, [&] {
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            QVERIFY(box);
            onTop = true;
            text = box->text();
            box->buttons().first()->click();
        });
        answer.start(500);
        CShowWebMw window;
        QVERIFY(onTop);
        QVERIFY2(text.contains(QStringLiteral("保存的密码无法打开")), qPrintable(text));
        QVERIFY2(text.contains(QStringLiteral("邮箱密码(有奖参与)")), qPrintable(text));
        QVERIFY2(!text.contains(QStringLiteral("登录密码")), qPrintable(text));
        QVERIFY(CAppState::ms_mailPasswd.isEmpty());
    }

    void randomTabSignals()
    {
        writeSettings("showzhi=1\n");
        CShowWebMw window;
        QStringList emitted;
        connect(&window, &CShowWebMw::sigInitZhiTipLabel, this,
                [&emitted] { emitted << QStringLiteral("init"); });
        connect(&window, &CShowWebMw::sigShowZhiZhuPage, this,
                [&emitted] { emitted << QStringLiteral("show"); });
        QTabWidget *tabs = window.tabWidget();
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(0);
        QCOMPARE(emitted, QStringList());
        tabs->setCurrentIndex(2);
        QCOMPARE(emitted, QStringList({"init", "show"}));
        tabs->setCurrentIndex(1);
        tabs->setCurrentIndex(2);
        QCOMPARE(emitted, QStringList({"init", "show", "init", "show"}));
    }

    // A failed click sequence on the manual page opens the settings dialog over the page.
    void missedClicksOpenTheSettings()
    {
        writeSettings("");
        CShowWebMw window;
        const auto settingsDialogs = [&window] {
            return window.shouPage()->findChildren<CSoftSetDlg *>(Qt::FindDirectChildrenOnly);
        };
        QVERIFY(settingsDialogs().isEmpty());
        QMetaObject::invokeMethod(window.shouPage(), "slotShouShenQFinish", Q_ARG(bool, false));
        QCOMPARE(settingsDialogs().size(), 1);
        QCOMPARE(settingsDialogs().first()->windowTitle(), QStringLiteral("功能设置"));
        QVERIFY(settingsDialogs().first()->isVisible());
        QMetaObject::invokeMethod(window.shouPage(), "slotShouShenQFinish", Q_ARG(bool, true));
        QCOMPARE(settingsDialogs().size(), 1);
    }

    // At start the journal keeps the days and picture megabytes of the settings; the
    // toolbar's "运行记录" and the end of a run open its one window, whose items load in the
    // manual page, web pages only.
    void journalAtStartAndItsWindow()
    {
        writeSettings("");
        QFile file(CConfig::defaultIniPath());
        QVERIFY(file.open(QIODevice::Append));
        file.write("[journal]\ndays=3\npicturemb=1\n");
        file.close();
        QVERIFY(CDataBase::initDataBase());
        // The other tests of the window leave entries and pictures of their own items.
        QSqlQuery clear(CAppState::ms_db);
        QVERIFY(clear.exec(QStringLiteral("delete from tbJournal")));
        QVERIFY(clear.exec(QStringLiteral("delete from tbRun")));
        QVERIFY(QDir(CJournal::pictureFolder()).removeRecursively());
        const QString measured = m_home.path() + QStringLiteral("/mainsize.png");
        QFile picture(measured);
        QVERIFY(picture.open(QIODevice::WriteOnly));
        picture.write(QByteArray(600 * 1024, 'p'));
        picture.close();
        const QDate today = QDate::currentDate();
        QList<CJournal::Entry> made;
        for (int daysBefore : {5, 2, 0}) {
            CJournal::Entry entry;
            entry.when = QDateTime(today.addDays(-daysBefore), QTime(0, 30));
            entry.title = QStringLiteral("商品%1").arg(daysBefore);
            entry.outcome = CJournal::Outcome::ResultNeverShown;
            QVERIFY(CJournal::record(entry, {measured}) > 0);
            made << entry;
        }
        const qint64 runId = CJournal::beginRun(CJournal::Page::Random, QString());
        CJournal::endRun(runId, QStringLiteral("completed"), QString());
        // Left going by a program that quit.
        const qint64 leftOpen = CJournal::beginRun(CJournal::Page::Replay, QString());

        CShowWebMw window;
        QStringList kept;
        for (const CJournal::Entry &entry : CJournal::entriesOfRun(0))
            kept << entry.title;
        QCOMPARE(kept, (QStringList{"商品2", "商品0"}));
        const QDir folder(CJournal::pictureFolder());
        QCOMPARE(folder.entryList(QDir::Files), made.last().pictures);
        QCOMPARE(CJournal::run(leftOpen).how, QStringLiteral("stopped"));
        QCOMPARE(CJournal::run(runId).how, QStringLiteral("completed"));

        CToolWidget *toolbar = window.toolWidget();
        const auto runLogs = [toolbar] {
            return toolbar->findChildren<CRunLogDlg *>(Qt::FindDirectChildrenOnly);
        };
        for (CToolButton *button : toolbar->buttons()) {
            if (button->text() == QStringLiteral("运行记录"))
                emit button->myToolClicked();
        }
        QCOMPARE(runLogs().size(), 1);
        QCOMPARE(runLogs().first()->windowTitle(), QStringLiteral("运行记录"));
        QVERIFY(runLogs().first()->isVisible());
        // The same window, at the run.
        window.slotShowRun(runId);
        QCOMPARE(runLogs().size(), 1);
        QComboBox *runFilter = nullptr;
        for (QComboBox *box : runLogs().last()->findChildren<QComboBox *>()) {
            if (box->accessibleName() == QStringLiteral("run filter"))
                runFilter = box;
        }
        QVERIFY(runFilter);
        QCOMPARE(runFilter->currentData().toLongLong(), runId);

        CSilentServer silent;
        QVERIFY(silent.start() != 0);
        window.tabWidget()->setCurrentIndex(1);
        emit runLogs().last()->sigOpenItem(QUrl(QStringLiteral("file:///etc/passwd")));
        QCOMPARE(window.tabWidget()->currentIndex(), 1);
        const QUrl item(silent.url(QStringLiteral("/item.htm?id=42")));
        emit runLogs().first()->sigOpenItem(item);
        QCOMPARE(window.tabWidget()->currentWidget(), window.shouPage());
        QTRY_COMPARE(window.shouPage()->webView()->url(), item);

        // Not in the middle of a replay: its page stays.
        const QUrl replayed(silent.url(QStringLiteral("/item.htm?id=7")));
        window.shouPage()->slotShouReceiveUrlList({replayed.toString()});
        QVERIFY(window.shouPage()->isSync());
        window.tabWidget()->setCurrentIndex(1);
        emit runLogs().first()->sigOpenItem(item);
        QCOMPARE(window.tabWidget()->currentIndex(), 1);
        QCOMPARE(window.shouPage()->webView()->url(), replayed);
        QVERIFY2(
            window.toolWidget()->tipLabel()->text().contains(QStringLiteral("多账户同步进行中")),
            qPrintable(window.toolWidget()->tipLabel()->text()));
    }

    // The random page switched on in the settings dialog: its tab comes at once, joined like
    // one made at start. Switched off, its tab goes (no walk runs on it); on again, the same
    // page comes back.
    void randomPageSwitchedFromTheSettings()
    {
        writeSettings("showzhi=0\n");
        CShowWebMw window;
        QTabWidget *tabs = window.tabWidget();
        QCOMPARE(tabs->count(), 2);
        QVERIFY(!window.zhiPage());
        const auto save = [&window](bool shown) {
            const int softSet =
                int(window.toolWidget()->pages().indexOf(CToolWidget::Page::SoftSet));
            window.toolWidget()->slotTurnPage(QString::number(softSet));
            CSoftSetDlg *dialog = window.toolWidget()->findChildren<CSoftSetDlg *>().last();
            dialog->showZhiCheck()->setChecked(shown);
            dialog->slotSureClick();
        };
        QStringList emitted;
        connect(&window, &CShowWebMw::sigInitZhiTipLabel, this,
                [&emitted] { emitted << QStringLiteral("init"); });

        save(true);
        QVERIFY(window.zhiPage());
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(tabs->tabText(2), QStringLiteral("随机自动试用"));
        QVERIFY(tabs->isTabVisible(2));
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY2(window.toolWidget()->tipLabel()->text().contains(QStringLiteral("已显示")),
                 qPrintable(window.toolWidget()->tipLabel()->text()));
        // Joined to the window and to the tip line as at start: it shows the list start page.
        tabs->setCurrentIndex(2);
        QCOMPARE(emitted, QStringList({"init"}));
        QCOMPARE(window.zhiPage()->tipLabel(), window.toolWidget()->tipLabel());
        QCOMPARE(window.zhiPage()->webView()->url(), QUrl(CAppState::ms_shouUrl));

        CZhiSWdg *page = window.zhiPage();
        save(false);
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(!tabs->isTabVisible(2));
        QCOMPARE(QSettings(CConfig::defaultIniPath(), QSettings::IniFormat)
                     .value(QStringLiteral("show/showzhi"))
                     .toInt(),
                 0);
        save(true);
        QCOMPARE(tabs->count(), 3);
        QCOMPARE(window.zhiPage(), page);
        QVERIFY(tabs->isTabVisible(2));

        // A walk runs on the page: it stays until the walk is over, and the tip line says why.
        CAppState::ms_pickedIds = {QStringLiteral("茶叶&2001")};
        page->slotZhiComm();
        CAppState::ms_pickedIds.clear();
        QVERIFY(page->walkRunning());
        save(false);
        QVERIFY(tabs->isTabVisible(2));
        QVERIFY2(
            window.toolWidget()->tipLabel()->text().contains(QStringLiteral("下次启动时不再显示")),
            qPrintable(window.toolWidget()->tipLabel()->text()));
    }

    void firstStartInvitesTeaching_data()
    {
        QTest::addColumn<QByteArray>("positions");
        QTest::addColumn<bool>("invited");
        QTest::newRow("none") << QByteArray() << true;
        QTest::newRow("another screen's") << QByteArray("[postion1366768]\nmain_x=1\n") << true;
        QTest::newRow("this screen's") << QByteArray("[postion1440900]\nmain_x=1\n") << false;
    }

    // Without click positions for this screen the tip line says where to teach them, at start
    // and after each page load, until the settings dialog stores some.
    void firstStartInvitesTeaching()
    {
        QFETCH(QByteArray, positions);
        QFETCH(bool, invited);
        QFile file(CConfig::defaultIniPath());
        QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write("[show]\ntitle=KelmoraV5.4.2\n[main]\nwaitwin=6\n" + positions);
        file.close();
        CShowWebMw window;
        QLabel *tip = window.toolWidget()->tipLabel();
        const QString invitation = CTabPage::teachInvitation();
        QCOMPARE(tip->text() == invitation, invited);
        window.shouPage()->slotUrlProgress(100);
        QCOMPARE(tip->text() == invitation, invited);

        // It names the toolbar button and the teach button by what they show.
        CSoftSetDlg dialog;
        const QString teach = dialog.teachButton()->text().remove(QStringLiteral("(&T)"));
        QVERIFY(invitation.contains(QStringLiteral("“%1”").arg(teach)));
        const int softSet = int(window.toolWidget()->pages().indexOf(CToolWidget::Page::SoftSet));
        const QString settings = window.toolWidget()->buttons().at(softSet)->text();
        QVERIFY(invitation.contains(QStringLiteral("“%1”").arg(settings)));
        // OK over shipped positions nobody taught or looked at leaves them untaught.
        dialog.slotSureClick();
        window.shouPage()->slotUrlProgress(100);
        QCOMPARE(tip->text() == invitation, invited);
        CSoftSetDlg taught;
        taught.setButtonPositions({{600, 400}, {500, 500}, {700, 300}});
        taught.slotSureClick();
        window.shouPage()->slotUrlProgress(100);
        QVERIFY(tip->text() != invitation);
    }

    // A run's end that no notification can show is on the tip line alone: the window says so
    // once, beside it, and not again at later ends.
    void missingNotificationsToldOnce()
    {
        writeSettings("showzhi=0\n");
        CShowWebMw window;
        QLabel *tip = window.toolWidget()->tipLabel();
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/kelmora-bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        tip->setText(QStringLiteral("<font size=5 color=white>随机试用已完成</font>"));
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("随机试用已完成"), none);
        QCOMPARE(tip->text(), QStringLiteral("<font size=5 color=white>随机试用已完成</font>") +
                                  CShowWebMw::kNotificationsMissing);
        tip->setText(QStringLiteral("<font size=5 color=white>多账户同步已完成</font>"));
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("多账户同步已完成"), none);
        QCOMPARE(tip->text(), QStringLiteral("<font size=5 color=white>多账户同步已完成</font>"));
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }

    void urlListSwitchesToTheManualTab()
    {
        writeSettings("showzhi=1\n");
        CShowWebMw window;
        window.tabWidget()->setCurrentIndex(1);
        window.slotQieHuan({QStringLiteral("http://item.example/1")});
        QCOMPARE(window.tabWidget()->currentIndex(), 0);
    }

    // A walk's clicks land on its own page: while it runs the window shows no other page by
    // itself (a replay list, an item from the run log), saying why; a page the user shows
    // instead pauses the walk with the reason, and showing the walk's page again neither
    // reloads it nor replaces the tip line.
    void runsHoldTheirPage()
    {
        writeSettings("showzhi=1\n[main]\npagetimeout=2\n");
        CShowWebMw window;
        QTabWidget *tabs = window.tabWidget();
        QLabel *tip = window.toolWidget()->tipLabel();
        QCOMPARE(CAppState::ms_shownPage.load(), CAppState::ShownPage::Manual);
        tabs->setCurrentIndex(2);
        QCOMPARE(CAppState::ms_shownPage.load(), CAppState::ShownPage::Random);
        CZhiSWdg *page = window.zhiPage();
        // Nothing runs: closing asks nothing.
        QVERIFY(window.confirmQuit());
        CAppState::ms_pickedIds = {QStringLiteral("茶叶&2001")};
        page->slotZhiComm();
        CAppState::ms_pickedIds.clear();
        QVERIFY(page->walkRunning());

        // Closing asks first while the walk runs: "No" keeps it, "Yes" lets the program go.
        for (const QMessageBox::StandardButton choice : {QMessageBox::No, QMessageBox::Yes}) {
            QString asked;
            QTimer answer;
            connect(&answer, &QTimer::timeout, this, [&] {
                if (auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget())) {
                    asked = box->text();
                    box->button(choice)->click();
                }
            });
            answer.start(50);
            QCOMPARE(window.confirmQuit(), choice == QMessageBox::Yes);
            QCOMPARE(asked, QStringLiteral("正在自动试用,确定退出?"));
            QVERIFY(page->walkRunning());
        }

        const QString refused = QStringLiteral(
            "<font size=5 color=white>随机试用进行中,不能切换页面,请先暂停或停止随机试用</font>");
        window.slotQieHuan({QStringLiteral("http://item.example/1")});
        QCOMPARE(tabs->currentIndex(), 2);
        QVERIFY(!window.shouPage()->runControl()->isActive());
        QCOMPARE(tip->text(), refused);
        const QUrl manualUrl = window.shouPage()->webView()->url();
        tip->clear();
        window.slotOpenItem(QUrl(QStringLiteral("http://item.example/2")));
        QCOMPARE(tabs->currentIndex(), 2);
        QCOMPARE(window.shouPage()->webView()->url(), manualUrl);
        QCOMPARE(tip->text(), refused);

        QStringList emitted;
        connect(&window, &CShowWebMw::sigInitZhiTipLabel, this,
                [&emitted] { emitted << QStringLiteral("init"); });
        connect(&window, &CShowWebMw::sigShowZhiZhuPage, this,
                [&emitted] { emitted << QStringLiteral("show"); });
        tabs->setCurrentIndex(0);
        QCOMPARE(CAppState::ms_shownPage.load(), CAppState::ShownPage::Manual);
        QCOMPARE(page->runControl()->state(), CRunControl::State::Pausing);
        QTRY_COMPARE_WITH_TIMEOUT(page->runControl()->state(), CRunControl::State::Paused, 20000);
        QVERIFY2(tip->text().contains(QStringLiteral("随机自动试用页面不在前,随机试用已暂停")),
                 qPrintable(tip->text()));
        const QString pausedTip = tip->text();
        const QUrl walkUrl = page->webView()->url();
        tabs->setCurrentIndex(2);
        QCOMPARE(emitted, QStringList());
        QCOMPARE(tip->text(), pausedTip);
        QCOMPARE(page->webView()->url(), walkUrl);

        // Paused, it holds nothing: the window may show the manual page for a replay.
        window.slotQieHuan({QStringLiteral("http://item.example/1")});
        QCOMPARE(tabs->currentIndex(), 0);
        QVERIFY(window.shouPage()->runControl()->isActive());
    }

    // The coordinate line follows the real pointer, in screen pixels from the primary
    // monitor's corner: negative on a monitor left of it, and shown so.
    void coordinateLineFollowsThePointer()
    {
        writeSettings("");
        CShowWebMw window;
        window.showFullScreen();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QLabel *pos = window.toolWidget()->posLabel();
        const QRect desktop = DesktopProbe::desktopRect();
        const QPoint origin = DesktopProbe::primaryOrigin();
        for (const QPoint point :
             {QPoint(321, 123), desktop.bottomRight(), desktop.topLeft(), QPoint(0, 0)}) {
            movePointer(point.x() + origin.x(), point.y() + origin.y());
            QTRY_COMPARE_WITH_TIMEOUT(pos->text(), posText(point.x(), point.y()), 1000);
        }
    }

    void titleBarMinimises()
    {
        writeSettings("");
        CShowWebMw window;
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QTest::mouseClick(window.titleWidget()->minButton(), Qt::LeftButton);
        QTRY_VERIFY(window.isMinimized());
    }

    // The front-window check on a real desktop: in front, another program in front, another
    // window of ours in front, and no window that could be raised. A raised window stays
    // above the others for good, so every case has a main window of its own.
    void frontWindowWithRealWindows()
    {
        CAppState::ms_exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const QString trialTip = QStringLiteral("<font size=5>正在试用途中...</font>");
        QLabel tip;

        QWidget inFront;
        inFront.setWindowTitle(QStringLiteral("KelmoraInFront"));
        inFront.resize(400, 300);
        inFront.show();
        QVERIFY(QTest::qWaitForWindowActive(&inFront));
        QTRY_COMPARE(CCommonFun::foregroundTitle(), inFront.windowTitle());
        QVERIFY(CShowWebMw::checkFrontWindow(inFront.windowTitle(), &tip, &inFront));
        QCOMPARE(tip.text(), trialTip);
        QCOMPARE(inFront.size(), QSize(400, 300));

        // Another program in front: our window is raised, fitted to the screen and in front.
        QWidget behindOther;
        behindOther.setWindowTitle(QStringLiteral("KelmoraBehindOther"));
        behindOther.resize(400, 300);
        behindOther.show();
        QVERIFY(QTest::qWaitForWindowActive(&behindOther));
        QProcess other;
        QVERIFY(putOtherProgramInFront(other));
        QVERIFY(!CCommonFun::programInFront());
        tip.clear();
        QVERIFY(CShowWebMw::checkFrontWindow(behindOther.windowTitle(), &tip, &behindOther));
        QCOMPARE(tip.text(), trialTip);
        QTRY_COMPARE(behindOther.geometry(), QGuiApplication::primaryScreen()->availableGeometry());
        QTRY_COMPARE_WITH_TIMEOUT(CCommonFun::foregroundTitle(), behindOther.windowTitle(), 5000);
        QVERIFY(CCommonFun::programInFront());

        // A window of ours with another title in front: raised as well.
        QWidget behindDialog;
        behindDialog.setWindowTitle(QStringLiteral("KelmoraBehindDialog"));
        behindDialog.resize(400, 300);
        behindDialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&behindDialog));
        QWidget dialog;
        dialog.setWindowTitle(QStringLiteral("OwnDialog"));
        dialog.show();
        dialog.activateWindow();
        QTRY_COMPARE_WITH_TIMEOUT(CCommonFun::foregroundTitle(), QStringLiteral("OwnDialog"), 5000);
        QVERIFY(CShowWebMw::checkFrontWindow(behindDialog.windowTitle(), &tip, &behindDialog));
        QTRY_COMPARE_WITH_TIMEOUT(CCommonFun::foregroundTitle(), behindDialog.windowTitle(), 5000);

        // No window carries the title the check would raise: no click may follow, and the tip
        // line says why.
        QWidget nameless;
        nameless.setWindowTitle(QStringLiteral("NoSuchWindow"));
        tip.clear();
        QVERIFY(!CShowWebMw::checkFrontWindow(nameless.windowTitle(), &tip, &nameless));
        QVERIFY2(tip.text().contains(QStringLiteral("无法切换到最前面")), qPrintable(tip.text()));
        QVERIFY(!nameless.isVisible());
        other.kill();
        other.waitForFinished();
    }

    // While another program keeps the front, the click driver gives up after its attempts and
    // the tip line says why, after the page's own text for the failure.
    void notInFrontIsToldOnTheTipLine()
    {
        writeSettings("");
        CAppState::ms_exeName = QFileInfo(QCoreApplication::applicationFilePath()).fileName();
        const int pause = CMouseMove::pauseMs();
        CMouseMove::setPauseMs(100);
        CShowWebMw window;
        CAppState::ms_frontWait = 2;
        CShowWebMw::showOnAvailableArea(&window);
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        QProcess other;
        QVERIFY(putOtherProgramInFront(other));
        const int failures = CAppState::ms_failCount;
        emit window.shouPage()->sigShouMoveMess();
        QLabel *tip = window.toolWidget()->tipLabel();
        QTRY_VERIFY_WITH_TIMEOUT(tip->text().contains(QStringLiteral("无法切换到最前面")), 10000);
        // Counted as the failed application it is.
        QCOMPARE(CAppState::ms_failCount, failures + 1);
        CMouseMove::setPauseMs(pause);
        CAppState::ms_frontWait = CAppState::kDefaultFrontWait;
        other.kill();
        other.waitForFinished();
    }

    // What a person sees: the main window and every dialog the toolbar opens.
    void screenshots()
    {
        writeSettings("showzhi=1\nshowdaili=1\n");
        CShowWebMw window;
        window.showFullScreen();
        window.setGeometry(QGuiApplication::primaryScreen()->availableGeometry());
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        movePointer(700, 400);
        QTRY_VERIFY(!window.toolWidget()->posLabel()->text().isEmpty());
        const QImage main = screenshot(QStringLiteral("mainwindow"));
        QCOMPARE(main.size(), QGuiApplication::primaryScreen()->size() *
                                  QGuiApplication::primaryScreen()->devicePixelRatio());
        QVERIFY(colourCount(main) > 50);

        const QStringList names = {QStringLiteral("explain"), QStringLiteral("zixun"),
                                   QStringLiteral("daili"),   QStringLiteral("softset"),
                                   QStringLiteral("runlog"),  QStringLiteral("jiangx"),
                                   QStringLiteral("about")};
        const QList<CToolButton *> buttons = window.toolWidget()->buttons();
        QCOMPARE(buttons.size(), names.size());
        for (int i = 0; i < buttons.size(); ++i) {
            QTest::mouseClick(buttons[i], Qt::LeftButton);
            const QList<QDialog *> dialogs =
                window.toolWidget()->findChildren<QDialog *>(QString(), Qt::FindDirectChildrenOnly);
            QDialog *dialog = dialogs.last();
            QVERIFY(QTest::qWaitForWindowExposed(dialog));
            QTest::qWait(300);
            const QImage shot = screenshot(QStringLiteral("dialog-") + names[i]);
            QVERIFY(colourCount(shot) > 50);
            if (auto *settings = qobject_cast<CSoftSetDlg *>(dialog)) {
                // The two help windows with their screenshots.
                for (const auto &help :
                     {std::make_pair(&CSoftSetDlg::slotShenPosShuoM, "shou"),
                      std::make_pair(&CSoftSetDlg::slotZhiPagePosShuoM, "zhi")}) {
                    const QWidgetList before = QApplication::topLevelWidgets();
                    (settings->*help.first)();
                    QWidget *window = nullptr;
                    for (QWidget *top : QApplication::topLevelWidgets()) {
                        if (!before.contains(top))
                            window = top;
                    }
                    QVERIFY(window);
                    QVERIFY(QTest::qWaitForWindowExposed(window));
                    QTest::qWait(300);
                    const QImage helpShot =
                        screenshot(QStringLiteral("help-") + QLatin1String(help.second));
                    QVERIFY(colourCount(helpShot) > 50);
                    window->close();
                }
            }
            dialog->close();
        }
    }
};

KELMORA_BROWSER_TEST_MAIN(TestShowWebMw)
#include "TestShowWebMw.moc"
