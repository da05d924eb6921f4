/*
 * Shows journal entries as rows of a read-only table, loading them in batches rather than all at
 * once. Setting a filter replaces the rows with the first batch, and the view then asks for more,
 * each time continuing after the last entry held. A batch shorter than the limit marks the end, so
 * entries recorded later appear only once a filter is set again.
 */
#include "CJournalModel.h"

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
} // namespace

CJournalModel::CJournalModel(QObject *parent) : QAbstractTableModel(parent) {}

void CJournalModel::setFilter(const CJournal::Filter &filter)
{
    beginResetModel();
    m_filter = filter;
    m_entries = CJournal::entries(m_filter, kBatch);
    // When the matches fill the batch exactly, the end is not known yet; one more fetch comes back
    // empty and settles it.
    m_complete = m_entries.size() < kBatch;
    endResetModel();
}

// The pointer leads into the model's own list, so use it at once: the next setFilter or fetchMore
// may leave it dangling.
const CJournal::Entry *CJournalModel::entry(int row) const
{
    return row >= 0 && row < m_entries.size() ? &m_entries[row] : nullptr;
}

QString CJournalModel::plainToolTip(const QString &text)
{
    // Escaped inside a paragraph that keeps the line breaks: read as markup, shown as typed.
    return QStringLiteral("<p style='white-space:pre-wrap'>%1</p>").arg(text.toHtmlEscaped());
}

int CJournalModel::rowCount(const QModelIndex &parent) const
{
    // A table's cells have no children, so a valid parent gets 0 rows.
    return parent.isValid() ? 0 : int(m_entries.size());
}

int CJournalModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CJournalModel::text(const CJournal::Entry &entry, int column) const
{
    switch (column) {
    case Time:
        return entry.when.toString(kTimeFormat);
    case Account:
        return entry.account;
    case Page:
        return CJournal::pageName(entry.page);
    case Category:
        return entry.category;
    case Title:
        return entry.title;
    case Outcome:
        // Kept for the record, but the item counts by its later entry.
        return entry.superseded
                   ? CJournal::outcomeName(entry.outcome) + QStringLiteral("(已被后来的结果取代)")
                   : CJournal::outcomeName(entry.outcome);
    case Reason:
        return entry.reason;
    case Pictures:
        return entry.pictures.isEmpty() ? QString() : QString::number(entry.pictures.size());
    default:
        return QString();
    }
}

QVariant CJournalModel::data(const QModelIndex &index, int role) const
{
    const CJournal::Entry *shown = index.isValid() ? entry(index.row()) : nullptr;
    if (!shown)
        return {};
    if (role == Qt::DisplayRole)
        return text(*shown, index.column());
    if (role == Qt::ToolTipRole)
        return plainToolTip(index.column() == Title ? shown->title + QLatin1Char('\n') + shown->url
                                                    : text(*shown, index.column()));
    return {};
}

QVariant CJournalModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    static const QStringList headers = {QStringLiteral("时间"), QStringLiteral("账号"),
                                        QStringLiteral("方式"), QStringLiteral("类别"),
                                        QStringLiteral("商品"), QStringLiteral("结果"),
                                        QStringLiteral("原因"), QStringLiteral("图片")};
    // A section outside the list gives an empty string, as value() checks the range.
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole)
        return headers.value(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

bool CJournalModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && !m_complete;
}

void CJournalModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    const QList<CJournal::Entry> more =
        CJournal::entries(m_filter, kBatch, m_entries.isEmpty() ? nullptr : &m_entries.last());
    // Set before the early return, or an empty batch would leave the view asking for ever.
    m_complete = more.size() < kBatch;
    if (more.isEmpty())
        return;
    const int first = int(m_entries.size());
    // The last row is inclusive: 200 rows held and 50 more announce 200 to 249. An empty batch
    // would give a last row below the first, hence the return above.
    beginInsertRows(QModelIndex(), first, first + int(more.size()) - 1);
    m_entries.append(more);
    endInsertRows();
}
