/*
 * Paints a button from one frame of a picture strip laid out side by side. Mouse events set a
 * status number, setStatus asks for a repaint, and paintEvent uses the number as the frame's
 * index.
 */
#include "PushButton.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int kNormal = 0;
constexpr int kHover = 1;
constexpr int kPressed = 2;
} // namespace

PushButton::PushButton(QWidget *parent) : QPushButton(parent) {}

void PushButton::setPicName(const QString &picName)
{
    m_pixmap.load(picName);
    m_picWidth = m_pixmap.width() / 4;
    m_picHeight = m_pixmap.height();
    setFixedSize(m_picWidth, m_picHeight);
}

void PushButton::setStatus(int status)
{
    m_status = status;
    update();
}

void PushButton::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    m_mousePress = true;
    setStatus(kPressed);
}

void PushButton::mouseReleaseEvent(QMouseEvent *event)
{
    // The press grabbed the mouse, so the release arrives here wherever it happens.
    if (!m_mousePress) {
        event->ignore();
        return;
    }
    m_mousePress = false;
    setStatus(kHover);
    // The handlers do not call QPushButton's own, so the signal has to be sent by hand.
    emit clicked(false);
}

void PushButton::enterEvent(QEnterEvent *)
{
    setStatus(kHover);
}

void PushButton::leaveEvent(QEvent *)
{
    setStatus(kNormal);
}

void PushButton::paintEvent(QPaintEvent *)
{
    QPainter painter(this);
    // With an 80-pixel strip a frame is 20 wide, so kPressed (2) copies from x = 40.
    painter.drawPixmap(rect(), m_pixmap, QRect(m_picWidth * m_status, 0, m_picWidth, m_picHeight));
}
