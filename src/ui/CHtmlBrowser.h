#pragma once

#include <QTextBrowser>

class QDialog;

// A borderless text browser showing one HTML page of the program's resources. It never
// follows links itself; whoever holds it decides what a click on a link does.
class CHtmlBrowser : public QTextBrowser
{
    Q_OBJECT

public:
    // An unreadable resource leaves the browser empty.
    CHtmlBrowser(const QString &resource, QWidget *parent);

    // A help window of its own (no parent) filled by one page; shown, not modal, and kept
    // alive when closed.
    static QDialog *showHelpWindow(const QString &title, const QSize &size, const QString &resource,
                                   Qt::WindowFlags flags);
};
