#pragma once

#include "platform/settings/registry.h"

#include <QString>

// The registry class with the one operation the configurations need beyond the platform layer:
// copying the values of a key into a new key of the same root.
class TRegistryEx
{
public:
    explicit TRegistryEx(registry::Root root)
        : RootKey(root)
    {
    }

    // Copies the values (not the subkeys) of OldName into the new key NewName; does nothing
    // unless OldName exists and NewName does not. Delete removes OldName afterwards. Key names
    // are full paths below the root. Throws registry::HiveError when the hive cannot be saved.
    void CopyKey(const QString &OldName, const QString &NewName, bool Delete);

    registry::Root RootKey;
};
