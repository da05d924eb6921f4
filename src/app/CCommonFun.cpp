#include "CCommonFun.h"

#include "CAppState.h"
#include "CConfig.h"
#include "CDesktopServices.h"
#include "CHiddenPage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QStandardPaths>
#include <QWebEnginePage>
#include <QWidget>

#include <unistd.h>

int CCommonFun::showMessage(const QString &title, const QString &text, QWidget *parent)
{
    auto *box = new QMessageBox(parent);
    box->setWindowTitle(title);
    box->setStyleSheet(QStringLiteral("background-color:white"));
    box->setText(text);
    box->addButton(QStringLiteral("确定"), QMessageBox::ActionRole);
    const int result = box->exec();
    if (!parent)
        box->deleteLater();
    return result;
}

void CCommonFun::setBackground(QWidget *widget, int red, int green, int blue)
{
    QPalette palette = widget->palette();
    palette.setBrush(QPalette::All, QPalette::Window, QBrush(QColor(red, green, blue, 255)));
    widget->setPalette(palette);
}

void CCommonFun::setMainBackground(QWidget *widget)
{
    setBackground(widget, 119, 157, 238);
}

QString CCommonFun::foregroundTitle()
{
    CDesktopServices *services = CDesktopServices::instance();
    const CDesktopServices::WindowId window = services->foregroundWindow();
    return window ? services->windowTitle(window) : QString();
}

QString CCommonFun::foregroundExeName()
{
    CDesktopServices *services = CDesktopServices::instance();
    const CDesktopServices::WindowId window = services->foregroundWindow();
    return window ? processExeName(quint32(services->windowProcessId(window))) : QString();
}

QString CCommonFun::processExeName(quint32 pid)
{
    return CDesktopServices::instance()->processExeName(pid);
}

bool CCommonFun::setTopWindow(const QString &title)
{
    CDesktopServices *services = CDesktopServices::instance();
    const QList<CDesktopServices::WindowId> windows = services->topLevelWindows();
    if (windows.isEmpty())
        return false;
    const QString topTitle = services->windowTitle(windows.first());
    if (!topTitle.isEmpty() && topTitle == title)
        return false;
    for (qsizetype i = 1; i < windows.size(); ++i) {
        const QString windowTitle = services->windowTitle(windows.at(i));
        if (!windowTitle.isEmpty() && windowTitle == title)
            return services->makeTopmost(windows.at(i));
    }
    return false;
}

bool CCommonFun::programInFront()
{
    // No foreground window gives no name, which must not pass for ours.
    const QString foreground = foregroundExeName();
    return !foreground.isEmpty() && foreground.toLower() == CAppState::ms_exeName.toLower();
}

QString CCommonFun::loadHtml(const QUrl &url)
{
    // The program's hidden page, clean for this use: no cookies from any earlier load.
    const CHiddenPage::Lease lease;
    QWebEnginePage &page = *lease.page();
    bool loaded = false;
    QEventLoop loop;
    const QMetaObject::Connection finished =
        QObject::connect(&page, &QWebEnginePage::loadFinished, &loop, [&](bool ok) {
            loaded = ok;
            loop.quit();
        });
    page.load(url);
    loop.exec();
    QObject::disconnect(finished);
    // A failed load must not answer with whatever the page showed before.
    if (!loaded)
        return {};

    QString html;
    QEventLoop htmlLoop;
    page.toHtml([&html, &htmlLoop](const QString &result) {
        html = result;
        htmlLoop.quit();
    });
    htmlLoop.exec();
    return html;
}

void CCommonFun::createConfig(CConfig::SpeciesRenewal renewal)
{
    auto *config = new CConfig(nullptr, std::move(renewal));
    CAppState::ms_config = config;
    config->loadConfig();
}

QString CCommonFun::programDataFolder()
{
    static const QString folder = [] {
        const QString programFolder = QCoreApplication::applicationDirPath();
        return chooseProgramDataFolder(programFolder, folderWritable(programFolder),
                                       userProgramFolder());
    }();
    return folder;
}

QString CCommonFun::userProgramFolder()
{
    const QString data = QStandardPaths::writableLocation(QStandardPaths::GenericDataLocation);
    return data.isEmpty() ? QString() : data + QStringLiteral("/KelmoraS");
}

QString CCommonFun::chooseProgramDataFolder(const QString &programFolder,
                                            bool programFolderWritable, const QString &userFolder)
{
    // Without a place of its own the program still reads the shipped files; its writes fail.
    if (programFolderWritable || userFolder.isEmpty() || !QDir().mkpath(userFolder))
        return programFolder;
    // The settings file and the answer page are rewritten while the program runs: each user
    // starts from a copy of the shipped one, made again should the user's copy be removed.
    for (const QString &name : {CAppState::ms_iniFileName, CAppState::ms_answerFileName}) {
        const QString shipped = programFolder + QLatin1Char('/') + name;
        const QString copy = userFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(copy) || !QFileInfo::exists(shipped))
            continue;
        if (QFile::copy(shipped, copy))
            QFile::setPermissions(copy, QFile::permissions(copy) | QFile::WriteOwner);
    }
    return userFolder;
}

bool CCommonFun::folderWritable(const QString &folder)
{
    return access(QFile::encodeName(folder).constData(), W_OK | X_OK) == 0;
}

bool CCommonFun::prepareProgramFolder()
{
    const QString folder = programDataFolder();
    qDebug().noquote() << QStringLiteral("数据文件夹:") + folder;
    if (folderWritable(folder))
        return true;
    qDebug().noquote() << QStringLiteral("数据文件夹不可写:") + folder;
    return false;
}
