/*
 * Acts on and looks at the desktop by running command line tools and waiting for each to finish,
 * so every such call blocks its caller for up to the tool's time limit. Window lookups go from a
 * title to window ids, and the first id is the one used. Callers count positions from the primary
 * monitor's corner while the X tools count from the root window, so the origin is added on the way
 * out and subtracted on the way back. The pixel searches and the text reading work on an image
 * passed in, so several lookups can share one screenshot.
 */
#include "DesktopProbe.h"

#include <QBuffer>
#include <QGuiApplication>
#include <QHash>
#include <QPixmap>
#include <QProcess>
#include <QRegularExpression>
#include <QScreen>

namespace DesktopProbe {

// A tool that is missing, fails or runs past ten seconds is not reported; the caller just gets
// whatever was printed, often an empty string.
QString xdotool(const QStringList &args)
{
    QProcess process;
    process.start(QStringLiteral("xdotool"), args);
    process.waitForFinished(10000);
    return QString::fromLocal8Bit(process.readAllStandardOutput()).trimmed();
}

QStringList windowsNamed(const QString &title)
{
    // The search takes a regular expression, and the anchors keep a longer title from matching.
    // The title goes in unescaped, so characters such as "(" or "." keep their pattern meaning.
    const QString out =
        xdotool({QStringLiteral("search"), QStringLiteral("--onlyvisible"),
                 QStringLiteral("--name"), QLatin1Char('^') + title + QLatin1Char('$')});
    // Splitting an empty string gives a list with one empty entry, which would look like a window,
    // so that case is answered first.
    return out.isEmpty() ? QStringList() : out.split(QLatin1Char('\n'));
}

QRect windowRect(const QString &title)
{
    const QStringList windows = windowsNamed(title);
    if (windows.isEmpty())
        return {};
    const QString shell =
        xdotool({QStringLiteral("getwindowgeometry"), QStringLiteral("--shell"), windows.first()});
    // The tool prints one NAME=value pair per line. Missing names later read as 0, so a failed
    // lookup ends in an empty rectangle.
    QHash<QString, int> values;
    for (const QString &line : shell.split(QLatin1Char('\n')))
        values.insert(line.section(QLatin1Char('='), 0, 0),
                      line.section(QLatin1Char('='), 1).toInt());
    const QRect onRoot(values.value(QStringLiteral("X")), values.value(QStringLiteral("Y")),
                       values.value(QStringLiteral("WIDTH")),
                       values.value(QStringLiteral("HEIGHT")));
    // With the primary monitor at x 1920 on the root window, a window at root x 2020 is reported
    // at x 100.
    return onRoot.translated(-primaryOrigin());
}

bool placeWindow(const QString &title, const QRect &rect)
{
    const QStringList windows = windowsNamed(title);
    if (windows.isEmpty())
        return false;
    // A window manager leaves a maximised window where it is: out of that state first, as the
    // title bar's button does.
    const auto wmctrl = [&windows](const QString &option, const QString &value) {
        // The window is addressed by id (-i), so both calls reach the same window even if several
        // share the title.
        QProcess process;
        process.start(QStringLiteral("wmctrl"),
                      {QStringLiteral("-i"), QStringLiteral("-r"), windows.first(), option, value});
        return process.waitForFinished(10000) && process.exitCode() == 0;
    };
    const QPoint onRoot = rect.topLeft() + primaryOrigin();
    // The move is tried only if leaving the maximised state succeeded. The leading 0 in the second
    // value is the gravity, followed by x, y, width and height.
    return wmctrl(QStringLiteral("-b"), QStringLiteral("remove,maximized_vert,maximized_horz")) &&
           wmctrl(QStringLiteral("-e"), QStringLiteral("0,%1,%2,%3,%4")
                                            .arg(onRoot.x())
                                            .arg(onRoot.y())
                                            .arg(rect.width())
                                            .arg(rect.height()));
}

void click(const QPoint &pos)
{
    const QPoint onRoot = pos + primaryOrigin();
    // Move and click go in one call, so xdotool carries them out in that order.
    xdotool({QStringLiteral("mousemove"), QString::number(onRoot.x()), QString::number(onRoot.y()),
             QStringLiteral("click"), QStringLiteral("1")});
}

void movePointer(const QPoint &pos)
{
    const QPoint onRoot = pos + primaryOrigin();
    xdotool(
        {QStringLiteral("mousemove"), QString::number(onRoot.x()), QString::number(onRoot.y())});
}

void key(const QString &name)
{
    xdotool({QStringLiteral("key"), name});
}

QImage screenshot()
{
    // With "-" grim writes the PNG to its standard output. If it fails, the result is a null
    // image. Both paths convert to 32-bit pixels, which the searches below rely on.
    if (!qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY")) {
        QProcess grim;
        grim.start(QStringLiteral("grim"), {QStringLiteral("-")});
        grim.waitForFinished(30000);
        return QImage::fromData(grim.readAllStandardOutput(), "PNG")
            .convertToFormat(QImage::Format_RGB32);
    }
    // Qt grabs the primary monitor's own area, in screen pixels.
    return QGuiApplication::primaryScreen()->grabWindow(0).toImage().convertToFormat(
        QImage::Format_RGB32);
}

qreal pixelRatio()
{
    return QGuiApplication::primaryScreen()->devicePixelRatio();
}

QPoint primaryOrigin()
{
    return QGuiApplication::primaryScreen()->geometry().topLeft() * pixelRatio();
}

QRect desktopRect()
{
    // The result can start at negative coordinates: at scale 1, a monitor 1920 wide to the left of
    // the primary one puts the left edge at x -1920.
    const QScreen *primary = QGuiApplication::primaryScreen();
    const QRect desktop(primary->virtualGeometry().topLeft() * pixelRatio(),
                        primary->virtualSize() * pixelRatio());
    return desktop.translated(-primaryOrigin());
}

QPoint firstPixel(const QImage &image, QRgb colour)
{
    for (int y = 0; y < image.height(); ++y) {
        // The cast is valid only for images with 32 bits per pixel, such as those from
        // screenshot().
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            // The mask drops the top byte, so alpha plays no part: 0xff00ff00 matches 0x0000ff00.
            if ((line[x] & 0xffffff) == (colour & 0xffffff))
                return {x, y};
        }
    }
    return {-1, -1};
}

QRect colourBox(const QImage &image, QRgb colour)
{
    // A null rectangle united with another gives the other, so the first match starts the box.
    // Matches at (3,5) and (7,6) give x 3, y 5, width 5 and height 2.
    QRect box;
    for (int y = 0; y < image.height(); ++y) {
        const auto *line = reinterpret_cast<const QRgb *>(image.constScanLine(y));
        for (int x = 0; x < image.width(); ++x) {
            if ((line[x] & 0xffffff) == (colour & 0xffffff))
                box |= QRect(x, y, 1, 1);
        }
    }
    return box;
}

QString readText(const QImage &image, const QRect &area)
{
    // Larger, grey and dark on light: what the recogniser reads best, whatever the colours.
    QImage prepared = image.copy(area)
                          .scaled(area.size() * 3, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                          .convertToFormat(QImage::Format_Grayscale8);
    // An empty area scales to a null image; leaving here also avoids a division by zero in the
    // average below.
    if (prepared.isNull())
        return {};
    qint64 sum = 0;
    for (int y = 0; y < prepared.height(); ++y) {
        const uchar *line = prepared.constScanLine(y);
        for (int x = 0; x < prepared.width(); ++x)
            sum += line[x];
    }
    // An average below 128 means a mostly dark area, taken as light text on dark. A 60x20 area
    // becomes 180x60, or 10800 pixels; a sum of 540000 averages 50, so it is inverted.
    if (sum / (qint64(prepared.width()) * prepared.height()) < 128)
        prepared.invertPixels();
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    prepared.save(&buffer, "PNG");

    QProcess tesseract;
    // Image and text pass through the standard streams, so no temporary file is needed. Page mode
    // 11 looks for scattered pieces of text instead of one block.
    tesseract.start(QStringLiteral("tesseract"),
                    {QStringLiteral("stdin"), QStringLiteral("stdout"), QStringLiteral("-l"),
                     QStringLiteral("chi_sim"), QStringLiteral("--psm"), QStringLiteral("11")});
    if (!tesseract.waitForStarted())
        return {};
    tesseract.write(png);
    // Closing the channel marks the end of the image; without it the recogniser would go on
    // waiting for input.
    tesseract.closeWriteChannel();
    tesseract.waitForFinished(30000);
    return QString::fromUtf8(tesseract.readAllStandardOutput())
        .remove(QRegularExpression(QStringLiteral("\\s")));
}

} // namespace DesktopProbe
