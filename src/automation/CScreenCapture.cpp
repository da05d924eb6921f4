#include "CScreenCapture.h"

#include "CDesktopServices.h"

#include <QtEndian>

#include <cstring>

namespace {
constexpr int kHeaderSize = 54;
constexpr int kInfoHeaderSize = 40;
} // namespace

CScreenCapture::CScreenCapture(QObject *parent, int x, int y, int width, int height)
    : QObject(parent), m_rect(x, y, width, height), m_width(width), m_height(height)
{
}

void CScreenCapture::grab()
{
    m_copy = QImage();
    if (m_width <= 0 || m_height <= 0)
        return;
    const QImage copy = CDesktopServices::instance()->copyScreen(m_rect);
    if (copy.size() == m_rect.size())
        m_copy = copy.convertToFormat(QImage::Format_RGB32);
}

QByteArray CScreenCapture::toBmp() const
{
    if (m_copy.isNull())
        return {};
    const qsizetype rowBytes = ((qsizetype(m_width) * m_bitCount + 31) / 32) * 4;
    const qsizetype total = rowBytes * m_height + kHeaderSize;
    QByteArray bmp(total, Qt::Uninitialized);
    std::memset(bmp.data(), 0, kHeaderSize);
    auto *data = reinterpret_cast<uchar *>(bmp.data());
    qToLittleEndian<quint16>(0x4D42, data);
    qToLittleEndian<quint32>(quint32(total), data + 2);
    qToLittleEndian<quint32>(kHeaderSize, data + 10);
    qToLittleEndian<quint32>(kInfoHeaderSize, data + 14);
    qToLittleEndian<qint32>(m_width, data + 18);
    // A positive height: the rows run from the bottom up.
    qToLittleEndian<qint32>(m_height, data + 22);
    qToLittleEndian<quint16>(1, data + 26);
    qToLittleEndian<quint16>(quint16(m_bitCount), data + 28);
    for (int row = 0; row < m_height; ++row) {
        const auto *source =
            reinterpret_cast<const QRgb *>(m_copy.constScanLine(m_height - 1 - row));
        uchar *target = data + kHeaderSize + row * rowBytes;
        // Blue, green, red and a zero byte, as plain RGB bitmaps hold them.
        for (int x = 0; x < m_width; ++x)
            qToLittleEndian<quint32>(source[x] & 0x00ffffffu, target + 4 * x);
    }
    return bmp;
}

QImage CScreenCapture::grabImage()
{
    grab();
    // No detour through the bitmap file image: encoding and decoding it would cost a third of
    // the measure and give the same pixels.
    QImage image = m_copy;
    m_copy = QImage();
    return image;
}
