#include "settings/sharedftptarget.h"

#include "export/exportjobs.h"
#include "settings/setupstore.h"

#include <algorithm>
#include <optional>

namespace {

QString storedTarget(const QString &userKey)
{
    return SetupReadString(HKEY_CURRENT_USER, userKey, QString());
}

// Does own, with the password of one of its readings taken out, read as the shared target?
bool isOwnOf(const QString &own, const QString &shared)
{
    if (own.isEmpty())
        return false;
    const QList<FTPTargetReading> readings = FTPTargetReadings(own);
    return std::any_of(readings.begin(), readings.end(),
        [&](const FTPTargetReading &r) { return WithFTPPassword(own, r, QString()) == shared; });
}

// A password the target holds whichever way it is read (its first reading has the shortest).
bool holdsPassword(const QString &target)
{
    const QList<FTPTargetReading> readings = FTPTargetReadings(target);
    return !readings.isEmpty() && !readings.first().pw.isEmpty();
}

// Keeps target in the user's own settings when reading gives it a password, else forgets his own
// password for it; returns the target without that password.
QString keep(const QString &target, const FTPTargetReading &reading, const QString &userKey)
{
    const QString shared = WithFTPPassword(target, reading, QString());
    if (!reading.pw.isEmpty()) {
        if (storedTarget(userKey) != target)
            SetupWriteString(HKEY_CURRENT_USER, userKey, target);
    } else if (isOwnOf(storedTarget(userKey), shared)) {
        SetupWriteString(HKEY_CURRENT_USER, userKey, QString());
    }
    return shared;
}

// The reading with the longest password: without it, nothing that may be a password is left.
FTPTargetReading longestReading(const QString &target)
{
    FTPTargetReading longest;
    for (const FTPTargetReading &r : FTPTargetReadings(target))
        if (r.pw.size() >= longest.pw.size())
            longest = r;
    return longest;
}

} // namespace

QString FTPTargetWithoutPassword(const QString &Target)
{
    return WithFTPPassword(Target, QString());
}

QString SharedFTPTargetForUser(const QString &SharedValue, const QString &UserKey,
    const std::function<void(const QString &Shared)> &writeShared)
{
    if (FTPTargetReadings(SharedValue).isEmpty())
        return SharedValue;
    const QString own = storedTarget(UserKey);
    if (holdsPassword(SharedValue)) {
        // A user who keeps his own password for this target keeps it: what the shared row holds
        // besides may be the tail of that very password, which an older version cut at its
        // first "@" and left there.
        const QString shared = FTPTargetWithoutPassword(SharedValue);
        if (isOwnOf(own, shared)) {
            writeShared(shared);
            return own;
        }
        // Nobody is asked here: of a target that names two hosts, everything that may be its
        // password leaves the shared row.
        writeShared(keep(SharedValue, longestReading(SharedValue), UserKey));
        return SharedValue;
    }
    return isOwnOf(own, SharedValue) ? own : SharedValue;
}

QString KeepFTPTargetPassword(const QString &Target, const QString &UserKey)
{
    if (FTPTargetReadings(Target).isEmpty())
        return Target;
    // Which part is the password is the user's word where the target names two hosts; without
    // it, everything that may be the password stays out of the shared row.
    const std::optional<FTPTargetReading> reading = ChooseFTPTargetReading(Target);
    return keep(Target, reading ? *reading : longestReading(Target), UserKey);
}
