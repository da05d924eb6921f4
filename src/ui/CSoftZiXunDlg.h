#pragma once

#include <QDialog>

// The support contact: the QQ number with a chat link, and the web site.
class CSoftZiXunDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftZiXunDlg(QWidget *parent = nullptr);

    // QQ's web chat link for a number.
    static QString chatUrl(const QString &qq);
};
