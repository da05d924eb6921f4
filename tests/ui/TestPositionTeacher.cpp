#include "CPositionTeacher.h"
#include "TestSupport.h"
#include "fake/CFakeDesktopServices.h"

#include <QLabel>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QWebEngineView>
#include <QWidget>
#include <QtTest>

namespace {
const QString kScrollUnusable = QStringLiteral("页面告知的滚动位置无法使用，请重新示教。");

// A trial list page that fits in the view unscrolled; the script changes what the page
// tells of its scrolling.
QString listPage(const QString &script)
{
    return QStringLiteral("<html><head><meta charset=\"utf-8\"></head>"
                          "<body style=\"margin:0\">正在进行 近期预告 试用报告"
                          "<script>%1</script></body></html>")
        .arg(script);
}
} // namespace

// Teaching the list grid on a real page view: the grid rests on the scroll offsets the page
// tells, so an answer that is no offset ends the teaching with the reason, never a grid.
class TestPositionTeacher : public QObject
{
    Q_OBJECT

private slots:
    void scrollAnswers_data();
    void scrollAnswers();
};

void TestPositionTeacher::scrollAnswers_data()
{
    QTest::addColumn<QString>("script");
    QTest::addColumn<bool>("taught");
    QTest::newRow("numbers, as pages answer") << QString() << true;
    QTest::newRow("vertical offset a text") << QStringLiteral("window.scrollY = 'top';") << false;
    QTest::newRow("horizontal offset missing")
        << QStringLiteral("window.scrollX = undefined;") << false;
    QTest::newRow("vertical offset an object")
        << QStringLiteral("window.scrollY = {y: 0};") << false;
    QTest::newRow("page height unreadable")
        << QStringLiteral("Object.defineProperty(document.documentElement, 'scrollHeight', "
                          "{get() { throw new Error('no height'); }});")
        << false;
}

void TestPositionTeacher::scrollAnswers()
{
    QFETCH(QString, script);
    QFETCH(bool, taught);
    CDesktopServices::setInstance(std::make_unique<CFakeDesktopServices>());
    const auto restore = qScopeGuard([] { CDesktopServices::setInstance(nullptr); });

    QWidget window;
    auto *layout = new QVBoxLayout(&window);
    layout->setContentsMargins(0, 0, 0, 0);
    auto *view = new QWebEngineView(&window);
    layout->addWidget(view);
    window.resize(800, 700);
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    QSignalSpy loaded(view, &QWebEngineView::loadFinished);
    view->setHtml(listPage(script));
    QVERIFY(loaded.wait(20000));

    QLabel tip;
    CPositionTeacher teacher(CPositionTeacher::Kind::ListGrid, view, &tip);
    QList<CPositionTeacher::Result> results;
    connect(&teacher, &CPositionTeacher::sigTaught, this,
            [&results](const CPositionTeacher::Result &result) { results << result; });
    QSignalSpy cancelled(&teacher, &CPositionTeacher::sigCancelled);
    teacher.start();
    // The teacher has read the page as a list page: it asks for the first item at once.
    QTRY_VERIFY_WITH_TIMEOUT(
        tip.text().contains(CPositionTeacher::stepText(CPositionTeacher::Kind::ListGrid, 0)) &&
            !tip.text().contains(QStringLiteral("请先打开")),
        10000);

    // The first item, the one to its right, the one below it: a grid that fits the view.
    QWidget *input = view->focusProxy() ? view->focusProxy() : view;
    for (const QPoint &press : {QPoint(150, 150), QPoint(450, 150), QPoint(150, 330)}) {
        QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, press);
        QTest::qWait(50);
    }
    QCOMPARE(teacher.pressCount(), 3);
    QVERIFY(QTest::qWaitFor([&] { return !results.isEmpty() || !cancelled.isEmpty(); }, 15000));
    if (taught) {
        QVERIFY2(
            cancelled.isEmpty(),
            qPrintable(cancelled.isEmpty() ? QString() : cancelled.first().first().toString()));
        QCOMPARE(results.first().grid.w, 300);
        QCOMPARE(results.first().grid.h, 180);
        QCOMPARE(results.first().grid.scrollY, 0);
        return;
    }
    QVERIFY(results.isEmpty());
    QCOMPARE(cancelled.size(), 1);
    QCOMPARE(cancelled.first().at(0).toString(), kScrollUnusable);
    QCOMPARE(cancelled.first().at(1).toBool(), true);
    QVERIFY(!teacher.isActive());
}

KELMORA_BROWSER_TEST_MAIN(TestPositionTeacher)
#include "TestPositionTeacher.moc"
