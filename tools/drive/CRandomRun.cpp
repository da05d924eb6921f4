#include "CRandomRun.h"

#include "CConfig.h"
#include "CManualRun.h"
#include "CShopSim.h"
#include "CSpeciesTree.h"
#include "DesktopProbe.h"
#include "ProgramCopy.h"

#include <QDir>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSettings>

#include <algorithm>

using namespace DesktopProbe;

namespace {
const QString kPickerTitle = QStringLiteral("自动试用商品种类");
// The start buttons' colour.
constexpr QRgb kStartButton = qRgb(110, 190, 10);

// The random page's green buttons (start, or stop and pause) with the pointer off them: a
// button under the pointer shows another colour.
QRect greenButtons()
{
    movePointer(QPoint(0, 0));
    return colourBox(screenshot(), kStartButton);
}

QString iniPath(const ProgramCopy &folder)
{
    return folder.filePath(QStringLiteral("cxauto.xdv"));
}

QString positionKey(const char *key)
{
    return CConfig::positionGroup(QGuiApplication::primaryScreen()->size()) + QLatin1Char('/') +
           QLatin1String(key);
}
} // namespace

CRandomRun::CRandomRun(const CShopSim &sim, const ProgramCopy &folder)
    : m_sim(sim), m_folder(folder)
{
}

CRandomRun::~CRandomRun()
{
    stop();
}

bool CRandomRun::fail(const QString &what)
{
    m_failure = what;
    return false;
}

void CRandomRun::writeSettings(const QString &account, const QString &password)
{
    m_account = account;
    m_password = password;
    // The button positions follow once the page's place on the screen is known.
    CManualRun::writeShopSettings(iniPath(m_folder), m_sim, account, password, 1, m_origin);
    QSettings settings(iniPath(m_folder), QSettings::IniFormat);
    settings.setValue(QStringLiteral("show/showzhi"), 1);
    settings.setValue(QStringLiteral("main/mourl"), m_sim.listUrlTemplate());
    // The categories come from the shop's list page on every settings load.
    settings.setValue(QStringLiteral("main/renew"), 1);
    settings.setValue(positionKey("zhi_scrolly"), kScrollY);
}

bool CRandomRun::start(const QProcessEnvironment &extra, int timeoutMs)
{
    stop();
    m_failure.clear();
    // Runs are followed through the program's log, which the "debug" marker turns on.
    QDir().mkpath(m_folder.filePath(QStringLiteral("debug")));
    m_program = std::make_unique<QProcess>();
    QProcessEnvironment environment = m_folder.environment();
    environment.insert(extra);
    m_program->setProcessEnvironment(environment);
    m_program->setWorkingDirectory(m_folder.path());
    m_program->start(m_folder.executable());
    if (!m_program->waitForStarted())
        return fail(QStringLiteral("the program to start"));
    const bool shown = CManualRun::waitUntil(
        [this] { return !isRunning() || !windowsNamed(CManualRun::kTitle).isEmpty(); }, timeoutMs);
    if (!shown || !isRunning())
        return fail(QStringLiteral("the main window"));
    return true;
}

QPoint CRandomRun::tabCentre(int index)
{
    // The current tab is the first long run of white from the top; the tabs are equally wide.
    const QImage image = screenshot();
    for (int y = 0; y < image.height(); ++y) {
        int run = 0;
        for (int x = 0; x < image.width(); ++x) {
            run = (image.pixel(x, y) & 0xffffff) == 0xffffff ? run + 1 : 0;
            if (run >= 150) {
                int end = x;
                while (end + 1 < image.width() && (image.pixel(end + 1, y) & 0xffffff) == 0xffffff)
                    ++end;
                const int start = x - run + 1;
                const int width = end - start + 1;
                return {start + width * (2 * index + 1) / 2, y + 20};
            }
        }
    }
    return {-1, -1};
}

bool CRandomRun::calibrate(int timeoutMs, bool atOnce)
{
    // The manual tab logs in and goes on to the trial home by itself.
    const bool atHome =
        atOnce || CManualRun::waitUntil(
                      [this] {
                          return m_folder.logText().contains(QStringLiteral("首页面地址:")) &&
                                 firstPixel(screenshot(), CShopSim::kListCellColor).x() >= 0;
                      },
                      timeoutMs);
    if (!atHome)
        return fail(QStringLiteral("the manual tab to show the trial home"));
    if (atOnce)
        CManualRun::waitUntil([] { return tabCentre(2).x() >= 0; }, timeoutMs / 3);
    else
        CManualRun::waitUntil([] { return false; }, 1000);

    // A window still being painted may not show its tabs yet: the tab is looked for and
    // clicked again, three times at most.
    QPoint firstCell(-1, -1);
    bool settled = false;
    for (int attempt = 0; attempt < 3 && !settled; ++attempt) {
        const QPoint tab = tabCentre(2);
        if (tab.x() < 0) {
            CManualRun::waitUntil([] { return false; }, 1000);
            continue;
        }
        m_tabs = {tabCentre(0), tabCentre(1), tab};
        click(tab);
        // The page is painted first and scrolled a moment later (longer on a busy machine).
        // At the offset the first row sits in the upper half of the screen, unscrolled at
        // the very bottom of the view; the place must also hold a while before it counts.
        QElapsedTimer steady;
        steady.start();
        settled = CManualRun::waitUntil(
            [&] {
                const QImage screen = screenshot();
                const QPoint cell = firstPixel(screen, CShopSim::kListCellColor);
                if (cell != firstCell) {
                    firstCell = cell;
                    steady.restart();
                }
                return cell.x() >= 0 && cell.y() < screen.height() / 2 && steady.elapsed() >= 1000;
            },
            timeoutMs / 3);
    }
    if (!settled)
        return fail(QStringLiteral("the list start page to stand still at its offset"));

    // Calibration as a user does it: the view's document origin on screen, from the first
    // cell's inner top left corner (inside its one-pixel border).
    const QPoint cellInner = CShopSim::listCell(0).topLeft() + QPoint(1, 1);
    m_origin = firstCell - cellInner + QPoint(0, kScrollY);
    const QPoint gridFirst = m_origin + CShopSim::listCell(0).center() - QPoint(0, kScrollY);
    writeSettings(m_account, m_password);
    QSettings settings(iniPath(m_folder), QSettings::IniFormat);
    settings.setValue(positionKey("zhi_x"), gridFirst.x());
    settings.setValue(positionKey("zhi_y"), gridFirst.y());
    settings.setValue(positionKey("zhi_w"), CShopSim::kListColumnStep);
    settings.setValue(positionKey("zhi_h"), CShopSim::kListRowStep);
    return true;
}

bool CRandomRun::pick(const QStringList &picks, int timeoutMs)
{
    // The start button opens the picker; the keyboard ticks the categories and confirms.
    QRect startButton;
    if (!CManualRun::waitUntil(
            [&startButton] {
                startButton = greenButtons();
                return !startButton.isEmpty();
            },
            10000))
        return fail(QStringLiteral("the start button on the screen"));
    click(startButton.center());
    if (!CManualRun::waitUntil([] { return !windowsNamed(kPickerTitle).isEmpty(); }, timeoutMs))
        return fail(QStringLiteral("the category picker"));
    CManualRun::waitUntil([] { return false; }, 500);
    // A picker without categories fetches them first; every fetch logs its end.
    const bool fetched = CManualRun::waitUntil(
        [this] {
            const QString log = m_folder.logText();
            return log.count(QStringLiteral("开始获取商品种类:")) ==
                   log.count(QStringLiteral("商品种类获取成功:")) +
                       log.count(QStringLiteral("获取商品种类失败:"));
        },
        timeoutMs);
    if (!fetched)
        return fail(QStringLiteral("the picker's category fetch"));
    // The picker's boxes in focus order: each category, then its sub-categories.
    QStringList boxes;
    for (const QString &definition :
         CSpeciesTree::parseSpecies(CSpeciesTree::getHtml(m_sim.homeUrl().toString()))) {
        const QStringList parts = definition.split(QLatin1Char('^'));
        boxes << parts.first() << parts.last().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    QList<int> order;
    for (const QString &pick : picks) {
        const int index = int(boxes.indexOf(pick));
        if (index < 0)
            return fail(QStringLiteral("the category %1 in the picker").arg(pick));
        order << index;
    }
    std::sort(order.begin(), order.end());
    int focus = -1; // the confirm button comes first in the focus chain
    for (const int index : order) {
        for (; focus < index; ++focus)
            key(QStringLiteral("Tab"));
        key(QStringLiteral("space"));
    }
    key(QStringLiteral("Return"));
    if (!CManualRun::waitUntil([] { return windowsNamed(kPickerTitle).isEmpty(); }, timeoutMs))
        return fail(QStringLiteral("the category picker to close"));
    return true;
}

bool CRandomRun::switchOnInSettings(int timeoutMs)
{
    const QString title = QStringLiteral("功能设置");
    QRect tile;
    // The window may not be painted yet.
    if (!CManualRun::waitUntil(
            [&tile] {
                tile = colourBox(screenshot(), CManualRun::kSettingsTileColour);
                return !tile.isEmpty();
            },
            timeoutMs))
        return fail(QStringLiteral("the toolbar's settings button on the screen"));
    click(tile.center());
    if (!CManualRun::waitUntil([&title] { return !windowsNamed(title).isEmpty(); }, timeoutMs))
        return fail(QStringLiteral("the settings dialog"));
    xdotool(
        {QStringLiteral("windowactivate"), QStringLiteral("--sync"), windowsNamed(title).first()});
    // The dialog takes the keyboard a moment after the window manager activates it.
    CManualRun::waitUntil([] { return false; }, 300);
    key(QStringLiteral("alt+r"));
    // A key's click on a box lands when the button's short press animation ends.
    CManualRun::waitUntil([] { return false; }, 300);
    key(QStringLiteral("Return"));
    if (!CManualRun::waitUntil([&title] { return windowsNamed(title).isEmpty(); }, timeoutMs))
        return fail(QStringLiteral("the settings dialog to close"));
    return true;
}

bool CRandomRun::pressPause()
{
    // The stop button is 180 px wide, the pause button beside it 120; a window just taken away
    // from over them takes a moment to leave the screen.
    QRect buttons;
    if (!CManualRun::waitUntil(
            [&buttons] {
                buttons = greenButtons();
                return buttons.width() >= 300;
            },
            10000))
        return fail(QStringLiteral("the pause button on the screen"));
    click(QPoint(buttons.right() - 60, buttons.center().y()));
    return true;
}

bool CRandomRun::showTab(int index)
{
    if (m_tabs.value(index, QPoint(-1, -1)).x() < 0)
        return fail(QStringLiteral("tab %1 seen at the calibration").arg(index));
    const QPoint place = m_tabs.at(index);
    click(place);
    // Shown once the current tab (the white one, whose centre tabCentre(0) gives) is the one
    // clicked: until then the screen may still show the other tab's buttons.
    if (!CManualRun::waitUntil([place] { return qAbs(tabCentre(0).x() - place.x()) < 20; }, 10000))
        return fail(QStringLiteral("tab %1 to show").arg(index));
    return true;
}

bool CRandomRun::waitForEnd(int timeoutMs)
{
    if (!CManualRun::waitUntil(
            [this] { return !windowsNamed(QStringLiteral("提示")).isEmpty() || !isRunning(); },
            timeoutMs))
        return fail(QStringLiteral("the walk's final message"));
    // A program that died ended no walk: the log it left stops anywhere.
    if (!isRunning())
        return fail(QStringLiteral("the walk's final message; ") +
                    ProgramPlace::howItEnded(m_program.get()));
    return true;
}

bool CRandomRun::isRunning() const
{
    return m_program && m_program->state() == QProcess::Running;
}

void CRandomRun::stop()
{
    if (!m_program)
        return;
    m_program->kill();
    m_program->waitForFinished(10000);
    m_program.reset();
}
