#pragma once

#include <QDialog>
#include <QStringList>

// Shows the pictures kept for a journal entry, one tab each; a picture whose file is gone
// says so in its tab.
class CPictureViewDlg : public QDialog
{
    Q_OBJECT

public:
    // A picture's tab: the step of the application it shows ("申请前", "点击免费申请后", "提交后"),
    // or its file name when it is none of them.
    static QString stepName(const QString &name);
    CPictureViewDlg(const QString &folder, const QStringList &names, QWidget *parent = nullptr);
};
