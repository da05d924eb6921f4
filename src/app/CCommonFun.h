#pragma once

#include <QObject>
#include <QString>
#include <QUrl>

#include "CConfig.h"

class QWidget;

// Small operations several windows share. Stateless: every member is static.
class CCommonFun : public QObject
{
    Q_OBJECT

public:
    CCommonFun() = delete;

    // The program's standard message box: white, one button "确定", modal.
    static int showMessage(const QString &title, const QString &text, QWidget *parent);
    // Qt's own Chinese texts (the file dialog, standard buttons such as "OK") from the
    // distribution's Qt translations; false, logged, when they are not installed.
    static bool installQtTranslation();
    // Tells the user that a password was not saved because its key could not be had, and why.
    static void showSecretNotSaved(QWidget *parent);
    // Tells the user that stored passwords could not be opened by the settings' last load,
    // which ones, where to enter them again, and why; nothing when all were opened.
    static void showSecretsNotOpened(const CConfig &config, QWidget *parent);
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

    // An address of a web page (http or https, with a host): the only kind the program opens
    // from page or record contents, which could otherwise name local files or other handlers.
    static bool isWebAddress(const QUrl &url);
    // Opens a link with the desktop's browser; where none opens it, a message gives the
    // address to copy instead of nothing happening. False then.
    static bool openLink(const QUrl &url, QWidget *parent);

    // Loads the address in a hidden browser page and returns its HTML once loaded.
    static QString loadHtml(const QUrl &url);

    // Makes the settings object, with the category renewal its loads run when the settings
    // ask for one, and loads every setting.
    static void createConfig(CConfig::SpeciesRenewal renewal);

    // The folder the program writes its files in (settings, screenshots, log, mail log, answer
    // page): the program folder when it is writable and not an installed one (the package
    // puts a marker file beside the executable), else the user's program folder, closed to
    // other users and made with copies of the shipped files. Chosen once per run.
    static QString programDataFolder();
    // The choice behind programDataFolder(), for any pair of folders.
    static QString chooseProgramDataFolder(const QString &programFolder, bool programFolderWritable,
                                           const QString &userFolder);
    // Whether files can be made and changed in the folder by this process.
    static bool folderWritable(const QString &folder);
    // Names the folder in use in the log; false when it cannot be written. Changes no
    // permissions: on Linux only the owner may change them, and widening them is not ours.
    static bool prepareProgramFolder();
};
