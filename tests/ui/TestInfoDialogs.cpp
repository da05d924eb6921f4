/*
 * Checks the texts, looks and links of the about, usage, agent and consult dialogs, and the Qt
 * translation they run under. initTestCase() sets the CAppState values that the dialogs show and
 * routes http and https links to m_links, so that an opened link becomes a list entry to compare.
 * init() empties that list before each test and data row. Test functions run in the order of their
 * declaration, and the translation installed by the first one is not removed afterwards.
 */
#include "AboutUsDialog.h"
#include "CAppState.h"
#include "CCommonFun.h"
#include "CDailiDlg.h"
#include "CHtmlBrowser.h"
#include "CSoftExplainDlg.h"
#include "CSoftZiXunDlg.h"
#include "TestSupport.h"

#include <QApplication>
#include <QDesktopServices>
#include <QDialogButtonBox>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextBlock>
#include <QTimer>
#include <QtTest>

// Stands in for the desktop's default handler of web links.
class LinkCatcher : public QObject
{
    Q_OBJECT

public:
    // Links in the order they were opened; comparing the whole list also shows that a link was not
    // opened twice.
    QList<QUrl> opened;

public slots:
    void openUrl(const QUrl &url) { opened << url; }
};

namespace {
// Searches all descendants and matches the label's source text, markup included, not what is
// drawn. The first match wins; null means there is none, so callers check the result before using
// it.
QLabel *labelContaining(QWidget *parent, const QString &text)
{
    for (QLabel *label : parent->findChildren<QLabel *>()) {
        if (label->text().contains(text))
            return label;
    }
    return nullptr;
}

// The centre of the first link in a text browser, in its viewport's coordinates.
QPoint firstLinkCentre(QTextBrowser *browser)
{
    // A fragment is a run of text with one character format, so a link shows up as a fragment
    // whose format is an anchor.
    for (QTextBlock block = browser->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            if (!fragment.charFormat().isAnchor())
                continue;
            QTextCursor cursor(browser->document());
            cursor.setPosition(fragment.position());
            const QRect start = browser->cursorRect(cursor);
            cursor.setPosition(fragment.position() + fragment.length());
            const QRect end = browser->cursorRect(cursor);
            // Halfway between the cursor positions before and after the link, at the height of its
            // first line: left edges 40 and 100 give x = 70. This assumes that the link stays on
            // one line.
            return QPoint((start.left() + end.left()) / 2, start.center().y());
        }
    }
    // No link found; the caller tests for a negative x before clicking.
    return {-1, -1};
}
} // namespace

class TestInfoDialogs : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;
    LinkCatcher m_links;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
        CAppState::ms_title = QStringLiteral("KelmoraV5.4.2");
        CAppState::ms_siteUrl = QStringLiteral("http://www.kelmora.example/");
        CAppState::ms_contactQq = QStringLiteral("12345678");
        // Qt calls the slot by its name and does not own the receiver, so cleanupTestCase()
        // unregisters both schemes while m_links still exists.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_links, "openUrl");
        QDesktopServices::setUrlHandler(QStringLiteral("https"), &m_links, "openUrl");
    }

    // Qt's own dialogs and buttons speak the program's language once its translation is in.
    void qtTextsInChinese()
    {
        // Made before the translation is installed: the English text proves that the Chinese one
        // below comes from the call. Installing the translation earlier in the run would break
        // this check.
        QDialogButtonBox before(QDialogButtonBox::Ok);
        QCOMPARE(before.button(QDialogButtonBox::Ok)->text(), QStringLiteral("OK"));
        QVERIFY(CCommonFun::installQtTranslation());
        QDialogButtonBox box(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
        QCOMPARE(box.button(QDialogButtonBox::Ok)->text(), QStringLiteral("确定"));
        QCOMPARE(box.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
        QFileDialog save(nullptr, QStringLiteral("导出运行记录"));
        // A native dialog would have no Qt child widgets for findChild() to reach.
        save.setOption(QFileDialog::DontUseNativeDialog);
        save.setAcceptMode(QFileDialog::AcceptSave);
        auto *buttons = save.findChild<QDialogButtonBox *>();
        QVERIFY(buttons);
        // Looks for the word within the text, so an added keyboard shortcut mark does not matter.
        QVERIFY2(buttons->button(QDialogButtonBox::Save)->text().contains(QStringLiteral("保存")),
                 qPrintable(buttons->button(QDialogButtonBox::Save)->text()));
    }

    void cleanupTestCase()
    {
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QDesktopServices::unsetUrlHandler(QStringLiteral("https"));
    }

    void init() { m_links.opened.clear(); }

    void versionLine_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("version");
        QTest::newRow("name then version") << "KelmoraV5.4.2"
                                           << "V5.4.2";
        QTest::newRow("Chinese name") << "试用助手V1.0"
                                      << "V1.0";
        QTest::newRow("no capital V") << "kelmora v5"
                                      << "kelmora v5";
        QTest::newRow("first V counts") << "aVbV2"
                                        << "VbV2";
        QTest::newRow("empty") << ""
                               << "";
    }

    // The version runs from the first capital V to the end: "aVbV2" has it at index 1 and gives
    // "VbV2". Without a capital V the whole title comes back, and an empty title stays empty.
    void versionLine()
    {
        QFETCH(QString, title);
        QFETCH(QString, version);
        QCOMPARE(AboutUsDialog::versionOf(title), version);
    }

    void aboutDialog()
    {
        AboutUsDialog dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(dialog.size(), QSize(380, 200));
        QVERIFY(!(dialog.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(254, 254, 254));
        QVERIFY(!dialog.windowIcon().isNull());

        QLabel *title = labelContaining(&dialog, QStringLiteral("KelmoraV5.4.2"));
        QVERIFY(title);
        QCOMPARE(title->font().family(), QStringLiteral("微软雅黑"));
        QCOMPARE(title->font().pointSize(), 14);
        QCOMPARE(title->font().weight(), QFont::Bold);
        QLabel *slogan = labelContaining(&dialog, QStringLiteral("方便 快捷 人性化"));
        QVERIFY(slogan);
        QVERIFY(slogan->font().bold());
        QCOMPARE(slogan->contentsMargins(), QMargins(0, 0, 0, 40));
        QVERIFY(labelContaining(&dialog, QStringLiteral("程序版本:V5.4.2")));
        QVERIFY(labelContaining(&dialog, QStringLiteral("开发商:")));
        QLabel *site = labelContaining(&dialog, QStringLiteral("软件官网:"));
        QVERIFY(site);
        QCOMPARE(site->text(), QStringLiteral("软件官网:<a href = \"http://www.kelmora.example/\">"
                                              "http://www.kelmora.example/</a>"));
        QVERIFY(site->openExternalLinks());
        QLabel *folder = labelContaining(&dialog, QStringLiteral("数据文件夹:"));
        QVERIFY(folder);
        QCOMPARE(folder->text(), QStringLiteral("数据文件夹:") + CCommonFun::programDataFolder());
        // These four labels share one style; a label added to the dialog is not covered until it
        // is listed here.
        for (QLabel *label : {title, slogan, site, folder})
            QCOMPARE(label->styleSheet(), QStringLiteral("color:rgb(30,170,60);"));

        // Text labels have a null pixmap and are skipped, so the count covers pictures only. The
        // maximum size is checked too, as it keeps the layout from stretching the label.
        int pictures = 0;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            if (label->pixmap().isNull())
                continue;
            ++pictures;
            QCOMPARE(label->pixmap().size(), QSize(32, 32));
            QCOMPARE(label->maximumSize(), QSize(32, 32));
        }
        QCOMPARE(pictures, 1);

        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Checked a second time because Qt applies style sheets when a widget is first shown,
        // which could replace the margins set earlier.
        QCOMPARE(slogan->contentsMargins(), QMargins(0, 0, 0, 40));
        QCOMPARE(dialog.okButton()->text(), QStringLiteral("确定"));
        QCOMPARE(dialog.okButton()->size(), QSize(75, 25));
        QTest::mouseClick(dialog.okButton(), Qt::LeftButton);
        QVERIFY(!dialog.isVisible());
    }

    void aboutDialogDrags_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<bool>("moves");
        QTest::newRow("left") << Qt::LeftButton << true;
        QTest::newRow("right") << Qt::RightButton << false;
    }

    void aboutDialogDrags()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(bool, moves);
        AboutUsDialog dialog;
        dialog.move(100, 100);
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        // Read after the window is exposed, since a window manager may place it elsewhere than the
        // requested 100, 100.
        const QPoint start = dialog.pos();
        QTest::mousePress(&dialog, button, {}, QPoint(20, 20));
        // Built by hand to state which button is held during the move. The press was at (20, 20)
        // and the pointer goes to (60, 50), so a left drag shifts the window by (40, 30), while a
        // right drag leaves it in place.
        QMouseEvent move(QEvent::MouseMove, QPointF(60, 50), dialog.mapToGlobal(QPointF(60, 50)),
                         Qt::NoButton, button, {});
        QApplication::sendEvent(&dialog, &move);
        QCOMPARE(dialog.pos(), moves ? start + QPoint(40, 30) : start);
        QTest::mouseRelease(&dialog, button, {}, QPoint(60, 50));
        // After the release, moving does not drag any more.
        const QPoint after = dialog.pos();
        QMouseEvent again(QEvent::MouseMove, QPointF(90, 90), dialog.mapToGlobal(QPointF(90, 90)),
                          Qt::NoButton, Qt::NoButton, {});
        QApplication::sendEvent(&dialog, &again);
        QCOMPARE(dialog.pos(), after);
    }

    void htmlDialogs_data()
    {
        QTest::addColumn<QString>("which");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<QStringList>("headings");
        QTest::newRow("explain") << "explain" << QSize(506, 440)
                                 << QStringList({"欢迎使用", "示教点击位置", "淘宝试用介绍",
                                                 "多账户自动试用介绍", "随机自动试用介绍",
                                                 "显示随机自动试用页面", "运行记录介绍",
                                                 "软件官网"});
        QTest::newRow("agent") << "daili" << QSize(424, 274)
                               << QStringList({"代理部分说明:", "其他说明:", "客服QQ"});
    }

    // Size, colour, page, and links that open in the default handler while the page stays.
    void htmlDialogs()
    {
        QFETCH(QString, which);
        QFETCH(QSize, size);
        QFETCH(QStringList, headings);
        // Any name other than "explain" selects the agent dialog. The cast gives both branches the
        // common base type that the conditional operator needs.
        QScopedPointer<CHtmlDialog> dialog(which == QLatin1String("explain")
                                               ? static_cast<CHtmlDialog *>(new CSoftExplainDlg)
                                               : new CDailiDlg);
        QCOMPARE(dialog->size(), size);
        QCOMPARE(dialog->minimumSize(), size);
        QCOMPARE(dialog->palette().color(QPalette::Window), QColor(255, 255, 255));
        QVERIFY(!(dialog->windowFlags() & Qt::WindowContextHelpButtonHint));
        QVERIFY(!dialog->windowIcon().isNull());
        CHtmlBrowser *browser = dialog->browser();
        QCOMPARE(browser->styleSheet(),
                 QStringLiteral("QTextBrowser{border-width:0;border-style:outset}"));
        // With openLinks off, QTextBrowser reports a clicked link but does not load it, which is
        // why the page text can stay the same below.
        QVERIFY(!browser->openLinks());
        const QString text = browser->toPlainText();
        for (const QString &heading : headings)
            QVERIFY2(text.contains(heading), qPrintable(heading));
        // Every picture of the page is among the program's resources.
        const QString html = browser->toHtml();
        // Captures the source attribute of each picture. QImage then loads it by that name, so a
        // missing or undecodable resource gives a null image and names itself in the failure.
        static const QRegularExpression picture(QStringLiteral("<img src=\"([^\"]+)\""));
        int pictures = 0;
        for (auto it = picture.globalMatch(html); it.hasNext(); ++pictures) {
            const QString source = it.next().captured(1);
            QVERIFY2(!QImage(source).isNull(), qPrintable(source));
        }
        // Without this, a page where the pattern matches nothing would pass the loop unchecked.
        QVERIFY(pictures > 0);

        const QUrl link(QStringLiteral("http://www.kelmora.example/help"));
        // Emits the signal directly, so this covers the handling of a link but not the hit on it;
        // agentPageLinkClickedWithTheMouse() covers the real click.
        emit browser->anchorClicked(link);
        QCOMPARE(m_links.opened, QList<QUrl>({link}));
        QCOMPARE(browser->toPlainText(), text);
    }

    void agentPageLinkClickedWithTheMouse()
    {
        CDailiDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString text = dialog.browser()->toPlainText();
        const QPoint centre = firstLinkCentre(dialog.browser());
        QVERIFY(centre.x() >= 0);
        // The point is in viewport coordinates, so the click goes to the viewport and not to the
        // browser widget around it.
        QTest::mouseClick(dialog.browser()->viewport(), Qt::LeftButton, {}, centre);
        QCOMPARE(m_links.opened.size(), 1);
        QCOMPARE(m_links.opened.first().path(), QStringLiteral("/msgrd"));
        QCOMPARE(dialog.browser()->toPlainText(), text);
    }

    void consultDialog()
    {
        CSoftZiXunDlg dialog;
        QCOMPARE(dialog.windowTitle(), QStringLiteral("咨询"));
        QCOMPARE(dialog.palette().color(QPalette::Window), QColor(255, 255, 255));
        QVERIFY(!dialog.windowIcon().isNull());
        QLabel *qq = labelContaining(&dialog, QStringLiteral("客服QQ:12345678 "));
        QVERIFY(qq);
        QVERIFY(qq->text().contains(QStringLiteral("<img src=\":/html/qq.gif\">")));
        const QUrl chat(CSoftZiXunDlg::chatUrl(QStringLiteral("12345678")));
        QCOMPARE(chat.scheme(), QStringLiteral("http"));
        QCOMPARE(chat.path(), QStringLiteral("/msgrd"));
        QCOMPARE(chat.query(), QStringLiteral("v=3&uin=12345678&site=qq&menu=yes"));
        // Inside the label's markup the address is escaped, so each & of the query appears as
        // &amp;.
        QVERIFY(qq->text().contains(chat.toString().toHtmlEscaped()));
        QVERIFY(!QImage(QStringLiteral(":/html/qq.gif")).isNull());
        QLabel *site = labelContaining(&dialog, QStringLiteral("软件官网:"));
        QVERIFY(site);
        QCOMPARE(site->text(), AboutUsDialog::siteLine());

        // A click on the chat link goes to the desktop's browser.
        m_links.opened.clear();
        // The signal carries the plain address, not the escaped form found in the label's text.
        emit qq->linkActivated(chat.toString());
        QCOMPARE(m_links.opened, QList<QUrl>{chat});
        // Without a browser the address is given in a message instead of nothing happening.
        QDesktopServices::unsetUrlHandler(QStringLiteral("http"));
        QString told;
        // Queued before openLink() because the message box blocks that call: the timer fires in
        // the box's own event loop, waits for the box to become the active modal widget, copies
        // its text and closes it. Without accept() the call would not return.
        QTimer::singleShot(0, this, [&told] {
            QTRY_VERIFY(qobject_cast<QMessageBox *>(QApplication::activeModalWidget()));
            auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
            told = box->text();
            box->accept();
        });
        // Names a browser that does not exist, so that opening the link can fail even where the
        // desktop has one configured.
        qputenv("BROWSER", "/nonexistent/browser");
        const bool opened = CCommonFun::openLink(chat, &dialog);
        // Put back before the skip and the check below, as either may leave the function and later
        // tests need the catcher.
        QDesktopServices::setUrlHandler(QStringLiteral("http"), &m_links, "openUrl");
        // Some desktops still open the link; then no message is due and its text cannot be
        // checked.
        if (opened)
            QSKIP("this desktop opened the link with a browser of its own");
        QVERIFY2(told.contains(chat.toString().toHtmlEscaped()), qPrintable(told));
    }

    // Settings text lands in rich text and links as text, never as markup.
    void markupInSettingsIsShownAsText()
    {
        const QString savedQq = CAppState::ms_contactQq;
        // Holds characters special to HTML and to a query. In the label < becomes &lt; and &
        // becomes &amp;. In the address they become %3C and %26, and = becomes %3D, so "&uin=9"
        // stays part of the one value and does not start a second parameter.
        CAppState::ms_contactQq = QStringLiteral("1<b>2&uin=9");
        CSoftZiXunDlg dialog;
        QLabel *qq = labelContaining(&dialog, QStringLiteral("客服QQ:"));
        QVERIFY(qq->text().contains(QStringLiteral("1&lt;b&gt;2&amp;uin=9")));
        QVERIFY(QUrl(CSoftZiXunDlg::chatUrl(CAppState::ms_contactQq))
                    .query(QUrl::FullyEncoded)
                    .contains("uin=1%3Cb%3E2%26uin%3D9"));
        // CAppState is shared by the whole run, so the number set in initTestCase() has to return
        // for later tests.
        CAppState::ms_contactQq = savedQq;
    }

    // The usage page as a user sees it, kept for a look.
    void screenshot()
    {
        CSoftExplainDlg dialog;
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        const QString folder = QCoreApplication::applicationDirPath() + "/screenshots";
        QDir().mkpath(folder);
        // grab() renders the dialog itself, so other windows on the screen do not appear in the
        // picture. A picture that cannot be written fails the test.
        QVERIFY(dialog.grab().save(folder + "/explain.png"));
    }
};

QTEST_MAIN(TestInfoDialogs)
#include "TestInfoDialogs.moc"
