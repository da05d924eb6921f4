#pragma once

#include "CJournal.h"

#include <QObject>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>

#include <optional>

class QWebEngineProfile;

// A click sequence a trial page has asked of the click driver, from the request until the
// driver's answer: one at a time (a second request while one is unanswered would apply for
// the item twice), remembered with the item it was started for (the page may show another
// one when the answer comes), and with a deadline after which the page goes on without it.
// An answer after the deadline still belongs to its item.
class CClickRequest : public QObject
{
    Q_OBJECT

public:
    struct Item
    {
        QString title;
        QUrl url;
    };

    explicit CClickRequest(QObject *parent = nullptr);

    bool isPending() const { return m_pending; }
    // The deadline has passed without an answer.
    bool isOverdue() const { return m_overdue; }
    // The item of the request waiting for its answer.
    const Item &item() const { return m_item; }
    // Records the request for the item and starts the deadline; false, changing nothing,
    // while another request waits for its answer.
    bool begin(const Item &item);
    // The request was not sent after all.
    void cancel();
    // The item's application in the item recorder, once its clicks are asked for.
    void setApplication(int application) { m_application = application; }
    int application() const { return m_application; }
    // What the click driver said of the sequence besides its result: the pictures it measured
    // in it and, when it never clicked, why.
    void setReport(const QStringList &pictures, const QString &notClicked);
    // The program changed its own screen while the driver judged the sequence by it (the run
    // paused or stopped: its buttons and tip line changed): a success the driver saw is the
    // shop's to confirm.
    void programChangedScreen();
    // The click driver's answer to the request, as the page records it.
    struct Answer
    {
        bool ok = false;
        // The deadline had passed: the page went on without it.
        bool overdue = false;
        Item item;
        int application = 0;
        // What became of the item, as its entry says it, with the sequence's own pictures.
        CJournal::Outcome outcome = CJournal::Outcome::Failed;
        QString why;
        QStringList pictures;
    };
    // Takes the driver's answer and ends the request. A failure the driver judged by the
    // screen may hide an application the shop took all the same (a result box that never
    // showed), and a success that came late or while the program changed the screen may be
    // another change's: the item's page, read from the shop with the trial pages' session, tells
    // (the request stays pending meanwhile, so nothing else can apply). Empty when the program
    // began closing during the check: nothing is known, so nothing is to be recorded. A
    // sequence that never clicked, or whose page could not be read, is neither a success nor
    // a failed application.
    std::optional<Answer> answer(bool driverOk, QWebEngineProfile *profile);

    // The configured deadline, but never less than twice the longest sequence the driver can
    // take with its current settings.
    static int deadlineMs();

signals:
    void overdue();

private:
    QTimer m_deadline;
    Item m_item;
    bool m_pending = false;
    bool m_overdue = false;
    bool m_screenChanged = false;
    int m_application = 0;
    QStringList m_pictures;
    QString m_notClicked;
};
