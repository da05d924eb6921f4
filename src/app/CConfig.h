#pragma once

#include <QObject>
#include <QSize>
#include <QString>
#include <QStringList>

#include <functional>

class QSettings;

// Owns the settings file in the folder the program writes in: checks it exists, reads every
// key into the runtime state and offers the small writes the dialogs and the random mode use.
class CConfig : public QObject
{
    Q_OBJECT

public:
    // Fetches the trial centre's categories into the settings file; the web layer knows how,
    // and whoever makes the settings object hands it in.
    using SpeciesRenewal = std::function<void(CConfig &)>;

    // Ends the process with exit code -1 after an error box when the file is missing. Every
    // load runs the renewal first when `main/renew` asks for it.
    explicit CConfig(QObject *parent = nullptr, SpeciesRenewal renewal = {});
    // The same on a settings file elsewhere than the program folder.
    CConfig(const QString &iniPath, QObject *parent, SpeciesRenewal renewal = {});
    // Stops being the settings in use.
    ~CConfig() override;

    void loadConfig();
    void loadPositions();
    // The position group of a given screen size; loadPositions() uses the desktop's size.
    void loadPositions(const QSize &screen);

    const QString &iniPath() const { return m_iniPath; }
    // The stored passwords (their keys) the last load could not open: sealed with a key that
    // is not this user's, or one that cannot be had. The user has to enter them again.
    const QStringList &unopenedSecrets() const { return m_unopenedSecrets; }
    // Why, when the key itself was the cause; empty when it was there but not the right one.
    const QString &unopenedSecretsProblem() const { return m_unopenedSecretsProblem; }

    static void setConfigValue(const QString &path, const QString &key, const QString &value);
    static void removeGroup(const QString &path, const QString &group);
    static void readKeyList(QStringList &list, const QString &path, const QString &prefix);

    // The full path of the settings file in the folder the program writes in.
    static QString defaultIniPath();
    // The settings file every reader and writer uses: the loaded settings object's, else the
    // one in the program folder.
    static QString iniPathInUse();
    // The section name of the click positions of a screen size, e.g. "postion1366768".
    static QString positionGroup(const QSize &screen);

    // Value forms: coded text is Base64 of UTF-8 stored as a byte array; a secret is "enc1:"
    // and the Base64 of the protected UTF-8 bytes. Older plain coded texts read as secrets too.
    static QString readCodedText(const QSettings &settings, const QString &key);
    static void writeCodedText(QSettings &settings, const QString &key, const QString &text);
    static QString readSecret(const QSettings &settings, const QString &key);
    // False when the text cannot be protected (no key): the stored value is then left as it
    // was, and CSecret::keyProblem() tells why.
    static bool writeSecret(QSettings &settings, const QString &key, const QString &text);
    static QString decodeCodedText(const QByteArray &stored);
    static QString decodeSecret(const QByteArray &stored);
    static QByteArray encodeSecret(const QString &text);

private:
    // Reads a stored password for the runtime state. One still in the older coded form is
    // sealed in its place; one that cannot be opened is noted.
    QString loadSecret(QSettings &settings, const QString &key);

    QString m_iniPath;
    SpeciesRenewal m_renewal;
    QStringList m_unopenedSecrets;
    QString m_unopenedSecretsProblem;
};
