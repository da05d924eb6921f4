#pragma once

#include <QDate>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <atomic>

class CConfig;
class MyCookieJar;
class QWebEngineView;

// The process-wide state: fixed names, machine facts, a copy of every setting, the click
// targets and the pages' counters. Read and written directly. The integers that the click
// driver's thread reads while the GUI thread may rewrite them are atomics, so a read always
// sees a whole value.
class CAppState
{
public:
    using AtomicInt = std::atomic<int>;

    CAppState() = delete;

    // Fixed names.
    static const QString ms_iniFileName;
    static const QString ms_dbFileName;
    static const QString ms_sourceLibName;
    static const QString ms_answerFileName;
    static const QString ms_errAnswerTable;

    // Machine facts, set at start.
    static QString ms_exeName;
    // Screen pixels per unit of the interface on the primary screen (its scale factor).
    static qreal ms_pixelRatio;

    // Shared objects, not owned here.
    static CConfig *ms_config;
    static QSqlDatabase ms_db;
    static MyCookieJar *ms_cookieJar;
    static QWebEngineView *ms_shouView;

    // Settings.
    static QString ms_title;
    static QString ms_contactQq;
    static QString ms_siteUrl;
    static int ms_showZhi;
    static int ms_showDaili;
    static AtomicInt ms_waitWin;
    static AtomicInt ms_showCursor;
    static AtomicInt ms_shenDiff;
    static int ms_autoLogin;
    static QString ms_loginUser;
    static QString ms_loginPasswd;
    static QString ms_shouUrl;
    static QString ms_loginUrl;
    static QString ms_listUrl;
    static int ms_renew;
    static QStringList ms_speciesList;
    static QStringList ms_pickedIds;
    static QString ms_mailAddress;
    static QString ms_mailPasswd;
    static int ms_mailSave;
    static int ms_mailClickNum;
    static QDate ms_mailClickDate;
    // The prize mail's connection (implicit TLS) and the values the maker chooses: the mail
    // providers (suffixes and SMTP hosts, in the order 163, QQ, 126), the prize mailbox and the
    // help page on switching SMTP on. The CA file adds trusted certificates (tests, proxies).
    static int ms_mailPort;
    static QString ms_mailCaFile;
    static QStringList ms_mailSuffixes;
    static QStringList ms_mailSmtpHosts;
    static QString ms_mailPrizeBox;
    static QString ms_mailHelpUrl;
    // Item-page hosts of the two shops ("host" or "host:port").
    static QString ms_tmallHost;
    static QString ms_taobaoHost;
    // Values the maker chooses: the support contact shown in the help dialogs.
    static QString ms_supportContact;
    // Limits of the unattended run, in milliseconds: a network fetch, a page's answer or load,
    // the click driver's answer to a request. The click driver tests at most ms_frontWait times
    // whether the program is in front; a failed page or login is tried ms_retries times again.
    static int ms_fetchTimeoutMs;
    static int ms_pageTimeoutMs;
    static int ms_clickTimeoutMs;
    static AtomicInt ms_frontWait;
    static int ms_retries;
    // A walk or replay pauses itself after this many items in a row that could not be clicked
    // because the program was not in front, or this many failed click sequences in a row.
    static int ms_pauseAfter;
    // The key that stops a walk or replay from any window, in Qt's portable text form.
    static QString ms_stopKey;
    static constexpr int kDefaultFetchTimeoutSecs = 20;
    static constexpr int kDefaultPageTimeoutSecs = 30;
    static constexpr int kDefaultClickTimeoutSecs = 90;
    static constexpr int kDefaultFrontWait = 20;
    static constexpr int kDefaultRetries = 2;
    // The run journal keeps the entries of ms_journalDays days (today included) and its
    // pictures up to ms_journalPictureMb megabytes, the oldest removed first.
    static int ms_journalDays;
    static int ms_journalPictureMb;
    static constexpr int kDefaultJournalDays = 30;
    static constexpr int kDefaultJournalPictureMb = 200;
    static constexpr int kDefaultPauseAfter = 5;
    static const QString kDefaultStopKey;

    // Click targets of the current screen size.
    static AtomicInt ms_posScreenWidth;
    static AtomicInt ms_posScreenHeight;
    static AtomicInt ms_mainX;
    static AtomicInt ms_mainY;
    static AtomicInt ms_tiBtnX;
    static AtomicInt ms_tiBtnY;
    static AtomicInt ms_tiCloseX;
    static AtomicInt ms_tiCloseY;
    static AtomicInt ms_zhi_x;
    static AtomicInt ms_zhi_y;
    static AtomicInt ms_zhi_w;
    static AtomicInt ms_zhi_h;
    static AtomicInt ms_zhiScrollY;
    static AtomicInt ms_defMainX;
    static AtomicInt ms_defMainY;
    static AtomicInt ms_defTiBtnX;
    static AtomicInt ms_defTiBtnY;
    // The trial page the window shows, kept by the window: the click driver clicks for a page
    // only while it is shown (a click on another page could pass for the run's). Without a
    // window (a page on its own), every page counts as shown.
    enum class ShownPage
    {
        Any,
        Manual,
        Random,
        Other
    };
    static std::atomic<ShownPage> ms_shownPage;
    // The settings file holds click positions for this desktop's size (loaded or saved);
    // without them the tip line asks the user to teach them.
    static bool ms_positionsStored;

    // Page state.
    static int ms_todaySuccess;
    static int ms_successCount;
    static int ms_failCount;
    static int ms_zhiSuccessCount;
    static int ms_zhiFailCount;
    // The day the running counts belong to.
    static QDate ms_countDay;
    static QString ms_loginNick;
    static QStringList ms_drawnIds;
    static bool ms_posChanged;

    // Logging state.
    static bool ms_logInstalled;
    static bool ms_dbgView;
    static bool ms_fileLog;
    static QtMessageHandler ms_prevHandler;
    // The log file in use and the day it is named by.
    static QDate ms_logDay;
    static QString ms_logFileName;
};
