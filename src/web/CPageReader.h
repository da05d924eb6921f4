#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

// Reads a trial item page's HTML by plain text search: which kind of page it is, the item's
// title, the application question and the address of the page that holds its answer.
// Case-sensitive, first occurrence; every operation is a function of its arguments and the
// two item-page hosts of the settings.
class CPageReader
{
public:
    CPageReader() = delete;

    // The account page the shop shows after a login.
    static bool isLoggedIn(const QString &html);
    // The shop's login form, whatever its address (a session that ran out sends the pages
    // there with a query of their own).
    static bool isLoginPage(const QString &html);
    // An item already applied for, already given out or closed.
    static bool isApplied(const QString &html);
    // An item this account has applied for.
    static bool hasOwnApplication(const QString &html);
    // An item open for this account's application (the page says so; an item this account
    // has applied for, given out or closed does not).
    static bool invitesApplication(const QString &html);
    // A page shown to a visitor who is not logged in: what it says of applications is not
    // this account's.
    static bool asksToLogIn(const QString &html);
    // An item whose application is open.
    static bool isOpenItem(const QString &html);
    // The breadcrumb title as plain text, its character references decoded; empty when the
    // page has none.
    static QString readTitle(const QString &html);
    // Named references of markup's own characters and numeric ones replaced by the characters
    // they stand for.
    static QString decodeCharacterReferences(const QString &text);

    // The text between the first start marker and the first end marker searched from the
    // start marker's own position; ok tells whether the text is non-empty.
    static QString textBetween(const QString &text, const QString &start, const QString &end,
                               bool *ok = nullptr);
    // The text between the first start marker and the first end marker after it; empty when
    // either is missing. A value cut from a fetched page: an end marker that only overlaps the
    // start marker does not end it, or the value would run to the end of the page.
    static QString valueBetween(const QString &text, const QString &start, const QString &end);
    // Two texts, the second searched after the first's end marker; empty unless both are
    // found and non-empty.
    static QStringList textPairBetween(const QString &text, const QString &start1,
                                       const QString &end1, const QString &start2,
                                       const QString &end2);
    // The question (set when one is read) and the answer address (set when the question was
    // read; emptied when it is not an item page of one of the two shops). True when both are
    // usable.
    static bool readQuestion(const QString &html, QString &question, QString &answerAddress);
    // The address forms of the two shops' item pages: "http://" or "https://", the host,
    // "/item.htm".
    static bool isItemPageAddress(const QString &address);
    // A web address on one of the two shops' hosts (host and port as the settings name them).
    static bool isShopAddress(const QUrl &url);
};
