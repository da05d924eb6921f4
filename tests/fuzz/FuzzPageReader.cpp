// libFuzzer target for the page text readers: any text and markers must give results that
// lie inside the text, and never crash or read out of bounds.
#include "CAppState.h"
#include "CPageReader.h"

#include <QString>
#include <QStringList>

#include <cstdint>
#include <cstdlib>

namespace {
void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void check(bool condition)
{
    if (!condition)
        std::abort();
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool ready = [] {
        qInstallMessageHandler(quiet);
        CAppState::ms_tmallHost = QStringLiteral("detail.tmall.com");
        CAppState::ms_taobaoHost = QStringLiteral("item.taobao.com");
        return true;
    }();
    (void)ready;

    // Fields separated by 0x01: text, then up to four markers.
    const QStringList fields =
        QString::fromUtf8(reinterpret_cast<const char *>(data), qsizetype(size)).split(QChar(0x01));
    const auto field = [&fields](int i) { return i < fields.size() ? fields.at(i) : QString(); };
    const QString text = field(0);

    bool ok = false;
    const QString between = CPageReader::textBetween(text, field(1), field(2), &ok);
    check(ok == !between.isEmpty());
    check(between.isEmpty() || text.contains(between));

    const QStringList pair =
        CPageReader::textPairBetween(text, field(1), field(2), field(3), field(4));
    check(pair.isEmpty() || pair.size() == 2);
    for (const QString &part : pair)
        check(!part.isEmpty() && text.contains(part));

    QString question;
    QString address;
    if (CPageReader::readQuestion(text, question, address))
        check(CPageReader::isItemPageAddress(address) && !question.isEmpty());
    else
        check(address.isEmpty() || !CPageReader::isItemPageAddress(address) || question.isEmpty());
    return 0;
}
