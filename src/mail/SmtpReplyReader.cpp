#include "SmtpReplyReader.h"

void SmtpReplyReader::append(const QByteArray &data)
{
    m_buffer.append(data);
}

std::optional<SmtpReplyReader::Reply> SmtpReplyReader::takeReply()
{
    Reply reply;
    qsizetype start = 0;
    for (;;) {
        const qsizetype end = m_buffer.indexOf('\n', start);
        if (end < 0)
            return std::nullopt;
        const QByteArray line = m_buffer.mid(start, end + 1 - start);
        reply.lines << line;
        start = end + 1;
        // A code followed by anything but a hyphen (a blank, or the bare line end) is the
        // reply's last line.
        if (line.size() < 4 || line.at(3) != '-') {
            reply.digit = line.at(0);
            m_buffer.remove(0, start);
            return reply;
        }
    }
}

void SmtpReplyReader::clear()
{
    m_buffer.clear();
}
