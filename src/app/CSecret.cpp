#include "CSecret.h"

#include "CUserFolders.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

namespace {
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

QString &problem()
{
    static QString text;
    return text;
}

void report(const QString &text)
{
    problem() = text;
    qDebug().noquote() << text;
}

// A free name beside the key file for a damaged key, which is kept for a look.
QString asidePath(const QString &path)
{
    QString aside = path + QStringLiteral(".damaged");
    for (int n = 2; QFile::exists(aside); ++n)
        aside = path + QStringLiteral(".damaged%1").arg(n);
    return aside;
}

QByteArray makeKey(const QString &path)
{
    if (!CUserFolders::makePrivateFolder(QFileInfo(path).absolutePath())) {
        report(QStringLiteral("密码密钥无法建立:文件夹不可用 %1").arg(path));
        return {};
    }
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // Made with owner-only rights from the start, so the key is never readable by others.
    QFile out(path);
    if (!out.open(QIODevice::WriteOnly | QIODevice::NewOnly,
                  QFile::ReadOwner | QFile::WriteOwner)) {
        report(QStringLiteral("密码密钥无法建立:%1 %2").arg(out.errorString(), path));
        return {};
    }
    if (out.write(key) != key.size() || !out.flush()) {
        report(QStringLiteral("密码密钥无法写入:%1 %2").arg(out.errorString(), path));
        out.remove();
        return {};
    }
    return key;
}

// Reads the user's key, making it on first use. Empty when it cannot be read or made.
QByteArray userKey()
{
    problem().clear();
    if (!sodiumReady()) {
        report(QStringLiteral("密码密钥无法使用:加密库不能初始化"));
        return {};
    }
    const QString path = CSecret::keyFilePath();
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink())
        return makeKey(path);
    QFile file(path);
    if (!info.isFile() || !file.open(QIODevice::ReadOnly)) {
        report(QStringLiteral("密码密钥无法读取:%1").arg(path));
        return {};
    }
    const QByteArray key = file.read(crypto_secretbox_KEYBYTES + 1);
    file.close();
    if (key.size() == crypto_secretbox_KEYBYTES)
        return key;
    // A damaged key opens none of the stored passwords. It is kept under another name, never
    // overwritten, and a new key serves the passwords entered from now on.
    const QString aside = asidePath(path);
    if (!QFile::rename(path, aside)) {
        report(QStringLiteral("密码密钥已损坏且无法改名:%1").arg(path));
        return {};
    }
    const QByteArray fresh = makeKey(path);
    if (!fresh.isEmpty())
        report(QStringLiteral("密码密钥已损坏，已另存为%1，请重新输入保存的密码").arg(aside));
    return fresh;
}
} // namespace

QString CSecret::keyFilePath()
{
    return CUserFolders::dataFolder() + QStringLiteral("/secret.key");
}

QString CSecret::keyProblem()
{
    return problem();
}

QByteArray CSecret::protect(const QByteArray &plain)
{
    const QByteArray key = userKey();
    if (key.isEmpty())
        return {};
    QByteArray sealed(int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES) + plain.size(),
                      '\0');
    auto *nonce = reinterpret_cast<unsigned char *>(sealed.data());
    randombytes_buf(nonce, crypto_secretbox_NONCEBYTES);
    crypto_secretbox_easy(nonce + crypto_secretbox_NONCEBYTES,
                          reinterpret_cast<const unsigned char *>(plain.constData()),
                          size_t(plain.size()), nonce,
                          reinterpret_cast<const unsigned char *>(key.constData()));
    return sealed;
}

QByteArray CSecret::unprotect(const QByteArray &sealed)
{
    const int overhead = int(crypto_secretbox_NONCEBYTES + crypto_secretbox_MACBYTES);
    if (sealed.size() < overhead)
        return {};
    const QByteArray key = userKey();
    if (key.isEmpty())
        return {};
    const auto *nonce = reinterpret_cast<const unsigned char *>(sealed.constData());
    QByteArray plain(sealed.size() - overhead, '\0');
    if (crypto_secretbox_open_easy(reinterpret_cast<unsigned char *>(plain.data()),
                                   nonce + crypto_secretbox_NONCEBYTES,
                                   size_t(sealed.size()) - crypto_secretbox_NONCEBYTES, nonce,
                                   reinterpret_cast<const unsigned char *>(key.constData())) != 0)
        return {};
    return plain;
}
