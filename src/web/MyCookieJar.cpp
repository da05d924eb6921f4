#include "MyCookieJar.h"

#include <QWebEngineCookieStore>

MyCookieJar::MyCookieJar(QObject *parent) : QNetworkCookieJar(parent) {}

void MyCookieJar::follow(QWebEngineCookieStore *store)
{
    connect(store, &QWebEngineCookieStore::cookieAdded, this,
            // A changed cookie arrives as added again and replaces the one with its name,
            // domain and path.
            [this](const QNetworkCookie &cookie) { insertCookie(cookie); });
    connect(store, &QWebEngineCookieStore::cookieRemoved, this,
            [this](const QNetworkCookie &cookie) { deleteCookie(cookie); });
    store->loadAllCookies();
}
