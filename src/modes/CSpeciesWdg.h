#pragma once

#include <QDialog>
#include <QVector>

class QCheckBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
class QVBoxLayout;

// The category picker of the random mode: one checkbox per known category, grouped by top
// category; confirmation stores the ticked ones as the picked list. When it knows no category
// it fetches them from the trial centre at once, and its update button fetches them again on
// request; a line on the picker says while a fetch runs and why one failed.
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
    QPushButton *updateButton() const { return m_updateButton; }
    // What the picker says about the categories' fetch, as plain text; empty when nothing.
    QString status() const;
    bool isFetching() const { return m_fetching; }

signals:
    void sigZiComm();
    // A fetch of the categories has ended; ok: categories were stored.
    void sigSpeciesFetched(bool ok);

public slots:
    void slotButtonClick();
    void slotCheckBoxChange(int state);
    // Fetches the categories from the trial centre (within the fetch deadline) and shows them;
    // the boxes that were ticked stay ticked.
    void slotFetchSpecies();

private:
    // The groups and boxes of the categories known now, in place of the ones shown.
    void buildGroups();
    void fillGroup(const QString &entry, QGroupBox *group, QGridLayout *grid);
    void showStatus(const QString &text, bool problem);

    QVector<QCheckBox *> m_checkBoxes;
    QVector<QGroupBox *> m_groupBoxes;
    QVector<QGridLayout *> m_gridLayouts;
    QPushButton *m_okButton = nullptr;
    QPushButton *m_updateButton = nullptr;
    QLabel *m_statusLabel = nullptr;
    QVBoxLayout *m_groupsLayout = nullptr;
    bool m_fetching = false;
};
