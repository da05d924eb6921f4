#include "CCommonFun.h"

#include "CAppState.h"
#include "CConfig.h"
#include "CDesktopServices.h"
#include "CLocalWait.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMessageBox>
#include <QPalette>
#include <QPushButton>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWidget>

#include <acl/libacl.h>
#include <cerrno>
#include <pwd.h>
#include <sys/acl.h>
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
    // Made before the page: a page that goes away with an answer pending answers it then.
    QString html;
    CLocalWait read(CAppState::ms_pageTimeoutMs);
    // An off-the-record profile of its own: the hidden page leaves no cookies behind.
    QWebEngineProfile profile;
    QWebEnginePage page(&profile);
    CLocalWait loaded(CAppState::ms_pageTimeoutMs);
    QObject::connect(&page, &QWebEnginePage::loadFinished, &loaded, &CLocalWait::finish);
    page.load(url);
    const CLocalWait::Outcome load = loaded.exec();
    if (load == CLocalWait::Outcome::TimedOut)
        qDebug().noquote() << QStringLiteral("隐藏网页加载超时:") + url.toString();
    if (load != CLocalWait::Outcome::Finished)
        return {};

    page.toHtml([&html, &read](const QString &result) {
        html = result;
        read.finish();
    });
    if (read.exec() == CLocalWait::Outcome::TimedOut)
        qDebug().noquote() << QStringLiteral("隐藏网页读取超时:") + url.toString();
    return html;
}

void CCommonFun::createConfig(CConfig::SpeciesRenewal renewal)
{
    auto *config = new CConfig(nullptr, std::move(renewal));
    CAppState::ms_config = config;
    config->loadConfig();
}

QString CCommonFun::currentUserName()
{
    const passwd *user = getpwuid(geteuid());
    return user ? QString::fromLocal8Bit(user->pw_name) : QString();
}

bool CCommonFun::prepareProgramFolder()
{
    const QString folder = QCoreApplication::applicationDirPath();
    const QString trustee = currentUserName();
    protectFolderAccess(folder, trustee);
    return grantFolderAccess(folder, trustee);
}

namespace {
constexpr acl_perm_t kFolderRights[] = {ACL_READ, ACL_WRITE, ACL_EXECUTE};

// Sets the trustee's entry in the list to read, write and execute (on a folder, write is
// what lets files in it be made and deleted), adding the entry when missing, and recomputes
// the mask so the rights take effect.
bool setUserEntry(acl_t *acl, uid_t uid)
{
    acl_entry_t entry = nullptr;
    bool found = false;
    for (int which = ACL_FIRST_ENTRY; acl_get_entry(*acl, which, &entry) == 1;
         which = ACL_NEXT_ENTRY) {
        acl_tag_t tag;
        if (acl_get_tag_type(entry, &tag) != 0)
            return false;
        if (tag != ACL_USER)
            continue;
        auto *qualifier = static_cast<uid_t *>(acl_get_qualifier(entry));
        found = qualifier && *qualifier == uid;
        acl_free(qualifier);
        if (found)
            break;
    }
    if (!found) {
        if (acl_create_entry(acl, &entry) != 0 || acl_set_tag_type(entry, ACL_USER) != 0 ||
            acl_set_qualifier(entry, &uid) != 0)
            return false;
    }
    acl_permset_t permset;
    if (acl_get_permset(entry, &permset) != 0 || acl_clear_perms(permset) != 0)
        return false;
    for (acl_perm_t right : kFolderRights) {
        if (acl_add_perm(permset, right) != 0)
            return false;
    }
    return acl_set_permset(entry, permset) == 0 && acl_calc_mask(acl) == 0;
}

// Default lists apply to what is made later; a new one starts from the folder's own list.
acl_t defaultListOf(const QByteArray &path)
{
    acl_t acl = acl_get_file(path.constData(), ACL_TYPE_DEFAULT);
    if (acl && acl_entries(acl) > 0)
        return acl;
    if (acl)
        acl_free(acl);
    return acl_get_file(path.constData(), ACL_TYPE_ACCESS);
}

bool userId(const QString &trustee, uid_t *uid)
{
    const passwd *user = getpwnam(trustee.toLocal8Bit().constData());
    if (!user)
        return false;
    *uid = user->pw_uid;
    return true;
}

bool addUserRights(const QByteArray &path, acl_type_t type, uid_t uid)
{
    acl_t acl = type == ACL_TYPE_DEFAULT ? defaultListOf(path)
                                         : acl_get_file(path.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return false;
    const bool ok = setUserEntry(&acl, uid) && acl_set_file(path.constData(), type, acl) == 0;
    acl_free(acl);
    return ok;
}
} // namespace

bool CCommonFun::grantFolderAccess(const QString &folder, const QString &trustee)
{
    uid_t uid;
    if (!userId(trustee, &uid))
        return false;
    const QByteArray path = QFile::encodeName(folder);
    return addUserRights(path, ACL_TYPE_ACCESS, uid) && addUserRights(path, ACL_TYPE_DEFAULT, uid);
}

void CCommonFun::protectFolderAccess(const QString &folder, const QString &trustee)
{
    uid_t uid;
    if (!userId(trustee, &uid))
        return;
    const QByteArray path = QFile::encodeName(folder);
    acl_t acl = acl_get_file(path.constData(), ACL_TYPE_ACCESS);
    if (!acl)
        return;
    qDebug().noquote() << "addGroup sucess1\n";
    if (!setUserEntry(&acl, uid)) {
        qDebug().noquote() << QStringLiteral("addGroup failss") + QString::number(errno);
        acl_free(acl);
        return;
    }
    qDebug().noquote() << "addGroup sucess2\n";
    bool written = acl_set_file(path.constData(), ACL_TYPE_ACCESS, acl) == 0;
    acl_free(acl);
    // The folder and its direct children, no further.
    const QDir dir(folder);
    const QStringList children =
        dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QString &child : children) {
        const QFileInfo info(dir.filePath(child));
        if (info.isSymLink())
            continue;
        written =
            addUserRights(QFile::encodeName(info.filePath()), ACL_TYPE_ACCESS, uid) && written;
    }
    qDebug().noquote() << (written ? "addGroup sucess3\n" : "addGroup fail\n");
}
