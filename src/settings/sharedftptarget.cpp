#include "settings/sharedftptarget.h"

#include "export/exportjobs.h"
#include "settings/setupstore.h"

namespace {

// The password of an FTP target; nothing for other texts.
bool passwordOf(const QString &target, QString *password)
{
    QString server, serverpfad, user;
    return ParseFTPConnect(target, server, serverpfad, user, *password);
}

QString storedTarget(const QString &userKey)
{
    return SetupReadString(HKEY_CURRENT_USER, userKey, QString());
}

} // namespace

QString FTPTargetWithoutPassword(const QString &Target)
{
    return WithFTPPassword(Target, QString());
}

QString SharedFTPTargetForUser(const QString &SharedValue, const QString &UserKey,
    const std::function<void(const QString &Shared)> &writeShared)
{
    QString password;
    if (!passwordOf(SharedValue, &password))
        return SharedValue;
    const QString own = storedTarget(UserKey);
    const QString shared = FTPTargetWithoutPassword(SharedValue);
    const bool ownIsShared = !own.isEmpty() && FTPTargetWithoutPassword(own) == shared;
    if (!password.isEmpty()) {
        // A user who keeps his own password for this target keeps it: what the shared row holds
        // besides may be the tail of that very password, which an older version cut at its
        // first "@" and left there.
        if (ownIsShared) {
            writeShared(shared);
            return own;
        }
        writeShared(KeepFTPTargetPassword(SharedValue, UserKey));
        return SharedValue;
    }
    return ownIsShared ? own : SharedValue;
}

QString KeepFTPTargetPassword(const QString &Target, const QString &UserKey)
{
    QString password;
    if (!passwordOf(Target, &password))
        return Target;
    const QString shared = FTPTargetWithoutPassword(Target);
    if (!password.isEmpty()) {
        if (storedTarget(UserKey) != Target)
            SetupWriteString(HKEY_CURRENT_USER, UserKey, Target);
    } else if (const QString own = storedTarget(UserKey);
               !own.isEmpty() && FTPTargetWithoutPassword(own) == shared) {
        SetupWriteString(HKEY_CURRENT_USER, UserKey, QString());
    }
    return shared;
}
