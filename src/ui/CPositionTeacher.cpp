#include "CPositionTeacher.h"

#include "CDesktopServices.h"
#include "CMouseMove.h"
#include "CPageReader.h"
#include "CWebFrame.h"
#include "CZhiSWdg.h"
#include "TeachPicture.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QScreen>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <QtMath>

namespace {
const QString kCancelled = QStringLiteral("已取消示教，设置没有改变");
const QString kPressedOutside = QStringLiteral("在页面以外点击，已取消示教，设置没有改变");
const QString kScrollUnusable = QStringLiteral("页面告知的滚动位置无法使用，请重新示教。");
const QString kButtonCaptions[] = {QStringLiteral("免费申请"), QStringLiteral("提交申请"),
                                   QStringLiteral("关闭")};
// The page is shown at the grid's scroll offset for a moment before its picture is taken.
constexpr int kRepaintMs = 600;
// How long the page may take to tell its scroll offsets.
constexpr int kScrollAnswerMs = 5000;

// Where screen pixels count from, in Qt's units: the primary screen's top left corner.
QPoint primaryOrigin()
{
    return QGuiApplication::primaryScreen()->geometry().topLeft();
}

QString tipHtml(const QString &text)
{
    return QStringLiteral("<font size=5 color=white>%1</font>").arg(text.toHtmlEscaped());
}
} // namespace

CPositionTeacher::CPositionTeacher(Kind kind, QWebEngineView *view, QLabel *tipLabel,
                                   QObject *parent)
    : QObject(parent), m_kind(kind), m_view(view), m_tipLabel(tipLabel)
{
    // The page's own texts (loading, answer found) take the tip line now and then; while
    // teaching it says what to press.
    m_tipTimer.setInterval(250);
    connect(&m_tipTimer, &QTimer::timeout, this, &CPositionTeacher::showTip);
    connect(view, &QWebEngineView::loadStarted, this, [this] { m_pageFits = false; });
    connect(view, &QWebEngineView::loadFinished, this,
            [this] { QTimer::singleShot(0, this, &CPositionTeacher::readPage); });
}

CPositionTeacher::~CPositionTeacher()
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

void CPositionTeacher::start()
{
    m_active = true;
    qDebug().noquote() << QStringLiteral("示教开始");
    QCoreApplication::instance()->installEventFilter(this);
    // Esc must reach the program: its window takes the keyboard.
    if (m_view)
        m_view->window()->activateWindow();
    m_tipTimer.start();
    showTip();
    QTimer::singleShot(0, this, &CPositionTeacher::readPage);
}

int CPositionTeacher::pressCount() const
{
    return int(m_kind == Kind::Buttons ? m_points.size() : m_listPresses.size());
}

QString CPositionTeacher::stepText(Kind kind, int done)
{
    if (kind == Kind::Buttons) {
        switch (done) {
        case 0:
            return QStringLiteral("请点击 免费申请 按钮");
        case 1:
            return QStringLiteral("请点击 提交申请 按钮");
        default:
            return QStringLiteral("请点击结果框的 关闭 按钮");
        }
    }
    switch (done) {
    case 0:
        return QStringLiteral("请点击列表中第一个商品的图片中间");
    case 1:
        return QStringLiteral("请点击它右边的商品（同一位置）");
    default:
        return QStringLiteral("请点击它下面的商品（同一位置）");
    }
}

bool CPositionTeacher::fitsPage(Kind kind, const QString &html)
{
    if (kind == Kind::Buttons)
        return CPageReader::isOpenItem(html) && !CPageReader::isApplied(html);
    return CZhiSWdg::pageCase(html, false, false) == CZhiSWdg::PageCase::ListPage;
}

QString CPositionTeacher::refusal(const QPoint &pos, const QRect &watched)
{
    if (watched.contains(pos))
        return {};
    return QStringLiteral(
               "位置 X:%1 Y:%2 在程序判断点击结果的区域之外（从左上角 %3,%4 起宽 %5 高 "
               "%6 像素），在那里点击后程序看不到页面的变化，无法使用。请让按钮显示在这个"
               "区域内再示教。")
        .arg(pos.x())
        .arg(pos.y())
        .arg(watched.x())
        .arg(watched.y())
        .arg(watched.width())
        .arg(watched.height());
}

std::optional<qreal> CPositionTeacher::pageNumber(const QVariant &answer)
{
    switch (answer.typeId()) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Float:
    case QMetaType::Double:
        break;
    default:
        return std::nullopt;
    }
    const qreal value = answer.toDouble();
    if (!qIsFinite(value))
        return std::nullopt;
    return value;
}

void CPositionTeacher::readPage()
{
    if (!m_active || !m_view)
        return;
    CWebFrame frame(m_view->page());
    const QString html = frame.toHtml();
    if (frame.isCurrent())
        m_pageFits = fitsPage(m_kind, html);
    showTip();
}

void CPositionTeacher::showTip()
{
    if (!m_active)
        return;
    QString text = stepText(m_kind, pressCount());
    if (pressCount() == 0 && !m_pageFits)
        text = (m_kind == Kind::Buttons ? QStringLiteral("请先打开一个可申请的试用商品页面，然后")
                                        : QStringLiteral("请先打开试用列表页面，然后")) +
               text;
    text += QStringLiteral("（按Esc取消）");
    if (text != m_tip) {
        m_tip = text;
        qDebug().noquote() << QStringLiteral("示教:") + text;
    }
    if (m_tipLabel && m_tipLabel->text() != tipHtml(text))
        m_tipLabel->setText(tipHtml(text));
}

bool CPositionTeacher::eventFilter(QObject *, QEvent *event)
{
    // The same input passes the window, the widget and the page's own items in turn. Which
    // object it is sent to is not looked at (the page's items are of the browser engine's
    // private types), only where the press was; the first delivery of a press decides.
    switch (event->type()) {
    case QEvent::KeyPress:
        if (m_active && static_cast<QKeyEvent *>(event)->key() == Qt::Key_Escape) {
            cancel(kCancelled, false);
            return true;
        }
        return false;
    case QEvent::MouseButtonRelease:
        if (m_keepRelease) {
            m_keepRelease = false;
            return true;
        }
        return false;
    case QEvent::MouseButtonPress:
        break;
    default:
        return false;
    }
    if (!m_active)
        return false;
    const auto *press = static_cast<const QMouseEvent *>(event);
    if (press->timestamp() == m_lastPressTime && press->globalPosition() == m_lastPressPos)
        return m_lastPressKept;
    m_lastPressTime = press->timestamp();
    m_lastPressPos = press->globalPosition();
    m_lastPressKept = handlePress(QApplication::widgetAt(press->globalPosition().toPoint()), press);
    m_keepRelease = m_lastPressKept;
    return m_lastPressKept;
}

bool CPositionTeacher::handlePress(QWidget *widget, const QMouseEvent *press)
{
    if (!m_view || (widget != m_view && !m_view->isAncestorOf(widget))) {
        cancel(kPressedOutside, false);
        return true;
    }
    if (press->button() != Qt::LeftButton)
        return false;
    const QPoint pos = screenPixels(press, widget);
    // Until the right page is shown, presses find their way there as usual.
    if (pressCount() == 0 && !m_pageFits)
        return false;

    if (m_kind == Kind::Buttons) {
        const QRect watched = CMouseMove::watchedRect();
        const QString refused = refusal(pos, watched);
        if (!refused.isEmpty()) {
            cancel(refused, true);
            return true;
        }
        // The screen as the user saw it when pressing, before the page reacts.
        m_shots << TeachPicture::screenArea(watched);
        m_points << pos;
        qDebug().noquote() << QStringLiteral("示教位置:") << m_points.size() << pos.x() << pos.y();
        if (m_points.size() == 3)
            // After the press has reached the page: the result box closes as usual.
            QTimer::singleShot(0, this, &CPositionTeacher::finishButtons);
        else
            showTip();
        return false;
    }

    // The page's scroll offset in its own CSS pixels, as the walk scrolls it (the view's own
    // figure is in device pixels at some scales). The press is kept from the page, so the
    // offset the page answers a moment later is the one the press was made at.
    const int index = int(m_listPresses.size());
    m_listPresses << TeachGeometry::ListPress{pos, QPointF()};
    ++m_scrollsAsked;
    QPointer<CPositionTeacher> self(this);
    m_view->page()->runJavaScript(
        QStringLiteral("[window.scrollX, window.scrollY]"), [self, index](const QVariant &answer) {
            if (!self)
                return;
            const QVariantList offset = answer.toList();
            const std::optional<qreal> x =
                offset.size() == 2 ? pageNumber(offset.at(0)) : std::nullopt;
            const std::optional<qreal> y =
                offset.size() == 2 ? pageNumber(offset.at(1)) : std::nullopt;
            if (x && y) {
                self->m_listPresses[index].scroll = QPointF(*x, *y);
            } else {
                self->m_scrollUnusable = true;
                qDebug().noquote() << QStringLiteral("示教滚动位置无法使用:") << answer;
            }
            ++self->m_scrollsAnswered;
            qDebug().noquote() << QStringLiteral("示教位置:") << index + 1
                               << self->m_listPresses.at(index).screen.x()
                               << self->m_listPresses.at(index).screen.y()
                               << self->m_listPresses.at(index).scroll.y();
        });
    if (m_listPresses.size() == 3) {
        end();
        m_scrollDeadline.setRemainingTime(kScrollAnswerMs);
        QTimer::singleShot(0, this, &CPositionTeacher::finishGrid);
    } else {
        showTip();
    }
    // The list stays as it is: no item is opened.
    return true;
}

QPoint CPositionTeacher::screenPixels(const QMouseEvent *press, const QWidget *widget) const
{
    const QPointF global = press->globalPosition();
    QScreen *screen = QGuiApplication::screenAt(global.toPoint());
    if (!screen)
        screen = widget->screen();
    const qreal dpr = screen->devicePixelRatio();
    const QPoint fromEvent =
        TeachGeometry::toScreenPixels(global, screen->geometry(), dpr, primaryOrigin());
    // Qt hands the press over in its own units, which at a scale other than 1 can lose a pixel;
    // the pointer, asked right away, is where the press was in whole screen pixels, unless it
    // has moved on since.
    const QPoint pointer = CDesktopServices::instance()->cursorPosition();
    return (pointer - fromEvent).manhattanLength() <= 2 * qCeil(dpr) ? pointer : fromEvent;
}

void CPositionTeacher::finishButtons()
{
    end();
    const QRect watched = CMouseMove::watchedRect();
    QList<QImage> panels;
    for (int i = 0; i < m_points.size(); ++i) {
        panels << TeachPicture::markPoints(
            m_shots.at(i), watched.topLeft(),
            {{m_points.at(i), QStringLiteral("%1 %2").arg(i + 1).arg(kButtonCaptions[i])}}, 0.5);
    }
    qDebug().noquote() << QStringLiteral("示教完成");
    Result result;
    result.kind = Kind::Buttons;
    result.points = m_points;
    result.picture = TeachPicture::tile(panels, 2);
    emit sigTaught(result);
}

void CPositionTeacher::finishGrid()
{
    if (!m_view) {
        cancel(kCancelled, false);
        return;
    }
    if (m_scrollsAnswered < m_scrollsAsked) {
        if (m_scrollDeadline.hasExpired())
            cancel(QStringLiteral("页面没有告知滚动位置，请重新示教。"), true);
        else
            QTimer::singleShot(50, this, &CPositionTeacher::finishGrid);
        return;
    }
    if (m_scrollUnusable) {
        cancel(kScrollUnusable, true);
        return;
    }
    QScreen *screen = m_view->screen();
    const qreal dpr = screen->devicePixelRatio();
    // The part of the view on the screen: a page laid out wider than the window is cut off.
    const QRect view = TeachGeometry::toScreenPixels(
        QRect(m_view->mapToGlobal(QPoint(0, 0)), m_view->size()) & screen->geometry(),
        screen->geometry(), dpr, primaryOrigin());
    CWebFrame frame(m_view->page());
    const std::optional<qreal> maxScroll = pageNumber(frame.runScript(
        QStringLiteral("document.documentElement.scrollHeight - window.innerHeight")));
    if (!maxScroll) {
        cancel(kScrollUnusable, true);
        return;
    }
    const int maxScrollY = qMax(0, qRound(*maxScroll));
    const TeachGeometry::GridOutcome outcome =
        TeachGeometry::deriveGrid(m_listPresses, m_view->zoomFactor() * dpr, view, maxScrollY);
    if (!outcome.ok()) {
        cancel(outcome.problem + QStringLiteral("，请重新示教。"), true);
        return;
    }
    // The picture shows the page as the walk will: at the grid's scroll offset.
    frame.setScrollPosition(QPoint(0, outcome.grid.scrollY));
    QTimer::singleShot(kRepaintMs, this, [this, view, grid = outcome.grid] {
        const QImage shot = TeachPicture::screenArea(view);
        qDebug().noquote() << QStringLiteral("示教完成") << grid.x << grid.y << grid.w << grid.h
                           << grid.scrollY;
        Result result;
        result.kind = Kind::ListGrid;
        result.grid = grid;
        result.picture = TeachPicture::drawGrid(shot, view.topLeft(), grid);
        emit sigTaught(result);
    });
}

void CPositionTeacher::end()
{
    m_active = false;
    m_tipTimer.stop();
}

void CPositionTeacher::cancel(const QString &why, bool refused)
{
    end();
    qDebug().noquote() << QStringLiteral("示教取消:") + why;
    emit sigCancelled(why, refused);
}
