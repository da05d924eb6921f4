#pragma once

#include <QStringList>
#include <QWidget>

class CTitleWidget;
class CToolWidget;
class QLabel;
class QTabWidget;
class QVBoxLayout;

// The program's one top-level window: frameless, title bar and toolbar above the tabs of
// the working modes. Its construction joins settings, database, click driver and pages.
class CShowWebMw : public QWidget
{
    Q_OBJECT

public:
    // Ends the process with -1 after a message box when the database cannot be opened.
    explicit CShowWebMw(QWidget *parent = nullptr);

    // The cursor's position in screen pixels, the unit the click driver clicks in, also
    // when the interface is scaled.
    static QPoint cursorScreenPos();

    CTitleWidget *titleWidget() const { return m_titleWidget; }
    CToolWidget *toolWidget() const { return m_toolWidget; }
    QTabWidget *tabWidget() const { return m_tabWidget; }

signals:
    void sigInitZhiTipLabel();
    void sigShowZhiZhuPage();

public slots:
    void slotSelectTab(int index);
    void slotQieHuan(const QStringList &list);

protected:
    void timerEvent(QTimerEvent *event) override;

private:
    QVBoxLayout *m_mainLayout = nullptr;
    QTabWidget *m_tabWidget = nullptr;
    QLabel *m_countLabel = nullptr;
    QLabel *m_tipLabel = nullptr;
    QLabel *m_posLabel = nullptr;
    // The trial pages; plain widgets hold their tabs until the pages themselves exist.
    QWidget *m_shouPage = nullptr;
    QWidget *m_zhiPage = nullptr;
    CTitleWidget *m_titleWidget = nullptr;
    CToolWidget *m_toolWidget = nullptr;
};
