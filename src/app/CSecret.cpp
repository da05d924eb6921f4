#include "CSecret.h"

#include "CUserFolders.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>

#include <sodium.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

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

QString systemError()
{
    return QString::fromLocal8Bit(strerror(errno));
}

bool writeAll(int fd, const QByteArray &bytes)
{
    qsizetype done = 0;
    while (done < bytes.size()) {
        const ssize_t written = write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (written < 0 && errno == EINTR)
            continue;
        if (written <= 0)
            return false;
        done += written;
    }
    return true;
}

// The open key file's bytes, one more than a key at most so a longer file shows; empty with
// the reason in `refused` when the file is no regular file of this user's closed to others.
QByteArray readOwnKey(int fd, const QString &path, QString &refused)
{
    struct stat info = {};
    if (fstat(fd, &info) != 0 || !S_ISREG(info.st_mode)) {
        refused = QStringLiteral("密码密钥无法读取:%1").arg(path);
        return {};
    }
    if (info.st_uid != geteuid()) {
        refused = QStringLiteral("密码密钥不属于当前用户,不使用:%1").arg(path);
        return {};
    }
    if ((info.st_mode & 077) != 0) {
        refused = QStringLiteral("密码密钥其他用户也能访问,不使用(只允许本人读写):%1").arg(path);
        return {};
    }
    QByteArray bytes(crypto_secretbox_KEYBYTES + 1, '\0');
    qsizetype got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(fd, bytes.data() + got, size_t(bytes.size() - got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            refused = QStringLiteral("密码密钥无法读取:%1 %2").arg(systemError(), path);
            return {};
        }
        if (n == 0)
            break;
        got += n;
    }
    bytes.truncate(got);
    return bytes;
}

// Not through a link, and only a file of the user's that nobody else can read or change:
// a key another account could read opens every stored password, one it could write seals the
// next ones for that account.
int openKeyFile(const QString &path)
{
    return open(QFile::encodeName(path).constData(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
}

// The bytes of the key file opened by openKeyFile, which it closes. `readable` is false, and
// the reason reported, when the file cannot be opened or is refused.
QByteArray readOpenedKey(int fd, const QString &path, bool &readable)
{
    readable = false;
    if (fd < 0) {
        report(errno == ELOOP ? QStringLiteral("密码密钥是一个链接,不使用:%1").arg(path)
                              : QStringLiteral("密码密钥无法读取:%1 %2").arg(systemError(), path));
        return {};
    }
    QString refused;
    const QByteArray key = readOwnKey(fd, path, refused);
    close(fd);
    if (!refused.isEmpty()) {
        report(refused);
        return {};
    }
    readable = true;
    return key;
}

QByteArray makeKey(const QString &path)
{
    const QString folder = QFileInfo(path).absolutePath();
    if (!CUserFolders::makePrivateFolder(folder)) {
        report(QStringLiteral("密码密钥无法建立:文件夹不可用 %1").arg(path));
        return {};
    }
    QByteArray key(crypto_secretbox_KEYBYTES, '\0');
    randombytes_buf(key.data(), size_t(key.size()));
    // Written under a temporary name (made 0600, so never readable by others), on the disk
    // before it takes the key's name, and the name on the disk too: a crash leaves no key or
    // the whole key, never a short one that would be set aside with every password it opens.
    QByteArray temporary = QFile::encodeName(path) + ".XXXXXX";
    const int fd = mkostemp(temporary.data(), O_CLOEXEC);
    if (fd < 0) {
        report(QStringLiteral("密码密钥无法建立:%1 %2").arg(systemError(), path));
        return {};
    }
    QString failure;
    if (!writeAll(fd, key) || fsync(fd) != 0)
        failure = systemError();
    close(fd);
    // A link, not a rename: a key another start of the program made meanwhile may already
    // seal passwords, so it stays and is the one used.
    bool madeMeanwhile = false;
    if (failure.isEmpty() &&
        link(temporary.constData(), QFile::encodeName(path).constData()) != 0) {
        madeMeanwhile = errno == EEXIST;
        if (!madeMeanwhile)
            failure = systemError();
    }
    unlink(temporary.constData());
    if (!failure.isEmpty()) {
        report(QStringLiteral("密码密钥无法写入:%1 %2").arg(failure, path));
        return {};
    }
    if (madeMeanwhile) {
        bool readable = false;
        const QByteArray won = readOpenedKey(openKeyFile(path), path, readable);
        if (readable && won.size() != crypto_secretbox_KEYBYTES) {
            report(QStringLiteral("密码密钥无法读取:%1").arg(path));
            return {};
        }
        return won;
    }
    const int folderFd =
        open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folderFd < 0 || fsync(folderFd) != 0)
        qDebug().noquote() << QStringLiteral("密码密钥的文件夹无法写入磁盘:") << systemError()
                           << folder;
    if (folderFd >= 0)
        close(folderFd);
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
    const int fd = openKeyFile(path);
    if (fd < 0 && errno == ENOENT)
        return makeKey(path);
    bool readable = false;
    const QByteArray key = readOpenedKey(fd, path, readable);
    if (!readable || key.size() == crypto_secretbox_KEYBYTES)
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
