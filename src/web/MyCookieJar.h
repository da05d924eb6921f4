#pragma once

#include <QNetworkCookieJar>

class QWebEngineCookieStore;

// The cookies a page's browser holds, in memory only. The browser keeps its own store; the
// jar follows it (every cookie added or removed there is added or removed here), so that
// cookiesForUrl answers what the page really holds.
class MyCookieJar : public QNetworkCookieJar
{
    Q_OBJECT

public:
    explicit MyCookieJar(QObject *parent = nullptr);

    // Follows the store from now on, starting with the cookies it already holds.
    void follow(QWebEngineCookieStore *store);
};
