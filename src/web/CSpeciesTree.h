#pragma once

#include <QString>
#include <QStringList>

class CConfig;

// The trial centre's category tree: read from the list page's category navigation, stored in
// the settings as one text per top-level category ("name&id^sub&id,sub&id,"), and turned into
// list page addresses for the random mode.
class CSpeciesTree
{
public:
    CSpeciesTree() = delete;

    // The text between the first start marker at or after `from` and the first end marker
    // beginning at least one character after it; empty when either is missing.
    static QString midBetween(const QString &text, int from, const QString &startMarker,
                              const QString &endMarker);
    // The page at the address as text; blocks the caller (not the event loop) until done or
    // the fetch deadline has passed (then empty).
    static QString getHtml(const QString &address);
    // The category definitions of a list page, ordered by their head.
    static QStringList parseSpecies(const QString &html);
    // Parses the page and writes the definitions as "species/typename<i>" from 0 on.
    static void saveSpecies(const QString &html, const QString &iniPath);
    // Fetches the list page of the trial centre named by the start address and saves its
    // categories into the settings file. Answers how many were saved; 0 when none were, with
    // the reason in problem (words for the user). The fetch has the fetch deadline.
    static int fetchSpecies(const QString &iniPath, QString *problem = nullptr);
    // The same into the settings object's file, as its loads run it; a failure is logged.
    static void renewSpecies(CConfig &config);
    // The address the renewal fetches: the trial centre's full category list.
    static QString renewalUrl(const QString &startUrl);

    // Draws one of the picked entries (returned through `entry`), records its id in `drawn`
    // and gives the address of that category's next list page.
    // The list page of a picked entry ("name&id") drawn last: how often its category is drawn.
    static int drawnPage(const QStringList &drawn, const QString &entry);
    static QString nextListUrl(const QStringList &picked, QStringList &drawn,
                               const QString &listTemplate, QString &entry);
    // The list page last drawn for the entry was never seen (it failed to load): the entry's
    // next draw gives the same page again.
    static void undrawListPage(QStringList &drawn, const QString &entry);
};
