#pragma once

#include <QByteArray>
#include <QList>

#include <optional>

// Splits what an SMTP server sends into whole replies. A reply is one or more lines; every
// line but the last has a hyphen right after the three-digit code ("250-..."). Bytes that do
// not yet end a reply stay buffered until more arrive, so a reply split across packets is
// still read to its end.
class SmtpReplyReader
{
public:
    struct Reply
    {
        // The reply's lines as received, each with its line end.
        QList<QByteArray> lines;
        // The first character of the last line: the class of the reply code ('2', '3', ...).
        char digit = 0;
    };

    void append(const QByteArray &data);
    // The next whole reply, or nothing while the buffered bytes do not finish one.
    std::optional<Reply> takeReply();
    void clear();

private:
    QByteArray m_buffer;
};
