#pragma once

#include "CAppState.h"

#include <QObject>
#include <QRect>
#include <QString>
#include <QStringList>

// The click driver: clicks at the positions of the settings and runs the apply sequence,
// judging each step by the change of the watched rectangle's PNG size. Meant to live on a
// thread of its own (CClickThread), where its pauses block nothing else; requests are
// answered one after another, in the order they came. When its thread is asked to stop
// (requestInterruption), a running sequence ends at its next pause without an answer.
class CMouseMove : public QObject
{
    Q_OBJECT

public:
    explicit CMouseMove(QObject *parent = nullptr);

    // The rectangle whose changes tell whether a click took effect, in screen pixels: the
    // part of the window where the page shows its dialogs, as large as the interface's scale
    // makes that part.
    static QRect watchedRect();

    // The pause before each check, each foreground test and a single click: 1000 ms, or the
    // value of the environment variable KELMORA_CLICK_PAUSE_MS. Tests shorten it here.
    static int pauseMs();
    static void setPauseMs(int ms);

    // The change measure: PNG size in bytes of the rectangle's current image, also saved as
    // image/<name>.png in the folder the program writes in when a name is given. 0 when
    // nothing was copied.
    static int grabSize(int x, int y, int width, int height, const QString &name);

    // A left click in the current click mode (0 into the main window, 1 with the real
    // pointer, anything else none).
    void clickAt(int x, int y);
    // The window shows the page the clicks under way are for.
    bool pageShown() const;
    // The program is in front and shows that page.
    bool inFront() const;
    // Another window shows above the program's at the screen point.
    bool coveredAt(const QPoint &point);
    // In front, and nothing covers the program at the point: a click there lands on the page.
    bool seenAt(const QPoint &point);
    // Why the last failed seenAt() failed, as the log says it.
    QString whyNotSeen() const;
    // True once the program is seen at the first click's point and the watched rectangle held
    // still over the last pause, testing after each pause; `baseline` gets that still
    // measure. False after ms_frontWait tests, or when the thread is asked to stop.
    bool waitForStillFront(const QPoint &firstClick, int &baseline);
    // The longest a sequence can take with the current settings and pause.
    static int longestSequenceMs();
    // True as soon as the rectangle's size differs from the baseline by more than the
    // threshold while the program is in front; lastSize gets the last size measured.
    bool waitChange(const QString &name, int baseline, int &lastSize);
    // Free-apply click, wait for the form, submit click, wait for the result, close it. False
    // without a click when the program does not come to the front, another window covers it
    // where it would click, or its screen never holds still.
    bool applySequence();

public slots:
    void slotClickPostion(int x, int y);
    void slotShouMoveMess();
    void slotZhiMoveMess();

signals:
    void sigShouShenQFinish(bool ok);
    void sigZhiShenQFinish(bool ok);
    // Sent after the answer of a sequence that failed because the program was not in front.
    void sigNotInFront();
    // Sent just before a sequence's answer: the page it was for (CAppState::ShownPage), the
    // pictures the sequence wrote (the main page, the form, the result) and, when it never
    // clicked, why.
    void sigSequenceReport(int page, const QStringList &pictures, const QString &notClicked);

private:
    // Runs a sequence for the page and answers it with `finished`, unless the program is
    // closing.
    void answerSequence(void (CMouseMove::*finished)(bool), CAppState::ShownPage page);

    // Measures the watched rectangle, keeping the picture under the name as this sequence's.
    int measure(const QString &name);

    // The last sequence gave up waiting for the front.
    bool m_notInFront = false;
    // The last cover test found another window over the program.
    bool m_covered = false;
    // Why the last sequence never clicked; empty when it did.
    QString m_notClicked;
    // The pictures the last sequence wrote.
    QStringList m_pictures;
    // The page the clicks under way are for.
    CAppState::ShownPage m_page = CAppState::ShownPage::Any;
};
