#include "WalkRun.h"

#include "CMouseMove.h"
#include "CRandomRun.h"
#include "CShopSim.h"
#include "DesktopProbe.h"
#include "Measure.h"
#include "ProgramCopy.h"

#include <QDateTime>
#include <QDir>
#include <QTextStream>

namespace WalkRun {

namespace {
// The category walked: twelve items on two list pages, eight of them open, ending on a
// closed one.
const QString kPick = QStringLiteral("T恤&1601");

struct Line
{
    qint64 at = 0;
    QString text;
};

QList<Line> parse(const QStringList &logLines)
{
    QList<Line> lines;
    const QString marker = QStringLiteral("[debug] ");
    for (const QString &raw : logLines) {
        const QDateTime at =
            QDateTime::fromString(raw.left(23), QStringLiteral("yyyy-MM-dd hh:mm:ss.zzz"));
        const qsizetype text = raw.indexOf(marker);
        if (at.isValid() && text > 0)
            lines.append({at.toMSecsSinceEpoch(), raw.mid(text + marker.size()).trimmed()});
    }
    return lines;
}
} // namespace

Timing analyse(const QStringList &logLines, int pauseMs)
{
    constexpr qint64 kNone = -1;
    const QList<Line> lines = parse(logLines);
    Timing timing;
    qint64 start = kNone;
    qint64 end = kNone;
    qint64 clickAt = kNone;
    qint64 lookupAt = kNone;
    qint64 sequenceAt = kNone;
    qint64 backAt = kNone;
    // A finished sequence is judged by the line after it: the random page logs its success
    // right after "slotZhiShenQFinish".
    double sequenceMs = -1;
    const auto closeSequence = [&](bool success) {
        if (sequenceMs < 0)
            return;
        // Designed: the front wait, then one look per wait when both changes show at once.
        // A sequence that fails is no part of the design: all its time lies above the floor,
        // so a walk that fails more is slower against it, never faster.
        const double designed = success ? 4.0 * pauseMs : 0.0;
        timing.floor += designed;
        timing.measures += qMax(0.0, sequenceMs - designed);
        ++timing.sequences;
        sequenceMs = -1;
    };
    for (const Line &line : lines) {
        const QString &text = line.text;
        closeSequence(text.startsWith(QStringLiteral("最后结束时间:")));
        if (text.startsWith(QStringLiteral("目前首页面地址:"))) {
            if (start == kNone)
                start = line.at;
            if (backAt != kNone)
                timing.loads += double(line.at - backAt);
            backAt = kNone;
        }
        if (start == kNone)
            continue;
        end = line.at;
        if (text.startsWith(QStringLiteral("m_clickNum"))) {
            // The list page settles for two pauses, the click driver waits one before the click.
            ++timing.clicks;
            timing.floor += 3.0 * pauseMs;
            clickAt = line.at;
        } else if (text.startsWith(QStringLiteral("currenturl")) &&
                   text.contains(QStringLiteral("detail.htm")) && clickAt != kNone) {
            timing.loads += qMax(0.0, double(line.at - clickAt - pauseMs));
            clickAt = kNone;
        } else if (text.startsWith(QStringLiteral("m_shenUrl"))) {
            lookupAt = line.at;
        } else if (text.startsWith(QStringLiteral("答案是:")) && lookupAt != kNone) {
            timing.lookups += double(line.at - lookupAt);
            lookupAt = kNone;
            sequenceAt = line.at;
        } else if (text == QStringLiteral("slotZhiShenQFinish")) {
            if (sequenceAt != kNone)
                sequenceMs = double(line.at - sequenceAt);
            else if (lookupAt != kNone) // no answer: the lookup ends here
                timing.lookups += double(line.at - lookupAt);
            sequenceAt = kNone;
            lookupAt = kNone;
            backAt = line.at;
        }
    }
    closeSequence(false);
    if (start != kNone)
        timing.total = double(end - start);
    return timing;
}

QList<Result> run(int runs)
{
    const int pauseMs = CMouseMove::pauseMs();
    Result walk{QStringLiteral("random walk, time per item / its designed pauses"),
                {},
                QStringLiteral("<= 1.1"),
                {}};
    Result loads{QStringLiteral("  of which page loads (above the floor)"), {}, {}, {}};
    Result lookups{QStringLiteral("  of which answer lookups"), {}, {}, {}};
    Result measures{
        QStringLiteral("  of which measures and extra looks in click sequences"), {}, {}, {}};
    Result rest{
        QStringLiteral("  of which the rest (settling, scrolling, list changes)"), {}, {}, {}};
    QTextStream err(stderr);
    QList<double> perItem;
    QList<double> floorPerItem;
    // A walk that stops short (the browser engine now and then leaves a load unanswered) or
    // whose program died is reported and replaced, up to as many more walks as were asked for.
    int failed = 0;
    for (int attempt = 0; attempt < 2 * runs && walk.ratios.size() < runs; ++attempt) {
        CShopSim sim;
        if (sim.start() == 0)
            break;
        ProgramCopy folder(QStringLiteral(KELMORA_BIN_DIR),
                           QStringLiteral(KELMORA_BENCH_DIR "/walk"));
        QDir().mkpath(folder.filePath(QStringLiteral("debug")));
        CRandomRun walker(sim, folder);
        walker.writeSettings();
        if (!walker.startAndCalibrate(folder.environment()) || !walker.pick({kPick}) ||
            !walker.waitForEnd(20 * 60 * 1000)) {
            const QString shot = folder.root() + QStringLiteral("/../walk-failure.png");
            DesktopProbe::screenshot().save(shot);
            err << "bench: walk " << attempt + 1 << " failed waiting for " << walker.failure()
                << "; screen in " << shot << Qt::endl;
            ++failed;
            continue;
        }
        walker.stop();
        const Timing t = analyse(folder.logText().split(QLatin1Char('\n')), pauseMs);
        if (t.floor <= 0 || t.clicks == 0)
            continue;
        err << "bench: walk " << attempt + 1 << ": " << t.clicks << " items, " << t.total
            << " ms, floor " << t.floor << " ms" << Qt::endl;
        walk.ratios << t.total / t.floor;
        loads.ratios << t.loads / t.floor;
        lookups.ratios << t.lookups / t.floor;
        measures.ratios << t.measures / t.floor;
        rest.ratios << (t.total - t.floor - t.loads - t.lookups - t.measures) / t.floor;
        perItem << t.total / t.clicks;
        floorPerItem << t.floor / t.clicks;
    }
    walk.note = QStringLiteral("%1 ms per item vs %2 ms; pauses of %3 ms")
                    .arg(Measure::summarise(perItem).median, 0, 'f', 0)
                    .arg(Measure::summarise(floorPerItem).median, 0, 'f', 0)
                    .arg(pauseMs);
    if (failed > 0)
        walk.note += QStringLiteral("; %1 failed walks not measured").arg(failed);
    loads.note = QStringLiteral("share of the floor");
    return {walk, loads, lookups, measures, rest};
}

} // namespace WalkRun
