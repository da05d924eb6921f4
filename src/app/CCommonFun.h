#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

class QWidget;

// Small operations several windows share. Stateless: every member is static.
class CCommonFun : public QObject
{
    Q_OBJECT

public:
    CCommonFun() = delete;

    // The program's standard message box: white, one button "确定", modal.
    static int showMessage(const QString &title, const QString &text, QWidget *parent);
    // Tells the user that a password was not saved because its key could not be had, and why.
    static void showSecretNotSaved(QWidget *parent);
    static void setBackground(QWidget *widget, int red, int green, int blue);
    // The main window colour, RGB(119,157,238).
    static void setMainBackground(QWidget *widget);

    // The foreground window's title; empty when there is no foreground window.
    static QString foregroundTitle();
    // The executable file name of the process that owns the foreground window.
    static QString foregroundExeName();
    // A process's executable file name (no folder); empty when there is no such process.
    static QString processExeName(quint32 pid);
    // Makes the first window below the top of the stacking order with exactly that title a
    // topmost window. False when the top window already has the title or none has it.
    static bool setTopWindow(const QString &title);
    // The foreground test: the foreground window belongs to a process running this program's
    // executable (names compared in lower case).
    static bool programInFront();

    // Loads the address in a hidden browser page and returns its HTML once loaded.
    static QString loadHtml(const QUrl &url);

    // Makes the settings object and loads every setting.
    static void createConfig();

    // Gives the user running the program the right to change files in the program folder.
    static bool prepareProgramFolder();
    // Adds rights to read, write, execute and delete for the trustee, inherited by what is
    // made inside the folder. False when the folder's access list cannot be changed.
    static bool grantFolderAccess(const QString &folder, const QString &trustee);
    // Sets the trustee's rights on the folder and its direct children; reports to the log.
    static void protectFolderAccess(const QString &folder, const QString &trustee);

    // The name of the account that runs the program.
    static QString currentUserName();
};
