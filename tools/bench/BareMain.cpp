#include "BrowserEngine.h"

#include <QApplication>
#include <QUrl>
#include <QWebEngineView>

// The floor Kelmora's start-up is measured against: one browser view, full screen, loading
// the given address, and nothing else.
int main(int argc, char *argv[])
{
    BrowserEngine::prepare();
    QApplication app(argc, argv);
    if (argc < 2)
        return 2;
    QWebEngineView view;
    view.setUrl(QUrl(QString::fromLocal8Bit(argv[1])));
    view.showFullScreen();
    return app.exec();
}
