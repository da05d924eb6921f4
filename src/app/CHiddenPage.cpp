#include "CHiddenPage.h"

#include <QCoreApplication>
#include <QWebEngineCookieStore>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>

namespace {
QWebEngineProfile *g_profile = nullptr;
QWebEnginePage *g_page = nullptr;
bool g_pageLent = false;

// Runs when the application object goes, before the browser engine shuts down (routines
// run in the reverse order of their adding, and the engine adds its own first): the page
// must go before its profile, and both before the engine.
void releaseHiddenPage()
{
    delete g_page;
    g_page = nullptr;
    delete g_profile;
    g_profile = nullptr;
    g_pageLent = false;
}

// What one use may leave behind for the next: a load still running, cookies and the storage
// of the origin it showed last. The HTTP cache is off for the whole profile.
void forgetUse(QWebEnginePage *page)
{
    // A load the use gave up waiting for must not finish into the next use.
    page->triggerAction(QWebEnginePage::Stop);
    page->runJavaScript(
        QStringLiteral("try { localStorage.clear(); sessionStorage.clear(); } catch (e) {}"),
        QWebEngineScript::ApplicationWorld);
    page->profile()->cookieStore()->deleteAllCookies();
}
} // namespace

QWebEngineProfile *CHiddenPage::profile()
{
    if (!g_profile) {
        // No storage name: off the record, nothing written to disk.
        g_profile = new QWebEngineProfile;
        g_profile->setHttpCacheType(QWebEngineProfile::NoCache);
        g_profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
        qAddPostRoutine(releaseHiddenPage);
    }
    return g_profile;
}

CHiddenPage::Lease::Lease()
{
    QWebEngineProfile *shared = profile();
    if (g_pageLent) {
        m_page = new QWebEnginePage(shared);
        return;
    }
    if (!g_page)
        g_page = new QWebEnginePage(shared);
    g_pageLent = true;
    m_shared = true;
    m_page = g_page;
}

CHiddenPage::Lease::~Lease()
{
    forgetUse(m_page);
    if (m_shared)
        g_pageLent = false;
    else
        delete m_page;
}
