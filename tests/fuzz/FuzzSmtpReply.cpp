// The SMTP reply reader on arbitrary server output. The input is split into pieces (their sizes
// taken from the input itself) and fed piece by piece; the replies must be the same as when the
// whole input is fed at once, every reply must be well formed, and what the reader keeps
// back must not hold a finished reply.
#include "SmtpReplyReader.h"

#include <QByteArray>
#include <QList>

#include <cstddef>
#include <cstdint>
#include <cstdlib>

namespace {
void check(bool condition)
{
    if (!condition)
        std::abort();
}

QList<QByteArray> drain(SmtpReplyReader &reader)
{
    QList<QByteArray> replies;
    while (const std::optional<SmtpReplyReader::Reply> reply = reader.takeReply()) {
        check(!reply->lines.isEmpty());
        QByteArray whole;
        for (int i = 0; i < reply->lines.size(); ++i) {
            const QByteArray &line = reply->lines.at(i);
            check(line.endsWith('\n'));
            check(line.indexOf('\n') == line.size() - 1);
            const bool last = i == reply->lines.size() - 1;
            check(last == (line.size() < 4 || line.at(3) != '-'));
            whole += line;
        }
        check(reply->digit == reply->lines.constLast().at(0));
        replies << whole;
    }
    return replies;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char *>(data), qsizetype(size));

    SmtpReplyReader whole;
    whole.append(input);
    const QList<QByteArray> expected = drain(whole);

    SmtpReplyReader pieces;
    QList<QByteArray> replies;
    qsizetype at = 0;
    while (at < input.size()) {
        const qsizetype length = 1 + uchar(input.at(at)) % 7;
        pieces.append(input.mid(at, length));
        replies += drain(pieces);
        at += length;
    }
    check(replies == expected);

    // The replies are the input's first bytes; the rest ends in no reply's last line.
    const QByteArray consumed = expected.join();
    check(input.startsWith(consumed));
    const QList<QByteArray> rest = input.mid(consumed.size()).split('\n');
    for (int i = 0; i + 1 < rest.size(); ++i)
        check(rest.at(i).size() >= 4 && rest.at(i).at(3) == '-');
    return 0;
}
