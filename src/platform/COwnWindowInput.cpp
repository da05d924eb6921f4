#include "COwnWindowInput.h"

#include <QApplication>
#include <QMouseEvent>
#include <QThread>
#include <QWidget>
#include <QWindow>

namespace {
// Runs the work on the GUI thread and waits for it; widgets live there.
template <typename Result, typename Work> Result onGuiThread(Work work)
{
    QCoreApplication *app = QCoreApplication::instance();
    if (!app)
        return Result{};
    if (QThread::currentThread() == app->thread())
        return work();
    Result result{};
    QMetaObject::invokeMethod(
        app, [&result, &work] { result = work(); }, Qt::BlockingQueuedConnection);
    return result;
}
} // namespace

CDesktopServices::WindowId COwnWindowInput::find(const QString &title)
{
    return onGuiThread<CDesktopServices::WindowId>([&title]() -> CDesktopServices::WindowId {
        if (!qobject_cast<QApplication *>(QCoreApplication::instance()))
            return 0;
        const QWidgetList widgets = QApplication::topLevelWidgets();
        for (QWidget *widget : widgets) {
            if (widget->isWindow() && widget->isVisible() && widget->windowTitle() == title)
                return widget->winId();
        }
        return 0;
    });
}

bool COwnWindowInput::click(CDesktopServices::WindowId window, const QPoint &clientPos)
{
    return onGuiThread<bool>([window, clientPos]() {
        QWidget *widget = QWidget::find(WId(window));
        QWindow *handle = widget && widget->isWindow() ? widget->windowHandle() : nullptr;
        if (!handle)
            return false;
        // Our positions are screen pixels; Qt's are scaled by the window's pixel ratio.
        const QPointF local = QPointF(clientPos) / handle->devicePixelRatio();
        const QPointF global = widget->mapToGlobal(local);
        // Delivered to the window as the window system would, so the window picks the child
        // under the position (a web view's render widget included) and grabs it for the
        // release.
        QMouseEvent press(QEvent::MouseButtonPress, local, local, global, Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent release(QEvent::MouseButtonRelease, local, local, global, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
        return true;
    });
}
