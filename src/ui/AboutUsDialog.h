#pragma once

#include <QDialog>

class QLabel;
class QPushButton;

// Title, slogan, version, maker, web site and the folder the program writes in; can be dragged
// from anywhere on it.
class AboutUsDialog : public QDialog
{
    Q_OBJECT

public:
    explicit AboutUsDialog(QWidget *parent = nullptr);

    // The version part of a title: from its first capital V to the end, else the whole title.
    static QString versionOf(const QString &title);
    // The web site line with its link, shared with the consult dialog.
    static QString siteLine();

    QPushButton *okButton() const { return m_okButton; }

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;

private:
    int m_dragOffsetX = 0;
    int m_dragOffsetY = 0;
    bool m_dragging = false;
    QLabel *m_titleLabel;
    QLabel *m_sloganLabel;
    QLabel *m_versionLabel;
    QLabel *m_developerLabel;
    QLabel *m_siteLabel;
    QLabel *m_folderLabel;
    QLabel *m_picLabel;
    QPushButton *m_okButton;
};
