#pragma once

#include "CJournal.h"

#include <QDialog>
#include <QList>
#include <QUrl>

class CJournalModel;
class QChartView;
class QCheckBox;
class QComboBox;
class QLabel;
class QPushButton;
class QTableView;
class QTableWidget;

// The window "运行记录": what the journal holds for a day (its totals, a chart, its walks and
// replays, its entries) and for a run. It only reads the journal.
class CRunLogDlg : public QDialog
{
    Q_OBJECT

public:
    enum class ChartSpan
    {
        Hours, // the chosen day, per hour
        Days   // the days the journal keeps, per day
    };

    explicit CRunLogDlg(QWidget *parent = nullptr);

    // How often the open window looks whether the journal changed.
    static constexpr int kRefreshMs = 2000;

    // Opens the day the run began on with the entries of that run.
    void showRun(qint64 runId);
    void showDay(const QDate &day);
    void setChartSpan(ChartSpan span);

    // The entries the table shows now, in its order: all of them, also those the table has
    // not read yet.
    QList<CJournal::Entry> shownEntries() const;
    // The table's entries, read as it is scrolled.
    CJournalModel *entryModel() const { return m_entryModel; }
    QChartView *chartView() const { return m_chartView; }
    // Which entries an export writes: those the filters show, or all of the shown day.
    enum class ExportScope
    {
        Shown,
        Day
    };
    // The entries of a scope, in time order.
    QList<CJournal::Entry> entriesOf(ExportScope scope) const;
    // Writes a scope's entries to a CSV file; the number written, or -1 with why when it
    // cannot be written.
    int exportCsv(const QString &path, QString *why, ExportScope scope = ExportScope::Shown) const;
    // The entries as CSV: UTF-8 with a byte-order mark, so a spreadsheet reads the Chinese
    // text; fields quoted where they hold a comma, a quote or a line break. The last column
    // names the run an entry belongs to (its start and kind), empty for one without.
    static QByteArray csv(const QList<CJournal::Entry> &entries);
    // The line under the buttons: what the last export wrote where.
    QString exportNote() const;
    // Only pages of the web are opened in the manual page: an entry's address is text the
    // shop gave.
    static bool isWebAddress(const QUrl &url);

signals:
    // An entry's item, to be shown in the manual page.
    void sigOpenItem(const QUrl &url);

public slots:
    // The selected entry's pictures, in a viewer of their own.
    void slotOpenPictures();
    void slotOpenItem();
    // Asks where, then writes the shown entries; a failure is told.
    void slotExportCsv();

private:
    void fillDays(const QDate &extra);
    void loadDay();
    void fillTotals();
    void fillChart();
    void fillRuns();
    void fillFilters();
    void applyFilters();
    // The day's or the chosen run's entries, without the other filters.
    CJournal::Filter runOrDay() const;
    // What the totals and the chart count: the day or run, account and page chosen.
    CJournal::Filter selection() const;
    // The day's runs as they stand and the counts of the day and of the chosen run.
    QString journalState() const;
    // Reads the journal again, keeping the entry selected; refreshIfChanged only when it
    // changed since the last reading.
    void refresh();
    void refreshIfChanged();
    const CJournal::Entry *selectedEntry() const;

    QComboBox *m_dayBox = nullptr;
    QComboBox *m_spanBox = nullptr;
    QCheckBox *m_withoutLoadFailures = nullptr;
    QComboBox *m_outcomeBox = nullptr;
    QComboBox *m_accountBox = nullptr;
    QComboBox *m_pageBox = nullptr;
    QComboBox *m_runBox = nullptr;
    QLabel *m_sumLabel = nullptr;
    QList<QLabel *> m_totalLabels;
    // The success, failure and skipped sums beside their outcomes.
    QList<QLabel *> m_groupLabels;
    QChartView *m_chartView = nullptr;
    QTableWidget *m_runTable = nullptr;
    QTableView *m_entryTable = nullptr;
    CJournalModel *m_entryModel = nullptr;
    QPushButton *m_picturesButton = nullptr;
    QPushButton *m_itemButton = nullptr;
    QLabel *m_exportLabel = nullptr;
    // Over the entries table when nothing matches the filters.
    QLabel *m_emptyLabel = nullptr;

    QDate m_day;
    QList<CJournal::Run> m_runs;
    QString m_journalState;
};
