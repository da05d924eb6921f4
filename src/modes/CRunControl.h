#pragma once

#include "CJournal.h"
#include "CScreenAwakeHold.h"

#include <QDateTime>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>

class CTabPage;
class QLabel;
class QPushButton;

// One walk or replay as the user controls it: a run in the journal from its start to its end,
// the screen held awake and the global stop key held while it runs or is paused, an entry for every
// item it deals with, and a pause of its own after too many items in a row that could not be
// clicked. The page decides where its work stops and where it goes on; this keeps the state,
// the buttons and the account of the run.
class CRunControl : public QObject
{
    Q_OBJECT

public:
    enum class State
    {
        Idle,
        Running,
        // A pause is asked for: it holds once the current item is done.
        Pausing,
        Paused,
        // A stop is asked for while a click sequence is under way: it ends once that is
        // recorded.
        Stopping
    };

    // what: the run's name in texts ("随机试用", "多账户同步").
    CRunControl(CJournal::Page page, const QString &what, CTabPage *owner);
    ~CRunControl() override;

    State state() const { return m_state; }
    // Begun and not ended: running, pausing, paused or stopping.
    bool isActive() const { return m_state != State::Idle; }
    // Begun and not ended, and not paused: running, pausing or stopping.
    bool goesOn() const { return isActive() && m_state != State::Paused; }
    qint64 runId() const { return m_runId; }
    CJournal::Page page() const { return m_page; }

    // A new run: in the journal, the screen held, the stop key taken, the rows counted anew.
    void begin();
    // The page asks for a pause (Running to Pausing); it holds at the page's next stop.
    void requestPause();
    // The run pauses itself for a reason the page found (Running to Pausing): said on the tip
    // line and in a notification once the pause holds.
    void pauseFor(const QString &why);
    // The page has stopped where it may go on later: the run pauses, letting the screen go
    // but keeping the stop key, which stops the paused run. A pause the run asked for itself says
    // why on the tip line and in a notification, with the run's counts; the journal keeps it as the
    // run's end until it goes on.
    void paused();
    // The same run goes on.
    void resume();
    // The page waits for the sequence under way before it ends the run.
    void requestStop();
    // Ends the run ("completed", "stopped", "failed"): the tip line, the log and a notification
    // say why, with the run's counts; the notification opens the run's record.
    void end(const QString &how, const QString &why);
    // The program quits with the run active: the journal keeps the run as ended now, "程序退出".
    void endForQuit();

    // An entry for an item the run (or, without one, the page) dealt with; the account is the
    // one logged in. Counts the rows that pause the run: items that were not clicked, failed
    // sequences, and item pages that could not be read after theirs.
    void record(CJournal::Outcome outcome, const QString &title, const QString &url,
                const QString &reason, const QString &category = QString(),
                const QStringList &pictures = QStringList());
    // An item of the run whose clicks are about to be asked for (its entry reads "申请中"),
    // and its outcome; `last`: no other can follow (see CItemRecorder).
    int beginApplication(const QString &title, const QString &url,
                         const QString &category = QString());
    void complete(int application, CJournal::Outcome outcome, const QString &reason,
                  const QStringList &pictures, bool last);
    // The same for a page without a run (the manual page's F2).
    static void recordWithoutRun(CJournal::Page page, CJournal::Outcome outcome,
                                 const QString &title, const QString &url, const QString &reason,
                                 const QStringList &pictures, CTabPage *owner);

    // Whether a request whose answer is written may still be clicked: not when its run is
    // stopping or pausing (a request without a run: Idle), nor when the item's page was
    // replaced meanwhile. Cancelled, the item's entry has this outcome and reason.
    struct BeforeClick
    {
        bool cancel = false;
        CJournal::Outcome outcome = CJournal::Outcome::StoppedByUser;
        QString why;
    };
    static BeforeClick beforeClick(State state, bool pageReplaced);

    // An answer after the run's end changed its counts: the tip line and a notification say
    // the end again with them, rather than the item's text in place of the run's account.
    void retellEnd();

    // The status line: where the run is (the page tells), its counts and the time since it
    // began, renewed every second while the run is active and empty otherwise; the tip line
    // keeps its messages.
    void setStatusLabel(QLabel *label);
    void setPlace(const QString &place);
    QString statusText() const;

    CJournal::Totals totals() const;
    // "why (成功 N 失败 N 跳过 N)".
    QString withCounts(const QString &why) const;

    // The stop and pause buttons follow the state: the stop button names the global key (or
    // tells why it could not be had), the pause button reads 暂停 or 继续. idleText: the stop
    // button's text while no run is active; empty hides both buttons then.
    void showOn(QPushButton *stopButton, QPushButton *pauseButton, const QString &idleText);

signals:
    // The global key was pressed.
    void stopKeyPressed();
    void stateChanged();
    // The notification's button asks for the run's record.
    void showRun(qint64 runId);

private:
    void setState(State state);
    void showStatus();
    void takeHolds();
    void letHoldsGo();
    void releaseKey();
    // The key stopped working while held (its connection to the server is gone).
    void keyLost(const QString &why);
    void announce(const QString &how, const QString &why);
    // The end's text: the log, the tip line and a notification that opens the run's record.
    void tell(const QString &text);
    void tip(const QString &text);
    // The rows of items that pause the run.
    void count(CJournal::Outcome outcome, const QString &reason);

    CJournal::Page m_page;
    QString m_what;
    CTabPage *m_owner;
    State m_state = State::Idle;
    qint64 m_runId = 0;
    // The run's key in the item recorder, which keeps its counts.
    int m_runKey = 0;
    QString m_pauseWhy;
    // Why the run ended, once it has.
    QString m_endWhy;
    QLabel *m_statusLabel = nullptr;
    QString m_place;
    QDateTime m_began;
    QTimer m_statusTimer;
    // Items in a row that were not clicked (for want of the front, or as the driver found),
    // with the driver's reason for the last; failed sequences in a row; items in a row whose
    // page could not be read after their sequence.
    int m_notInFrontRow = 0;
    QString m_notClickedWhy;
    int m_failedRow = 0;
    int m_unreadableRow = 0;
    CScreenAwakeHold m_awake;
    quint64 m_keyGrab = 0;
    // Why the stop key could not be had the last time it was asked for; empty when it was.
    QString m_keyProblem;
};
