#pragma once

#include <QString>

class CWebFrame;
class QLabel;
class QUrl;
class QWebEngineProfile;

// The page's steps around an application: writing the answer into the item page, reading the
// application's state from the shop, and showing the result on the status lines (the records
// are the item recorder's).
class CSubmission
{
public:
    CSubmission() = delete;

    // Puts the answer, unchanged, into the page's answer field; a page without one is left
    // as it is.
    static void writeAnswer(CWebFrame *frame, const QString &answer);
    // Count line and tip line; after a failure the tip sends the user to the click positions,
    // which missed the page's buttons (the page then asks its window for the settings).
    static void showCounts(bool clearTip, bool success, int successCount, int failCount,
                           QLabel *countLabel, QLabel *tipLabel);
    // What the item's page, loaded afresh with the trial pages' session, says of this
    // account's application. A page that says neither (an error page, a page cut off before
    // its state) is loaded again as often as a failed load is; read without the session (the
    // login page, an item page for visitors), after a new login when the program logs in.
    enum class Application
    {
        Sent,
        NotSent,
        Unknown
    };
    static Application readApplication(QWebEngineProfile *profile, const QUrl &item);
    // The running counts belong to one day: on the first call of a new day they start again,
    // the manual page's successes from the new day's stored count, the rest from 0. The
    // first call without a day (no records file read) takes today as theirs.
    static void followDay();
};
