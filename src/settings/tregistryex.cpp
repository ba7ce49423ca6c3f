#include "tregistryex.h"

using registry::Key;

void TRegistryEx::CopyKey(const QString &OldName, const QString &NewName, bool Delete)
{
    if (!Key::exists(RootKey, OldName) || Key::exists(RootKey, NewName))
        return;
    const auto source = Key::open(RootKey, OldName, registry::Access::Read);
    auto target = Key::open(RootKey, NewName, registry::Access::Write, true);
    if (!source || !target)
        return;
    // Only the values: the default configuration's key holds the other configurations as
    // subkeys, and a copy of it must not take them along. Empty values carry nothing.
    for (const QString &name : source->valueNames()) {
        const auto value = source->value(name);
        if (!value)
            continue;
        if (const auto *text = std::get_if<QString>(&*value); text && text->isEmpty())
            continue;
        target->writeValue(name, *value);
    }
    if (Delete)
        Key::remove(RootKey, OldName);
}
