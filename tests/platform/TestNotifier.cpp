#include "CFakeNotifications.h"
#include "CNotifier.h"
#include "TestSupport.h"

#include <QDBusConnection>
#include <QtTest>

// Desktop notifications on the test's own session bus: shown by the service when it runs,
// logged and skipped without one, and never waited for.
class TestNotifier : public QObject
{
    Q_OBJECT

private slots:
    void init() { TestSupport::collectLog(); }
    void cleanup() { qInstallMessageHandler(nullptr); }

    void serviceShowsTheNotification()
    {
        CFakeNotifications service;
        QVERIFY(service.serve());
        CNotifier::notify(QStringLiteral("KelmoraV5.4.2"), QStringLiteral("多账户同步已完成"));
        QTRY_COMPARE(service.shown().size(), 1);
        QCOMPARE(service.shown().first().summary, QStringLiteral("KelmoraV5.4.2"));
        QCOMPARE(service.shown().first().body, QStringLiteral("多账户同步已完成"));
        QVERIFY(TestSupport::collectedLog().isEmpty());
    }

    void withoutServiceLogged()
    {
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("随机试用已停止"));
        QTRY_VERIFY(TestSupport::logHas(QStringLiteral("桌面通知未显示")));
        QVERIFY(TestSupport::collectedLog().last().endsWith(QStringLiteral("K 随机试用已停止")));
    }

    void withoutBusLogged()
    {
        const QDBusConnection none = QDBusConnection::connectToBus(
            QStringLiteral("unix:path=/nonexistent/kelmora-bus"), QStringLiteral("none"));
        QVERIFY(!none.isConnected());
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("随机试用已停止"), none);
        QCOMPARE(TestSupport::collectedLog(),
                 QStringList{QStringLiteral("没有桌面会话总线,通知未显示:K 随机试用已停止")});
        QDBusConnection::disconnectFromBus(QStringLiteral("none"));
    }
};

QTEST_MAIN(TestNotifier)
#include "TestNotifier.moc"
