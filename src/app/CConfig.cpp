/*
 * Reads the INI file into CAppState's static members and offers static helpers that read or write
 * single values. The constructor insists that the file exists and registers the object in
 * CAppState::ms_config; loadConfig() must follow before the settings hold the file's values. A
 * load takes the display settings, the click positions for the desktop's size, the accounts and
 * limits, and the mail providers, then runs the category renewal if asked, and reads the numbered
 * lists last. Plain texts are stored as base64, while passwords are sealed by CSecret behind a
 * marker. Loading can also write: a password found in the older coded form is sealed on the spot.
 */
#include "CConfig.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CDesktopServices.h"
#include "CSecret.h"

#include <QDebug>
#include <QFile>
#include <QMessageBox>
#include <QSettings>

#include <cstdlib>

namespace {
// Tells a sealed password from a merely coded one. The colon is outside the base64 alphabet, so a
// value written by writeCodedText() cannot begin with this marker.
const QByteArray kSecretMarker = QByteArrayLiteral("enc1:");

// One measured desktop: its size, then the positions of the main button, the trial button and the
// trial's close button, in screen pixels. The rows are filled by position, so the order of these
// fields must match the table. A row counts just when both width and height are equal; nothing is
// scaled from a near size.
struct PositionDefaults
{
    int width, height;
    int mainX, mainY, tiBtnX, tiBtnY, tiCloseX, tiCloseY;
};

// Click position defaults of the screen sizes the buttons were measured on.
constexpr PositionDefaults kKnownScreens[] = {
    {1280, 800, 815, 572, 632, 576, 885, 308},
    {1440, 900, 897, 605, 710, 634, 966, 353},
    {1600, 900, 974, 554, 795, 622, 966, 353},
    {1024, 768, 684, 580, 507, 554, 757, 283},
};
// The close button's position on a desktop of any other size. Every loadPositions() call starts
// from this pair, and a matching row replaces it.
constexpr int kOtherTiCloseX = 884;
constexpr int kOtherTiCloseY = 306;

const QString kDefaultContactNumber = QStringLiteral("2850431966");
const QString kDefaultSite = QStringLiteral("https://www.kelmora.com");
const QString kDefaultSupport = QStringLiteral("2850431966");
const QString kDefaultTitle = QStringLiteral("KelmoraV5.4.2");
const QString kDefaultShouUrl =
    QStringLiteral("http://try.taobao.com/list.htm?#!/search/?tab=2&page=1");
const QString kDefaultLoginUrl = QStringLiteral("https://login.taobao.com/member/login.jhtml");
// %speid% and %pageid% are placeholders that are copied into CAppState as they stand; an address
// set under main/mourl needs them as well if category and page are to be filled in.
const QString kDefaultListUrl =
    QStringLiteral("http://try.taobao.com/list.htm?spm=a1z0i.1000799.0.0.B5l0GI&catid=100#!/"
                   "search/?o_cat_id=%speid%&page=%pageid%&tab=0&anchor=true");
const QString kDefaultTmallHost = QStringLiteral("detail.tmall.com");
const QString kDefaultTaobaoHost = QStringLiteral("item.taobao.com");

// Prize mail: the supported providers in the order they are tested, as (name, suffix, host).
struct MailProvider
{
    const char *name, *suffix, *host;
};
// The row order fixes the indexes of both ms_mailSuffixes and ms_mailSmtpHosts, so index 1 is the
// QQ suffix in one and the QQ host in the other. The name becomes part of the settings keys, as in
// mail/suffix163 and mail/smtp163; renaming a row would orphan values already stored under it.
constexpr MailProvider kMailProviders[] = {
    {"163", "@163.com", "smtp.163.com"},
    {"qq", "@qq.com", "smtp.qq.com"},
    {"126", "@126.com", "smtp.126.com"},
};
const QString kDefaultPrizeBox = QStringLiteral("prize@kelmora.com");
const QString kDefaultMailHelpUrl = QStringLiteral("https://www.kelmora.com/help/smtp.html");
} // namespace

// Finding the default path also chooses the data folder, which can copy the shipped settings file
// into the user's folder. That copy is thus in place before the other constructor tests for the
// file.
CConfig::CConfig(QObject *parent, SpeciesRenewal renewal)
    : CConfig(defaultIniPath(), parent, std::move(renewal))
{
}

// Needs a running QApplication, since a missing file is reported in a message box. In that case
// the process ends here, so a caller that gets an object back had a settings file at that moment.
CConfig::CConfig(const QString &iniPath, QObject *parent, SpeciesRenewal renewal)
    : QObject(parent), m_iniPath(iniPath), m_renewal(std::move(renewal))
{
    if (!QFile::exists(m_iniPath)) {
        qDebug() << "配置文件不存在";
        QMessageBox box(
            QMessageBox::Critical, QStringLiteral("错误"),
            QStringLiteral("<font color=red size=5>程序文件缺少,请重新安装程序</font>"));
        box.addButton(QStringLiteral("确定"), QMessageBox::AcceptRole);
        box.exec();
        // std::exit() does not unwind the stack: the box and the callers' local objects are not
        // destroyed. The shell sees the status -1 as 255.
        std::exit(-1);
    }
    // Values left by an earlier settings object go now; loadConfig() fills them again.
    CAppState::ms_speciesList.clear();
    CAppState::ms_pickedIds.clear();
    CAppState::ms_loginUrl.clear();
    // The object made last is the registered one, and iniPathInUse() follows it to its file.
    CAppState::ms_config = this;
}

CConfig::~CConfig()
{
    // A newer object may have registered itself since. Clearing the pointer without this test
    // would unregister that one while it is still in use.
    if (CAppState::ms_config == this)
        CAppState::ms_config = nullptr;
}

QString CConfig::defaultIniPath()
{
    return CCommonFun::programDataFolder() + QLatin1Char('/') + CAppState::ms_iniFileName;
}

// Static code that has no settings object at hand gets the registered object's file here, which
// may differ from the default when the object was made with a path of its own.
QString CConfig::iniPathInUse()
{
    return CAppState::ms_config ? CAppState::ms_config->iniPath() : defaultIniPath();
}

QString CConfig::positionGroup(const QSize &screen)
{
    // The size is written without a separator: 1440 by 900 gives "postion1440900". The spelling is
    // part of the stored name, so changing it would leave users' taught positions unread.
    return QStringLiteral("postion%1%2").arg(screen.width()).arg(screen.height());
}

QString CConfig::decodeCodedText(const QByteArray &stored)
{
    // QByteArray::fromBase64() skips characters outside the alphabet instead of failing, so a
    // damaged value yields some other text or none, not an error.
    return QString::fromUtf8(QByteArray::fromBase64(stored));
}

// Accepts both stored forms. A marked value loses its first five characters, is decoded from
// base64 and then opened with the key; an unmarked one is just decoded. An empty result from a
// marked value is what loadSecret() takes as a password that could not be opened.
QString CConfig::decodeSecret(const QByteArray &stored)
{
    if (!stored.startsWith(kSecretMarker))
        return decodeCodedText(stored);
    const QByteArray sealed = QByteArray::fromBase64(stored.mid(kSecretMarker.size()));
    return QString::fromUtf8(CSecret::unprotect(sealed));
}

// An empty result has two meanings: the text was empty, or it could not be sealed. writeSecret()
// tells them apart by looking at the text again.
QByteArray CConfig::encodeSecret(const QString &text)
{
    // An empty password needs no key, so a user can clear a stored one even when no key can be
    // had.
    if (text.isEmpty())
        return {};
    const QByteArray sealed = CSecret::protect(text.toUtf8());
    // Without a key nothing is stored rather than the password in the clear.
    if (sealed.isEmpty())
        return {};
    return kSecretMarker + sealed.toBase64();
}

QString CConfig::readCodedText(const QSettings &settings, const QString &key)
{
    return decodeCodedText(settings.value(key).toByteArray());
}

void CConfig::writeCodedText(QSettings &settings, const QString &key, const QString &text)
{
    // Base64 is plain ASCII, so Chinese text survives whatever encoding the INI file is read in.
    // This hides nothing; passwords go through writeSecret().
    settings.setValue(key, text.toUtf8().toBase64());
}

// Unlike loadSecret(), this neither seals an older value nor records one that cannot be opened.
QString CConfig::readSecret(const QSettings &settings, const QString &key)
{
    return decodeSecret(settings.value(key).toByteArray());
}

// On false the value already in the settings is left as it was. True means that QSettings took the
// value; a failure to write the file shows in the QSettings status, not here.
bool CConfig::writeSecret(QSettings &settings, const QString &key, const QString &text)
{
    const QByteArray stored = encodeSecret(text);
    if (stored.isEmpty() && !text.isEmpty()) {
        qDebug().noquote() << QStringLiteral("密码没有保存:") << key << CSecret::keyProblem();
        return false;
    }
    settings.setValue(key, stored);
    return true;
}

// Reads a password and, by the form it finds, does one thing more. Nothing stored is a normal
// empty password; a coded value is written back sealed; a marked value that opens to nothing is
// noted for CCommonFun::showSecretsNotOpened(). The settings must be writable and not inside a
// group, because the key is a full one such as "mail/passwd".
QString CConfig::loadSecret(QSettings &settings, const QString &key)
{
    const QByteArray stored = settings.value(key).toByteArray();
    const QString text = decodeSecret(stored);
    if (stored.isEmpty())
        return text;
    if (!stored.startsWith(kSecretMarker)) {
        // Anyone who reads the file reads a coded password: it is sealed at its first read.
        // Without a key it stays as it was, still readable, and writeSecret logs why.
        if (!text.isEmpty())
            writeSecret(settings, key, text);
    } else if (text.isEmpty()) {
        // Asked directly after the failed opening. It may be empty, when the key itself had no
        // problem; the message to the user then gives a general reason instead.
        const QString problem = CSecret::keyProblem();
        qDebug().noquote() << QStringLiteral("保存的密码无法打开:") << key << problem;
        // showSecretsNotOpened() names "mail/passwd" as the mail password and any other key as the
        // login password, so a further secret needs its own name there.
        m_unopenedSecrets << key;
        // The first reason: after a damaged key was set aside the next read finds a new one.
        if (m_unopenedSecretsProblem.isEmpty())
            m_unopenedSecretsProblem = problem;
    }
    return text;
}

// May be called again to reread the file: each list is emptied before it is filled. The blocks end
// their QSettings object before the next step, and its destructor writes out pending changes, so a
// password sealed here is in the file before the renewal runs.
void CConfig::loadConfig()
{
    // The report of unopened passwords covers the latest load alone; without this, one entered
    // again since would still be listed.
    m_unopenedSecrets.clear();
    m_unopenedSecretsProblem.clear();
    {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        CAppState::ms_showZhi = ini.value(QStringLiteral("show/showzhi"), 0).toInt();
        // The stored number is base64 but the default is plain text. Passing the default through
        // readCodedText() would decode it into garbage, hence the test for the key first.
        CAppState::ms_contactQq = ini.contains(QStringLiteral("show/qq"))
                                      ? readCodedText(ini, QStringLiteral("show/qq"))
                                      : kDefaultContactNumber;
        CAppState::ms_siteUrl = ini.value(QStringLiteral("show/url"), kDefaultSite).toString();
        // A title already set, by an earlier load or by other code, is kept.
        if (CAppState::ms_title.isEmpty())
            CAppState::ms_title = ini.value(QStringLiteral("show/title"), kDefaultTitle).toString();
        CAppState::ms_showDaili = ini.value(QStringLiteral("show/showdaili"), 0).toInt();
        CAppState::ms_supportContact =
            ini.value(QStringLiteral("show/support"), kDefaultSupport).toString();
        CAppState::ms_waitWin = ini.value(QStringLiteral("main/waitwin"), 6).toInt();
        CAppState::ms_showCursor = ini.value(QStringLiteral("main/showcursor"), 0).toInt();
    }

    loadPositions();

    {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        CAppState::ms_mailAddress = readCodedText(ini, QStringLiteral("mail/address"));
        CAppState::ms_mailPasswd = loadSecret(ini, QStringLiteral("mail/passwd"));
        CAppState::ms_mailSave = ini.value(QStringLiteral("mail/save"), 1).toInt();
        CAppState::ms_mailClickNum = ini.value(QStringLiteral("mail/clicknum"), 0).toInt();
        CAppState::ms_mailClickDate = ini.value(QStringLiteral("mail/clickdate")).toDate();
        CAppState::ms_shenDiff = ini.value(QStringLiteral("main/shendiff"), 1000).toInt();
        CAppState::ms_autoLogin = ini.value(QStringLiteral("main/autologin"), 0).toInt();
        CAppState::ms_loginUser = readCodedText(ini, QStringLiteral("main/lguser"));
        CAppState::ms_loginPasswd = loadSecret(ini, QStringLiteral("main/lgpasswd"));
        CAppState::ms_shouUrl =
            ini.value(QStringLiteral("main/shouurl"), kDefaultShouUrl).toString();
        CAppState::ms_loginUrl =
            ini.value(QStringLiteral("main/lurl"), kDefaultLoginUrl).toString();
        CAppState::ms_listUrl = ini.value(QStringLiteral("main/mourl"), kDefaultListUrl).toString();
        CAppState::ms_renew = ini.value(QStringLiteral("main/renew"), 0).toInt();
        CAppState::ms_tmallHost =
            ini.value(QStringLiteral("main/tmallhost"), kDefaultTmallHost).toString();
        CAppState::ms_taobaoHost =
            ini.value(QStringLiteral("main/taobaohost"), kDefaultTaobaoHost).toString();
        // Limits in seconds in the file; a wait shorter than a second would fail every time.
        const auto seconds = [&ini](const char *key, int fallback) {
            // Text that is not a number reads as 0 and so becomes one second, not the fallback,
            // which serves a missing key. An entry of 45 gives 45000 ms, an entry of 0 gives 1000
            // ms.
            return qMax(1, ini.value(QLatin1String(key), fallback).toInt()) * 1000;
        };
        CAppState::ms_fetchTimeoutMs =
            seconds("main/fetchtimeout", CAppState::kDefaultFetchTimeoutSecs);
        CAppState::ms_pageTimeoutMs =
            seconds("main/pagetimeout", CAppState::kDefaultPageTimeoutSecs);
        CAppState::ms_clickTimeoutMs =
            seconds("main/clicktimeout", CAppState::kDefaultClickTimeoutSecs);
        CAppState::ms_frontWait = qMax(
            1, ini.value(QStringLiteral("main/frontwait"), CAppState::kDefaultFrontWait).toInt());
        // Zero is allowed and means no second try; a negative number is raised to it.
        CAppState::ms_retries =
            qMax(0, ini.value(QStringLiteral("main/retries"), CAppState::kDefaultRetries).toInt());
        // The journal's limits remove records: a value that is not a number in range keeps the
        // default, rather than a typing slip emptying the journal.
        const auto atLeast = [&ini](const char *key, int least, int fallback) {
            // Goes through text so that a failed conversion can be told from a real 0. For
            // journal/days, " 14 " gives 14, while "3o", "0" or a missing key gives 30. For
            // journal/picturemb the least value is 0, so there 0 is accepted.
            bool ok = false;
            const int value = ini.value(QLatin1String(key)).toString().trimmed().toInt(&ok);
            return ok && value >= least ? value : fallback;
        };
        CAppState::ms_journalDays = atLeast("journal/days", 1, CAppState::kDefaultJournalDays);
        CAppState::ms_journalPictureMb =
            atLeast("journal/picturemb", 0, CAppState::kDefaultJournalPictureMb);
        CAppState::ms_pauseAfter = qMax(
            1, ini.value(QStringLiteral("main/pauseafter"), CAppState::kDefaultPauseAfter).toInt());
        CAppState::ms_stopKey =
            ini.value(QStringLiteral("main/stopkey"), CAppState::kDefaultStopKey).toString();
    }

    {
        QSettings ini(m_iniPath, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("mail"));
        CAppState::ms_mailPort = ini.value(QStringLiteral("port"), 465).toInt();
        CAppState::ms_mailCaFile = ini.value(QStringLiteral("cafile")).toString();
        // The loop below appends, so a second load without these two lines would leave six entries
        // in each list instead of three.
        CAppState::ms_mailSuffixes.clear();
        CAppState::ms_mailSmtpHosts.clear();
        for (const MailProvider &provider : kMailProviders) {
            const QString name = QLatin1String(provider.name);
            CAppState::ms_mailSuffixes
                << ini.value(QStringLiteral("suffix") + name, QLatin1String(provider.suffix))
                       .toString();
            CAppState::ms_mailSmtpHosts
                << ini.value(QStringLiteral("smtp") + name, QLatin1String(provider.host))
                       .toString();
        }
        CAppState::ms_mailPrizeBox =
            ini.value(QStringLiteral("prizebox"), kDefaultPrizeBox).toString();
        CAppState::ms_mailHelpUrl =
            ini.value(QStringLiteral("smtphelp"), kDefaultMailHelpUrl).toString();
        ini.endGroup();
    }

    // The renewal runs after the settings above are in place, so it can use the addresses and time
    // limits just read. Nothing here resets main/renew; while the file keeps 1, each load asks for
    // the renewal again.
    if (CAppState::ms_renew == 1) {
        qDebug() << "重新更新配置 获取新的类别写入配置中";
        if (m_renewal)
            m_renewal(*this);
        else
            qWarning() << "main/renew is set, but this settings object was made without a "
                          "category renewal; the stored categories stay";
    }

    // Read after the renewal so the lists hold what it wrote.
    readKeyList(CAppState::ms_speciesList, m_iniPath, QStringLiteral("species/typename"));
    readKeyList(CAppState::ms_pickedIds, m_iniPath, QStringLiteral("deid/id"));
}

void CConfig::loadPositions()
{
    // The whole desktop in screen pixels, the unit the positions are clicked in, whatever the
    // interface's scale.
    loadPositions(CDesktopServices::instance()->desktopRect().size());
}

// Fills the click targets in three layers: built-in values, then a measured row of exactly this
// size, then what the file holds for the size. Call it again when the desktop's size changes,
// since the targets belong to one size.
void CConfig::loadPositions(const QSize &screen)
{
    CAppState::ms_posScreenWidth = screen.width();
    CAppState::ms_posScreenHeight = screen.height();

    int tiCloseX = kOtherTiCloseX;
    int tiCloseY = kOtherTiCloseY;
    for (const PositionDefaults &known : kKnownScreens) {
        if (known.width == screen.width() && known.height == screen.height()) {
            CAppState::ms_defMainX = known.mainX;
            CAppState::ms_defMainY = known.mainY;
            CAppState::ms_defTiBtnX = known.tiBtnX;
            CAppState::ms_defTiBtnY = known.tiBtnY;
            tiCloseX = known.tiCloseX;
            tiCloseY = known.tiCloseY;
        }
    }

    QSettings ini(m_iniPath, QSettings::IniFormat);
    ini.beginGroup(positionGroup(screen));
    // Must be asked inside the group, where it sees the keys of this size alone. One stored key is
    // enough to count as taught.
    CAppState::ms_positionsStored = !ini.childKeys().isEmpty();
    const auto readInt = [&ini](const char *key, int fallback) {
        return ini.value(QLatin1String(key), fallback).toInt();
    };
    // Each coordinate falls back by itself. On a 1600 by 900 desktop with nothing but main_x=1000
    // stored, the main target becomes (1000, 554).
    CAppState::ms_mainX = readInt("main_x", CAppState::ms_defMainX);
    CAppState::ms_mainY = readInt("main_y", CAppState::ms_defMainY);
    CAppState::ms_tiBtnX = readInt("tibtn_x", CAppState::ms_defTiBtnX);
    CAppState::ms_tiBtnY = readInt("tibtn_y", CAppState::ms_defTiBtnY);
    CAppState::ms_tiCloseX = readInt("ticlose_x", tiCloseX);
    CAppState::ms_tiCloseY = readInt("ticlose_y", tiCloseY);
    // These fallbacks are the same for all sizes; the measured rows hold no values for them.
    CAppState::ms_zhi_x = readInt("zhi_x", 430);
    CAppState::ms_zhi_y = readInt("zhi_y", 279);
    CAppState::ms_zhi_w = readInt("zhi_w", 380);
    CAppState::ms_zhi_h = readInt("zhi_h", 157);
    CAppState::ms_zhiScrollY = readInt("zhi_scrolly", 467);
    ini.endGroup();
    qDebug() << "ms_zhiScrollY:" << CAppState::ms_zhiScrollY.load();
}

// Works on any INI file and needs no settings object. The value is stored as given, so coded texts
// and passwords need writeCodedText() or writeSecret() instead. CAppState keeps its old value
// until it is set or loaded again.
void CConfig::setConfigValue(const QString &path, const QString &key, const QString &value)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.setValue(key, value);
}

// The group name must not be empty: with no group open, removing the empty key clears the entire
// file.
void CConfig::removeGroup(const QString &path, const QString &group)
{
    QSettings ini(path, QSettings::IniFormat);
    ini.beginGroup(group);
    // Inside a group, an empty key stands for the group itself, so all its keys and subgroups go.
    ini.remove(QString());
    ini.endGroup();
}

// Reads prefix0, prefix1 and so on until the first missing or empty one, so the numbers must run
// without a gap: with species/typename0 and species/typename2 stored, the second is not reached.
// Whoever writes such a list must also remove old entries beyond its new end. Duplicates are kept.
void CConfig::readKeyList(QStringList &list, const QString &path, const QString &prefix)
{
    list.clear();
    const QSettings ini(path, QSettings::IniFormat);
    for (int i = 0;; ++i) {
        // QSettings splits an unquoted INI value at its commas, so one key can give several
        // entries.
        const QStringList values = ini.value(prefix + QString::number(i)).toStringList();
        if (values.isEmpty() || values.first().isEmpty())
            return;
        // Empty parts after the first are dropped: "12,,15" adds 12 and 15. An empty first part
        // has already ended the reading above.
        for (const QString &value : values) {
            if (!value.isEmpty())
                list << value;
        }
    }
}
