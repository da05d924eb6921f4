/*
 * Shows product categories as tick boxes and saves the user's choice in the ini file.
 * CAppState::ms_speciesList drives the display: each entry becomes a group, at construction and
 * again after a successful fetch, which reloads that list from the ini file. A box's object name
 * keeps the full entry text, and that text, not the label, is what gets saved and matched. Ticks
 * live only in the boxes until the confirm button rewrites the "deid" group, reloads the
 * configuration and emits sigZiComm.
 */
#include "CSpeciesWdg.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CConfig.h"
#include "CSpeciesTree.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QSet>
#include <QTextDocumentFragment>
#include <QTimer>
#include <QVBoxLayout>

namespace {
// The shown part of a "name&id" text: what comes before the first "&", or all of it.
QString shownText(const QString &text)
{
    // "A&1" gives "A", "A" stays whole, and "&1" gives an empty text.
    const int amp = text.indexOf(QLatin1Char('&'));
    return amp < 0 ? text : text.left(amp);
}
} // namespace

CSpeciesWdg::CSpeciesWdg(QWidget *parent) : QDialog(parent)
{
    CCommonFun::setBackground(this, 172, 192, 235);
    setWindowFlags(windowFlags() & ~Qt::WindowContextHelpButtonHint);

    auto *mainLayout = new QVBoxLayout;
    auto *buttonRow = new QHBoxLayout;
    // The confirm button comes first in the keyboard's order, the boxes after it.
    m_okButton = new QPushButton(QStringLiteral("确认"), this);
    connect(m_okButton, &QPushButton::clicked, this, &CSpeciesWdg::slotButtonClick);
    m_updateButton = new QPushButton(QStringLiteral("更新种类"), this);
    // Push buttons in a dialog are auto-default, so with the focus here Enter would otherwise
    // start a fetch.
    m_updateButton->setAutoDefault(false);
    m_updateButton->setToolTip(QStringLiteral("从试用中心重新获取商品种类"));
    connect(m_updateButton, &QPushButton::clicked, this, &CSpeciesWdg::slotFetchSpecies);
    m_statusLabel = new QLabel(this);
    m_statusLabel->setWordWrap(true);
    m_statusLabel->hide();

    m_groupsLayout = new QVBoxLayout;
    mainLayout->addWidget(m_statusLabel);
    mainLayout->addLayout(m_groupsLayout);
    // Needs both buttons and m_groupsLayout to exist already, since it chains the tab order
    // through them and adds the groups there.
    buildGroups();

    buttonRow->setAlignment(Qt::AlignCenter);
    buttonRow->addWidget(m_okButton);
    buttonRow->addWidget(m_updateButton);
    mainLayout->addLayout(buttonRow);
    setLayout(mainLayout);

    // Nothing to pick from: the categories are fetched as soon as the picker shows.
    if (CAppState::ms_speciesList.isEmpty()) {
        showStatus(QStringLiteral("还没有商品种类,正在从试用中心获取..."), false);
        // The zero timer lets the constructor return first; called directly, the fetch would wait
        // inside it.
        QTimer::singleShot(0, this, &CSpeciesWdg::slotFetchSpecies);
    }
}

void CSpeciesWdg::buildGroups()
{
    // Ticks are carried over by full text, so a category that comes back with another id loses its
    // tick.
    QSet<QString> ticked;
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        if (box->isChecked())
            ticked.insert(box->objectName());
    }
    // Boxes go before groups: setLayout() made each box a child of its group, so deleting the
    // groups first would leave dangling pointers here. The grids are deleted with their groups.
    for (QCheckBox *box : qAsConst(m_checkBoxes))
        delete box;
    for (QGroupBox *group : qAsConst(m_groupBoxes))
        delete group;
    m_checkBoxes.clear();
    m_groupBoxes.clear();
    m_gridLayouts.clear();

    for (int k = 0; k < CAppState::ms_speciesList.size(); ++k) {
        m_groupBoxes << new QGroupBox(this);
        m_gridLayouts << new QGridLayout;
    }
    for (int k = 0; k < CAppState::ms_speciesList.size(); ++k) {
        fillGroup(CAppState::ms_speciesList.at(k), m_groupBoxes.at(k), m_gridLayouts.at(k));
        m_groupBoxes.at(k)->setLayout(m_gridLayouts.at(k));
        m_groupsLayout->addWidget(m_groupBoxes.at(k));
    }

    QWidget *previous = m_okButton;
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        box->setChecked(ticked.contains(box->objectName()));
        setTabOrder(previous, box);
        previous = box;
    }
    setTabOrder(previous, m_updateButton);
}

void CSpeciesWdg::fillGroup(const QString &entry, QGroupBox *group, QGridLayout *grid)
{
    // "A&1^B&2,C&3" gives a group titled "A" with the boxes A, B and C. An entry without exactly
    // two non-empty parts, such as "A&1^", leaves its group empty.
    const QStringList parts = entry.split(QLatin1Char('^'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return;
    const QString &head = parts.at(0);
    group->setObjectName(head);
    group->setTitle(shownText(head));

    // The head is put in front of its parts so that the category itself can be ticked too.
    const QStringList texts =
        (head + QLatin1Char(',') + parts.at(1)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < texts.size(); ++i) {
        auto *box = new QCheckBox(this);
        connect(box, &QCheckBox::stateChanged, this, &CSpeciesWdg::slotCheckBoxChange);
        box->setObjectName(texts.at(i));
        box->setText(shownText(texts.at(i)));
        m_checkBoxes << box;
        // Filled row by row: box number kColumns, counted from 0, starts the second row.
        grid->addWidget(box, i / kColumns, i % kColumns);
    }
}

void CSpeciesWdg::showStatus(const QString &text, bool problem)
{
    // Escaped because the label shows rich text; status() turns it back into plain text.
    m_statusLabel->setText(
        QStringLiteral("<font size=4 color=%1><B>%2</B></font>")
            .arg(problem ? QStringLiteral("red") : QStringLiteral("black"), text.toHtmlEscaped()));
    m_statusLabel->setVisible(!text.isEmpty());
}

QString CSpeciesWdg::status() const
{
    // isVisible() is also false while the dialog itself is hidden, so the status is empty then.
    return m_statusLabel->isVisible()
               ? QTextDocumentFragment::fromHtml(m_statusLabel->text()).toPlainText()
               : QString();
}

void CSpeciesWdg::slotFetchSpecies()
{
    // The local event loop can deliver another call while a fetch is under way.
    if (m_fetching)
        return;
    m_fetching = true;
    m_okButton->setEnabled(false);
    m_updateButton->setEnabled(false);
    showStatus(QStringLiteral("正在从试用中心获取商品种类,最长等待%1秒...")
                   .arg(CAppState::ms_fetchTimeoutMs / 1000),
               false);

    // The fetch waits in a local event loop: the picker may be gone when it ends.
    const QPointer<CSpeciesWdg> self(this);
    const QString iniPath = CConfig::iniPathInUse();
    QString why;
    const int count = CSpeciesTree::fetchSpecies(iniPath, &why);
    if (!self)
        return;
    m_fetching = false;
    m_okButton->setEnabled(true);
    m_updateButton->setEnabled(true);
    // The keyboard starts at the confirm button again, as when the picker opened.
    m_okButton->setFocus();
    // On failure the list, the boxes and their ticks stay as they were.
    if (count == 0) {
        showStatus(
            QStringLiteral("获取商品种类失败:%1。请检查网络和试用中心地址后点击“更新种类”重试")
                .arg(why),
            true);
        emit sigSpeciesFetched(false);
        return;
    }
    CConfig::readKeyList(CAppState::ms_speciesList, iniPath, QStringLiteral("species/typename"));
    const QPoint centre = frameGeometry().center();
    buildGroups();
    // The boxes are more than the categories fetched: each category's own and its parts'.
    showStatus(QStringLiteral("已获取%1个商品大类,共%2项可勾选,请勾选后点击“确认”")
                   .arg(count)
                   .arg(m_checkBoxes.size()),
               false);
    // Grown with its boxes, around the same centre.
    adjustSize();
    // move() places the window with its frame, so the frame's rectangle is centred, not the inner
    // one.
    QRect frame = frameGeometry();
    frame.moveCenter(centre);
    move(frame.topLeft());
    emit sigSpeciesFetched(true);
}

void CSpeciesWdg::slotCheckBoxChange(int state)
{
    // A tick counts only when the user confirms.
    Q_UNUSED(state);
}

void CSpeciesWdg::slotButtonClick()
{
    qDebug().noquote() << QStringLiteral("确认按钮已经点击");
    const QString iniPath = CConfig::iniPathInUse();
    // Cleared first, or old ids would survive a shorter choice: after five saved and two ticked
    // now, id2 to id4 would remain.
    CConfig::removeGroup(iniPath, QStringLiteral("deid"));
    int n = 0;
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        if (!box->isChecked())
            continue;
        qDebug().noquote() << QStringLiteral("选择品种列表:") + box->objectName();
        CConfig::setConfigValue(iniPath, QStringLiteral("deid/id%1").arg(n), box->objectName());
        // Counts ticked boxes only, so the ids have no gaps: ticking the first and fourth box
        // writes id0 and id1.
        ++n;
    }
    // Comes after the last write, so the reload sees the new choice, and before the signal that
    // announces it.
    if (CAppState::ms_config)
        CAppState::ms_config->loadConfig();
    hide();
    emit sigZiComm();
}
