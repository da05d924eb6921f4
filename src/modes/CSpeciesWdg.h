#pragma once

#include <QDialog>
#include <QVector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QPushButton;

// The category picker of the random mode: one checkbox per known category, grouped by top
// category; confirmation stores the ticked ones as the picked list.
class CSpeciesWdg : public QDialog
{
    Q_OBJECT

public:
    explicit CSpeciesWdg(QWidget *parent = nullptr);

    // Checkboxes in a grid row are at most this many.
    static constexpr int kColumns = 8;

    const QVector<QCheckBox *> &checkBoxes() const { return m_checkBoxes; }
    const QVector<QGroupBox *> &groupBoxes() const { return m_groupBoxes; }
    const QVector<QGridLayout *> &gridLayouts() const { return m_gridLayouts; }
    QPushButton *okButton() const { return m_okButton; }

signals:
    void sigZiComm();

public slots:
    void slotButtonClick();
    void slotCheckBoxChange(int state);

private:
    void fillGroup(const QString &entry, QGroupBox *group, QGridLayout *grid);

    QVector<QCheckBox *> m_checkBoxes;
    QVector<QGroupBox *> m_groupBoxes;
    QVector<QGridLayout *> m_gridLayouts;
    QPushButton *m_okButton = nullptr;
};
