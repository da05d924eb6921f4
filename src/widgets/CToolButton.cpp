/*
 * Draws a clickable toolbar button, a picture above a text, whose state shows only in the opacity
 * of one background colour. The mouse handlers pass an alpha to setHighlight, which puts it into
 * the palette; Qt then fills the background from there before paintEvent cuts the widget to a
 * rounded shape. A click is reported on release, not on press.
 */
#include "CToolButton.h"

#include <QBitmap>
#include <QEnterEvent>
#include <QLabel>
#include <QPainter>
#include <QPixmap>
#include <QVBoxLayout>

namespace {
constexpr int kAlphaNone = 0;
constexpr int kAlphaHover = 120;
constexpr int kAlphaPressed = 180;
constexpr qreal kCornerRadius = 5;
} // namespace

CToolButton::CToolButton(const QString &picName, QWidget *parent, int height)
    : QWidget(parent), m_textLabel(new QLabel(this)), m_height(height)
{
    // A picture that cannot be loaded gives a null pixmap of size 0x0, so its label takes no room
    // and the text stands alone.
    const QPixmap pixmap(picName);
    auto *picLabel = new QLabel(this);
    picLabel->setPixmap(pixmap);
    picLabel->setFixedSize(pixmap.size());

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(4, 2, 4, 2);
    layout->setSpacing(0);
    layout->addWidget(picLabel, 0, Qt::AlignHCenter);
    layout->addWidget(m_textLabel, 0, Qt::AlignHCenter);

    // Without this Qt would not paint the palette's Window brush, and setHighlight would change
    // nothing visible.
    setAutoFillBackground(true);
    setHighlight(kAlphaNone);
    setFixedHeight(m_height);
}

void CToolButton::setText(const QString &text)
{
    m_textLabel->setText(text);
}

QString CToolButton::text() const
{
    return m_textLabel->text();
}

void CToolButton::setHighlight(int alpha)
{
    QPalette palette = this->palette();
    // Alpha 0 lets the parent show through; 180 of 255 covers it by about 70 percent.
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(255, 193, 37, alpha)));
    setPalette(palette);
}

void CToolButton::mousePressEvent(QMouseEvent *)
{
    setHighlight(kAlphaPressed);
}

void CToolButton::mouseReleaseEvent(QMouseEvent *)
{
    setHighlight(kAlphaHover);
    emit myToolClicked();
}

void CToolButton::enterEvent(QEnterEvent *)
{
    setHighlight(kAlphaHover);
}

void CToolButton::leaveEvent(QEvent *)
{
    setHighlight(kAlphaNone);
}

void CToolButton::paintEvent(QPaintEvent *)
{
    // Only the rounded area shows; the mask follows the size, so it is rebuilt each time.
    QBitmap mask(size());
    mask.fill(Qt::color0);
    QPainter painter(&mask);
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(Qt::NoPen);
    painter.setBrush(Qt::color1);
    painter.drawRoundedRect(mask.rect(), kCornerRadius, kCornerRadius, Qt::AbsoluteSize);
    // The painter must let go of the bitmap before it is used as the mask.
    painter.end();
    setMask(mask);
}
