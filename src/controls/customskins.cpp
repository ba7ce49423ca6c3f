/*
 * Builds two fixed light palettes, wraps each in a named painter and registers or unregisters both
 * with the look-and-feel manager's single instance. makePalette maps the nine SkinColours onto
 * palette roles: text is reused for window, button and tooltip text, and base for the tooltip
 * background. Unregistering uses the same name constants the painters are built with, so the two
 * calls always match.
 */
#include "controls/customskins.h"

namespace {

const QString kTessarinName = QStringLiteral("Tessarin_VisualStudio2013Light");
const QString kMySkinName = QStringLiteral("MySkin_VisualStudio2013Light2");

QPalette makePalette(const SkinColours &c)
{
    QPalette p;
    p.setColor(QPalette::Window, c.window);
    p.setColor(QPalette::WindowText, c.text);
    p.setColor(QPalette::Base, c.base);
    p.setColor(QPalette::AlternateBase, c.alternateBase);
    p.setColor(QPalette::Text, c.text);
    p.setColor(QPalette::Button, c.button);
    p.setColor(QPalette::ButtonText, c.text);
    p.setColor(QPalette::Highlight, c.highlight);
    p.setColor(QPalette::HighlightedText, c.highlightedText);
    p.setColor(QPalette::Mid, c.mid);
    p.setColor(QPalette::Dark, c.dark);
    p.setColor(QPalette::ToolTipBase, c.base);
    p.setColor(QPalette::ToolTipText, c.text);
    return p;
}

} // namespace

TCustomSkinPainter::TCustomSkinPainter(QString name, const SkinColours &colours)
    : m_name(std::move(name))
    , m_palette(makePalette(colours))
{ }

TTessarinVisualStudio2013LightPainter::TTessarinVisualStudio2013LightPainter()
    : TCustomSkinPainter(kTessarinName,
        { QColor(0xEE, 0xEE, 0xF2), QColor(0xFF, 0xFF, 0xFF), QColor(0xF5, 0xF5, 0xF5),
            QColor(0x1E, 0x1E, 0x1E), QColor(0xEC, 0xEC, 0xF0), QColor(0x33, 0x99, 0xFF),
            QColor(0xFF, 0xFF, 0xFF), QColor(0xCC, 0xCE, 0xDB), QColor(0x71, 0x71, 0x71) })
{ }

TMySkinVisualStudio2013Light2Painter::TMySkinVisualStudio2013Light2Painter()
    : TCustomSkinPainter(kMySkinName,
        { QColor(0xF0, 0xF0, 0xF0), QColor(0xFF, 0xFF, 0xFF), QColor(0xF7, 0xF7, 0xF9),
            QColor(0x00, 0x00, 0x00), QColor(0xE5, 0xE5, 0xE5), QColor(0x00, 0x7A, 0xCC),
            QColor(0xFF, 0xFF, 0xFF), QColor(0xC2, 0xC3, 0xC9), QColor(0x68, 0x68, 0x68) })
{ }

void RegisterCustomSkins()
{
    auto &manager = TLookAndFeelPainterManager::instance();
    // Each painter is handed to the manager as a unique_ptr, so the manager owns it.
    manager.Register(std::make_unique<TTessarinVisualStudio2013LightPainter>());
    manager.Register(std::make_unique<TMySkinVisualStudio2013Light2Painter>());
}

void UnregisterCustomSkins()
{
    auto &manager = TLookAndFeelPainterManager::instance();
    // Unregistering works by name, so these constants must match the LookAndFeelName of the
    // registered painters.
    manager.Unregister(kTessarinName);
    manager.Unregister(kMySkinName);
}
