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
    if (!password.isEmpty()) {
        const QString shared = KeepFTPTargetPassword(SharedValue, UserKey);
        writeShared(shared);
        return SharedValue;
    }
    const QString own = storedTarget(UserKey);
    return !own.isEmpty() && FTPTargetWithoutPassword(own) == SharedValue ? own : SharedValue;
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
