#pragma once

#include <QPixmap>
#include <QPushButton>

class QEnterEvent;

// A push button painted from a strip of four pictures side by side: normal, mouse over,
// pressed and one that is never shown.
class PushButton : public QPushButton
{
    Q_OBJECT

public:
    explicit PushButton(QWidget *parent = nullptr);

    // Loads the strip and fixes the button's size to one picture.
    void setPicName(const QString &picName);

    int status() const { return m_status; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setStatus(int status);

    int m_status = 0;
    QPixmap m_pixmap;
    int m_picWidth = 0;
    int m_picHeight = 0;
    bool m_mousePress = false;
};
