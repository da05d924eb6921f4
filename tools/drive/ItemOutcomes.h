#pragma once

#include <QList>
#include <QString>
#include <QStringList>

// What the program's log says became of the items it met, in the order it says it: applied,
// refused (the sequence ran and the item's page shows no application), closed to the account
// (the trial is over, or the account applied before) or skipped for a reason the log names.
// A page that failed to load is no outcome: it is the shop's failure, and the item was never
// read. Nor is a sequence whose result could not be read back.
class ItemOutcomes
{
public:
    enum class Kind
    {
        Applied,
        Refused,
        Closed,
        Skipped
    };
    struct Outcome
    {
        Kind kind = Kind::Skipped;
        // The "id" of the item's address; empty when the log named none.
        QString item;
        // Work moved on: an application, or an outcome for another item than the one before
        // (a walk that meets the same item again and again stands still).
        bool progress = false;
    };

    // Reads the next log lines ("yyyy-MM-dd hh:mm:ss.zzz [debug] text", with or without CR),
    // in order; the outcomes they tell.
    QList<Outcome> read(const QStringList &lines);

    static QString name(Kind kind);

private:
    QString m_item;
    QString m_lastOutcomeItem;
    bool m_anyOutcome = false;
};
