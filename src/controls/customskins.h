#pragma once

#include "controls/tlookandfeelpaintermanager.h"

// The program's two own skins, both light looks. No window or setting selects them; they are
// registered under their names so that a form may name them.
class TTessarinVisualStudio2013LightPainter : public TLookAndFeelPainter
{
public:
    QString LookAndFeelName() const override;
    QPalette Palette() const override;
};

class TMySkinVisualStudio2013Light2Painter : public TLookAndFeelPainter
{
public:
    QString LookAndFeelName() const override;
    QPalette Palette() const override;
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
