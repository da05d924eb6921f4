#include "CRandomRun.h"

#include "CConfig.h"
#include "CManualRun.h"
#include "CShopSim.h"
#include "CSpeciesTree.h"
#include "DesktopProbe.h"
#include "ProgramCopy.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSettings>

using namespace DesktopProbe;

namespace {
const QString kPickerTitle = QStringLiteral("自动试用商品种类");

QString positionGroup()
{
    return CConfig::positionGroup(QGuiApplication::primaryScreen()->size()) + QLatin1Char('/');
}

// The selected tab is the first long run of white from the top; the tabs are equally wide.
QPoint thirdTab(const QImage &image)
{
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
                return {start + width * 5 / 2, y + 20};
            }
        }
    }
    return {-1, -1};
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

void CRandomRun::writeShopSettings(const QPoint &origin) const
{
    CManualRun::writeShopSettings(m_folder.filePath(QStringLiteral("cxauto.xdv")), m_sim,
                                  QStringLiteral("buyer1"), QStringLiteral("pass1"), 1, origin);
}

void CRandomRun::writeSettings()
{
    // The button positions follow once the page's place on the screen is known.
    writeShopSettings(QPoint());
    QSettings settings(m_folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    settings.setValue(QStringLiteral("show/showzhi"), 1);
    settings.setValue(QStringLiteral("main/mourl"), m_sim.listUrlTemplate());
    // The categories come from the shop's list page on every settings load.
    settings.setValue(QStringLiteral("main/renew"), 1);
    settings.setValue(positionGroup() + QStringLiteral("zhi_scrolly"), kScrollY);
}

bool CRandomRun::startAndCalibrate(const QProcessEnvironment &environment, int timeoutMs)
{
    stop();
    m_program = std::make_unique<QProcess>();
    m_program->setProcessEnvironment(environment);
    m_program->setWorkingDirectory(m_folder.path());
    m_program->start(m_folder.executable());
    m_failure.clear();
    if (!m_program->waitForStarted())
        return fail(QStringLiteral("the program to start"));
    if (!CManualRun::waitUntil([] { return !windowsNamed(CManualRun::kTitle).isEmpty(); },
                               timeoutMs))
        return fail(QStringLiteral("the main window"));
    // The manual tab logs in and goes on to the trial home by itself; as a user would, the
    // random tab is opened once that page shows, not while the manual tab still loads.
    const bool atHome = CManualRun::waitUntil(
        [this] {
            return m_folder.logText().contains(QStringLiteral("首页面地址:")) &&
                   firstPixel(screenshot(), CShopSim::kListCellColor).x() >= 0;
        },
        timeoutMs);
    if (!atHome)
        return fail(QStringLiteral("the manual tab to show the trial home"));
    CManualRun::waitUntil([] { return false; }, 1000);

    // The random tab shows the list start page at the list pages' scroll offset.
    const QPoint tab = thirdTab(screenshot());
    if (tab.x() < 0)
        return fail(QStringLiteral("the tab bar on the screen"));
    click(tab);
    // The page is painted first and scrolled a moment later (longer on a busy machine). At
    // the offset the first row sits in the upper half of the screen, unscrolled at the very
    // bottom of the view; the place must also hold for a while before it counts.
    QPoint firstCell(-1, -1);
    QElapsedTimer steady;
    steady.start();
    const bool settled = CManualRun::waitUntil(
        [&] {
            const QImage screen = screenshot();
            const QPoint cell = firstPixel(screen, CShopSim::kListCellColor);
            if (cell != firstCell) {
                firstCell = cell;
                steady.restart();
            }
            return cell.x() >= 0 && cell.y() < screen.height() / 2 && steady.elapsed() >= 1000;
        },
        timeoutMs);
    if (!settled)
        return fail(QStringLiteral("the list start page to stand still at its offset"));

    // Calibration as a user does it: the view's document origin on screen, from the first
    // cell's inner top left corner (inside its one-pixel border).
    const QPoint cellInner = CShopSim::listCell(0).topLeft() + QPoint(1, 1);
    const QPoint origin = firstCell - cellInner + QPoint(0, kScrollY);
    const QPoint gridFirst = origin + CShopSim::listCell(0).center() - QPoint(0, kScrollY);
    writeShopSettings(origin);
    QSettings settings(m_folder.filePath(QStringLiteral("cxauto.xdv")), QSettings::IniFormat);
    const auto put = [&](const char *key, int value) {
        settings.setValue(positionGroup() + QLatin1String(key), value);
    };
    put("zhi_x", gridFirst.x());
    put("zhi_y", gridFirst.y());
    put("zhi_w", CShopSim::kListColumnStep);
    put("zhi_h", CShopSim::kListRowStep);
    return true;
}

bool CRandomRun::pick(const QStringList &picks)
{
    const QRect startButton = colourBox(screenshot(), qRgb(110, 190, 10));
    if (startButton.isEmpty())
        return fail(QStringLiteral("the start button on the screen"));
    click(startButton.center());
    if (!CManualRun::waitUntil([] { return !windowsNamed(kPickerTitle).isEmpty(); }, 10000))
        return fail(QStringLiteral("the category picker"));
    CManualRun::waitUntil([] { return false; }, 500);
    QStringList boxes;
    for (const QString &definition :
         CSpeciesTree::parseSpecies(CSpeciesTree::getHtml(m_sim.homeUrl().toString()))) {
        const QStringList parts = definition.split(QLatin1Char('^'));
        boxes << parts.first() << parts.last().split(QLatin1Char(','), Qt::SkipEmptyParts);
    }
    int focus = -1; // the confirm button comes first in the focus chain
    for (const QString &pick : picks) {
        const int index = int(boxes.indexOf(pick));
        if (index <= focus)
            return fail(QStringLiteral("the category %1 in the picker").arg(pick));
        for (; focus < index; ++focus)
            key(QStringLiteral("Tab"));
        key(QStringLiteral("space"));
    }
    key(QStringLiteral("Return"));
    return true;
}

bool CRandomRun::waitForEnd(int timeoutMs)
{
    if (!CManualRun::waitUntil(
            [this] { return !windowsNamed(QStringLiteral("提示")).isEmpty() || !isRunning(); },
            timeoutMs))
        return fail(QStringLiteral("the walk's final message"));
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
