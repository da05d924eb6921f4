#pragma once

#include "TeachGeometry.h"

#include <QDeadlineTimer>
#include <QImage>
#include <QList>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QTimer>
#include <QVariant>

#include <optional>

class QLabel;
class QMouseEvent;
class QWebEngineView;
class QWidget;

// Learns click positions from the user's own presses on a page view, in the screen pixels the
// click driver clicks in. Buttons: the user applies for an item by hand and the presses on the
// free-apply, submit and result-close buttons are recorded as they pass on to the page. List
// grid: the presses on the first item of a list page, the item to its right and the item
// below it are recorded and kept from the page, and the grid is worked out from them. The tip
// line says what to press next; Esc or a press outside the view cancels.
class CPositionTeacher : public QObject
{
    Q_OBJECT

public:
    enum class Kind
    {
        Buttons,
        ListGrid
    };

    struct Result
    {
        Kind kind = Kind::Buttons;
        // Buttons: free-apply, submit, result close.
        QList<QPoint> points;
        TeachGeometry::ListGrid grid;
        // What was taught, marked on screenshots.
        QImage picture;
    };

    CPositionTeacher(Kind kind, QWebEngineView *view, QLabel *tipLabel, QObject *parent = nullptr);
    ~CPositionTeacher() override;

    // Watches the program's input from now on until the presses are done or cancelled.
    void start();
    bool isActive() const { return m_active; }
    Kind kind() const { return m_kind; }
    // The presses recorded so far.
    int pressCount() const;

    // What the tip line asks for when `done` presses have been recorded.
    static QString stepText(Kind kind, int done);
    // Whether a page's HTML is the page the first press belongs on: an item page open for
    // application, or a trial list page.
    static bool fitsPage(Kind kind, const QString &html);
    // Why a press at pos cannot be a button position when the click driver only judges the
    // watched rectangle; empty when it can.
    static QString refusal(const QPoint &pos, const QRect &watched);
    // A number the page answered a script with; nothing for any other answer (a text, none at
    // all, an object), which read as a number would pass for 0.
    static std::optional<qreal> pageNumber(const QVariant &answer);

signals:
    void sigTaught(const CPositionTeacher::Result &result);
    // Ended without a result. refused: a press or the grid could not be used, and why says
    // why; otherwise the user cancelled.
    void sigCancelled(const QString &why, bool refused);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    bool handlePress(QWidget *widget, const QMouseEvent *press);
    void readPage();
    void showTip();
    void finishButtons();
    void finishGrid();
    void end();
    void cancel(const QString &why, bool refused);
    QPoint screenPixels(const QMouseEvent *press, const QWidget *widget) const;

    Kind m_kind;
    QPointer<QWebEngineView> m_view;
    QPointer<QLabel> m_tipLabel;
    QTimer m_tipTimer;
    QString m_tip;
    bool m_active = false;
    bool m_pageFits = false;
    QList<QPoint> m_points;
    QList<QImage> m_shots;
    QList<TeachGeometry::ListPress> m_listPresses;
    // The page answers each list press's scroll offset later; the grid waits for all of them.
    int m_scrollsAsked = 0;
    int m_scrollsAnswered = 0;
    // A press's offset came back as something other than two numbers.
    bool m_scrollUnusable = false;
    QDeadlineTimer m_scrollDeadline;
    // A press is offered again to each parent of the widget under it: it is handled once.
    quint64 m_lastPressTime = 0;
    QPointF m_lastPressPos;
    bool m_lastPressKept = false;
    // The release of a press kept from the program is kept from it too.
    bool m_keepRelease = false;
};
