#pragma once

#include <QDialog>
#include <QStringList>

// Shows the pictures kept for a journal entry, one tab each; a picture whose file is gone
// says so in its tab.
class CPictureViewDlg : public QDialog
{
    Q_OBJECT

public:
    CPictureViewDlg(const QString &folder, const QStringList &names, QWidget *parent = nullptr);
};
