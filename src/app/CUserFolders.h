#pragma once

#include <QString>

// The folders that belong to the user running the program, where other accounts must not be
// able to put or change anything: the program's data folder and the single-instance lock.
namespace CUserFolders {
// "KelmoraS" in the user's data folder (XDG data home); empty when there is no home to hold it.
QString dataFolder();
// Makes the folder with its parents when missing and leaves it readable and writable by its
// owner alone. False when it is not a real folder owned by this user (a link, a file, another
// account's folder), or cannot be made so.
bool makePrivateFolder(const QString &folder);
// The single-instance lock file: in the user's runtime folder when it is theirs alone (owned,
// mode 0700), else in the private data folder. Empty when neither can be had safely.
QString instanceLockPath();
} // namespace CUserFolders
