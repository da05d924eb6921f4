#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>

class CRunLogDlg;
class CSoftSetDlg;
class CToolButton;
class QLabel;

// The 70-pixel strip under the title bar: a row of picture buttons that open the program's
// dialogs, and three status lines the rest of the program writes to.
class CToolWidget : public QWidget
{
    Q_OBJECT

public:
    // What a toolbar button opens; the order of the enumerators is the display order.
    enum class Page
    {
        Explain,
        ZiXun,
        Daili,
        SoftSet,
        RunLog,
        JiangX,
        About
    };

    explicit CToolWidget(QWidget *parent = nullptr);

    QLabel *countLabel() const { return m_countLabel; }
    QLabel *tipLabel() const { return m_tipLabel; }
    QLabel *posLabel() const { return m_posLabel; }
    const QList<CToolButton *> &buttons() const { return m_buttons; }
    // The pages of the buttons, in display order.
    const QList<Page> &pages() const { return m_pages; }
    // The window "运行记录", made at the first opening (the main window joins it to the manual
    // page then) and shown again after.
    CRunLogDlg *openRunLog();

signals:
    // A settings dialog was made, before it shows: the window lets its teaching work.
    void sigSettingsDialogMade(CSoftSetDlg *dialog);
    // A run log window was made, before it shows.
    void sigRunLogDialogMade(CRunLogDlg *dialog);

public slots:
    // position: the button's index in display order, as a decimal number.
    void slotTurnPage(const QString &position);

private:
    QLabel *m_countLabel;
    QLabel *m_tipLabel;
    QLabel *m_posLabel;
    QList<CToolButton *> m_buttons;
    QList<Page> m_pages;
    QPointer<CRunLogDlg> m_runLog;
};
