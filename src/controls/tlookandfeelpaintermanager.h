#pragma once

#include <QPalette>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

// A look and feel the program can paint its controls with, known by its name.
class TLookAndFeelPainter
{
public:
    virtual ~TLookAndFeelPainter() = default;
    virtual QString LookAndFeelName() const = 0;
    // The colours of the look and feel.
    virtual QPalette Palette() const = 0;
};

// The program's list of looks and feels, found by name. Registered painters are owned here until
// they are unregistered.
class TLookAndFeelPainterManager
{
public:
    static TLookAndFeelPainterManager &instance();

    // False (and the painter dropped) when a painter of the same name is registered already.
    bool Register(std::unique_ptr<TLookAndFeelPainter> painter);
    // False when no painter of that name is registered.
    bool Unregister(const QString &name);
    TLookAndFeelPainter *GetPainter(const QString &name) const;
    QStringList Names() const;

private:
    std::vector<std::unique_ptr<TLookAndFeelPainter>> m_painters;
};
