#pragma once

class QWebEnginePage;
class QWebEngineProfile;

// The browser page of the program's own hidden loads (answer pages, the answer script page):
// one private, in-memory profile and one page, made on first use and kept for the run. A
// profile of its own per load costs a new browser context and renderer process each time,
// many times the load itself.
//
// Each use borrows the page through a Lease and starts clean: no cookies, no cached
// responses and no web storage left by an earlier use, and never the cookies of the trial
// pages, whose profiles are separate. A use that starts while another one waits (a nested
// event loop) gets a page of its own on the same profile, so neither loads over the other.
class CHiddenPage
{
public:
    CHiddenPage() = delete;

    class Lease
    {
    public:
        Lease();
        ~Lease();
        Lease(const Lease &) = delete;
        Lease &operator=(const Lease &) = delete;

        QWebEnginePage *page() const { return m_page; }

    private:
        QWebEnginePage *m_page = nullptr;
        bool m_shared = false;
    };

    // The profile the hidden loads use; made on first use.
    static QWebEngineProfile *profile();
};
