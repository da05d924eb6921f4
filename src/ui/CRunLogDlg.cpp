/*
 * Shows the journal's runs and entries for one day, with totals, a chart and filters, and exports
 * entries as CSV. The day box, showDay() and refresh() lead to loadDay(), which reads the runs and
 * refills the run box; applyFilters() then brings the accounts, totals, chart and entry table into
 * line with the boxes. The combo boxes hold the filter state in their item data, where "all" has
 * no value. Refilling a box blocks its signals, because a box that reported its own refilling
 * would start the chain again from within. A timer compares a short text of the journal's state
 * with the last one and reloads when they differ.
 */
#include "CRunLogDlg.h"

#include "CAppState.h"
#include "CClock.h"
#include "CJournalModel.h"
#include "CPictureViewDlg.h"

#include <QBarCategoryAxis>
#include <QBarSet>
#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QHash>
#include <QHeaderView>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSaveFile>
#include <QScreen>
#include <QStackedBarSeries>
#include <QTableView>
#include <QTableWidget>
#include <QTimer>
#include <QToolTip>
#include <QVBoxLayout>
#include <QValueAxis>

#include <algorithm>
#include <iterator>
#include <utility>

namespace {
const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
const QString kAll = QStringLiteral("全部");
// Labels per grid row beside the heading, which takes column 0.
constexpr int kTotalColumns = 6;

// Colours per outcome, in the order of CJournal::outcomes(): successes green, failures red,
// the kinds of skipping in quieter tones.
const QColor kOutcomeColours[] = {
    QColor(46, 160, 67),  QColor(215, 58, 73),   QColor(149, 165, 166), QColor(241, 196, 15),
    QColor(52, 152, 219), QColor(127, 140, 141), QColor(230, 126, 34),  QColor(155, 89, 182),
    QColor(121, 85, 72),  QColor(233, 30, 99),   QColor(44, 62, 80),    QColor(189, 195, 199),
    QColor(211, 84, 0),   QColor(26, 188, 156),  QColor(96, 125, 139),
};

// The sum an outcome adds to: 0 success, 1 failure, 2 skipped (neither).
int outcomeGroup(CJournal::Outcome outcome)
{
    // The number is also the index into m_groupLabels, and fillTotals() lists its sums and names
    // in the same order; a change here has to be made there too.
    return CJournal::isSuccess(outcome) ? 0 : CJournal::isFailure(outcome) ? 1 : 2;
}

// How a run ended, as a person reads it; a word this version does not know is shown as is.
QString howName(const CJournal::Run &run)
{
    // The missing end time decides before the word does, so a run without an end counts as going
    // on whatever how holds.
    if (!run.end.isValid())
        return QStringLiteral("进行中");
    static const QMap<QString, QString> names = {
        {QStringLiteral("completed"), QStringLiteral("完成")},
        {QStringLiteral("stopped"), QStringLiteral("停止")},
        {QStringLiteral("paused"), QStringLiteral("暂停")},
        {QStringLiteral("failed"), QStringLiteral("失败")},
    };
    return names.value(run.how, run.how);
}

// The item has no owner yet; fillRuns() hands it to the table, which then owns it. Items can be
// edited by default, so that flag is taken off here.
QTableWidgetItem *cell(const QString &text)
{
    auto *item = new QTableWidgetItem(text);
    item->setFlags(item->flags() & ~Qt::ItemIsEditable);
    item->setToolTip(CJournalModel::plainToolTip(text));
    return item;
}

// Takes the base class so that the runs' QTableWidget and the entries' QTableView are set up
// alike. Single row selection is what selectedEntry() builds on.
void setUpTable(QTableView *table, const QString &name)
{
    table->setSelectionBehavior(QAbstractItemView::SelectRows);
    table->setSelectionMode(QAbstractItemView::SingleSelection);
    table->verticalHeader()->setVisible(false);
    table->horizontalHeader()->setStretchLastSection(true);
    table->setAccessibleName(name);
}

// A field of a CSV line: quoted when it holds the separator, a quote or a line break, its
// quotes doubled. Titles and reasons come from the shop: one that begins like a formula gets
// an apostrophe before it, so that a spreadsheet shows it as text instead of running it.
QString csvField(const QString &field)
{
    static const QString formulaStart = QStringLiteral("=+-@\t\r");
    // The apostrophe goes on before the test for quoting, so a field that needs both gets both:
    // =1,2 becomes "'=1,2".
    const QString text = !field.isEmpty() && formulaStart.contains(field.front())
                             ? QLatin1Char('\'') + field
                             : field;
    static const QString special = QStringLiteral(",\"\r\n");
    if (std::none_of(text.cbegin(), text.cend(), [](QChar c) { return special.contains(c); }))
        return text;
    // say "hi" comes out as "say ""hi""": the inner quotes are doubled first and the outer pair is
    // added afterwards, else the outer pair would be doubled as well.
    QString quoted = text;
    quoted.replace(QLatin1Char('"'), QStringLiteral("\"\""));
    return QLatin1Char('"') + quoted + QLatin1Char('"');
}

// Refills a box and keeps its choice by value rather than by place, since the same run or account
// may have moved in the list. texts and values run in parallel and must be of the same length.
void setChoices(QComboBox *box, const QStringList &texts, const QList<QVariant> &values)
{
    const QVariant kept = box->currentData();
    // Clearing and adding change the current index. Unblocked, the filter boxes would call
    // applyFilters() in the middle of being refilled, and applyFilters() itself refills the
    // account box through here.
    box->blockSignals(true);
    box->clear();
    box->addItem(kAll, QVariant());
    for (int i = 0; i < texts.size(); ++i)
        box->addItem(texts[i], values[i]);
    const int index = kept.isValid() ? box->findData(kept) : 0;
    // A kept value that is no longer offered gives -1 from findData(), which becomes 0, the "all"
    // entry.
    box->setCurrentIndex(qMax(0, index));
    box->blockSignals(false);
}
} // namespace

CRunLogDlg::CRunLogDlg(QWidget *parent) : QDialog(parent)
{
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);
    setWindowTitle(QStringLiteral("运行记录"));

    m_dayBox = new QComboBox(this);
    m_dayBox->setAccessibleName(QStringLiteral("day"));
    m_spanBox = new QComboBox(this);
    m_spanBox->addItem(QStringLiteral("当天每小时"), int(ChartSpan::Hours));
    m_spanBox->addItem(QStringLiteral("每天"), int(ChartSpan::Days));
    auto *topRow = new QHBoxLayout;
    topRow->addWidget(new QLabel(QStringLiteral("日期:"), this));
    topRow->addWidget(m_dayBox);
    // The window stays open while a walk goes on: it reads the journal again when asked.
    auto *refreshButton = new QPushButton(QStringLiteral("刷新"), this);
    connect(refreshButton, &QPushButton::clicked, this, &CRunLogDlg::refresh);
    topRow->addWidget(refreshButton);
    topRow->addSpacing(20);
    m_sumLabel = new QLabel(this);
    m_sumLabel->setAccessibleName(QStringLiteral("total"));
    topRow->addWidget(m_sumLabel);
    topRow->addStretch();
    topRow->addWidget(new QLabel(QStringLiteral("图表:"), this));
    topRow->addWidget(m_spanBox);
    // A shop that fails many pages would bury the night's results under them.
    m_withoutLoadFailures = new QCheckBox(QStringLiteral("不含页面加载失败"), this);
    connect(m_withoutLoadFailures, &QCheckBox::toggled, this, &CRunLogDlg::fillChart);
    topRow->addWidget(m_withoutLoadFailures);

    // One line per outcome, named by its key so a reader of the accessibility tree finds it,
    // under the sum it adds to: the same three sums the header and the runs show.
    auto *totalsGrid = new QGridLayout;
    const QList<CJournal::Outcome> outcomes = CJournal::outcomes();
    for (int i = 0; i < outcomes.size(); ++i) {
        auto *label = new QLabel(this);
        label->setAccessibleName(QStringLiteral("total:") + CJournal::outcomeKey(outcomes[i]));
        // m_totalLabels follows the order of CJournal::outcomes(); fillTotals() relies on that to
        // put each count in its label.
        m_totalLabels << label;
    }
    int gridRow = 0;
    for (int group = 0; group < 3; ++group) {
        auto *heading = new QLabel(this);
        heading->setAccessibleName(QStringLiteral("group:%1").arg(group));
        m_groupLabels << heading;
        totalsGrid->addWidget(heading, gridRow, 0);
        int column = 1;
        for (int i = 0; i < outcomes.size(); ++i) {
            if (outcomeGroup(outcomes[i]) != group)
                continue;
            // Columns 1 to 6 hold the labels. A group of eight therefore fills one row with six
            // and puts two in the next, whose column 0 stays empty under the heading.
            if (column > kTotalColumns) {
                column = 1;
                ++gridRow;
            }
            totalsGrid->addWidget(m_totalLabels[i], gridRow, column++);
        }
        ++gridRow;
    }

    m_chartView = new QChartView(this);
    m_chartView->setRenderHint(QPainter::Antialiasing);
    m_chartView->setMinimumHeight(240);
    m_chartView->setAccessibleName(QStringLiteral("chart"));

    const QStringList runHeaders = {QStringLiteral("开始"),     QStringLiteral("结束"),
                                    QStringLiteral("方式"),     QStringLiteral("账号"),
                                    QStringLiteral("结束方式"), QStringLiteral("原因"),
                                    QStringLiteral("合计")};
    m_runTable = new QTableWidget(0, int(runHeaders.size()), this);
    m_runTable->setHorizontalHeaderLabels(runHeaders);
    setUpTable(m_runTable, QStringLiteral("runs"));

    m_outcomeBox = new QComboBox(this);
    m_outcomeBox->setAccessibleName(QStringLiteral("outcome filter"));
    QStringList outcomeNames;
    QList<QVariant> outcomeKeys;
    for (CJournal::Outcome outcome : outcomes) {
        outcomeNames << CJournal::outcomeName(outcome);
        outcomeKeys << CJournal::outcomeKey(outcome);
    }
    setChoices(m_outcomeBox, outcomeNames, outcomeKeys);
    m_pageBox = new QComboBox(this);
    m_pageBox->setAccessibleName(QStringLiteral("page filter"));
    QStringList pageNames;
    QList<QVariant> pageKeys;
    for (CJournal::Page page :
         {CJournal::Page::Manual, CJournal::Page::Random, CJournal::Page::Replay}) {
        pageNames << CJournal::pageName(page);
        pageKeys << CJournal::pageKey(page);
    }
    setChoices(m_pageBox, pageNames, pageKeys);
    m_accountBox = new QComboBox(this);
    m_accountBox->setAccessibleName(QStringLiteral("account filter"));
    m_runBox = new QComboBox(this);
    m_runBox->setAccessibleName(QStringLiteral("run filter"));
    auto *filterRow = new QHBoxLayout;
    const std::pair<QString, QComboBox *> filters[] = {{QStringLiteral("结果:"), m_outcomeBox},
                                                       {QStringLiteral("账号:"), m_accountBox},
                                                       {QStringLiteral("方式:"), m_pageBox},
                                                       {QStringLiteral("运行:"), m_runBox}};
    // Connected after the outcome and page boxes got their choices. A change in any of the four
    // goes through the whole of applyFilters(), not just the part it touches.
    for (const auto &[caption, box] : filters) {
        filterRow->addWidget(new QLabel(caption, this));
        filterRow->addWidget(box);
        connect(box, &QComboBox::currentIndexChanged, this, &CRunLogDlg::applyFilters);
    }
    filterRow->addStretch();

    m_entryModel = new CJournalModel(this);
    m_entryTable = new QTableView(this);
    m_entryTable->setModel(m_entryModel);
    setUpTable(m_entryTable, QStringLiteral("entries"));
    // A child of the viewport and in no layout, so it floats over the empty rows; this is why it
    // is placed and sized by hand.
    m_emptyLabel = new QLabel(QStringLiteral("没有符合条件的记录"), m_entryTable->viewport());
    m_emptyLabel->setAccessibleName(QStringLiteral("empty"));
    m_emptyLabel->move(12, 12);
    m_emptyLabel->adjustSize();
    m_emptyLabel->hide();

    m_picturesButton = new QPushButton(QStringLiteral("查看图片"), this);
    m_itemButton = new QPushButton(QStringLiteral("在手动试用中打开"), this);
    auto *exportButton = new QPushButton(QStringLiteral("导出CSV(&E)"), this);
    auto *buttonRow = new QHBoxLayout;
    buttonRow->addWidget(m_picturesButton);
    buttonRow->addWidget(m_itemButton);
    buttonRow->addStretch();
    m_exportLabel = new QLabel(this);
    m_exportLabel->setAccessibleName(QStringLiteral("export"));
    m_exportLabel->setTextInteractionFlags(Qt::TextSelectableByMouse);
    buttonRow->addWidget(m_exportLabel);
    buttonRow->addWidget(exportButton);
    connect(m_picturesButton, &QPushButton::clicked, this, &CRunLogDlg::slotOpenPictures);
    connect(m_itemButton, &QPushButton::clicked, this, &CRunLogDlg::slotOpenItem);
    connect(exportButton, &QPushButton::clicked, this, &CRunLogDlg::slotExportCsv);
    // The one place that enables these two buttons; applyFilters() disables them. An entry without
    // pictures or with an address that is not a web address leaves its button off.
    connect(m_entryTable->selectionModel(), &QItemSelectionModel::selectionChanged, this, [this] {
        const CJournal::Entry *entry = selectedEntry();
        m_picturesButton->setEnabled(entry && !entry->pictures.isEmpty());
        m_itemButton->setEnabled(entry && isWebAddress(QUrl(entry->url)));
    });
    connect(m_entryTable, &QTableView::doubleClicked, this, &CRunLogDlg::slotOpenPictures);
    // Choosing a run shows its entries.
    connect(m_runTable, &QTableWidget::cellClicked, this, [this](int row) {
        m_runBox->setCurrentIndex(m_runBox->findData(m_runs.value(row).id));
    });

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(topRow);
    layout->addLayout(totalsGrid);
    layout->addWidget(m_chartView, 2);
    layout->addWidget(m_runTable);
    layout->addLayout(filterRow);
    layout->addWidget(m_entryTable, 3);
    layout->addLayout(buttonRow);
    // Within the screen's free area, title bar included: the buttons and the export's line
    // at the bottom stay in sight on a screen 768 pixels high.
    QSize size(1100, 800);
    // The 40 pixels are kept for the title bar, which resize() does not count. With 1366 by 728
    // free, the window becomes 1100 by 688.
    if (const QScreen *shown = screen())
        size = size.boundedTo(shown->availableGeometry().size() - QSize(0, 40));
    resize(size);

    // Connected after the widgets loadDay() fills have been made. The chosen run is not reset
    // here, but one that is not among the new day's runs falls back to "all" in setChoices().
    connect(m_dayBox, &QComboBox::currentIndexChanged, this, [this] {
        m_day = m_dayBox->currentData().toDate();
        loadDay();
    });
    connect(m_spanBox, &QComboBox::currentIndexChanged, this, &CRunLogDlg::fillChart);
    showDay(CClock::today());

    // Open while a walk goes on, the window follows what the journal gains and a run's end.
    m_journalState = journalState();
    auto *refreshTimer = new QTimer(this);
    // A hidden window does not read the journal; the first tick after it is shown again catches
    // up.
    connect(refreshTimer, &QTimer::timeout, this, [this] {
        if (isVisible())
            refreshIfChanged();
    });
    refreshTimer->start(kRefreshMs);
}

// extra is the day to be selected. It is added when the journal has nothing for it, so that today
// can be shown before its first entry, and the list is then sorted again with the newest day
// first. The signals are blocked because callers set m_day and load the day themselves.
void CRunLogDlg::fillDays(const QDate &extra)
{
    QList<QDate> days = CJournal::days();
    if (extra.isValid() && !days.contains(extra)) {
        days << extra;
        std::sort(days.begin(), days.end(), std::greater<QDate>());
    }
    m_dayBox->blockSignals(true);
    m_dayBox->clear();
    for (const QDate &day : days)
        m_dayBox->addItem(day.toString(QStringLiteral("yyyy-MM-dd")), day);
    m_dayBox->setCurrentIndex(m_dayBox->findData(extra));
    m_dayBox->blockSignals(false);
}

void CRunLogDlg::showDay(const QDate &day)
{
    fillDays(day);
    m_day = day;
    // Back to all runs before the day is loaded, since setChoices() would otherwise keep a run
    // chosen earlier. Blocked, because loadDay() applies the filters anyway.
    m_runBox->blockSignals(true);
    m_runBox->setCurrentIndex(0);
    m_runBox->blockSignals(false);
    loadDay();
    m_journalState = journalState();
}

void CRunLogDlg::showRun(qint64 runId)
{
    const CJournal::Run run = CJournal::run(runId);
    // An id the journal does not know, or a run without a start, has no day to go to; the window
    // stays as it is.
    if (run.id != runId || !run.start.isValid())
        return;
    // Has to come first: it fills m_runs and the run box, in which the run is then looked up.
    showDay(run.start.date());
    m_runBox->setCurrentIndex(qMax(0, m_runBox->findData(runId)));
    const int row = int(std::find_if(m_runs.cbegin(), m_runs.cend(),
                                     [runId](const CJournal::Run &r) { return r.id == runId; }) -
                        m_runs.cbegin());
    m_runTable->selectRow(row);
}

void CRunLogDlg::setChartSpan(ChartSpan span)
{
    m_spanBox->setCurrentIndex(m_spanBox->findData(int(span)));
}

// The run box is filled before the filters are applied, because every filter starts from the run
// chosen in it.
void CRunLogDlg::loadDay()
{
    m_runs = CJournal::runs(m_day);
    fillRuns();
    applyFilters();
}

// Sums up the day in one text that is only ever compared. A run that starts or ends changes its
// id, end or how part, a new entry changes the count. With 12 entries in the day and 5 in the
// chosen run it ends in "|12|5"; with all runs chosen the last part is left out.
QString CRunLogDlg::journalState() const
{
    QStringList state;
    for (const CJournal::Run &run : CJournal::runs(m_day))
        state << QStringLiteral("%1 %2 %3").arg(run.id).arg(run.end.toString(kTimeFormat), run.how);
    CJournal::Filter day;
    day.day = m_day;
    state << QString::number(CJournal::totals(day).total());
    if (const qint64 run = m_runBox->currentData().toLongLong())
        state << QString::number(CJournal::totalsOfRun(run).total());
    return state.join(QLatin1Char('|'));
}

void CRunLogDlg::refreshIfChanged()
{
    if (journalState() != m_journalState)
        refresh();
}

void CRunLogDlg::refresh()
{
    // Taken before the reading below, so that whatever is written to the journal meanwhile still
    // counts as a change at the next tick.
    m_journalState = journalState();
    // Which runs it shows, and how they stand, for whoever follows the program's log.
    QStringList runs;
    for (const CJournal::Run &run : CJournal::runs(m_day))
        runs << CJournal::pageName(run.page) + QLatin1Char(' ') + howName(run);
    qDebug().noquote() << QStringLiteral("运行记录刷新:") + runs.join(QLatin1Char(','));
    // The entry looked at stays selected.
    const CJournal::Entry *selected = selectedEntry();
    // The id is copied because the entry belongs to the model, which loadDay() filters anew; the
    // pointer must not be used after that. 0 stands for no selection.
    const qint64 selectedId = selected ? selected->id : 0;
    fillDays(m_day);
    loadDay();
    for (int row = 0; selectedId != 0 && row < m_entryModel->rowCount(); ++row) {
        const CJournal::Entry *entry = m_entryModel->entry(row);
        if (entry && entry->id == selectedId) {
            // Selecting the row also turns the two buttons back on, which applyFilters() has just
            // disabled.
            m_entryTable->selectRow(row);
            break;
        }
    }
}

// The filter that totals and chart share: day, run, account and page. The outcome is left out on
// purpose of this one and added by applyFilters() for the table alone, so the counts of the other
// outcomes stay in view when one is picked.
CJournal::Filter CRunLogDlg::selection() const
{
    CJournal::Filter filter = runOrDay();
    const QVariant account = m_accountBox->currentData();
    // Only the "all" entry has a null value. Testing for that, and not for an empty text, lets an
    // account with an empty name be chosen as well.
    if (!account.isNull())
        filter.account = account.toString();
    filter.pageKey = m_pageBox->currentData().toString();
    return filter;
}

void CRunLogDlg::fillTotals()
{
    const CJournal::Totals totals = CJournal::totals(selection());
    const QList<CJournal::Outcome> outcomes = CJournal::outcomes();
    for (int i = 0; i < outcomes.size(); ++i) {
        // An outcome that is not in the map counts as 0; its label stays in place and is merely
        // greyed out.
        const int count = totals.counts.value(outcomes[i]);
        m_totalLabels[i]->setText(
            QStringLiteral("%1: <b>%2</b>").arg(CJournal::outcomeName(outcomes[i])).arg(count));
        m_totalLabels[i]->setEnabled(count > 0);
    }
    // In the order of outcomeGroup(): success, failure, skipped.
    const int sums[] = {totals.applied(), totals.failed(), totals.skipped()};
    const QString names[] = {QStringLiteral("成功"), QStringLiteral("失败"),
                             QStringLiteral("跳过")};
    for (int group = 0; group < 3; ++group)
        m_groupLabels[group]->setText(
            QStringLiteral("<b>%1 %2</b> =").arg(names[group]).arg(sums[group]));
    const qint64 run = m_runBox->currentData().toLongLong();
    m_sumLabel->setText(QStringLiteral("<b>%1</b>  共 %2 条  %3")
                            .arg(totals.text())
                            .arg(totals.total())
                            .arg(run != 0
                                     ? QStringLiteral("(所选运行)")
                                     : QStringLiteral("(当天,运行 %1 次)").arg(m_runs.size())));
}

void CRunLogDlg::fillChart()
{
    const auto span = ChartSpan(m_spanBox->currentData().toInt());
    QStringList categories;
    // Per outcome, the count in each category, summed by the database.
    QMap<CJournal::Outcome, QList<int>> counts;
    const QList<CJournal::Outcome> outcomes = CJournal::outcomes();
    if (span == ChartSpan::Hours) {
        for (int hour = 0; hour < 24; ++hour)
            categories << QString::number(hour);
        counts = CJournal::countsPerHour(m_day, selection());
    } else {
        const int days = CAppState::ms_journalDays;
        // The range ends today: with 30 days the first is 29 days back and the last category is
        // today. The categories start from the same day and number as countsPerDay() is asked for,
        // since counts are matched to them by index.
        const QDate first = CClock::today().addDays(1 - days);
        for (int i = 0; i < days; ++i)
            categories << first.addDays(i).toString(QStringLiteral("MM-dd"));
        counts = CJournal::countsPerDay(first, days, selection());
    }

    auto *series = new QStackedBarSeries;
    // A bar's value where the pointer rests on it.
    connect(series, &QStackedBarSeries::hovered, this,
            [categories](bool over, int index, QBarSet *set) {
                if (!over) {
                    QToolTip::hideText();
                    return;
                }
                QToolTip::showText(QCursor::pos(), QStringLiteral("%1 %2: %3")
                                                       .arg(categories.value(index), set->label())
                                                       .arg(set->at(index)));
            });
    int highest = 0;
    QList<int> stacked(categories.size());
    for (int i = 0; i < outcomes.size(); ++i) {
        // An outcome without counts gets no bar set and so no place in the legend. The colour
        // comes from the outcome's index and not from the number of sets added, so leaving one out
        // does not shift the colours of the others.
        if (!counts.contains(outcomes[i]) ||
            (m_withoutLoadFailures->isChecked() && outcomes[i] == CJournal::Outcome::LoadFailed))
            continue;
        auto *set = new QBarSet(CJournal::outcomeName(outcomes[i]));
        // An outcome a later version adds shares a colour rather than reading past the table.
        set->setColor(kOutcomeColours[size_t(i) % std::size(kOutcomeColours)]);
        const QList<int> &row = counts[outcomes[i]];
        for (int c = 0; c < categories.size(); ++c) {
            set->append(row.value(c));
            // Bars of one category stand on top of each other, so the axis has to reach the sum
            // and not the largest part: 3 successes and 2 failures in one hour make highest 5.
            stacked[c] += row.value(c);
            highest = qMax(highest, stacked[c]);
        }
        series->append(set);
    }

    // A chart of its own for each filling: one whose axes are swapped draws the old ones
    // until its layout catches up.
    auto *chart = new QChart;
    chart->addSeries(series);
    auto *xAxis = new QBarCategoryAxis;
    xAxis->append(categories);
    // Thirty dates side by side only fit standing up.
    if (span == ChartSpan::Days)
        xAxis->setLabelsAngle(-90);
    // An axis is attached to the series after both are on the chart; adding it to the chart alone
    // would not tie the series to its scale.
    chart->addAxis(xAxis, Qt::AlignBottom);
    series->attachAxis(xAxis);
    auto *yAxis = new QValueAxis;
    yAxis->setLabelFormat(QStringLiteral("%d"));
    // At least 4, so that a chart with no entries or just one still has a sensible scale rather
    // than a range of nothing.
    yAxis->setRange(0, qMax(highest, 4));
    yAxis->applyNiceNumbers();
    chart->addAxis(yAxis, Qt::AlignLeft);
    series->attachAxis(yAxis);
    chart->legend()->setAlignment(Qt::AlignBottom);
    chart->setTitle(span == ChartSpan::Hours
                        ? QStringLiteral("%1 每小时的结果").arg(m_day.toString(Qt::ISODate))
                        : QStringLiteral("最近 %1 天每天的结果").arg(categories.size()));
    // setChart() gives the previous chart back to the caller instead of deleting it. It is deleted
    // only after the new one has taken its place in the view.
    QChart *previous = m_chartView->chart();
    m_chartView->setChart(chart);
    delete previous;
}

// Builds the table and the run box from m_runs in one pass. Row n of the table is m_runs[n], which
// the click handler, showRun() and applyFilters() all count on, so the rows must not be sorted or
// left out.
void CRunLogDlg::fillRuns()
{
    m_runTable->setRowCount(0);
    QStringList runTexts;
    QList<QVariant> runIds;
    for (const CJournal::Run &run : m_runs) {
        const int row = m_runTable->rowCount();
        m_runTable->insertRow(row);
        // Seven texts in the order of the headers set in the constructor; a new column needs its
        // header, its text and the loop's limit changed together.
        const QString texts[] = {
            run.start.toString(kTimeFormat),
            run.end.isValid() ? run.end.toString(kTimeFormat) : QString(),
            CJournal::pageName(run.page),
            run.account,
            howName(run),
            run.why,
            CJournal::totalsOfRun(run.id).text(),
        };
        for (int column = 0; column < 7; ++column)
            m_runTable->setItem(row, column, cell(texts[column]));
        runTexts << QStringLiteral("%1 %2").arg(run.start.toString(QStringLiteral("hh:mm")),
                                                CJournal::pageName(run.page));
        runIds << run.id;
    }
    m_runTable->resizeColumnsToContents();
    // Room for every run of the day up to six, and never less than two rows.
    const int rows = qBound(2, m_runTable->rowCount(), 6);
    // Nine runs thus get a height for six rows and the rest are scrolled to. The vertical header
    // is hidden but still tells the row height.
    m_runTable->setFixedHeight(m_runTable->horizontalHeader()->sizeHint().height() +
                               rows * m_runTable->verticalHeader()->defaultSectionSize() +
                               2 * m_runTable->frameWidth());
    setChoices(m_runBox, runTexts, runIds);
}

CJournal::Filter CRunLogDlg::runOrDay() const
{
    CJournal::Filter filter;
    filter.day = m_day;
    // The "all" entry has no value, which toLongLong() turns into 0, the number used here for no
    // particular run.
    filter.runId = m_runBox->currentData().toLongLong();
    return filter;
}

// The accounts are asked for by day and run only. Taking the chosen account into the question
// would shrink the list to that one account.
void CRunLogDlg::fillFilters()
{
    const QStringList accounts = CJournal::accounts(runOrDay());
    setChoices(m_accountBox, accounts, QList<QVariant>(accounts.cbegin(), accounts.cend()));
}

void CRunLogDlg::applyFilters()
{
    // First, because the account chosen before may not occur in the new run or day and then falls
    // back to "all", which everything below has to see.
    fillFilters();
    // The runs table shows the run chosen, and none when all are.
    const qint64 run = m_runBox->currentData().toLongLong();
    const auto shown = std::find_if(m_runs.cbegin(), m_runs.cend(),
                                    [run](const CJournal::Run &r) { return r.id == run; });
    // Only marks the row. The table answers to cellClicked, which a selection made by code does
    // not send, so this cannot come back here.
    if (run == 0 || shown == m_runs.cend())
        m_runTable->clearSelection();
    else
        m_runTable->selectRow(int(shown - m_runs.cbegin()));
    fillTotals();
    fillChart();
    CJournal::Filter filter = selection();
    filter.outcomeKey = m_outcomeBox->currentData().toString();
    m_entryModel->setFilter(filter);
    // Nothing to show: said in words, the columns left as they were instead of collapsing.
    const bool empty = m_entryModel->rowCount() == 0;
    m_emptyLabel->setVisible(empty);
    if (!empty) {
        m_entryTable->resizeColumnsToContents();
        // The width is fitted to the contents first and then capped, so that one long title does
        // not push the later columns out of sight.
        m_entryTable->setColumnWidth(CJournalModel::Title,
                                     qMin(m_entryTable->columnWidth(CJournalModel::Title), 320));
    }
    // Qt sends no selectionChanged when a model is reset, so switching the buttons off is not left
    // to that signal.
    m_picturesButton->setEnabled(false);
    m_itemButton->setEnabled(false);
}

QList<CJournal::Entry> CRunLogDlg::shownEntries() const
{
    // Asked of the journal with the model's filter, rather than gathered from the rows of the
    // model.
    return CJournal::entries(m_entryModel->filter());
}

const CJournal::Entry *CRunLogDlg::selectedEntry() const
{
    // The current index can outlast the selection, so it is used only while something is selected.
    // The entry returned belongs to the model: use it at once and do not keep it.
    if (!m_entryTable->selectionModel()->hasSelection())
        return nullptr;
    return m_entryModel->entry(m_entryTable->currentIndex().row());
}

void CRunLogDlg::slotOpenPictures()
{
    const CJournal::Entry *entry = selectedEntry();
    if (!entry || entry->pictures.isEmpty())
        return;
    // Shown without waiting, and it deletes itself on closing. It gets the list of pictures and
    // not the entry, which may be gone after the next refresh.
    auto *viewer = new CPictureViewDlg(CJournal::pictureFolder(), entry->pictures, this);
    viewer->setAttribute(Qt::WA_DeleteOnClose);
    viewer->show();
}

void CRunLogDlg::slotOpenItem()
{
    const CJournal::Entry *entry = selectedEntry();
    if (entry && isWebAddress(QUrl(entry->url)))
        emit sigOpenItem(QUrl(entry->url));
}

bool CRunLogDlg::isWebAddress(const QUrl &url)
{
    // A bare item/1 has neither scheme nor host and is turned down, as is a file: address. The
    // button's state and slotOpenItem() use this same test, so nothing else is sent out with
    // sigOpenItem.
    return url.isValid() && !url.host().isEmpty() &&
           (url.scheme() == QLatin1String("http") || url.scheme() == QLatin1String("https"));
}

// Gives the header and one line per entry, each ended by CR LF, the last one too. An empty list
// gives the header alone.
QByteArray CRunLogDlg::csv(const QList<CJournal::Entry> &entries)
{
    // Each run read once, however many of its entries there are.
    QHash<qint64, QString> runNames;
    const auto runName = [&runNames](qint64 id) {
        if (id == 0)
            return QString();
        const auto known = runNames.constFind(id);
        if (known != runNames.cend())
            return *known;
        const CJournal::Run run = CJournal::run(id);
        // A run the journal has no start for is written as its bare number, so entries of the same
        // run can still be told together; entries of no run, id 0, get an empty field.
        const QString name = run.start.isValid()
                                 ? QStringLiteral("%1 %2").arg(run.start.toString(kTimeFormat),
                                                               CJournal::pageName(run.page))
                                 : QString::number(id);
        runNames.insert(id, name);
        return name;
    };
    QStringList lines;
    lines << QStringLiteral("时间,账号,方式,类别,商品,网址,结果,原因,图片,运行");
    for (const CJournal::Entry &entry : entries) {
        // Ten fields in the order of the header line above; the two have to be changed together.
        const QString fields[] = {
            entry.when.toString(kTimeFormat),
            entry.account,
            CJournal::pageName(entry.page),
            entry.category,
            entry.title,
            entry.url,
            CJournal::outcomeName(entry.outcome),
            entry.reason,
            entry.pictures.join(QLatin1Char(' ')),
            runName(entry.runId),
        };
        QStringList line;
        for (const QString &field : fields)
            line << csvField(field);
        lines << line.join(QLatin1Char(','));
    }
    // The three bytes in front are the UTF-8 byte order mark, by which spreadsheets recognise the
    // encoding; without it the Chinese text may be read in a local code page.
    return QByteArray("\xEF\xBB\xBF") + (lines.join(QStringLiteral("\r\n")) + "\r\n").toUtf8();
}

QList<CJournal::Entry> CRunLogDlg::entriesOf(ExportScope scope) const
{
    if (scope == ExportScope::Shown)
        return shownEntries();
    // Just the day is set, so the run, account, page and outcome boxes have no say in this scope.
    CJournal::Filter day;
    day.day = m_day;
    return CJournal::entries(day);
}

// Returns the number of entries written, where 0 is a success with nothing but the header, or -1
// with the reason in why, which must not be null.
int CRunLogDlg::exportCsv(const QString &path, QString *why, ExportScope scope) const
{
    QSaveFile file(path);
    const QList<CJournal::Entry> entries = entriesOf(scope);
    const QByteArray bytes = csv(entries);
    // QSaveFile writes to a temporary file and puts it in place at commit(). If opening, writing
    // or committing fails, a file already at path stays as it was.
    if (file.open(QIODevice::WriteOnly) && file.write(bytes) == bytes.size() && file.commit())
        return int(entries.size());
    *why = file.errorString();
    return -1;
}

QString CRunLogDlg::exportNote() const
{
    return m_exportLabel->text();
}

void CRunLogDlg::slotExportCsv()
{
    // The filters may hide most of the day: which is meant is asked, never assumed.
    ExportScope scope = ExportScope::Shown;
    const int shown = int(shownEntries().size());
    const int all = int(entriesOf(ExportScope::Day).size());
    // With equal counts there is nothing to choose between, and the scope stays Shown.
    if (all != shown) {
        QMessageBox question(QMessageBox::Question, QStringLiteral("导出运行记录"),
                             QStringLiteral("导出哪些记录?"), QMessageBox::Cancel, this);
        QPushButton *dayButton = question.addButton(QStringLiteral("当天全部 (%1 条)").arg(all),
                                                    QMessageBox::AcceptRole);
        QPushButton *shownButton = question.addButton(QStringLiteral("筛选出的 (%1 条)").arg(shown),
                                                      QMessageBox::AcceptRole);
        question.setDefaultButton(shownButton);
        question.exec();
        // Cancel or closing the box leaves a button that is neither of the two, and nothing is
        // exported.
        if (question.clickedButton() == dayButton)
            scope = ExportScope::Day;
        else if (question.clickedButton() != shownButton)
            return;
    }
    const QString name = QStringLiteral("运行记录-%1.csv").arg(m_day.toString(Qt::ISODate));
    const QString path = QFileDialog::getSaveFileName(
        this, QStringLiteral("导出运行记录"), QDir::homePath() + QLatin1Char('/') + name,
        QStringLiteral("CSV (*.csv)"), nullptr, QFileDialog::DontUseNativeDialog);
    // An empty path means the file dialog was cancelled, which is not reported as a failure.
    if (path.isEmpty())
        return;
    QString why;
    const int written = exportCsv(path, &why, scope);
    if (written < 0) {
        QMessageBox::warning(this, QStringLiteral("导出运行记录"),
                             QStringLiteral("无法写入%1:%2").arg(path, why));
        return;
    }
    const QString note = QStringLiteral("已导出 %1 条记录到 %2").arg(written).arg(path);
    qDebug().noquote() << note;
    m_exportLabel->setText(note.toHtmlEscaped());
}
