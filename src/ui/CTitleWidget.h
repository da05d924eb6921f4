#pragma once

#include <QWidget>

#include <functional>

class PushButton;
class QLabel;

// The 20-pixel strip at the top of the frameless main window: title, minimise and quit.
class CTitleWidget : public QWidget
{
    Q_OBJECT

public:
    explicit CTitleWidget(QWidget *parent = nullptr);

    void setText(const QString &text);
    QString text() const;

    PushButton *minButton() const { return m_minButton; }
    PushButton *closeButton() const { return m_closeButton; }
    // Asked before the close button quits; false keeps the program open.
    void setQuitCheck(std::function<bool()> check) { m_quitCheck = std::move(check); }

signals:
    void sigShowMin();

private:
    PushButton *m_minButton;
    PushButton *m_closeButton;
    QLabel *m_titleLabel;
    std::function<bool()> m_quitCheck;
};
