#pragma once

#include <QString>
#include <QUrl>

class CWebFrame;
class MyCookieJar;

// Logging in to the shop: filling and submitting the login form with the stored account, and
// learning the logged-in account's name from the shop's login cookie.
class CLogin
{
public:
    CLogin() = delete;

    // Acts only with automatic login on and address exactly the login address. The stored
    // password only goes into a document that really comes from the login address's site.
    static void autoLogin(const QString &address, CWebFrame *frame);
    // Sets the account name from the "lgc" cookie, once per run.
    static void readLoginNick(MyCookieJar *jar, const QUrl &address);
};
