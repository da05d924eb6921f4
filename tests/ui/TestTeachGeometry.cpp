#include "CPositionTeacher.h"
#include "CZhiSWdg.h"
#include "TeachGeometry.h"
#include "TeachPicture.h"
#include "fake/CFakeDesktopServices.h"

#include <QtTest>

using TeachGeometry::GridOutcome;
using TeachGeometry::ListGrid;
using TeachGeometry::ListPress;

Q_DECLARE_METATYPE(QList<ListPress>)
Q_DECLARE_METATYPE(ListGrid)

namespace {
bool isMarkColour(QRgb pixel)
{
    return qRed(pixel) > 180 && qGreen(pixel) < 90 && qBlue(pixel) < 90;
}

// Whether any pixel within `radius` of the point has the mark colour.
bool markedNear(const QImage &image, const QPoint &at, int radius)
{
    for (int y = at.y() - radius; y <= at.y() + radius; ++y) {
        for (int x = at.x() - radius; x <= at.x() + radius; ++x) {
            if (image.rect().contains(x, y) && isMarkColour(image.pixel(x, y)))
                return true;
        }
    }
    return false;
}
} // namespace

// The arithmetic of teaching: Qt's units to screen pixels, the list grid from three presses,
// the refusal of positions the click driver cannot judge, and the marked pictures.
class TestTeachGeometry : public QObject
{
    Q_OBJECT

private slots:
    void screenPixels_data();
    void screenPixels();
    void grid_data();
    void grid();
    void gridPointsAreTheWalksClicks();
    void refusal_data();
    void refusal();
    void pageNumber_data();
    void pageNumber();
    void markedPictures();
    void screenAreaStandsInForAMissingCopy();
};

void TestTeachGeometry::screenPixels_data()
{
    QTest::addColumn<QPointF>("logical");
    QTest::addColumn<QRect>("screen");
    QTest::addColumn<qreal>("dpr");
    QTest::addColumn<QPoint>("primary");
    QTest::addColumn<QPoint>("pixels");
    // A rectangle moves its corner the same way and grows by the ratio, both rounded.
    QTest::addColumn<QRect>("area");
    QTest::addColumn<QRect>("areaPixels");
    const QPoint corner(0, 0);
    QTest::newRow("unscaled") << QPointF(100, 50) << QRect(0, 0, 1366, 768) << 1.0 << corner
                              << QPoint(100, 50) << QRect(100, 50, 10, 20)
                              << QRect(100, 50, 10, 20);
    // 341 * 2 = 682.
    QTest::newRow("scale 2, half pixels")
        << QPointF(341.5, 200) << QRect(0, 0, 683, 384) << 2.0 << corner << QPoint(683, 400)
        << QRect(341, 200, 10, 20) << QRect(682, 400, 20, 40);
    // 1366 + (1400 - 1366) * 2 = 1434.
    QTest::newRow("scale 2, second screen")
        << QPointF(1400.5, 10) << QRect(1366, 0, 960, 540) << 2.0 << corner << QPoint(1435, 20)
        << QRect(1400, 10, 10, 20) << QRect(1434, 20, 20, 40);
    // -1920 + (-1900 + 1920) * 2 = -1880.
    QTest::newRow("scale 2, screen left of the first")
        << QPointF(-1900, 100) << QRect(-1920, 0, 960, 540) << 2.0 << corner << QPoint(-1880, 200)
        << QRect(-1900, 100, 10, 20) << QRect(-1880, 200, 20, 40);
    // 11 * 1.5 = 16.5 and 21 * 1.5 = 31.5, rounded up.
    QTest::newRow("scale 1.5") << QPointF(10, 11) << QRect(0, 0, 800, 600) << 1.5 << corner
                               << QPoint(15, 17) << QRect(10, 11, 11, 21) << QRect(15, 17, 17, 32);
    // The root window's corner is not the primary screen's: pixels count from the primary's.
    QTest::newRow("primary right of the screen pressed on")
        << QPointF(100, 50) << QRect(0, 0, 1024, 768) << 1.0 << QPoint(1024, 0) << QPoint(-924, 50)
        << QRect(100, 50, 10, 20) << QRect(-924, 50, 10, 20);
    // 1024 + (1100 - 1024) * 2 - 1024 = 152.
    QTest::newRow("scale 2, on the primary right of another")
        << QPointF(1100, 50) << QRect(1024, 0, 683, 384) << 2.0 << QPoint(1024, 0)
        << QPoint(152, 100) << QRect(1100, 50, 10, 20) << QRect(152, 100, 20, 40);
}

void TestTeachGeometry::screenPixels()
{
    QFETCH(QPointF, logical);
    QFETCH(QRect, screen);
    QFETCH(qreal, dpr);
    QFETCH(QPoint, primary);
    QFETCH(QPoint, pixels);
    QFETCH(QRect, area);
    QFETCH(QRect, areaPixels);
    QCOMPARE(TeachGeometry::toScreenPixels(logical, screen, dpr, primary), pixels);
    QCOMPARE(TeachGeometry::toScreenPixels(area, screen, dpr, primary), areaPixels);
}

void TestTeachGeometry::grid_data()
{
    QTest::addColumn<QList<ListPress>>("presses");
    QTest::addColumn<qreal>("pixelsPerCss");
    QTest::addColumn<QRect>("view");
    QTest::addColumn<int>("maxScrollY");
    QTest::addColumn<ListGrid>("grid");
    QTest::addColumn<QString>("problem");

    const QRect view(0, 200, 1366, 568); // inside: y 202 to 765
    const auto at = [](int x, int y, qreal scrollY = 0, qreal scrollX = 0) {
        return ListPress{QPoint(x, y), QPointF(scrollX, scrollY)};
    };
    QTest::newRow("taught further down than needed: the least offset that shows the grid")
        << QList<ListPress>{at(430, 300, 467), at(810, 300, 467), at(430, 457, 467)} << 1.0 << view
        << 2000 << ListGrid{430, 373, 380, 157, 394} << QString();
    QTest::newRow("scrolled between presses, last row below: nearest offset that shows it")
        << QList<ListPress>{at(430, 700), at(810, 700), at(430, 557, 300)} << 1.0 << view << 2000
        << ListGrid{430, 373, 380, 157, 327} << QString();
    QTest::newRow("first row above the view: scrolled back up")
        << QList<ListPress>{at(430, 300, 400), at(810, 300, 400), at(430, 457, 400)} << 1.0
        << QRect(0, 350, 1366, 500) << 2000 << ListGrid{430, 455, 380, 157, 245} << QString();
    QTest::newRow("scale 2") << QList<ListPress>{at(860, 900, 100), at(1620, 900, 100),
                                                 at(860, 1214, 100)}
                             << 2.0 << QRect(0, 400, 2732, 1100) << 2000
                             << ListGrid{860, 712, 760, 314, 194} << QString();
    QTest::newRow("scrolled sideways: the walk is not")
        << QList<ListPress>{at(330, 279, 0, 100), at(710, 279, 0, 100), at(330, 436, 0, 100)} << 1.0
        << view << 2000 << ListGrid{430, 279, 380, 157, 0} << QString();
    QTest::newRow("clicked a little off the same place")
        << QList<ListPress>{at(430, 279), at(815, 284), at(436, 433)} << 1.0 << view << 2000
        << ListGrid{430, 279, 385, 154, 0} << QString();
    QTest::newRow("page too short to scroll the last row in")
        << QList<ListPress>{at(430, 700), at(810, 700), at(430, 557, 300)} << 1.0 << view << 200
        << ListGrid{} << QStringLiteral("三行商品无法同时显示在页面窗口中");
    QTest::newRow("view too low for whole items: their middles in it")
        << QList<ListPress>{at(430, 279), at(810, 279), at(430, 436)} << 1.0
        << QRect(0, 200, 1366, 420) << 2000 << ListGrid{430, 279, 380, 157, 0} << QString();
    QTest::newRow("view too low for three rows")
        << QList<ListPress>{at(430, 279), at(810, 279), at(430, 436)} << 1.0
        << QRect(0, 200, 1366, 300) << 2000 << ListGrid{}
        << QStringLiteral("三行商品无法同时显示在页面窗口中");
    QTest::newRow("view too narrow for two columns")
        << QList<ListPress>{at(430, 279), at(810, 279), at(430, 436)} << 1.0
        << QRect(0, 200, 700, 568) << 2000 << ListGrid{}
        << QStringLiteral("两列商品无法同时显示在页面窗口中");
    QTest::newRow("second press left of the first")
        << QList<ListPress>{at(810, 279), at(430, 279), at(810, 436)} << 1.0 << view << 2000
        << ListGrid{} << QStringLiteral("第二次点击应在第一个商品右边的商品上");
    QTest::newRow("third press above the first")
        << QList<ListPress>{at(430, 436), at(810, 436), at(430, 279)} << 1.0 << view << 2000
        << ListGrid{} << QStringLiteral("第三次点击应在第一个商品下面的商品上");
    QTest::newRow("second press on another row")
        << QList<ListPress>{at(430, 279), at(810, 360), at(430, 436)} << 1.0 << view << 2000
        << ListGrid{} << QStringLiteral("第二次点击的商品应与第一个商品在同一行");
    QTest::newRow("third press in the other column")
        << QList<ListPress>{at(430, 279), at(810, 279), at(810, 436)} << 1.0 << view << 2000
        << ListGrid{} << QStringLiteral("第三次点击的商品应与第一个商品在同一列");
    QTest::newRow("two presses") << QList<ListPress>{at(430, 279), at(810, 279)} << 1.0 << view
                                 << 2000 << ListGrid{} << QStringLiteral("需要依次点击三个商品");
}

void TestTeachGeometry::grid()
{
    QFETCH(QList<ListPress>, presses);
    QFETCH(qreal, pixelsPerCss);
    QFETCH(QRect, view);
    QFETCH(int, maxScrollY);
    QFETCH(ListGrid, grid);
    QFETCH(QString, problem);
    const GridOutcome outcome = TeachGeometry::deriveGrid(presses, pixelsPerCss, view, maxScrollY);
    QCOMPARE(outcome.problem, problem);
    if (!problem.isEmpty())
        return;
    const ListGrid &got = outcome.grid;
    QVERIFY2(got == grid, qPrintable(QStringLiteral("%1 %2 %3 %4 %5")
                                         .arg(got.x)
                                         .arg(got.y)
                                         .arg(got.w)
                                         .arg(got.h)
                                         .arg(got.scrollY)));
    // Every click of the walk lies in the view at the grid's offset, within the page's scroll.
    QVERIFY(got.scrollY >= 0 && got.scrollY <= maxScrollY);
    for (const QPoint &point : TeachGeometry::gridPoints(got))
        QVERIFY2(view.contains(point),
                 qPrintable(QStringLiteral("%1,%2").arg(point.x()).arg(point.y())));
    // The first press's place on the page is the grid's first item.
    const QPointF first = QPointF(presses.first().screen) + presses.first().scroll * pixelsPerCss;
    QVERIFY(qAbs(first.x() - got.x) <= 1);
    QVERIFY(qAbs(first.y() - (got.y + got.scrollY * pixelsPerCss)) <= 1);
}

void TestTeachGeometry::gridPointsAreTheWalksClicks()
{
    const ListGrid grid{430, 279, 380, 157, 467};
    CZhiSWdg::ClickGrid walk{0, grid.x, grid.y};
    QList<QPoint> clicked;
    for (int arrival = 0; arrival < 6; ++arrival) {
        QVERIFY(!CZhiSWdg::advanceGrid(walk, grid.x, grid.y, grid.w, grid.h));
        clicked << QPoint(walk.x, walk.y);
    }
    QCOMPARE(TeachGeometry::gridPoints(grid), clicked);
    QCOMPARE(clicked.last(), QPoint(810, 593));
}

void TestTeachGeometry::refusal_data()
{
    QTest::addColumn<QPoint>("pos");
    QTest::addColumn<bool>("refused");
    QTest::newRow("top left") << QPoint(0, 0) << false;
    QTest::newRow("last pixel inside") << QPoint(1299, 844) << false;
    QTest::newRow("right of it") << QPoint(1300, 10) << true;
    QTest::newRow("below it") << QPoint(10, 845) << true;
    QTest::newRow("left of the screen") << QPoint(-1, 5) << true;
}

void TestTeachGeometry::refusal()
{
    QFETCH(QPoint, pos);
    QFETCH(bool, refused);
    const QString why = CPositionTeacher::refusal(pos, QRect(0, 0, 1300, 845));
    QCOMPARE(!why.isEmpty(), refused);
    if (refused) {
        // It names the position and the area the click driver judges.
        QVERIFY(why.contains(QStringLiteral("X:%1 Y:%2").arg(pos.x()).arg(pos.y())));
        QVERIFY(why.contains(QStringLiteral("宽 1300 高 845")));
    }
}

// What a page's script answered, as a scroll offset or height: numbers only.
void TestTeachGeometry::pageNumber_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("number");
    QTest::addColumn<qreal>("value");
    QTest::newRow("whole number") << QVariant(240) << true << 240.0;
    QTest::newRow("fraction") << QVariant(12.5) << true << 12.5;
    QTest::newRow("large") << QVariant(qlonglong(5000000000)) << true << 5e9;
    QTest::newRow("zero") << QVariant(0.0) << true << 0.0;
    QTest::newRow("no answer") << QVariant() << false << 0.0;
    QTest::newRow("digits as text") << QVariant(QStringLiteral("240")) << false << 0.0;
    QTest::newRow("text") << QVariant(QStringLiteral("top")) << false << 0.0;
    QTest::newRow("truth value") << QVariant(true) << false << 0.0;
    QTest::newRow("list") << QVariant(QVariantList{0, 0}) << false << 0.0;
    QTest::newRow("not a number") << QVariant(qQNaN()) << false << 0.0;
    QTest::newRow("infinite") << QVariant(qInf()) << false << 0.0;
}

void TestTeachGeometry::pageNumber()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, number);
    QFETCH(qreal, value);
    const std::optional<qreal> read = CPositionTeacher::pageNumber(answer);
    QCOMPARE(read.has_value(), number);
    if (number)
        QCOMPARE(*read, value);
}

void TestTeachGeometry::markedPictures()
{
    QImage shot(400, 200, QImage::Format_RGB32);
    shot.fill(Qt::white);
    const QPoint origin(100, 50);

    // Marks land where the positions are on the shot; one outside it is left out.
    const QImage marked =
        TeachPicture::markPoints(shot, origin,
                                 {{QPoint(150, 100), QStringLiteral("1 免费申请")},
                                  {QPoint(900, 900), QStringLiteral("outside")}});
    QCOMPARE(marked.size(), shot.size());
    QVERIFY(markedNear(marked, QPoint(50, 50), 15));
    QVERIFY(!markedNear(marked, QPoint(380, 20), 15));
    // Shrunk by half, the mark follows the position.
    const QImage half = TeachPicture::markPoints(shot, origin, {{QPoint(300, 150), "2"}}, 0.5);
    QCOMPARE(half.size(), QSize(200, 100));
    QVERIFY(markedNear(half, QPoint(100, 50), 15));
    QVERIFY(!markedNear(half, QPoint(20, 90), 5));

    // The grid's six positions are marked.
    QImage page(900, 600, QImage::Format_RGB32);
    page.fill(Qt::white);
    const ListGrid grid{430, 279, 380, 157, 0};
    const QImage withGrid = TeachPicture::drawGrid(page, QPoint(0, 100), grid);
    for (const QPoint &point : TeachGeometry::gridPoints(grid))
        QVERIFY(markedNear(withGrid, point - QPoint(0, 100), 15));

    // Tiles in rows, white between.
    QImage small(10, 10, QImage::Format_RGB32);
    small.fill(Qt::black);
    QCOMPARE(TeachPicture::tile({small, small}, 2).size(), QSize(32, 10));
    const QImage three = TeachPicture::tile({small, small, small}, 2);
    QCOMPARE(three.size(), QSize(32, 32));
    QCOMPARE(three.pixel(5, 27), qRgb(0, 0, 0));
    QCOMPARE(three.pixel(27, 27), qRgb(255, 255, 255));
}

// The area as copied; where the copy fails, a grey picture of the area's size, so the marks
// still show.
void TestTeachGeometry::screenAreaStandsInForAMissingCopy()
{
    auto fake = std::make_unique<CFakeDesktopServices>();
    CFakeDesktopServices *services = fake.get();
    CDesktopServices::setInstance(std::move(fake));
    const auto restore = qScopeGuard([] { CDesktopServices::setInstance(nullptr); });
    QImage screen(1366, 768, QImage::Format_RGB32);
    screen.fill(Qt::white);
    screen.setPixel(110, 60, qRgb(0, 0, 255));
    services->setScreen(screen);
    services->queueScreens({QImage()});
    const QRect area(100, 50, 40, 30);

    const QImage missing = TeachPicture::screenArea(area);
    QCOMPARE(missing.size(), area.size());
    QCOMPARE(missing.pixel(10, 10), QColor(Qt::lightGray).rgb());
    const QImage copied = TeachPicture::screenArea(area);
    QCOMPARE(copied.size(), area.size());
    QCOMPARE(copied.pixel(10, 10), qRgb(0, 0, 255));
    QCOMPARE(copied.pixel(0, 0), qRgb(255, 255, 255));
}

QTEST_MAIN(TestTeachGeometry)
#include "TestTeachGeometry.moc"
