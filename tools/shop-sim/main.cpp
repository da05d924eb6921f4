#include "CShopSim.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QTextStream>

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
    parser.addOption(portOption);
    parser.process(app);

    bool ok = false;
    const int port = parser.value(portOption).toInt(&ok);
    if (!ok || port < 0 || port > 65535) {
        QTextStream(stderr) << "shop-sim: invalid port\n";
        return 2;
    }
    CShopSim sim;
    if (sim.start(quint16(port)) == 0) {
        QTextStream(stderr) << "shop-sim: cannot listen on port " << port << "\n";
        return 1;
    }
    QTextStream(stdout) << sim.homeUrl().toString() << Qt::endl;
    return app.exec();
}
