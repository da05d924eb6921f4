#pragma once

#include <QDialog>

class QCheckBox;
class QComboBox;
class QLineEdit;
class QPushButton;

// Click positions of the current screen size, click mode, longest wait after a click and
// the account for the automatic login. Nothing is applied before OK.
class CSoftSetDlg : public QDialog
{
    Q_OBJECT

public:
    explicit CSoftSetDlg(QWidget *parent = nullptr);

    // A position field's number: trimmed, and 0 when it is no decimal integer.
    static int fieldNumber(const QString &text);

public slots:
    void slotSureClick();
    void slotShenPosShuoM();
    void slotZhiPagePosShuoM();

private:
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
    QLineEdit *m_userEdit;
    QLineEdit *m_passwdEdit;
    QPushButton *m_sureButton;
};
