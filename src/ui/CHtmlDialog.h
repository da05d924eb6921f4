#pragma once

#include <QDialog>

class CHtmlBrowser;
class QUrl;

// An information dialog that shows one HTML page of the resources; its links open in the
// desktop's default handler, never inside the dialog.
class CHtmlDialog : public QDialog
{
    Q_OBJECT

public:
    CHtmlDialog(QWidget *parent, const QString &icon, const QSize &size, const QString &resource);

    CHtmlBrowser *browser() const { return m_browser; }

public slots:
    void anchorClickedSlot(const QUrl &url);

private:
    CHtmlBrowser *m_browser;
};
