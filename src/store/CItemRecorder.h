#pragma once

#include "CJournal.h"

#include <QHash>
#include <QMap>
#include <QMetaType>
#include <QObject>
#include <QString>
#include <QStringList>

class QLabel;

// The one place that records what became of an item: the day's count of successes, the
// history row of an application (the replay reads it) and the journal entry, written together
// in one transaction or not at all. Each run's counts are kept here as well, so that a run
// counts its own items whatever the database took, and an item counts once, by its last
// outcome. The pages follow the counts through `recorded`.
class CItemRecorder : public QObject
{
    Q_OBJECT

public:
    static CItemRecorder *instance();

    // A run's row in the journal and its counts, under a key of its own: a run whose row
    // could not be written still counts only its items. Key 0 holds the items without a run.
    int beginRun(CJournal::Page page, const QString &account);
    // The journal's id of the run; 0 when its row could not be written.
    qint64 runId(int run) const;
    CJournal::Totals totals(int run) const;

    // The item an outcome is recorded for.
    struct Item
    {
        int run = 0;
        CJournal::Page page = CJournal::Page::Manual;
        QString account;
        QString category;
        QString title;
        QString url;
    };

    // What a recorded outcome changed: the entry as stored (id 0 when refused) and, for an
    // item counted before, the outcome it no longer counts under.
    struct Change
    {
        int run = 0;
        CJournal::Entry entry;
        bool replaces = false;
        CJournal::Outcome replaced = CJournal::Outcome::Skipped;
        // Successes and failed applications this change adds (negative: takes back).
        int successDelta() const;
        int failureDelta() const;
    };

    // An item dealt with at once (no click sequence). False when the database refused it;
    // the counts take it either way.
    bool record(const Item &item, CJournal::Outcome outcome, const QString &reason,
                const QStringList &pictures = {}, QLabel *tipLabel = nullptr);
    // A click sequence about to start: its entry reads "申请中" until completed, so that an
    // application the shop may have taken leaves a trace if the program ends meanwhile.
    // Returns the application's key for complete().
    int beginApplication(const Item &item, QLabel *tipLabel);
    // The application's outcome. Its first completes the "申请中" entry; a later one (the
    // answer after its deadline) is an entry of its own that replaces the earlier in the
    // counts. `last`: no other outcome can follow.
    bool complete(int application, CJournal::Outcome outcome, const QString &reason,
                  const QStringList &pictures, bool last, QLabel *tipLabel);

signals:
    void recorded(const CItemRecorder::Change &change);

private:
    struct Application
    {
        Item item;
        qint64 entryId = 0;
        bool counted = false;
        CJournal::Outcome outcome = CJournal::Outcome::Applying;
    };

    CItemRecorder() = default;
    CJournal::Entry entryOf(const Item &item, CJournal::Outcome outcome,
                            const QString &reason) const;
    // The day's count and the history row the outcome calls for, and the journal entry:
    // all written, or none. `earlier`: an entry the new one replaces (0: none).
    bool write(const Item &item, CJournal::Entry &entry, const QStringList &pictures,
               qint64 earlier, QLabel *tipLabel);
    void count(int run, const Change &change);

    QMap<int, CJournal::Totals> m_totals;
    QHash<int, qint64> m_runIds;
    QHash<int, Application> m_applications;
    int m_lastRun = 0;
    int m_lastApplication = 0;
};

Q_DECLARE_METATYPE(CItemRecorder::Change)
