#pragma once

#include <QByteArray>
#include <QImage>
#include <QObject>
#include <QRect>

// One copy of one screen rectangle, as 32-bit pixels. Parts outside the screen come out black.
// The change measure takes the pixels as they are (grabImage); the copy can also be handed out
// as a Windows bitmap file image (toBmp), which only the tests and the capture benchmark read.
class CScreenCapture : public QObject
{
    Q_OBJECT

public:
    CScreenCapture(QObject *parent, int x, int y, int width, int height);

    // Copies the rectangle from the screen; no copy when the size is zero or negative or the
    // screen cannot be read.
    void grab();
    // The bitmap file image of the copy (32-bit pixels, rows from the bottom up); empty when
    // there is none.
    QByteArray toBmp() const;
    // grab, then the copied image itself, the same pixels toBmp would carry; the copy is
    // released. A null image when nothing was copied.
    QImage grabImage();

private:
    QImage m_copy;
    QRect m_rect;
    int m_width;
    int m_height;
    const int m_bitCount = 32;
};
