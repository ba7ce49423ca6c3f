#pragma once

#include <QString>

#include <functional>

// An FTP target that a shared setting holds for every user of the catalogue keeps no password
// there: every catalogue user can read the shared rows. Each user's password for the target lives
// in his own settings (the user hive or the INI file, both written readable by him alone), as
// the whole target with its password under UserKey; it is used while the shared target stays
// the same (scheme, user, host and path).

// The name under which a user keeps his own password of the shared setting SharedName.
inline QString OwnFTPTargetKey(const QString &SharedName)
{
    return SharedName + QStringLiteral("_FTP");
}

// The target with its password taken out ("ftp://anna:@host/pfad"); any other text unchanged.
QString FTPTargetWithoutPassword(const QString &Target);

// The shared value as this user uses it: his own stored target when it is the shared target
// with a password, else the shared value. A shared value that still holds a password (written
// by an older version) is moved the first time it is read: the target with its password goes
// to this user's own settings and writeShared is called with the target without it, so that
// the shared row keeps the target alone, unless this user keeps his own password for that
// target already, which then stays (the shared password is only taken out). Other users then
// read the target without a password and enter their own.
QString SharedFTPTargetForUser(const QString &SharedValue, const QString &UserKey,
    const std::function<void(const QString &Shared)> &writeShared);

// Keeps a target the user set: with a password, the whole target goes to his own settings; set
// without one, a password he stored for it is forgotten. Returns what the shared row may hold
// (the target without its password). Of a target that names two hosts the user is asked which
// one he means (ChooseFTPTargetReading), since that decides which part is the password; when he
// cancels, everything that may be the password stays out of the shared row.
QString KeepFTPTargetPassword(const QString &Target, const QString &UserKey);
