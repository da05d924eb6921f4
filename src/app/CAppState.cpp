/*
 * Gives CAppState's static members their storage and the values they hold until the settings are
 * read. CConfig::loadConfig() then overwrites the settings and the click positions from the INI
 * file. Several of its fallbacks repeat numbers found here, so a default changed here but not
 * there lasts until the first load. The counters, the login nick and the logging state are not
 * touched by that load.
 */
#include "CAppState.h"

// CConfig::defaultIniPath() joins this name to the data folder, and
// CCommonFun::chooseProgramDataFolder() looks for a shipped file of the same name to copy there. A
// new name therefore needs the shipped file renamed too.
const QString CAppState::ms_iniFileName = QStringLiteral("cxauto.xdv");
const QString CAppState::ms_dbFileName = QStringLiteral("mlauicens.dll");
// The page-source library is looked up by this base name with the platform's suffix.
const QString CAppState::ms_sourceLibName = QStringLiteral("gsourc");
const QString CAppState::ms_answerFileName = QStringLiteral("geans.xde");
const QString CAppState::ms_errAnswerTable = QStringLiteral("tberrans");

QString CAppState::ms_exeName;
qreal CAppState::ms_pixelRatio = 1;

CConfig *CAppState::ms_config = nullptr;
// A default-constructed QSqlDatabase is not a valid connection; one has to be assigned before
// queries can run on it.
QSqlDatabase CAppState::ms_db;
MyCookieJar *CAppState::ms_cookieJar = nullptr;
QWebEngineView *CAppState::ms_shouView = nullptr;

// Stays empty until something sets it: loadConfig() reads the stored title just when this is
// empty, so a title set before the load wins over the file.
QString CAppState::ms_title;
QString CAppState::ms_contactQq;
QString CAppState::ms_siteUrl;
int CAppState::ms_showZhi = 0;
int CAppState::ms_showDaili = 0;
CAppState::AtomicInt CAppState::ms_waitWin{6};
CAppState::AtomicInt CAppState::ms_showCursor{0};
std::atomic<CAppState::ShownPage> CAppState::ms_shownPage{CAppState::ShownPage::Any};
CAppState::AtomicInt CAppState::ms_shenDiff{1000};
int CAppState::ms_autoLogin = 0;
QString CAppState::ms_loginUser;
QString CAppState::ms_loginPasswd;
QString CAppState::ms_shouUrl;
QString CAppState::ms_loginUrl;
QString CAppState::ms_listUrl;
int CAppState::ms_renew = 0;
QStringList CAppState::ms_speciesList;
QStringList CAppState::ms_pickedIds;
QString CAppState::ms_mailAddress;
QString CAppState::ms_mailPasswd;
int CAppState::ms_mailSave = 0;
int CAppState::ms_mailClickNum = 0;
QDate CAppState::ms_mailClickDate;
int CAppState::ms_mailPort = 465;
QString CAppState::ms_mailCaFile;
QStringList CAppState::ms_mailSuffixes;
QStringList CAppState::ms_mailSmtpHosts;
QString CAppState::ms_mailPrizeBox;
QString CAppState::ms_mailHelpUrl;
QString CAppState::ms_tmallHost;
QString CAppState::ms_taobaoHost;
QString CAppState::ms_supportContact;
int CAppState::ms_fetchTimeoutMs = kDefaultFetchTimeoutSecs * 1000;
int CAppState::ms_pageTimeoutMs = kDefaultPageTimeoutSecs * 1000;
int CAppState::ms_clickTimeoutMs = kDefaultClickTimeoutSecs * 1000;
CAppState::AtomicInt CAppState::ms_frontWait{kDefaultFrontWait};
int CAppState::ms_retries = kDefaultRetries;
int CAppState::ms_journalDays = kDefaultJournalDays;
int CAppState::ms_journalPictureMb = kDefaultJournalPictureMb;
int CAppState::ms_pauseAfter = kDefaultPauseAfter;
// S for stop. Ctrl with Alt is what desktops leave to programs, and no common desktop binds
// this one; it is held only while a walk or replay runs, so a program that uses it for
// itself loses it only then.
const QString CAppState::kDefaultStopKey = QStringLiteral("Ctrl+Alt+S");
// Static objects of one source file are initialised in the order they are defined, so
// kDefaultStopKey must stay above this line; otherwise the copy would be taken from a string not
// yet constructed.
QString CAppState::ms_stopKey = kDefaultStopKey;

CAppState::AtomicInt CAppState::ms_posScreenWidth{0};
CAppState::AtomicInt CAppState::ms_posScreenHeight{0};
CAppState::AtomicInt CAppState::ms_mainX{0};
CAppState::AtomicInt CAppState::ms_mainY{0};
CAppState::AtomicInt CAppState::ms_tiBtnX{0};
CAppState::AtomicInt CAppState::ms_tiBtnY{0};
CAppState::AtomicInt CAppState::ms_tiCloseX{0};
CAppState::AtomicInt CAppState::ms_tiCloseY{0};
CAppState::AtomicInt CAppState::ms_zhi_x{0};
CAppState::AtomicInt CAppState::ms_zhi_y{0};
CAppState::AtomicInt CAppState::ms_zhi_w{0};
CAppState::AtomicInt CAppState::ms_zhi_h{0};
CAppState::AtomicInt CAppState::ms_zhiScrollY{467};
// Main and trial button positions for a desktop size that matches no measured row in CConfig.cpp;
// loadPositions() replaces all four when a row matches.
CAppState::AtomicInt CAppState::ms_defMainX{815};
CAppState::AtomicInt CAppState::ms_defMainY{585};
CAppState::AtomicInt CAppState::ms_defTiBtnX{632};
CAppState::AtomicInt CAppState::ms_defTiBtnY{576};

int CAppState::ms_todaySuccess = 0;
int CAppState::ms_successCount = 0;
int CAppState::ms_failCount = 0;
int CAppState::ms_zhiSuccessCount = 0;
int CAppState::ms_zhiFailCount = 0;
// A null date equals no calendar day, so a comparison with CClock::today() fails until a real day
// is stored.
QDate CAppState::ms_countDay;
QString CAppState::ms_loginNick;
QStringList CAppState::ms_drawnIds;
bool CAppState::ms_posChanged = false;
// Holds until loadPositions() has looked in the file, so the user is not asked to teach positions
// before it is known whether some are stored.
bool CAppState::ms_positionsStored = true;

bool CAppState::ms_logInstalled = false;
bool CAppState::ms_dbgView = false;
bool CAppState::ms_fileLog = false;
QtMessageHandler CAppState::ms_prevHandler = nullptr;
QDate CAppState::ms_logDay;
QString CAppState::ms_logFileName;
