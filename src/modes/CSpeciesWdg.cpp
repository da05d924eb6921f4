#include "CSpeciesWdg.h"

#include "CAppState.h"
#include "CCommonFun.h"
#include "CConfig.h"

#include <QCheckBox>
#include <QDebug>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

namespace {
// The shown part of a "name&id" text: what comes before the first "&", or all of it.
QString shownText(const QString &text)
{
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
    m_okButton = new QPushButton(QStringLiteral("确认"), this);
    connect(m_okButton, &QPushButton::clicked, this, &CSpeciesWdg::slotButtonClick);

    for (int k = 0; k < CAppState::ms_speciesList.size(); ++k) {
        m_groupBoxes << new QGroupBox(this);
        m_gridLayouts << new QGridLayout;
    }
    for (int k = 0; k < CAppState::ms_speciesList.size(); ++k) {
        fillGroup(CAppState::ms_speciesList.at(k), m_groupBoxes.at(k), m_gridLayouts.at(k));
        m_groupBoxes.at(k)->setLayout(m_gridLayouts.at(k));
        mainLayout->addWidget(m_groupBoxes.at(k));
    }

    buttonRow->setAlignment(Qt::AlignCenter);
    buttonRow->addWidget(m_okButton);
    mainLayout->addLayout(buttonRow);
    setLayout(mainLayout);
}

void CSpeciesWdg::fillGroup(const QString &entry, QGroupBox *group, QGridLayout *grid)
{
    const QStringList parts = entry.split(QLatin1Char('^'), Qt::SkipEmptyParts);
    if (parts.size() != 2)
        return;
    const QString &head = parts.at(0);
    group->setObjectName(head);
    group->setTitle(shownText(head));

    const QStringList texts =
        (head + QLatin1Char(',') + parts.at(1)).split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < texts.size(); ++i) {
        auto *box = new QCheckBox(this);
        connect(box, &QCheckBox::stateChanged, this, &CSpeciesWdg::slotCheckBoxChange);
        box->setObjectName(texts.at(i));
        box->setText(shownText(texts.at(i)));
        m_checkBoxes << box;
        grid->addWidget(box, i / kColumns, i % kColumns);
    }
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
    CConfig::removeGroup(iniPath, QStringLiteral("deid"));
    int n = 0;
    for (QCheckBox *box : qAsConst(m_checkBoxes)) {
        if (!box->isChecked())
            continue;
        qDebug().noquote() << QStringLiteral("选择品种列表:") + box->objectName();
        CConfig::setConfigValue(iniPath, QStringLiteral("deid/id%1").arg(n), box->objectName());
        ++n;
    }
    if (CAppState::ms_config)
        CAppState::ms_config->loadConfig();
    hide();
    emit sigZiComm();
}
