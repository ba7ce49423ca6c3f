/*
 * Keeps the registered painters in the order they were registered, at most one per name. Lookups
 * compare names exactly and scan the list from the start.
 */
#include "controls/tlookandfeelpaintermanager.h"

#include <algorithm>

TLookAndFeelPainterManager &TLookAndFeelPainterManager::instance()
{
    // Created on the first call and destroyed when the program exits.
    static TLookAndFeelPainterManager manager;
    return manager;
}

bool TLookAndFeelPainterManager::Register(std::unique_ptr<TLookAndFeelPainter> painter)
{
    // A null painter is refused, and so is a painter whose name is already registered.
    if (!painter || GetPainter(painter->LookAndFeelName()))
        return false;
    m_painters.push_back(std::move(painter));
    return true;
}

bool TLookAndFeelPainterManager::Unregister(const QString &name)
{
    const auto it = std::find_if(m_painters.begin(), m_painters.end(),
        [&name](const auto &p) { return p->LookAndFeelName() == name; });
    if (it == m_painters.end())
        return false;
    // Destroys the painter: any pointer GetPainter returned for it is no longer valid.
    m_painters.erase(it);
    return true;
}

TLookAndFeelPainter *TLookAndFeelPainterManager::GetPainter(const QString &name) const
{
    for (const auto &p : m_painters)
        if (p->LookAndFeelName() == name)
            return p.get();
    return nullptr;
}

QStringList TLookAndFeelPainterManager::Names() const
{
    QStringList names;
    for (const auto &p : m_painters)
        names << p->LookAndFeelName();
    return names;
}
