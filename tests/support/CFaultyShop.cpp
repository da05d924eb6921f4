/*
 * Checks each request against an ordered list of rules and either spoils the answer or leaves it
 * to CShopSim. addFault appends rules, handleRequest picks one and uses up its counters, and serve
 * produces the broken answer. Because the counters change as requests arrive, the outcome depends
 * on the order of requests.
 */
#include "CFaultyShop.h"

#include <QHttpServerRequest>
#include <QHttpServerResponder>
#include <QTcpSocket>

CFaultyShop::~CFaultyShop()
{
    // A QPointer turns null once its socket is deleted elsewhere, so only sockets that still exist
    // are aborted.
    for (const QPointer<QTcpSocket> &socket : std::as_const(m_held)) {
        if (socket)
            socket->abort();
    }
}

void CFaultyShop::addFault(const QString &match, Fault fault, int count, int skip)
{
    m_rules.append({match, fault, count, skip});
}

bool CFaultyShop::handleRequest(const QHttpServerRequest &request, QTcpSocket *socket)
{
    // The question mark is there even without a query: "/cart.htm" becomes "/cart.htm?", so a
    // match ending in "?" pins the end of the path.
    const QString target = request.url().path() + QLatin1Char('?') + request.url().query();
    for (Rule &rule : m_rules) {
        // A used-up rule is passed over, which lets a later rule with the same match take its
        // turn.
        if (rule.count <= 0 || !target.contains(rule.match))
            continue;
        // A skipped request ends the search, so later rules neither see nor count it. With skip 1
        // and count 2, the first match is served as usual and the next two get the fault.
        if (rule.skip > 0) {
            --rule.skip;
            break;
        }
        --rule.count;
        ++m_served;
        serve(rule.fault, request, socket);
        return true;
    }
    return CShopSim::handleRequest(request, socket);
}

void CFaultyShop::serve(Fault fault, const QHttpServerRequest &request, QTcpSocket *socket)
{
    switch (fault) {
    case Fault::ServerError:
        makeResponder(request, socket)
            .write(
                QStringLiteral("<html><body><h1>服务器繁忙,请稍后再试</h1></body></html>").toUtf8(),
                "text/html; charset=utf-8", QHttpServerResponder::StatusCode::InternalServerError);
        return;
    case Fault::Reset:
        // Begun, then cut: a browser retries a reused connection that closed before answering,
        // but not one that broke off in the middle of the answer.
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html\r\n");
        // abort() drops what is still buffered, so the begun answer must be pushed out first.
        socket->flush();
        socket->abort();
        return;
    case Fault::Truncated: {
        // Promises more than it sends, then closes.
        const QByteArray part =
            QStringLiteral("<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"></head><body>"
                           "<div class=\"crumbs\"><span class=\"current\">")
                .toUtf8();
        socket->write("HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                      "Content-Length: 20000\r\nConnection: close\r\n\r\n" +
                      part);
        socket->flush();
        socket->disconnectFromHost();
        return;
    }
    case Fault::LoginRedirect: {
        QHttpServerResponder responder = makeResponder(request, socket);
        writeReply(responder, sessionLostReply(request));
        return;
    }
    case Fault::Popup:
        makeResponder(request, socket)
            .write(QStringLiteral("<html><body><p>广告</p><script>window.open('%1');</script>"
                                  "</body></html>")
                       .arg(popupTarget())
                       .toUtf8(),
                   "text/html; charset=utf-8");
        return;
    case Fault::Silent:
        // Nothing is written; the socket is kept so that the destructor can end the connection.
        m_held.append(socket);
        return;
    }
}
