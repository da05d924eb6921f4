#pragma once

#include "CShopSim.h"

#include <QList>
#include <QPointer>
#include <QString>

class QTcpSocket;

// The local shop with faults a test places on single requests, as a real shop misbehaves now
// and then: an error page, a reset connection, a page cut off in the middle, a redirect to the
// login page (the session lost: its cookies go), a page whose script opens a pop-up window,
// or no answer at all. Every other request is served as usual.
class CFaultyShop : public CShopSim
{
    Q_OBJECT

public:
    enum class Fault
    {
        ServerError,
        Reset,
        Truncated,
        LoginRedirect,
        Popup,
        Silent
    };

    using CShopSim::CShopSim;
    ~CFaultyShop() override;

    // The fault for `count` requests whose path and query contain `match`, once `skip` such
    // requests have been served unharmed.
    void addFault(const QString &match, Fault fault, int count = 1, int skip = 0);
    // Requests that got a fault so far.
    int faultsServed() const { return m_served; }
    // The address a pop-up page's script tries to open.
    static QString popupTarget() { return QStringLiteral("/popup-target.htm"); }

protected:
    bool handleRequest(const QHttpServerRequest &request, QTcpSocket *socket) override;

private:
    struct Rule
    {
        QString match;
        Fault fault;
        int count;
        int skip;
    };
    void serve(Fault fault, const QHttpServerRequest &request, QTcpSocket *socket);

    QList<Rule> m_rules;
    QList<QPointer<QTcpSocket>> m_held;
    int m_served = 0;
};
