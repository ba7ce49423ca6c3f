/*
 * Tests the unbound position edit: its defaults, how setting a value or a text updates the other,
 * and how the value survives a change of format or orientation. A value that is set is shown and
 * then read back from the text, so it takes on the shown precision. A change of format alone keeps
 * the exact value. The focus tests put the edit in a shown window beside a second control, to show
 * that the zero check blocks leaving and that without the check zero passes.
 */
#include "geo/tgeopositionedit.h"

#include "support/scripteddialogs.h"

#include <QApplication>
#include <QLocale>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

TEST(GeoPositionEdit, StartsAsDecimalLatitudeWithoutCheck)
{
    TGeoPositionEdit edit;
    EXPECT_EQ(edit.GeoCoordinate(), 0);
    EXPECT_EQ(edit.GeoFormat(), cf_dec);
    EXPECT_EQ(edit.GeoOrientation(), co_lat);
    EXPECT_FALSE(edit.CheckOnExit());
}

TEST(GeoPositionEdit, SettingTheValueShowsItAndKeepsTheShownValue)
{
    TGeoPositionEdit edit;
    edit.SetGeoFormat(cf_deg);
    edit.SetGeoCoordinate(48.137154);
    EXPECT_EQ(edit.text(), QStringLiteral("N 048° 08.229'"));
    EXPECT_EQ(edit.GeoText(), edit.text());
    // The text was read back: the value is the shown one.
    EXPECT_NEAR(edit.GeoCoordinate(), 48 + 8.229 / 60, 1e-12);

    // Typing reads the text into the value.
    edit.setText(QStringLiteral("S 033° 51.407'"));
    EXPECT_NEAR(edit.GeoCoordinate(), -(33 + 51.407 / 60), 1e-12);
}

TEST(GeoPositionEdit, SwitchingTheFormatKeepsTheValue)
{
    TGeoPositionEdit edit;
    edit.SetGeoCoordinate(48.137154);
    int changes = 0;
    QObject::connect(&edit, &TGeoPositionEdit::Changed, [&changes] { ++changes; });
    for (const TCoorFormat format : { cf_dms, cf_deg, cf_dec, cf_dms }) {
        edit.SetGeoFormat(format);
        // A change of format keeps the exact value, with no loss to the shown precision, yet
        // Changed is emitted each time.
        EXPECT_DOUBLE_EQ(edit.GeoCoordinate(), 48.137154) << format;
    }
    EXPECT_EQ(edit.text(), QStringLiteral("N 48° 8' 14\""));
    EXPECT_EQ(changes, 4); // the change event still runs
    // A later change of the text reads it back.
    edit.setText(QStringLiteral("N 48° 8' 15\""));
    EXPECT_NEAR(edit.GeoCoordinate(), 48 + 8 / 60.0 + 15 / 3600.0, 1e-12);
}

TEST(GeoPositionEdit, LongitudeAndAltitude)
{
    const QLocale saved;
    // The German default gives the comma in the altitude text; the old default is restored at the
    // end.
    QLocale::setDefault(QLocale(QLocale::German, QLocale::Germany));
    TGeoPositionEdit edit;
    edit.SetGeoOrientation(co_lon);
    edit.SetGeoFormat(cf_deg);
    edit.setText(QStringLiteral("O 008° 30.000'"));
    EXPECT_DOUBLE_EQ(edit.GeoCoordinate(), 8.5);

    // Setting the orientation to altitude also switches the format to the altitude form.
    edit.SetGeoOrientation(co_alt);
    EXPECT_EQ(edit.GeoFormat(), cf_alt);
    edit.SetGeoCoordinate(350.5);
    EXPECT_EQ(edit.text(), QStringLiteral("350,50 über NN"));
    edit.setText(QStringLiteral("12,5 unter NN"));
    EXPECT_DOUBLE_EQ(edit.GeoCoordinate(), -12.5);
    QLocale::setDefault(saved);
}

// A window with the edit and a second control to move the focus to.
class FocusWindow
{
public:
    FocusWindow()
    {
        auto *layout = new QVBoxLayout(&window);
        edit = new TGeoPositionEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        window.show();
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }
    QWidget window;
    TGeoPositionEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

TEST(GeoPositionEdit, CheckOnExitRejectsZeroAndKeepsTheFocus)
{
    FocusWindow w;
    w.edit->SetCheckOnExit(true);
    w.edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(w.edit->hasFocus());
    // "Nord" is unreadable and reads as 0, which the check rejects: a message appears and the
    // focus stays.
    w.edit->setText(QStringLiteral("Nord"));
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Ungültiges Eingabeformat"));
        w.other->setFocus(Qt::TabFocusReason);
        EXPECT_TRUE(dialogs.allAnswered());
    }
    EXPECT_TRUE(w.edit->hasFocus());

    // A valid value lets the focus go.
    w.edit->setText(QStringLiteral("12.5"));
    {
        ScriptedDialogs dialogs;
        w.other->setFocus(Qt::TabFocusReason);
    }
    EXPECT_TRUE(w.other->hasFocus());
    EXPECT_DOUBLE_EQ(w.edit->GeoCoordinate(), 12.5);
}

TEST(GeoPositionEdit, ZeroIsAnOrdinaryValueWithoutCheck)
{
    FocusWindow w;
    w.edit->setFocus(Qt::TabFocusReason);
    // Without the check, a zero value leaves the focus free to move.
    w.edit->SetGeoCoordinate(0);
    ScriptedDialogs dialogs; // any message would fail the test
    w.other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(w.other->hasFocus());
}

} // namespace
