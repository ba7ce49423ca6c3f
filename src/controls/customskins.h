#pragma once

#include "controls/tlookandfeelpaintermanager.h"

#include <QColor>

// The colours one of the program's own skins paints with.
struct SkinColours
{
    QColor window, base, alternateBase, text, button, highlight, highlightedText, mid, dark;
};

// A skin of the program's own: a name and its colours.
class TCustomSkinPainter : public TLookAndFeelPainter
{
public:
    TCustomSkinPainter(QString name, const SkinColours &colours);
    QString LookAndFeelName() const override { return m_name; }
    QPalette Palette() const override { return m_palette; }

private:
    QString m_name;
    QPalette m_palette;
};

// The program's two own skins, both light looks. No window or setting selects them; they are
// registered under their names so that a form may name them.
class TTessarinVisualStudio2013LightPainter : public TCustomSkinPainter
{
public:
    TTessarinVisualStudio2013LightPainter();
};

class TMySkinVisualStudio2013Light2Painter : public TCustomSkinPainter
{
public:
    TMySkinVisualStudio2013Light2Painter();
};

// Registers both skins with the look-and-feel manager (at start) and unregisters them by name
// (at exit).
void RegisterCustomSkins();
void UnregisterCustomSkins();

// Keeps the two skins registered for its lifetime.
class CustomSkinRegistration
{
public:
    CustomSkinRegistration() { RegisterCustomSkins(); }
    ~CustomSkinRegistration() { UnregisterCustomSkins(); }
    CustomSkinRegistration(const CustomSkinRegistration &) = delete;
    CustomSkinRegistration &operator=(const CustomSkinRegistration &) = delete;
};
