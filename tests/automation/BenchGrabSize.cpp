#include "CAppState.h"
#include "CMouseMove.h"
#include "CScreenCapture.h"

#include <QApplication>
#include <QBuffer>
#include <QLinearGradient>
#include <QPainter>
#include <QScreen>
#include <QTest>

namespace {
// Something like a shop page: text in several sizes, pictures with gradients, coloured bars.
class BusyPage : public QWidget
{
protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter painter(this);
        painter.fillRect(rect(), Qt::white);
        for (int i = 0; i < 12; ++i) {
            QLinearGradient gradient(0, 0, 200, 150);
            gradient.setColorAt(0, QColor::fromHsv(i * 30, 180, 230));
            gradient.setColorAt(1, QColor::fromHsv(i * 30 + 90, 120, 120));
            painter.fillRect(QRect(20 + (i % 4) * 320, 20 + (i / 4) * 280, 200, 150), gradient);
        }
        QFont font = painter.font();
        for (int line = 0; line < 70; ++line) {
            font.setPixelSize(11 + line % 5);
            painter.setFont(font);
            painter.setPen(QColor::fromHsv(line * 17 % 360, 200, 90));
            painter.drawText(
                QPoint(230 + (line % 3) * 20, 14 + line * 12),
                QStringLiteral("试用商品 %1 免费申请 %2 份 剩余 %3 天 Item description text")
                    .arg(line * 7919 % 10000)
                    .arg(line % 9 + 1)
                    .arg(line % 5));
        }
    }
};

int pngSize(const QImage &image)
{
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG", -1);
    return int(png.size());
}
} // namespace

// The change measure on the largest watched rectangle: the whole measure, the capture alone,
// the PNG encoding alone, and the bitmap file image written and decoded, which the capture
// leaves out.
class BenchGrabSize : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void grabSize();
    void capture();
    void bitmapRoundTrip();
    void pngEncoding();

private:
    BusyPage m_page;
};

void BenchGrabSize::initTestCase()
{
    // The interface's scale as the program takes it at start; the page covers the watched part.
    CAppState::ms_pixelRatio = QGuiApplication::primaryScreen()->devicePixelRatio();
    const QRect watched = CMouseMove::watchedRect();
    m_page.setWindowFlags(Qt::FramelessWindowHint);
    m_page.setGeometry(
        QRect(watched.topLeft(), (QSizeF(watched.size()) / CAppState::ms_pixelRatio).toSize()));
    m_page.show();
    QVERIFY(QTest::qWaitForWindowExposed(&m_page));
    QTest::qWait(300);
}

void BenchGrabSize::grabSize()
{
    const QRect rect = CMouseMove::watchedRect();
    int size = 0;
    QBENCHMARK
    {
        size = CMouseMove::grabSize(rect.x(), rect.y(), rect.width(), rect.height(), QString());
    }
    QVERIFY(size > 0);
}

void BenchGrabSize::capture()
{
    const QRect rect = CMouseMove::watchedRect();
    QImage image;
    QBENCHMARK
    {
        CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
        image = capture.grabImage();
    }
    QCOMPARE(image.size(), rect.size());
}

void BenchGrabSize::bitmapRoundTrip()
{
    const QRect rect = CMouseMove::watchedRect();
    CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
    capture.grab();
    QImage image;
    QBENCHMARK
    {
        image = QImage::fromData(capture.toBmp(), "BMP");
    }
    QCOMPARE(image.size(), rect.size());
}

void BenchGrabSize::pngEncoding()
{
    const QRect rect = CMouseMove::watchedRect();
    CScreenCapture capture(nullptr, rect.x(), rect.y(), rect.width(), rect.height());
    const QImage image = capture.grabImage();
    int size = 0;
    QBENCHMARK
    {
        size = pngSize(image);
    }
    QVERIFY(size > 0);
    // The measure and the encoding alone, on one white pixel of the page's corner, give the
    // bytes of a PNG file worked out by hand: signature 8, header chunk 12 + 13, resolution
    // chunk 12 + 9, data chunk 12 + the zlib stream of the one row, end chunk 12. The row is
    // its filter byte 0 and ff ff ff; deflated with the fixed codes: 3 bits of block header,
    // 8 for the 0, 9 for each ff, 7 for the block's end, 45 bits in 6 bytes; with the
    // stream's header 2 and its check 4, 12 bytes. In all 8 + 25 + 21 + 24 + 12 = 90.
    QCOMPARE(pngSize(image.copy(0, 0, 1, 1)), 90);
    QCOMPARE(CMouseMove::grabSize(0, 0, 1, 1, QString()), 90);
}

QTEST_MAIN(BenchGrabSize)
#include "BenchGrabSize.moc"
