#include "CAppState.h"
#include "CConfig.h"
#include "CSpeciesWdg.h"
#include "TestSupport.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class TestSpeciesWdg : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    QString m_ini;
    QScopedPointer<CConfig> m_config;

    static QString entryWithSubs(int count)
    {
        QString entry = QStringLiteral("服装&1^");
        for (int i = 0; i < count; ++i)
            entry += QStringLiteral("子类%1&%2,").arg(i).arg(100 + i);
        return entry;
    }
    QStringList storedPicks() const
    {
        QSettings ini(m_ini, QSettings::IniFormat);
        ini.beginGroup(QStringLiteral("deid"));
        QStringList picks;
        for (const QString &key : ini.childKeys())
            picks << key + QLatin1Char('=') + ini.value(key).toString();
        return picks;
    }

private slots:
    void initTestCase()
    {
        TestSupport::isolateUserFolders(m_dir.path());
        m_ini = m_dir.filePath(QStringLiteral("cxauto.xdv"));
        CConfig::setConfigValue(m_ini, QStringLiteral("main/waitwin"), QStringLiteral("6"));
        m_config.reset(new CConfig(m_ini, nullptr));
    }

    void groupsAndGrid()
    {
        CAppState::ms_speciesList = {entryWithSubs(18), QStringLiteral("no caret entry"),
                                     QStringLiteral("食品&2^零食,饮料&22,")};
        CSpeciesWdg picker;
        QCOMPARE(picker.palette().color(QPalette::Window), QColor(172, 192, 235));
        QVERIFY(!(picker.windowFlags() & Qt::WindowContextHelpButtonHint));
        QCOMPARE(picker.okButton()->text(), QStringLiteral("确认"));
        QCOMPARE(picker.groupBoxes().size(), 3);
        QCOMPARE(picker.groupBoxes()[0]->objectName(), QStringLiteral("服装&1"));
        QCOMPARE(picker.groupBoxes()[0]->title(), QStringLiteral("服装"));
        QCOMPARE(picker.groupBoxes()[1]->title(), QString());
        QCOMPARE(picker.groupBoxes()[1]->objectName(), QString());
        QCOMPARE(picker.gridLayouts()[1]->count(), 0);
        QCOMPARE(picker.groupBoxes()[2]->title(), QStringLiteral("食品"));

        // 19 boxes in the first group: rows of eight, eight and three.
        QCOMPARE(picker.checkBoxes().size(), 19 + 3);
        QGridLayout *grid = picker.gridLayouts()[0];
        QCOMPARE(grid->count(), 19);
        QList<int> perRow(3, 0);
        for (int i = 0; i < 19; ++i) {
            int row, column, rowSpan, columnSpan;
            grid->getItemPosition(grid->indexOf(picker.checkBoxes()[i]), &row, &column, &rowSpan,
                                  &columnSpan);
            QCOMPARE(column, i % 8);
            ++perRow[row];
        }
        QCOMPARE(perRow, QList<int>({8, 8, 3}));
        QCOMPARE(picker.checkBoxes()[0]->objectName(), QStringLiteral("服装&1"));
        QCOMPARE(picker.checkBoxes()[0]->text(), QStringLiteral("服装"));
        QCOMPARE(picker.checkBoxes()[1]->objectName(), QStringLiteral("子类0&100"));
        QCOMPARE(picker.checkBoxes()[1]->text(), QStringLiteral("子类0"));
        // A text without "&" is shown and kept whole.
        QCOMPARE(picker.checkBoxes()[20]->objectName(), QStringLiteral("零食"));
        QCOMPARE(picker.checkBoxes()[20]->text(), QStringLiteral("零食"));
        QCOMPARE(picker.gridLayouts()[2]->count(), 3);
    }

    void confirmRenumbersPicks()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id7"), QStringLiteral("更旧&8"));
        CAppState::ms_speciesList = {entryWithSubs(3), QStringLiteral("食品&2^零食,饮料&22,")};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.show();
        picker.checkBoxes()[2]->setChecked(true);
        picker.checkBoxes()[4]->setChecked(true);
        picker.checkBoxes()[5]->setChecked(true);
        // Ticking alone stores nothing.
        QCOMPARE(storedPicks(), QStringList({"id0=旧&9", "id7=更旧&8"}));
        picker.okButton()->click();
        QCOMPARE(done.count(), 1);
        QVERIFY(picker.isHidden());
        QCOMPARE(storedPicks(), QStringList({"id0=子类1&101", "id1=食品&2", "id2=零食"}));
        QCOMPARE(CAppState::ms_pickedIds, QStringList({"子类1&101", "食品&2", "零食"}));
    }

    void confirmWithNothingTicked()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        CAppState::ms_speciesList = {entryWithSubs(2)};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.okButton()->click();
        QCOMPARE(done.count(), 1);
        QCOMPARE(storedPicks(), QStringList());
        QVERIFY(CAppState::ms_pickedIds.isEmpty());
    }

    void closingStoresNothing()
    {
        CConfig::setConfigValue(m_ini, QStringLiteral("deid/id0"), QStringLiteral("旧&9"));
        CAppState::ms_speciesList = {entryWithSubs(2)};
        CSpeciesWdg picker;
        QSignalSpy done(&picker, &CSpeciesWdg::sigZiComm);
        picker.show();
        picker.checkBoxes()[1]->setChecked(true);
        picker.close();
        QCOMPARE(done.count(), 0);
        QCOMPARE(storedPicks(), QStringList({"id0=旧&9"}));
    }
};

QTEST_MAIN(TestSpeciesWdg)
#include "TestSpeciesWdg.moc"
