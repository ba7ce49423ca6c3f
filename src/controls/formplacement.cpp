/*
 * Stores and restores window placement in Formulare.ini in the session's application data folder,
 * one section per window. Restoring falls back to a first placement when there is no session or no
 * section yet; saving does nothing without a session. Geometry windows keep left, top, width and
 * height; position-only windows keep left and top, which move takes back as the frame position.
 */
#include "controls/formplacement.h"

#include "controls/formlookup.h"
#include "platform/settings/inifile.h"
#include "session/session.h"

#include <QRect>
#include <QScreen>
#include <QWidget>

namespace {

// A window shown for the first time: large enough for what its layout holds, centred on the
// window it belongs to (its parent, else the main window, else the screen) and kept on the screen.
void placeFirstTime(QWidget *window, Placement kind)
{
    // Only grows the window: a size below the layout's hint is widened and a larger one is kept.
    // Position-only windows keep their size.
    if (kind == Placement::Geometry)
        window->resize(window->size().expandedTo(window->sizeHint()));
    // Takes the parent's top-level window, so a dialog parented to an inner widget centres on the
    // whole window.
    QWidget *anchor = window->parentWidget() ? window->parentWidget()->window() : nullptr;
    if (!anchor || anchor == window) {
        QWidget *main = FindForm(u"TF_Main");
        // A hidden main window, or the window being placed itself, is no anchor; the screen is
        // used instead.
        anchor = main && main != window && main->isVisible() ? main : nullptr;
    }
    QScreen *screen = anchor ? anchor->screen() : window->screen();
    const QRect available = screen ? screen->availableGeometry() : QRect();
    const QRect around = anchor ? anchor->frameGeometry() : available;
    // With no anchor and no screen geometry, the window stays where it is.
    if (around.isEmpty())
        return;
    QRect frame = window->frameGeometry();
    frame.moveCenter(around.center());
    // Right and bottom are clamped before left and top, so a window larger than the screen keeps
    // its top-left corner on screen. Example: on a screen spanning 0..1919, a frame 2000 wide
    // centred at 960 spans about -40..1959; moveRight shifts it to -80..1919, then moveLeft to
    // 0..1999.
    if (!available.isEmpty()) {
        frame.moveRight(qMin(frame.right(), available.right()));
        frame.moveBottom(qMin(frame.bottom(), available.bottom()));
        frame.moveLeft(qMax(frame.left(), available.left()));
        frame.moveTop(qMax(frame.top(), available.top()));
    }
    window->move(frame.topLeft());
}

} // namespace

QString FormPlacementFile()
{
    // Empty without a session; callers treat that as having no file.
    return CurrentSession ? CurrentSession->AppDataDir + QStringLiteral("Formulare.ini")
                          : QString();
}

void RestoreFormPlacement(QWidget *window, const QString &section, Placement kind)
{
    const QString file = FormPlacementFile();
    // Checked on a temporary IniFile before the one below is made.
    if (file.isEmpty() || !IniFile(file).sectionExists(section)) {
        placeFirstTime(window, kind);
        return;
    }
    const IniFile ini(file);
    if (kind == Placement::PositionOnly) {
        // Missing keys fall back to the current position.
        window->move(ini.readInteger(section, QStringLiteral("Left"), window->x()),
            ini.readInteger(section, QStringLiteral("Top"), window->y()));
        return;
    }
    const QRect r(ini.readInteger(section, QStringLiteral("Left"), window->x()),
        ini.readInteger(section, QStringLiteral("Top"), window->y()),
        ini.readInteger(section, QStringLiteral("Width"), window->width()),
        ini.readInteger(section, QStringLiteral("Height"), window->height()));
    // A stored zero or negative size leaves the window where and as it is, with no first placement
    // either.
    if (r.width() > 0 && r.height() > 0)
        window->setGeometry(r);
}

void SaveFormPlacement(const QWidget *window, const QString &section, Placement kind)
{
    const QString file = FormPlacementFile();
    if (file.isEmpty())
        return;
    IniFile ini(file);
    if (kind == Placement::PositionOnly) {
        // The frame's position, as move() takes it back.
        ini.writeInteger(section, QStringLiteral("Left"), window->x());
        ini.writeInteger(section, QStringLiteral("Top"), window->y());
        return;
    }
    // geometry() excludes the frame, unlike the position-only case, and setGeometry takes it back
    // on the same terms.
    const QRect r = window->geometry();
    ini.writeInteger(section, QStringLiteral("Left"), r.x());
    ini.writeInteger(section, QStringLiteral("Top"), r.y());
    ini.writeInteger(section, QStringLiteral("Width"), r.width());
    ini.writeInteger(section, QStringLiteral("Height"), r.height());
}
