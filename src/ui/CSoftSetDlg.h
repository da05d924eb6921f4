#pragma once

#include "CDesktopServices.h"

#include <QDialog>
#include <QList>
#include <QPoint>
#include <QPointer>

class CPointPicker;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QSpinBox;

// Click positions of the current screen size, click mode, longest wait after a click and
// the account for the automatic login. Nothing is applied before OK. Positions can be typed,
// picked from the screen with one click, or taught (the main window does the teaching and
// fills the fields in).
class CSoftSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftSetDlg(QWidget *parent = nullptr);
    ~CSoftSetDlg() override;

    // A position field's number: trimmed, and 0 when it is no decimal integer.
    static int fieldNumber(const QString &text);
    // Why a shop address cannot be stored (an http or https address with a host; a list
    // address also holds "%speid%" and "%pageid%"); empty when it can.
    static QString addressProblem(const QString &text, bool listAddress);
    // The same for a shop's item host: a host name, with a port if any, and nothing else.
    static QString hostProblem(const QString &text);
    // How long a pick waits for the click.
    static constexpr int kPickTimeoutMs = 30000;

    // The free-apply, submit and result-close positions as the fields hold them now.
    QList<QPoint> buttonPositions() const;
    void setButtonPositions(const QList<QPoint> &positions);
    void setListGrid(int x, int y, int w, int h, int scrollY);
    // A line in red under the dialog's notice: what teaching or picking came to.
    void showNote(const QString &text);
    QString note() const;
    // The position fields hold values taught, picked, checked or typed, or positions this
    // screen already had: OK stores them. Shipped positions nobody looked at are not stored,
    // so F2 still asks for teaching.
    void confirmPositions() { m_positionsConfirmed = true; }
    bool positionsConfirmed() const { return m_positionsConfirmed; }
    // Taught, picked or typed positions that OK has not stored yet.
    bool hasUnsavedPositions() const { return m_unsavedPositions; }

    QPushButton *teachButton() const { return m_teachButton; }
    QPushButton *checkButton() const { return m_checkButton; }
    QPushButton *teachGridButton() const { return m_teachGridButton; }
    QCheckBox *showZhiCheck() const { return m_showZhiCheck; }
    // The shop's addresses, in the advanced group: login page, trial home, list address, the
    // Tmall and Taobao item hosts.
    const QList<QLineEdit *> &addressEdits() const { return m_addressEdits; }
    QPushButton *advancedButton() const { return m_advancedButton; }
    // The pick buttons beside the free-apply, submit, result-close and first-item pairs.
    const QList<QPushButton *> &pickButtons() const { return m_pickButtons; }

signals:
    // The user asks to teach the three button positions, to teach the list grid, or to see
    // where the button positions lie.
    void sigTeachClicks();
    void sigTeachGrid();
    void sigCheckPositions();
    // OK stored whether the random page is wanted (show/showzhi); the window adds or hides it.
    void sigShowZhiSaved(bool shown);
    // OK stored click positions that were taught, picked or typed in this dialog.
    void sigPositionsSaved();
    // OK stored shop addresses that differ from the ones in use before.
    void sigAddressesSaved();
    // The dialog was closed without OK while it held such positions: they are lost.
    void sigPositionsDropped();

public slots:
    void slotSureClick();
    void slotShenPosShuoM();
    void slotZhiPagePosShuoM();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    // Builds the advanced group with the shop's addresses, hidden until asked for.
    QWidget *makeAddressGroup();
    // Checks the address fields; false, with the reason in the note, when one is wrong.
    bool checkAddresses();
    // A position field changed by the user or by teaching.
    void positionsChanged();
    // Steps aside and fills the pair with the next click anywhere on the screen.
    void pickInto(QLineEdit *xEdit, QLineEdit *yEdit);
    void picked(const CDesktopServices::PointPick &pick);
    // Back in front after stepping aside.
    void comeBack();

    QComboBox *m_waitCombo;
    QCheckBox *m_autoLoginCheck;
    QCheckBox *m_showCursorCheck;
    QLineEdit *m_mainXEdit;
    QLineEdit *m_mainYEdit;
    QLineEdit *m_zhiXEdit;
    QLineEdit *m_zhiYEdit;
    QLineEdit *m_zhiWEdit;
    QLineEdit *m_zhiHEdit;
    QLineEdit *m_tiBtnXEdit;
    QLineEdit *m_tiBtnYEdit;
    QLineEdit *m_tiCloseXEdit;
    QLineEdit *m_tiCloseYEdit;
    QLineEdit *m_zhiScrollEdit;
    QLineEdit *m_userEdit;
    QLineEdit *m_passwdEdit;
    QPushButton *m_sureButton;
    QLabel *m_noteLabel;
    QPushButton *m_teachButton;
    QPushButton *m_checkButton;
    QPushButton *m_teachGridButton;
    QList<QPushButton *> m_pickButtons;
    CPointPicker *m_picker;
    // Says what to do while a pick holds the pointer; a window of its own, above the others.
    QPointer<QLabel> m_pickHint;
    QPointer<QLineEdit> m_pickX;
    QPointer<QLineEdit> m_pickY;
    // The run journal's limits: days kept, megabytes of pictures.
    QSpinBox *m_journalDaysBox = nullptr;
    QSpinBox *m_journalPictureBox = nullptr;
    QCheckBox *m_showZhiCheck = nullptr;
    QPushButton *m_advancedButton = nullptr;
    QList<QLineEdit *> m_addressEdits;
    bool m_positionsConfirmed = false;
    bool m_unsavedPositions = false;
};
