/*
 * Checks screen grabbing through CScreenCapture and CMouseMove::grabSize against a known picture
 * instead of the real desktop. Before each test function, and again for each of its data rows,
 * init installs a fresh fake service that shows a 64x48 pattern and makes the image folder;
 * cleanup takes the fake out again. The tests work out the expected bytes or pixels from that same
 * picture, m_screen, and compare them with the bitmap file, the decoded image or the saved PNG
 * they get back.
 */
#include "CMouseMove.h"
#include "CScreenCapture.h"
#include "fake/CFakeDesktopServices.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTest>
#include <QtEndian>

namespace {
// A screen whose every pixel differs, so a misplaced row or column shows.
QImage patternScreen(const QSize &size)
{
    QImage image(size, QImage::Format_RGB32);
    // Red repeats only after 256 columns and green only after 256 rows, since 7 and 11 are odd, so
    // up to 256x256 no two pixels are alike.
    for (int y = 0; y < size.height(); ++y) {
        for (int x = 0; x < size.width(); ++x)
            image.setPixel(x, y, qRgb(x * 7 % 256, y * 11 % 256, (x * y + 3) % 256));
    }
    return image;
}

// Reads little-endian bytes on any platform, and from unaligned offsets such as 2 or 10. The
// offset is not checked against the length, so the caller compares the size first.
quint32 read32(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint32>(data.constData() + offset);
}

quint16 read16(const QByteArray &data, int offset)
{
    return qFromLittleEndian<quint16>(data.constData() + offset);
}

// The tests compare these bytes one for one with the file grabSize writes, so the format and the
// quality here (-1, Qt's default) have to match its own.
QByteArray png(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    return bytes;
}

QString imageFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/image");
}
} // namespace

class TestScreenCapture : public QObject
{
    Q_OBJECT

private slots:
    void init();
    void cleanup();
    void bitmapFileImage_data();
    void bitmapFileImage();
    void decodedCopyMatchesScreen_data();
    void decodedCopyMatchesScreen();
    void emptyRectangles_data();
    void emptyRectangles();
    void grabSizeMeasuresAndSaves();
    void grabSizeWithoutImageFolder();

private:
    CFakeDesktopServices *m_fake = nullptr;
    QImage m_screen;
};

void TestScreenCapture::init()
{
    auto fake = std::make_unique<CFakeDesktopServices>();
    // Taken before the move below, which leaves the local pointer empty. m_fake only borrows the
    // object and is of use until cleanup.
    m_fake = fake.get();
    CDesktopServices::setInstance(std::move(fake));
    m_screen = patternScreen(QSize(64, 48));
    m_fake->setScreen(m_screen);
    QDir().mkpath(imageFolder());
}

void TestScreenCapture::cleanup()
{
    CDesktopServices::setInstance(nullptr);
}

void TestScreenCapture::bitmapFileImage_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::addColumn<int>("size");
    // Each size is the 54 header bytes plus width * height * 4: 2 * 2 * 4 = 16 gives 70. With four
    // bytes a pixel no row needs padding, even at odd widths.
    QTest::newRow("2x2") << QRect(0, 0, 2, 2) << 70;
    QTest::newRow("one row") << QRect(5, 9, 3, 1) << 54 + 12;
    QTest::newRow("one column") << QRect(20, 3, 1, 5) << 54 + 20;
    QTest::newRow("odd sizes") << QRect(17, 11, 7, 5) << 54 + 140;
    // Covers x 60 to 67 and y 44 to 51, so only its first 4x4 pixels lie on the 64x48 screen.
    QTest::newRow("half outside") << QRect(60, 44, 8, 8) << 54 + 256;
}

void TestScreenCapture::bitmapFileImage()
{
    QFETCH(QRect, rect);
    QFETCH(int, size);
    CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
    capture.grab();
    const QByteArray bmp = capture.toBmp();
    QCOMPARE(bmp.size(), size);
    QCOMPARE(bmp.left(2), QByteArray("BM"));
    QCOMPARE(read32(bmp, 2), quint32(size));
    QCOMPARE(read32(bmp, 6), 0u);
    QCOMPARE(read32(bmp, 10), 54u);
    QCOMPARE(read32(bmp, 14), 40u);
    QCOMPARE(read32(bmp, 18), quint32(rect.width()));
    QCOMPARE(read32(bmp, 22), quint32(rect.height()));
    QCOMPARE(read16(bmp, 26), quint16(1));
    QCOMPARE(read16(bmp, 28), quint16(32));
    QCOMPARE(bmp.mid(30, 24), QByteArray(24, '\0'));
    // Rows from the bottom up, each pixel blue, green, red and a zero byte; black outside.
    for (int row = 0; row < rect.height(); ++row) {
        for (int x = 0; x < rect.width(); ++x) {
            const QPoint at(rect.x() + x, rect.bottom() - row);
            const QRgb expected = m_screen.rect().contains(at) ? m_screen.pixel(at) : qRgb(0, 0, 0);
            const int offset = 54 + (row * rect.width() + x) * 4;
            QCOMPARE(read32(bmp, offset), expected & 0x00ffffffu);
        }
    }
}

void TestScreenCapture::decodedCopyMatchesScreen_data()
{
    QTest::addColumn<QRect>("rect");
    QTest::newRow("inside") << QRect(3, 4, 20, 10);
    QTest::newRow("whole screen") << QRect(0, 0, 64, 48);
    QTest::newRow("past the right and bottom") << QRect(50, 40, 30, 20);
    QTest::newRow("before the left and top") << QRect(-5, -3, 10, 10);
    QTest::newRow("wholly outside") << QRect(100, 100, 4, 4);
}

void TestScreenCapture::decodedCopyMatchesScreen()
{
    QFETCH(QRect, rect);
    CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
    const QImage image = capture.grabImage();
    QCOMPARE(image.size(), rect.size());
    QImage expected(rect.size(), QImage::Format_RGB32);
    expected.fill(Qt::black);
    for (int y = 0; y < rect.height(); ++y) {
        for (int x = 0; x < rect.width(); ++x) {
            const QPoint at = rect.topLeft() + QPoint(x, y);
            // Pixels off the screen keep the black fill: for the rectangle at (-5, -3) the first
            // five columns and the first three rows stay black.
            if (m_screen.rect().contains(at))
                expected.setPixel(x, y, m_screen.pixel(at));
        }
    }
    QCOMPARE(image.convertToFormat(QImage::Format_RGB32), expected);
    // The copy is released: nothing is left to hand out.
    QVERIFY(capture.toBmp().isEmpty());
    // The image is what the bitmap file image decodes to.
    capture.grab();
    // image goes in unconverted, and QCOMPARE also compares the formats of images, so grabImage
    // itself has to return Format_RGB32.
    QCOMPARE(QImage::fromData(capture.toBmp(), "BMP").convertToFormat(QImage::Format_RGB32), image);
}

void TestScreenCapture::emptyRectangles_data()
{
    QTest::addColumn<int>("width");
    QTest::addColumn<int>("height");
    QTest::newRow("zero width") << 0 << 5;
    QTest::newRow("zero height") << 5 << 0;
    QTest::newRow("negative width") << -4 << 5;
    QTest::newRow("negative height") << 5 << -1;
}

void TestScreenCapture::emptyRectangles()
{
    QFETCH(int, width);
    QFETCH(int, height);
    CScreenCapture capture(nullptr, 1, 1, width, height);
    capture.grab();
    QVERIFY(capture.toBmp().isEmpty());
    QVERIFY(capture.grabImage().isNull());
    const QString file = imageFolder() + QStringLiteral("/emptyRect.png");
    // A file left by an earlier run would fail the check below.
    QFile::remove(file);
    QCOMPARE(CMouseMove::grabSize(1, 1, width, height, QStringLiteral("emptyRect")), 0);
    QVERIFY(!QFile::exists(file));
    // The screen is never asked for such a rectangle.
    QCOMPARE(m_fake->captures(), 0);
}

void TestScreenCapture::grabSizeMeasuresAndSaves()
{
    const QRect rect(4, 6, 40, 30);
    const QByteArray expected = png(m_screen.copy(rect));
    const QString file = imageFolder() + QStringLiteral("/shenqsize.png");
    QFile::remove(file);
    QCOMPARE(CMouseMove::grabSize(4, 6, 40, 30, QStringLiteral("shenqsize")), expected.size());
    QFile saved(file);
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), expected);
    saved.close();

    // A later measure replaces the file; an unnamed one writes none.
    QImage blank(m_screen.size(), QImage::Format_RGB32);
    blank.fill(Qt::white);
    m_fake->setScreen(blank);
    const QByteArray later = png(blank.copy(rect));
    QCOMPARE(CMouseMove::grabSize(4, 6, 40, 30, QStringLiteral("shenqsize")), later.size());
    QVERIFY(saved.open(QIODevice::ReadOnly));
    QCOMPARE(saved.readAll(), later);
    saved.close();
    const int before = QDir(imageFolder()).entryList(QDir::Files).size();
    QVERIFY(CMouseMove::grabSize(4, 6, 40, 30, QString()) > 0);
    QCOMPARE(QDir(imageFolder()).entryList(QDir::Files).size(), before);
}

void TestScreenCapture::grabSizeWithoutImageFolder()
{
    // Undoes the mkpath of init. The size must still be measured, while the file must not appear;
    // init makes the folder again for any test that follows.
    QVERIFY(QDir(imageFolder()).removeRecursively());
    const int size = CMouseMove::grabSize(0, 0, 64, 48, QStringLiteral("mainsize"));
    QCOMPARE(size, png(m_screen).size());
    QVERIFY(!QFile::exists(imageFolder() + QStringLiteral("/mainsize.png")));
}

QTEST_MAIN(TestScreenCapture)
#include "TestScreenCapture.moc"
