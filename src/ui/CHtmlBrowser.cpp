/*
 * Reads an HTML resource into the browser once, at construction, and can wrap such a browser in a
 * fixed-size window of its own.
 */
#include "CHtmlBrowser.h"

#include "CCommonFun.h"

#include <QDialog>
#include <QFile>
#include <QVBoxLayout>

CHtmlBrowser::CHtmlBrowser(const QString &resource, QWidget *parent) : QTextBrowser(parent)
{
    setStyleSheet(QStringLiteral("QTextBrowser{border-width:0;border-style:outset}"));
    // A click then only emits anchorClicked, and the page shown stays.
    setOpenLinks(false);
    QFile file(resource);
    if (file.open(QIODevice::ReadOnly | QIODevice::Text))
        setHtml(QString::fromUtf8(file.readAll()));
}

QDialog *CHtmlBrowser::showHelpWindow(const QString &title, const QSize &size,
                                      const QString &resource, Qt::WindowFlags flags)
{
    // Without a parent nothing here deletes the window; that is left to the caller, through the
    // returned pointer.
    auto *window = new QDialog(nullptr, flags & ~Qt::WindowContextHelpButtonHint);
    window->setWindowTitle(title);
    window->setFixedSize(size);
    CCommonFun::setBackground(window, 255, 255, 255);
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(new CHtmlBrowser(resource, window));
    window->show();
    return window;
}
