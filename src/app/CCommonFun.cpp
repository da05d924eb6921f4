#include "CCommonFun.h"

#include "CAppState.h"
#include "CConfig.h"
#include "CDesktopServices.h"
#include "CHiddenPage.h"
#include "CLocalWait.h"
#include "CSecret.h"
#include "CUserFolders.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QFileInfo>
#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QPalette>
#include <QPointer>
#include <QPushButton>
#include <QTranslator>
#include <QWebEnginePage>
#include <QWidget>

#include <unistd.h>

namespace {
// Installed beside the executable with the program: the folder is an installed copy, not a
// build or a folder of the user's own.
const QString kInstalledMarker = QStringLiteral("kelmora-installed");
} // namespace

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

void CCommonFun::showSecretNotSaved(QWidget *parent)
{
    showMessage(QStringLiteral("提示"),
                QStringLiteral("<font color='red' size=5><B>密码没有保存！</B></font><BR>%1")
                    .arg(CSecret::keyProblem().toHtmlEscaped()),
                parent);
}

void CCommonFun::showSecretsNotOpened(const CConfig &config, QWidget *parent)
{
    if (config.unopenedSecrets().isEmpty())
        return;
    QStringList names;
    for (const QString &key : config.unopenedSecrets())
        names << (key == QStringLiteral("mail/passwd") ? QStringLiteral("邮箱密码(有奖参与)")
                                                       : QStringLiteral("登录密码(功能设置)"));
    const QString why = config.unopenedSecretsProblem().isEmpty()
                            ? QStringLiteral("密码是用另一个密钥保存的,例如设置文件来自别的用户。")
                            : config.unopenedSecretsProblem();
    showMessage(QStringLiteral("提示"),
                QStringLiteral("<font color='red' size=5><B>保存的密码无法打开！</B></font><BR>"
                               "请重新输入并保存:%1<BR>%2")
                    .arg(names.join(QStringLiteral("、")), why.toHtmlEscaped()),
                parent);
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

bool CCommonFun::isWebAddress(const QUrl &url)
{
    const QString scheme = url.scheme();
    return url.isValid() && !url.host().isEmpty() &&
           (scheme == QLatin1String("http") || scheme == QLatin1String("https"));
}

bool CCommonFun::openLink(const QUrl &url, QWidget *parent)
{
    if (QDesktopServices::openUrl(url))
        return true;
    qDebug().noquote() << QStringLiteral("没有浏览器打开链接:") + url.toString();
    showMessage(
        QStringLiteral("提示"),
        QStringLiteral("<font size=4>没有找到可以打开链接的浏览器,请复制下面的地址到浏览器中打开:"
                       "<br>%1</font>")
            .arg(url.toString().toHtmlEscaped()),
        parent);
    return false;
}

QString CCommonFun::loadHtml(const QUrl &url)
{
    // The program's hidden page, clean for this use: no cookies from any earlier load.
    const CHiddenPage::Lease lease;
    QWebEnginePage &page = *lease.page();
    bool ok = false;
    CLocalWait loaded(CAppState::ms_pageTimeoutMs);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loaded, [&ok, &loaded](bool result) {
        ok = result;
        loaded.finish();
    });
    page.load(url);
    const CLocalWait::Outcome load = loaded.exec();
    if (load == CLocalWait::Outcome::TimedOut)
        qDebug().noquote() << QStringLiteral("隐藏网页加载超时:") + url.toString();
    // A failed load must not answer with whatever the page showed before.
    if (load != CLocalWait::Outcome::Finished || !ok)
        return {};

    // The page outlives this call (the next use borrows it), so an answer that comes after
    // the deadline goes to shared state and finds the wait gone.
    const auto html = std::make_shared<QString>();
    CLocalWait read(CAppState::ms_pageTimeoutMs);
    const QPointer<CLocalWait> reader(&read);
    page.toHtml([html, reader](const QString &result) {
        *html = result;
        if (reader)
            reader->finish();
    });
    if (read.exec() == CLocalWait::Outcome::TimedOut)
        qDebug().noquote() << QStringLiteral("隐藏网页读取超时:") + url.toString();
    return *html;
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
                                       CUserFolders::dataFolder());
    }();
    return folder;
}

QString CCommonFun::chooseProgramDataFolder(const QString &programFolder,
                                            bool programFolderWritable, const QString &userFolder)
{
    // An installed program folder is the template of every user's folder and belongs to the
    // package: nobody writes there, not even the superuser, who may.
    const bool installed = QFileInfo::exists(programFolder + QLatin1Char('/') + kInstalledMarker);
    if (programFolderWritable && !installed)
        return programFolder;
    // Without a place of its own the program still reads the shipped files; its writes fail.
    // The folder holds the login name, the history and pictures of the screen: it is closed
    // to others before anything is written in it, also when an older version left it open.
    if (userFolder.isEmpty() || !CUserFolders::makePrivateFolder(userFolder))
        return programFolder;
    // The settings file and the answer page are rewritten while the program runs: each user
    // starts from a copy of the shipped one, made again should the user's copy be removed.
    // The copy is the user's own, whatever the shipped file's rights.
    for (const QString &name : {CAppState::ms_iniFileName, CAppState::ms_answerFileName}) {
        const QString shipped = programFolder + QLatin1Char('/') + name;
        const QString copy = userFolder + QLatin1Char('/') + name;
        if (QFileInfo::exists(copy) || !QFileInfo::exists(shipped))
            continue;
        if (QFile::copy(shipped, copy))
            QFile::setPermissions(copy, QFile::ReadOwner | QFile::WriteOwner);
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

bool CCommonFun::installQtTranslation()
{
    const QString folder = QLibraryInfo::path(QLibraryInfo::TranslationsPath);
    // Kept for the whole run: the application only holds a pointer to it.
    static QTranslator translator;
    if (!translator.load(QLocale(QLocale::Chinese, QLocale::China), QStringLiteral("qtbase"),
                         QStringLiteral("_"), folder)) {
        qDebug().noquote() << QStringLiteral("没有找到Qt的中文翻译:") + folder;
        return false;
    }
    return QCoreApplication::installTranslator(&translator);
}
