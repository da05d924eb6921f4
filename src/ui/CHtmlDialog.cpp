/*
 * Lays out one CHtmlBrowser in a dialog of fixed size and passes the address of a clicked link to
 * the desktop.
 */
#include "CHtmlDialog.h"

#include "CCommonFun.h"
#include "CHtmlBrowser.h"

#include <QDesktopServices>
#include <QIcon>
#include <QUrl>
#include <QVBoxLayout>

CHtmlDialog::CHtmlDialog(QWidget *parent, const QString &icon, const QSize &size,
                         const QString &resource)
    : QDialog(parent), m_browser(new CHtmlBrowser(resource, this))
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    CCommonFun::setBackground(this, 255, 255, 255);
    setWindowIcon(QIcon(icon));
    setFixedSize(size);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_browser);
    // The browser has link opening switched off, so without this connection a click would do
    // nothing.
    connect(m_browser, &QTextBrowser::anchorClicked, this, &CHtmlDialog::anchorClickedSlot);
}

void CHtmlDialog::anchorClickedSlot(const QUrl &url)
{
    QDesktopServices::openUrl(url);
}
