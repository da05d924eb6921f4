#pragma once

#include "CJournal.h"

#include <QAbstractTableModel>
#include <QList>

// The journal's entries of a filter as a table that reads them from the database as it is
// scrolled: a year of nights is never in memory at once, nor read on opening.
class CJournalModel : public QAbstractTableModel
{
    Q_OBJECT

public:
    enum Column
    {
        Time,
        Account,
        Page,
        Category,
        Title,
        Outcome,
        Reason,
        Pictures,
        ColumnCount
    };
    // Entries read at once: a few screens of the table.
    static constexpr int kBatch = 200;

    explicit CJournalModel(QObject *parent = nullptr);

    // Shows the entries of another filter, the first batch read at once.
    void setFilter(const CJournal::Filter &filter);
    const CJournal::Filter &filter() const { return m_filter; }
    // The entry of a row read so far; nullptr past them.
    const CJournal::Entry *entry(int row) const;

    // Text from the shop shown as it is in a tooltip, which would read markup in it (an image
    // of a local file, a link).
    static QString plainToolTip(const QString &text);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

private:
    QString text(const CJournal::Entry &entry, int column) const;

    CJournal::Filter m_filter;
    QList<CJournal::Entry> m_entries;
    bool m_complete = true;
};
