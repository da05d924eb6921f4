/*
 * Turns the command line into a configured simulator and keeps it serving from the event loop.
 * Each number is checked before the simulator exists, so a bad value ends the run with exit code 2
 * and nothing listening. Catalogue and faults are set before the port opens, so the first request
 * already meets them. A failed listen gives exit code 1.
 */
#include "CShopSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

namespace {
// The option's value as a number within the bounds; false when it is not one.
bool readNumber(const QCommandLineParser &parser, const QCommandLineOption &option, qint64 low,
                qint64 high, qint64 &value)
{
    bool ok = false;
    // Text that is no number, or one too large for 64 bits, clears ok and leaves 0 in value, so
    // callers must go by the result, not by value.
    value = parser.value(option).toLongLong(&ok);
    return ok && value >= low && value <= high;
}
} // namespace

// Serves the local trial centre on a loopback port until stopped.
int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.setApplicationDescription(QStringLiteral("Local trial centre for tests and the demo"));
    parser.addHelpOption();
    const QCommandLineOption portOption(QStringLiteral("port"),
                                        QStringLiteral("Port on 127.0.0.1 (0: any free port)."),
                                        QStringLiteral("port"), QStringLiteral("0"));
    const QCommandLineOption itemsOption(
        QStringLiteral("items"),
        QStringLiteral("Add a large catalogue of at least N items over three categories."),
        QStringLiteral("N"), QStringLiteral("0"));
    const QCommandLineOption faultsOption(
        QStringLiteral("faults"),
        QStringLiteral("Misbehave on PERCENT % of the list, item, answer and apply requests."),
        QStringLiteral("PERCENT"), QStringLiteral("0"));
    const QCommandLineOption seedOption(QStringLiteral("seed"),
                                        QStringLiteral("Seed of the fault draws, to repeat a run."),
                                        QStringLiteral("N"), QStringLiteral("1"));
    parser.addOptions({portOption, itemsOption, faultsOption, seedOption});
    // Ends the process itself for --help or an unknown option.
    parser.process(app);

    qint64 port = 0;
    qint64 items = 0;
    qint64 faults = 0;
    qint64 seed = 0;
    if (!readNumber(parser, portOption, 0, 65535, port)) {
        QTextStream(stderr) << "shop-sim: invalid port\n";
        return 2;
    }
    // These bounds also keep the narrowing casts below lossless: 4294967295, the highest seed let
    // through, just fits quint32.
    if (!readNumber(parser, itemsOption, 0, 1000000, items) ||
        !readNumber(parser, faultsOption, 0, 100, faults) ||
        !readNumber(parser, seedOption, 0, 0xffffffffLL, seed)) {
        QTextStream(stderr) << "shop-sim: --items, --faults (0 to 100) and --seed take numbers\n";
        return 2;
    }
    CShopSim sim;
    if (items > 0)
        sim.addLargeCatalogue(int(items));
    sim.setFaults(int(faults), quint32(seed));
    if (sim.start(quint16(port)) == 0) {
        QTextStream(stderr) << "shop-sim: cannot listen on port " << port << "\n";
        return 1;
    }
    // Qt::endl flushes, so a program reading this through a pipe gets the address before exec()
    // blocks.
    QTextStream(stdout) << sim.homeUrl().toString() << Qt::endl;
    return app.exec();
}
