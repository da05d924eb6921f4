#include "AboutUsDialog.h"
#include "CAppState.h"
#include "CDailiDlg.h"
#include "CJiangX.h"
#include "CRunLogDlg.h"
#include "CSoftExplainDlg.h"
#include "CSoftSetDlg.h"
#include "CSoftZiXunDlg.h"
#include "CTitleWidget.h"
#include "CToolButton.h"
#include "CToolWidget.h"
#include "PushButton.h"
#include "TestSupport.h"

#include <QApplication>
#include <QEnterEvent>
#include <QLabel>
#include <QLayout>
#include <QSignalMapper>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

namespace {
using Page = CToolWidget::Page;

// What each page's dialog is and the title the toolbar gives it.
struct Opened
{
    const char *title;
    bool (*isIt)(QObject *);
};

template <class T> bool is(QObject *object)
{
    return qobject_cast<T *>(object) != nullptr;
}

Opened openedBy(Page page)
{
    switch (page) {
    case Page::Explain:
        return {"使用说明", &is<CSoftExplainDlg>};
    case Page::ZiXun:
        return {"咨询客服", &is<CSoftZiXunDlg>};
    case Page::Daili:
        return {"代理合作", &is<CDailiDlg>};
    case Page::SoftSet:
        return {"功能设置", &is<CSoftSetDlg>};
    case Page::RunLog:
        return {"运行记录", &is<CRunLogDlg>};
    case Page::About:
        return {"关于软件", &is<AboutUsDialog>};
    case Page::JiangX:
        return {"有奖参与", &is<CJiangX>};
    }
    return {nullptr, nullptr};
}

QList<QWidget *> dialogsOf(CToolWidget &toolbar, Page page)
{
    QList<QWidget *> found;
    for (QWidget *child : toolbar.findChildren<QWidget *>(Qt::FindDirectChildrenOnly)) {
        if (openedBy(page).isIt(child))
            found << child;
    }
    return found;
}

QColor highlightOf(const QWidget *widget)
{
    return widget->palette().color(QPalette::Window);
}

void enter(QWidget *widget)
{
    QEnterEvent event(QPointF(1, 1), QPointF(1, 1), widget->mapToGlobal(QPointF(1, 1)));
    QApplication::sendEvent(widget, &event);
}

void leave(QWidget *widget)
{
    QEvent event(QEvent::Leave);
    QApplication::sendEvent(widget, &event);
}
} // namespace

class TestToolWidget : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_home;

private slots:
    void initTestCase()
    {
        QVERIFY(m_home.isValid());
        TestSupport::isolateUserFolders(m_home.path());
        CAppState::ms_title = QStringLiteral("KelmoraV5.4.2");
    }

    void buttonTable_data()
    {
        QTest::addColumn<int>("showDaili");
        QTest::addColumn<QStringList>("captions");
        QTest::addColumn<QList<Page>>("pages");
        const QStringList withoutAgent = {"使用介绍", "咨询客服", "功能设置",
                                          "运行记录", "有奖参与", "关于软件"};
        const QList<Page> withoutAgentPages = {Page::Explain, Page::ZiXun,  Page::SoftSet,
                                               Page::RunLog,  Page::JiangX, Page::About};
        QTest::newRow("without agent") << 0 << withoutAgent << withoutAgentPages;
        QTest::newRow("with agent")
            << 1
            << QStringList({"使用介绍", "咨询客服", "代理合作", "功能设置", "运行记录", "有奖参与",
                            "关于软件"})
            << QList<Page>({Page::Explain, Page::ZiXun, Page::Daili, Page::SoftSet, Page::RunLog,
                            Page::JiangX, Page::About});
        QTest::newRow("other value") << 2 << withoutAgent << withoutAgentPages;
    }

    // The buttons, their captions and pages, the mapper's positions, and the dialogs they
    // open: each click a new one, titled by the toolbar, shown without being modal.
    void buttonTable()
    {
        QFETCH(int, showDaili);
        QFETCH(QStringList, captions);
        QFETCH(QList<Page>, pages);
        CAppState::ms_showDaili = showDaili;
        CToolWidget toolbar;
        QCOMPARE(toolbar.height(), 70);
        QStringList shown;
        for (CToolButton *button : toolbar.buttons()) {
            shown << button->text();
            QCOMPARE(button->height(), 70);
            QCOMPARE(button->parentWidget(), &toolbar);
        }
        QCOMPARE(shown, captions);
        QCOMPARE(toolbar.pages(), pages);

        auto *mapper = toolbar.findChild<QSignalMapper *>();
        QVERIFY(mapper);
        QSignalSpy mapped(mapper, &QSignalMapper::mappedString);
        for (int i = 0; i < toolbar.buttons().size(); ++i) {
            emit toolbar.buttons()[i]->myToolClicked();
            QCOMPARE(mapped.size(), i + 1);
            QCOMPARE(mapped.last().first().toString(), QString::number(i));
        }
        for (QWidget *child : toolbar.findChildren<QDialog *>())
            delete child;

        for (int i = 0; i < pages.size(); ++i) {
            CToolButton *button = toolbar.buttons()[i];
            QTest::mouseClick(button, Qt::LeftButton);
            QTest::mouseClick(button, Qt::LeftButton);
            const QList<QWidget *> dialogs = dialogsOf(toolbar, pages[i]);
            // The run log is one window, shown again.
            const int made = pages[i] == Page::RunLog ? 1 : 2;
            QCOMPARE(dialogs.size(), made);
            for (QWidget *dialog : dialogs) {
                QVERIFY(dialog->isVisible());
                QVERIFY(!dialog->isModal());
                QCOMPARE(dialog->windowTitle(), QString::fromUtf8(openedBy(pages[i]).title));
                // Closing hides it; it stays a child of the toolbar.
                dialog->close();
            }
            QCOMPARE(dialogsOf(toolbar, pages[i]).size(), made);
        }
        // A position outside the table opens nothing.
        const int before = toolbar.findChildren<QDialog *>().size();
        toolbar.slotTurnPage(QStringLiteral("9"));
        toolbar.slotTurnPage(QStringLiteral("x"));
        QCOMPARE(toolbar.findChildren<QDialog *>().size(), before);
    }

    void statusLines()
    {
        CAppState::ms_showDaili = 0;
        CAppState::ms_todaySuccess = 7;
        CToolWidget toolbar;
        QCOMPARE(toolbar.countLabel()->text(),
                 QStringLiteral("<font size=5>成功次数:7 失败次数:0</font>"));
        QVERIFY(toolbar.tipLabel()->text().isEmpty());
        QVERIFY(toolbar.posLabel()->text().isEmpty());
        for (QLabel *label : {toolbar.countLabel(), toolbar.tipLabel(), toolbar.posLabel()})
            QCOMPARE(label->parentWidget(), &toolbar);

        // The status column stands one fifth of the free width right of the last button
        // (give or take the layout's spacing).
        toolbar.resize(1400, 70);
        toolbar.show();
        QVERIFY(QTest::qWaitForWindowExposed(&toolbar));
        const int lastRight = toolbar.buttons().last()->geometry().right() + 1;
        const int columnLeft = toolbar.countLabel()->geometry().left();
        const int columnWidth = qMax(toolbar.countLabel()->width(), toolbar.posLabel()->width());
        const int free = 1400 - lastRight - columnWidth;
        QVERIFY2(qAbs(columnLeft - lastRight - free / 5) <= 8,
                 qPrintable(QStringLiteral("%1 %2 %3").arg(lastRight).arg(columnLeft).arg(free)));

        // A tip longer than the window is cut, it does not make the toolbar (and so the
        // window) wider.
        toolbar.tipLabel()->setText(
            QStringLiteral("<font size=5>%1</font>")
                .arg(QStringLiteral("在程序判断点击结果的区域之外").repeated(20)));
        QVERIFY(toolbar.tipLabel()->sizeHint().width() > 1400);
        toolbar.layout()->activate();
        QVERIFY(toolbar.minimumSizeHint().width() < 1400);
        QCOMPARE(toolbar.width(), 1400);
    }

    void toolButtonHighlightAndClick()
    {
        CToolButton button(QStringLiteral(":/image/title/set.png"), nullptr, 70);
        button.setText(QStringLiteral("功能设置"));
        QSignalSpy clicked(&button, &CToolButton::myToolClicked);
        QVERIFY(button.autoFillBackground());
        QCOMPARE(highlightOf(&button), QColor(255, 193, 37, 0));
        enter(&button);
        QCOMPARE(highlightOf(&button), QColor(255, 193, 37, 120));
        QTest::mousePress(&button, Qt::RightButton);
        QCOMPARE(highlightOf(&button), QColor(255, 193, 37, 180));
        QCOMPARE(clicked.size(), 0);
        // The release counts wherever it happens; the right button clicks too.
        QTest::mouseRelease(&button, Qt::RightButton, {}, QPoint(-40, 300));
        QCOMPARE(highlightOf(&button), QColor(255, 193, 37, 120));
        QCOMPARE(clicked.size(), 1);
        QTest::mouseClick(&button, Qt::MiddleButton);
        QCOMPARE(clicked.size(), 2);
        leave(&button);
        QCOMPARE(highlightOf(&button), QColor(255, 193, 37, 0));
        // Every palette group carries the highlight.
        QCOMPARE(button.palette().color(QPalette::Inactive, QPalette::Window).alpha(), 0);
        QCOMPARE(button.palette().color(QPalette::Disabled, QPalette::Window).alpha(), 0);
    }

    void rightClickOnToolButtonOpensItsDialog()
    {
        CAppState::ms_showDaili = 0;
        CToolWidget toolbar;
        QTest::mouseClick(toolbar.buttons().last(), Qt::RightButton);
        QCOMPARE(dialogsOf(toolbar, Page::About).size(), 1);
    }

    void toolButtonRoundedMask()
    {
        CToolButton button(QStringLiteral(":/image/title/about.png"), nullptr, 70);
        button.setText(QStringLiteral("关于软件"));
        button.resize(64, 70);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        QTRY_VERIFY(!button.mask().isEmpty());
        const QRegion mask = button.mask();
        QVERIFY(mask.contains(QPoint(32, 35)));
        QVERIFY(mask.contains(QPoint(5, 0)) || mask.contains(QPoint(6, 0)));
        QVERIFY(mask.contains(QPoint(0, 35)));
        for (const QPoint corner : {QPoint(0, 0), QPoint(63, 0), QPoint(0, 69), QPoint(63, 69)})
            QVERIFY(!mask.contains(corner));
        // The mask follows a new size at the next paint.
        button.resize(100, 70);
        QTRY_VERIFY(button.mask().contains(QPoint(90, 35)));
        QVERIFY(!button.mask().contains(QPoint(99, 0)));
    }

    void pushButtonStrips_data()
    {
        QTest::addColumn<QString>("strip");
        QTest::addColumn<QSize>("stripSize");
        QTest::addColumn<QSize>("buttonSize");
        QTest::newRow("minimise") << ":/image/sysButton/min_button.png" << QSize(132, 22)
                                  << QSize(33, 22);
        QTest::newRow("close") << ":/image/sysButton/close_button.png" << QSize(188, 22)
                               << QSize(47, 22);
    }

    // Each state paints its own quarter of the strip.
    void pushButtonStrips()
    {
        QFETCH(QString, strip);
        QFETCH(QSize, stripSize);
        QFETCH(QSize, buttonSize);
        const QImage image(strip);
        QCOMPARE(image.size(), stripSize);
        PushButton button;
        button.setPicName(strip);
        QCOMPARE(button.size(), buttonSize);
        QCOMPARE(button.minimumSize(), buttonSize);
        QCOMPARE(button.maximumSize(), buttonSize);

        const auto painted = [&button] {
            QImage shot(button.size(), QImage::Format_ARGB32_Premultiplied);
            shot.fill(Qt::transparent);
            button.render(&shot, QPoint(), QRegion(), QWidget::DrawChildren);
            return shot;
        };
        const auto quarter = [&](int i) {
            return image.copy(i * buttonSize.width(), 0, buttonSize.width(), buttonSize.height())
                .convertToFormat(QImage::Format_ARGB32_Premultiplied);
        };
        QCOMPARE(button.status(), 0);
        QCOMPARE(painted(), quarter(0));
        enter(&button);
        QCOMPARE(button.status(), 1);
        QCOMPARE(painted(), quarter(1));
        QTest::mousePress(&button, Qt::LeftButton);
        QCOMPARE(button.status(), 2);
        QCOMPARE(painted(), quarter(2));
        QVERIFY(painted() != quarter(3));
        leave(&button);
        QCOMPARE(button.status(), 0);
    }

    void pushButtonCutsAtTheIntegerQuarter()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("strip.png"));
        QImage strip(10, 4, QImage::Format_ARGB32);
        strip.fill(Qt::red);
        QVERIFY(strip.save(path));
        PushButton button;
        button.setPicName(path);
        QCOMPARE(button.size(), QSize(2, 4));
    }

    void pushButtonReleaseAnywhere()
    {
        PushButton button;
        button.setPicName(QStringLiteral(":/image/sysButton/close_button.png"));
        QSignalSpy clicked(&button, &PushButton::clicked);

        // Right and middle buttons do nothing.
        QTest::mouseClick(&button, Qt::RightButton);
        QTest::mouseClick(&button, Qt::MiddleButton);
        QCOMPARE(clicked.size(), 0);
        QCOMPARE(button.status(), 0);

        // A left press on it, released far away, still clicks, once.
        QTest::mousePress(&button, Qt::LeftButton);
        QTest::mouseRelease(&button, Qt::LeftButton, {}, QPoint(500, 400));
        QCOMPARE(clicked.size(), 1);
        QCOMPARE(clicked.first().first().toBool(), false);
        QCOMPARE(button.status(), 1);
        // A release without a press before it does nothing.
        QTest::mouseRelease(&button, Qt::LeftButton);
        QCOMPARE(clicked.size(), 1);
    }

    void titleBarMinimise()
    {
        CTitleWidget title;
        title.setText(QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(title.text(), QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(title.height(), 20);
        QCOMPARE(title.minButton()->size(), QSize(33, 22));
        QCOMPARE(title.closeButton()->size(), QSize(47, 22));
        QSignalSpy minimised(&title, &CTitleWidget::sigShowMin);
        QTest::mouseClick(title.minButton(), Qt::LeftButton);
        QCOMPARE(minimised.size(), 1);
    }

    void titleBarCloseQuits()
    {
        CTitleWidget title;
        title.show();
        QVERIFY(QTest::qWaitForWindowExposed(&title));
        QTimer::singleShot(0, &title, [&title] {
            QTest::mousePress(title.closeButton(), Qt::LeftButton);
            QTest::mouseRelease(title.closeButton(), Qt::LeftButton, {}, QPoint(-300, 200));
        });
        // Should the button not quit, the loop ends with another code.
        QTimer::singleShot(10000, qApp, [] { QCoreApplication::exit(3); });
        QCOMPARE(QCoreApplication::exec(), 0);
    }
};

QTEST_MAIN(TestToolWidget)
#include "TestToolWidget.moc"
