#pragma once

#include "CPositionTeacher.h"
#include "CTeachPreviewDlg.h"

#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QUrl>

class CShouSWdg;
class CSoftSetDlg;
class CZhiSWdg;
class QLabel;
class QTabWidget;

// The settings dialog's teaching and check buttons at work on the main window's pages: the
// buttons are taught and checked on the manual page, the list grid on the random page. The
// dialog steps aside meanwhile and comes back with what was taught filled in; nothing is
// stored before its OK.
class CPositionTeaching : public QObject
{
    Q_OBJECT

public:
    // zhiPage: the random page, or null when the program shows none.
    CPositionTeaching(QTabWidget *tabs, CShouSWdg *shouPage, CZhiSWdg *zhiPage, QLabel *tipLabel,
                      QObject *parent = nullptr);

    // Lets a settings dialog's teaching and check buttons work.
    void attach(CSoftSetDlg *dialog);
    // The random page made after this object (switched on in the settings).
    void setZhiPage(CZhiSWdg *zhiPage) { m_zhiPage = zhiPage; }

    // The teaching under way, if any; the last picture shown.
    CPositionTeacher *teacher() const { return m_teacher; }
    CTeachPreviewDlg *lastPreview() const { return m_preview; }

    // How long the pointer stays at each position while the positions are checked.
    static constexpr int kCheckPauseMs = 700;

private:
    void teach(CSoftSetDlg *dialog, CPositionTeacher::Kind kind);
    void taught(CSoftSetDlg *dialog, const CPositionTeacher::Result &result);
    void cancelled(CSoftSetDlg *dialog, const QString &why, bool refused);
    void check(CSoftSetDlg *dialog);
    void checkNext(CSoftSetDlg *dialog, const QList<QPoint> &positions, int next);
    void showPreview(CSoftSetDlg *dialog, const QString &title, const QString &text,
                     const QImage &picture, const QString &fileName);
    void setTip(const QString &text);
    // The item the presses of a teaching may have applied for goes to the records.
    void recordTaughtItem();
    static void bringBack(CSoftSetDlg *dialog);

    QTabWidget *m_tabs;
    CShouSWdg *m_shouPage;
    CZhiSWdg *m_zhiPage;
    QLabel *m_tipLabel;
    QPointer<CPositionTeacher> m_teacher;
    QPointer<CTeachPreviewDlg> m_preview;
    bool m_checking = false;
    // The open item the buttons are taught on; empty when teaching is on no such item.
    QString m_itemTitle;
    QUrl m_item;
};
