#pragma once

#include <QStringList>
#include <QWidget>

#include <memory>

class CClickThread;
class CMouseMove;
class CPositionTeaching;
class CShouSWdg;
class CSoftSetDlg;
class CTitleWidget;
class CToolWidget;
class CZhiSWdg;
class QLabel;
class QTabWidget;
class QUrl;
class QVBoxLayout;

// The program's one top-level window: frameless, title bar and toolbar above the tabs of
// the working modes. Its construction joins settings, database, click driver and pages.
class CShowWebMw : public QWidget
{
    Q_OBJECT

public:
    // Added once to the tip line when a notification could not be shown.
    static inline const QString kNotificationsMissing =
        QStringLiteral("<font size=4 color=white>(桌面通知不可用,运行结束只在这里提示)</font>");

    // Ends the process with -1 after a message box when the database cannot be opened.
    explicit CShowWebMw(QWidget *parent = nullptr);
    ~CShowWebMw() override;

    // Run by both trial pages before they ask the click driver for a sequence: its clicks
    // land at fixed screen positions, so this program's window must be in front. Shows the
    // trial state on the tip line, raises the window when another one is in front, and
    // answers whether the page may send its request now; when the window cannot be raised,
    // the tip line says so.
    static bool checkFrontWindow(const QString &windowTitle, QLabel *tipLabel, QWidget *mainWindow);
    // Shows the window over the available area of the primary screen: panels and task bars
    // stay visible.
    static void showOnAvailableArea(QWidget *window);
    // Tells on the tip line and in the log that the program cannot come to the front, so the
    // clicks cannot be made.
    static void showNotInFront(QLabel *tipLabel);

    CTitleWidget *titleWidget() const { return m_titleWidget; }
    CToolWidget *toolWidget() const { return m_toolWidget; }
    // Before the close button quits: while a walk or replay is active, the user is asked.
    bool confirmQuit();
    CShouSWdg *shouPage() const { return m_shouPage; }
    QTabWidget *tabWidget() const { return m_tabWidget; }
    CZhiSWdg *zhiPage() const { return m_zhiPage; }
    CClickThread *clickThread() const { return m_clickThread.get(); }
    CPositionTeaching *teaching() const { return m_teaching; }

signals:
    void sigInitZhiTipLabel();
    void sigShowZhiZhuPage();

public slots:
    void slotSelectTab(int index);
    // A replay list from the multi-account tab: the manual page is shown and replays it,
    // unless a run or a click request holds the page shown now.
    void slotQieHuan(const QStringList &list);
    // Opens the window "运行记录" at a run: the end of a walk or a replay points there.
    void slotShowRun(qint64 runId);
    // Shows an item of the journal in the manual page; only pages of the web are loaded, and
    // not while a run or a click request holds the page shown now.
    void slotOpenItem(const QUrl &url);
    // The settings dialog stored whether the random page is wanted: it is added (or shown
    // again) at once, or hidden when no walk runs on it.
    void slotShowZhiSaved(bool shown);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    // The settings dialog over the page whose clicks missed; made anew each time.
    void openSettingsDialog(QWidget *parent);
    // Teaching and the random page's switch work in every settings dialog.
    void attachSettingsDialog(CSoftSetDlg *dialog);
    // Whether the window may show another page by itself; when not, the tip line says why.
    bool mayShowOtherPage();
    // Makes the random page and joins it to the click driver and this window.
    void makeZhiPage(CMouseMove *mouseMove);

    QVBoxLayout *m_mainLayout = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
    bool m_notificationsMissingTold = false;
    QLabel *m_posLabel = nullptr;
    CShouSWdg *m_shouPage = nullptr;
    // The random page; null unless the settings ask for it.
    CZhiSWdg *m_zhiPage = nullptr;
    CTitleWidget *m_titleWidget = nullptr;
    CToolWidget *m_toolWidget = nullptr;
    std::unique_ptr<CClickThread> m_clickThread;
    // Teaches and checks click positions for the settings dialogs.
    CPositionTeaching *m_teaching = nullptr;
};
