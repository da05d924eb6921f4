#pragma once

#include <QDBusConnection>
#include <QList>
#include <QObject>
#include <QString>

// The desktop's screen saver service, played on the session bus of the test's own
// dbus-run-session at one path: it records every inhibition made and let go.
class CFakeScreenSaver : public QObject
{
    Q_OBJECT
    Q_CLASSINFO("D-Bus Interface", "org.freedesktop.ScreenSaver")

public:
    struct Inhibition
    {
        QString app;
        QString reason;
        uint cookie = 0;
    };

    CFakeScreenSaver();
    ~CFakeScreenSaver() override;

    // Takes the service's name on the session bus with the object at `path`; false without a
    // bus.
    bool serve(const QString &path);
    const QList<Inhibition> &inhibited() const { return m_inhibited; }
    const QList<uint> &released() const { return m_released; }

public slots:
    uint Inhibit(const QString &applicationName, const QString &reason);
    void UnInhibit(uint cookie);

private:
    QDBusConnection m_bus;
    QString m_path;
    QList<Inhibition> m_inhibited;
    QList<uint> m_released;
};
