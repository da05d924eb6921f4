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

    // The button of a notification runs its own handler only: matched by the id the service
    // gave it, and never after the notification closed.
    void actionRunsItsOwnHandler()
    {
        CFakeNotifications service;
        QVERIFY(service.serve());
        QStringList invoked;
        const auto notify = [&invoked](const QString &body) {
            CNotifier::notify(QStringLiteral("K"), body, QStringLiteral("查看运行记录"),
                              [&invoked, body] { invoked << body; });
        };
        notify(QStringLiteral("一"));
        notify(QStringLiteral("二"));
        notify(QStringLiteral("三"));
        QTRY_COMPARE(service.shown().size(), 3);
        const CFakeNotifications::Shown second = service.shown().at(1);
        QCOMPARE(second.body, QStringLiteral("二"));
        QCOMPARE(second.actions.size(), 2);
        QCOMPARE(second.actions.at(1), QStringLiteral("查看运行记录"));
        // The reply that names the id comes before the user can press anything.
        QTest::qWait(100);
        service.invoke(second.id, QStringLiteral("another-key"));
        service.close(service.shown().at(2).id);
        service.invoke(service.shown().at(2).id, second.actions.at(0));
        service.invoke(second.id, second.actions.at(0));
        QTRY_COMPARE(invoked, QStringList{QStringLiteral("二")});
        // Once only.
        service.invoke(second.id, second.actions.at(0));
        QTest::qWait(200);
        QCOMPARE(invoked, QStringList{QStringLiteral("二")});
        // A notification without a button offers none.
        CNotifier::notify(QStringLiteral("K"), QStringLiteral("四"));
        QTRY_COMPARE(service.shown().size(), 4);
        QVERIFY(service.shown().last().actions.isEmpty());
    }

    // The body is text of the shop's: a service that reads markup in bodies gets it escaped
    // and shows it as written; one that does not gets it as it is.
    void bodyShownAsWritten_data()
    {
        QTest::addColumn<QStringList>("capabilities");
        QTest::addColumn<QString>("body");
        const QString written = QStringLiteral("<img src=\"file:///etc/x.png\"> &amp; 完成");
        QTest::newRow("markup") << QStringList{"actions", "body", "body-markup"}
                                << "&lt;img src=&quot;file:///etc/x.png&quot;&gt; &amp;amp; 完成";
        QTest::newRow("plain") << QStringList{"actions", "body"} << written;
    }
    void bodyShownAsWritten()
    {
        QFETCH(QStringList, capabilities);
        QFETCH(QString, body);
        CFakeNotifications service;
        service.setCapabilities(capabilities);
        QVERIFY(service.serve());
        CNotifier::notify(QStringLiteral("K"),
                          QStringLiteral("<img src=\"file:///etc/x.png\"> &amp; 完成"));
        QTRY_COMPARE(service.shown().size(), 1);
        QCOMPARE(service.shown().first().body, body);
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
