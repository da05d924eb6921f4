#pragma once

#include <QByteArray>
#include <QString>

// Protection of stored passwords with a per-user key: libsodium's secretbox, the random nonce
// stored in front of the ciphertext. The key is 32 random bytes made on first use and kept in
// a file that only the user can read.
namespace CSecret {
// The key file: "secret.key" in the "KelmoraS" folder of the user's data folder.
QString keyFilePath();
// Nonce followed by ciphertext; empty when no key can be had.
QByteArray protect(const QByteArray &plain);
// The plain bytes, or an empty array when the value was not made with this user's key.
QByteArray unprotect(const QByteArray &sealed);
// What went wrong with the key in the last protect or unprotect, for the user; empty when the
// key was there. A damaged key file is set aside under another name and a new key made, and
// that is told here too, since the passwords protected with it are lost.
QString keyProblem();
} // namespace CSecret
