#include "CFakeNotifications.h"
#include "CNotifier.h"

#include <QDBusConnection>
#include <QtTest>

namespace {
QStringList g_log;

void collectLog(QtMsgType, const QMessageLogContext &, const QString &message)
{
    g_log.append(message);
}

bool logHas(const QString &start)
{
    return std::any_of(g_log.cbegin(), g_log.cend(),
                       [&start](const QString &line) { return line.startsWith(start); });
}
} // namespace

// Desktop notifications on the test's own session bus: shown by the service when it runs,
// logged and skipped without one, and never waited for.
class TestNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init()
    {
        g_log.clear();
        qInstallMessageHandler(collectLog);
    }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void serviceShowsTheNotification()
    {
        CFakeNotifications service;
        QVERIFY(service.serve());
        CNotifier::notify(QStringLiteral("KelmoraV5.4.2"), QStringLiteral("多账户同步已完成"));
        QTRY_COMPARE(service.shown().size(), 1);
        QCOMPARE(service.shown().first().summary, QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(service.shown().first().body, QStringLiteral("多账户同步已完成"));
        QVERIFY(g_log.isEmpty());
    }

    void withoutServiceLogged()
    {
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("随机试用已停止"));
        QTRY_VERIFY(logHas(QStringLiteral("桌面通知未显示")));
        QVERIFY(g_log.last().endsWith(QStringLiteral("K 随机试用已停止")));
    }

    void withoutBusLogged()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/kelmora-bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("随机试用已停止"), none);
        QCOMPARE(g_log,
                 QStringList{QStringLiteral("没有桌面会话总线,通知未显示:K 随机试用已停止")});
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QTEST_MAIN(TestNotifier)
#include "TestNotifier.moc"
