#include "ItemOutcomes.h"

#include <QUrl>
#include <QUrlQuery>

namespace {
// The log lines that tell an outcome. Where the line holds the item's address, it follows the
// text; otherwise the item is the one the log named last.
struct OutcomeLine
{
    const char16_t *text;
    ItemOutcomes::Kind kind;
    bool withAddress;
};
constexpr OutcomeLine kOutcomeLines[] = {
    // The random page's and the manual page's successes.
    {u"最后结束时间:", ItemOutcomes::Kind::Applied, false},
    {u"申请成功 ", ItemOutcomes::Kind::Applied, false},
    // A sequence without its result box, read back from the shop.
    {u"结果没有出现,商品页未显示申请:", ItemOutcomes::Kind::Refused, true},
    {u"此页面已经提交过申请啦", ItemOutcomes::Kind::Closed, false},
    {u"此商品试用已结束,换下一个种类:", ItemOutcomes::Kind::Closed, true},
    {u"页面问题没有找到或者答案的网址非正常", ItemOutcomes::Kind::Skipped, false},
    {u"上一次申请的结果还没有返回,跳过此商品", ItemOutcomes::Kind::Skipped, false},
    {u"程序窗口无法切换到最前,跳过此商品", ItemOutcomes::Kind::Skipped, false},
    {u"setTopWindow is error", ItemOutcomes::Kind::Skipped, false},
    {u"需手动填写个人信息才可申请,跳过:", ItemOutcomes::Kind::Skipped, true},
};
// The lines that name the item a page is on.
constexpr const char16_t *kItemLines[] = {u"currenturl ", u"m_shenUrl ", u"同步的网址:"};

QString itemOf(const QString &address)
{
    return QUrlQuery(QUrl(address.trimmed())).queryItemValue(QStringLiteral("id"));
}

// The text of a log line, after its time and level; empty for a line without them (the
// continuation of a message that held a line break).
QString messageOf(const QString &line)
{
    static const QString marker = QStringLiteral(" [debug] ");
    const qsizetype at = line.indexOf(marker);
    if (at != 23)
        return {};
    QString text = line.mid(at + marker.size());
    if (text.endsWith(QLatin1Char('\r')))
        text.chop(1);
    return text;
}
} // namespace

QList<ItemOutcomes::Outcome> ItemOutcomes::read(const QStringList &lines)
{
    QList<Outcome> outcomes;
    for (const QString &line : lines) {
        const QString text = messageOf(line);
        if (text.isEmpty())
            continue;
        for (const char16_t *itemLine : kItemLines) {
            const QString start = QString::fromUtf16(itemLine);
            if (text.startsWith(start))
                m_item = itemOf(text.mid(start.size()));
        }
        for (const OutcomeLine &known : kOutcomeLines) {
            const QString start = QString::fromUtf16(known.text);
            if (!text.startsWith(start))
                continue;
            Outcome outcome;
            outcome.kind = known.kind;
            outcome.item = known.withAddress ? itemOf(text.mid(start.size())) : m_item;
            outcome.progress =
                outcome.kind == Kind::Applied || !m_anyOutcome || outcome.item != m_lastOutcomeItem;
            m_anyOutcome = true;
            m_lastOutcomeItem = outcome.item;
            outcomes << outcome;
            break;
        }
    }
    return outcomes;
}

QString ItemOutcomes::name(Kind kind)
{
    switch (kind) {
    case Kind::Applied:
        return QStringLiteral("applied");
    case Kind::Refused:
        return QStringLiteral("refused");
    case Kind::Closed:
        return QStringLiteral("closed");
    case Kind::Skipped:
        return QStringLiteral("skipped");
    }
    return {};
}
