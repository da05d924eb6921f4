/*
 * Turns the category menu of the shop's list page into definitions of the form
 * "name&id^sub&id,sub&id," and stores them in an ini file, then builds list addresses for
 * categories picked from such entries. fetchSpecies runs the whole first half: renewalUrl, the
 * fetch, parseSpecies, then the write, which is reached only with at least one definition. For the
 * second half the caller owns the list of drawn ids; nextListUrl appends to it, drawnPage derives
 * the page number from it and undrawListPage takes a draw back. No state is held here between
 * calls.
 */
#include "CSpeciesTree.h"

#include "CAnswerFinder.h"
#include "CAppState.h"
#include "CConfig.h"

#include <QDebug>
#include <QMap>
#include <QSettings>
#include <QUrl>

#include <cstdlib>

namespace {
const QString kAreaStart = QStringLiteral("\")\">所有试用品");
const QString kAreaEnd = QStringLiteral("消费者指南");
const QString kHeading = QStringLiteral("<a class=\"item-title J_ListLink\"");
const QString kHeadingTarget = QStringLiteral("\"javascript:void(0)\"");
const QString kHeadingEnd = QStringLiteral("</a></h4>");
const QString kTopIdStart = QStringLiteral("data-route=\"o_cat_id=");
const QString kTopIdEnd = QStringLiteral("href=\"javascript:");
const QString kOtherName = QStringLiteral("其他试用");
const QString kOtherEnd = QStringLiteral("<s class=\"tips-l\"");
const QString kSubLink = QStringLiteral("href=\"javascript:void(0)\">");
const QString kSubEnd = QStringLiteral("</a>");
const QString kSubIdStart = QStringLiteral("\"o_cat_id=");

// What follows "#" is a fragment, which an HTTP request does not carry, so the server is asked for
// /list.htm with the spm and catid parameters alone.
const QString kRenewalPath =
    QStringLiteral("/list.htm?spm=a1z0i.1000799.0.0.B5l0GI&catid=100#!/search/"
                   "?o_cat_id=100&page=1&tab=0&anchor=true");

// Definition i is stored as typename i in the species group, counted from 0. With an empty list no
// key is written.
void writeDefinitions(const QStringList &definitions, const QString &iniPath)
{
    QSettings ini(iniPath, QSettings::IniFormat);
    for (int i = 0; i < definitions.size(); ++i)
        ini.setValue(QStringLiteral("species/typename%1").arg(i), definitions.at(i));
}

QString cleanId(const QString &text)
{
    // The id is cut up to the next attribute, so its closing quote and a blank come along: the
    // piece 12" followed by a space is trimmed to 12" and then loses the quote, leaving 12.
    return text.trimmed().remove(QLatin1Char('"'));
}

// The sub-categories of one heading's block, in page order, as "name&id".
QStringList subCategories(const QString &block)
{
    QStringList subs;
    int from = 0;
    for (;;) {
        const int link = block.indexOf(kSubLink, from);
        if (link < 0)
            return subs;
        // A heading's block stops just before the next heading's closing tags. That heading's own
        // link may still be inside the block, but it finds no end there, so the loop returns
        // instead of listing the heading as a sub-category.
        const int end = block.indexOf(kSubEnd, link);
        if (end < 0)
            return subs;
        // The id stands in an attribute before the link, so it is searched backwards from the
        // link; the nearest one before it is taken.
        const int idStart = block.lastIndexOf(kSubIdStart, link);
        const QString id =
            idStart < 0 ? QString()
                        : cleanId(CSpeciesTree::midBetween(block, idStart, kSubIdStart, kSubLink));
        const int nameStart = link + kSubLink.size();
        const QString name = block.mid(nameStart, end - nameStart).trimmed();
        if (!name.isEmpty() && !id.isEmpty())
            subs << name + QLatin1Char('&') + id;
        from = end + 1;
    }
}
} // namespace

QString CSpeciesTree::midBetween(const QString &text, int from, const QString &startMarker,
                                 const QString &endMarker)
{
    const int start = text.indexOf(startMarker, from);
    if (start < 0)
        return {};
    // Searching from start + 1 lets the same marker serve as start and end, as parseSpecies does
    // with kHeadingEnd. A missing end (-1) and one overlapping the start marker both fall below
    // contentStart and give an empty text.
    const int end = text.indexOf(endMarker, start + 1);
    const int contentStart = start + startMarker.size();
    if (end < contentStart)
        return {};
    return text.mid(contentStart, end - contentStart);
}

QString CSpeciesTree::getHtml(const QString &address)
{
    // The shop's pages declare their charset (GBK on the real site); read them as declared.
    return CAnswerFinder::fetchUrlText(address);
}

QStringList CSpeciesTree::parseSpecies(const QString &html)
{
    const QString area = midBetween(html, 0, kAreaStart, kAreaEnd);
    // Sub-categories per heading, newest first, keyed and ordered by "name&id".
    QMap<QString, QStringList> tree;
    for (int heading = area.indexOf(kHeading); heading >= 0;) {
        const int target = area.indexOf(kHeadingTarget, heading);
        if (target < 0)
            break;
        const int end = area.indexOf(kHeadingEnd, target);
        if (end < 0)
            break;
        const QString id = cleanId(midBetween(area, heading, kTopIdStart, kTopIdEnd));
        const int nameStart = target + kHeadingTarget.size();
        // The cut begins right after the quoted link target, so the tag's closing bracket is still
        // in front: ">Shoes" becomes "Shoes".
        const QString name =
            area.mid(nameStart, end - nameStart).trimmed().remove(QLatin1Char('>'));
        if (!name.isEmpty() && !id.isEmpty()) {
            // A block normally runs from this heading's end to the next heading's end. A heading
            // with none after it would get an empty block, so the one named kOtherName is closed
            // by a marker of its own.
            const QString block = name == kOtherName
                                      ? midBetween(area, target, kHeadingEnd, kOtherEnd)
                                      : midBetween(area, target, kHeadingEnd, kHeadingEnd);
            // Creates the entry when it is new; headings with the same name and id share one list.
            // The reference must not be used after the remove below.
            QStringList &subs = tree[name + QLatin1Char('&') + id];
            for (const QString &sub : subCategories(block))
                subs.prepend(sub);
            // A heading without sub-categories gets no definition, so the empty entry created
            // above is taken out again.
            if (subs.isEmpty())
                tree.remove(name + QLatin1Char('&') + id);
        }
        heading = area.indexOf(kHeading, end + 1);
    }

    QStringList definitions;
    // The map yields its keys in sorted order, which also fixes the typename numbers.
    // Sub-categories A&1 and B&2, in page order under Shoes&5, give "Shoes&5^B&2,A&1,", with a
    // comma after the last one too.
    for (auto it = tree.cbegin(); it != tree.cend(); ++it)
        definitions << it.key() + QLatin1Char('^') + it.value().join(QLatin1Char(',')) +
                           QLatin1Char(',');
    return definitions;
}

void CSpeciesTree::saveSpecies(const QString &html, const QString &iniPath)
{
    writeDefinitions(parseSpecies(html), iniPath);
}

QString CSpeciesTree::renewalUrl(const QString &startUrl)
{
    const QUrl start(startUrl);
    return start.scheme() + QStringLiteral("://") + start.authority() + kRenewalPath;
}

int CSpeciesTree::fetchSpecies(const QString &iniPath, QString *problem)
{
    QString why;
    const QString address = renewalUrl(CAppState::ms_shouUrl);
    qDebug().noquote() << QStringLiteral("开始获取商品种类:") + address;
    const QString html =
        CAnswerFinder::fetchUrlText(address, CAnswerFinder::Redirects::AnyHost, &why);
    // An error page holds no categories, but the reason is the server's, not the page's.
    const QStringList definitions = why.isEmpty() ? parseSpecies(html) : QStringList();
    // After this, why is empty exactly when there are definitions, so an empty problem and a
    // result above 0 mean the same to the caller.
    if (definitions.isEmpty() && why.isEmpty())
        why = html.isEmpty() ? QStringLiteral("网站没有返回内容")
                             : QStringLiteral("网页中没有找到商品种类");
    if (problem)
        *problem = why;
    // Returning before the write keeps the categories already in the ini file when the fetch or
    // the parsing fails.
    if (definitions.isEmpty()) {
        qDebug().noquote() << QStringLiteral("获取商品种类失败:") + why + QLatin1Char(' ') +
                                  address;
        return 0;
    }
    writeDefinitions(definitions, iniPath);
    qDebug().noquote() << QStringLiteral("商品种类获取成功:") << definitions.size();
    return int(definitions.size());
}

void CSpeciesTree::renewSpecies(CConfig &config)
{
    // The count and the reason for a failure are dropped here; a failure shows only in the debug
    // output. config is asked for nothing but its path.
    fetchSpecies(config.iniPath());
}

namespace {
// The category id of a picked entry ("name&id", or the id alone).
QString entryId(const QString &entry)
{
    const int amp = entry.indexOf(QLatin1Char('&'));
    return amp < 0 ? entry : entry.mid(amp + 1);
}
} // namespace

QString CSpeciesTree::nextListUrl(const QStringList &picked, QStringList &drawn,
                                  const QString &listTemplate, QString &entry)
{
    // picked must not be empty, since the remainder of a division by zero is undefined. entry goes
    // back to the caller, who needs it for drawnPage and undrawListPage.
    entry = picked.at(std::rand() % picked.size());
    const QString id = entryId(entry);
    drawn << id;
    // The id has to be in drawn before the count, so that the first draw gives page 1. With drawn
    // holding 50 and 7, picking "Shoes&50" makes it 50, 7, 50 and gives page 2.
    const int page = drawnPage(drawn, entry);
    qDebug().noquote() << QStringLiteral("cat_id随机id为:") + id;
    QString url = listTemplate;
    url.replace(QStringLiteral("%pageid%"), QString::number(page));
    url.replace(QStringLiteral("%speid%"), id);
    return url;
}

int CSpeciesTree::drawnPage(const QStringList &drawn, const QString &entry)
{
    return int(drawn.count(entryId(entry)));
}

// Takes back the latest draw of this category, so its next draw gives the same page number again:
// 50, 7, 50 becomes 50, 7, and drawing 50 once more gives page 2. Nothing changes when the id is
// not in the list.
void CSpeciesTree::undrawListPage(QStringList &drawn, const QString &entry)
{
    const qsizetype last = drawn.lastIndexOf(entryId(entry));
    if (last >= 0)
        drawn.removeAt(last);
}
