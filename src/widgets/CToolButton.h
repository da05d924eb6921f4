#pragma once

#include <QWidget>

class QEnterEvent;
class QLabel;

// A picture over a caption, highlighted in amber while the mouse is over it or presses it.
// Any mouse button clicks it.
class CToolButton : public QWidget
{
    Q_OBJECT

public:
    CToolButton(const QString &picName, QWidget *parent, int height);

    void setText(const QString &text);
    QString text() const;

signals:
    void myToolClicked();

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    void setHighlight(int alpha);

    QLabel *m_textLabel;
    int m_height;
};
