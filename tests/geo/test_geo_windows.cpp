// The coordinates dialog and the map window on the shared picture data source: formats, the
// editing mode, and what the map does as the current picture changes.
#include "../database/dbhelpers.h"
#include "geo/tf_gps_daten.h"
#include "geo/tf_map.h"
#include "geo/tgeopositiondbedit.h"
#include "mainwindow/tf_main.h"
#include "platform/map/mapview.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QComboBox>
#include <QFrame>
#include <QLabel>
#include <QLocale>

#include <gtest/gtest.h>

namespace {

// Records what the map window asks of its map.
class RecordingMapView : public map::MapView
{
public:
    using map::MapView::MapView;
    // QString::arg(double) prints six significant digits, so 48.137154 is recorded as "48.1372"
    // and 151.215297 as "151.215"; the expected calls below rely on this.
    void setCenter(double lat, double lon) override { calls << QStringLiteral("centre %1 %2").arg(lat).arg(lon); }
    int markerCount() const override { return markers; }
    bool firstMarker(double &lat, double &lon) const override
    {
        lat = markerLat;
        lon = markerLon;
        // With no marker created yet, the stored coordinates are meaningless, and the false return
        // tells the window so.
        return markers > 0;
    }
    void moveFirstMarker(double lat, double lon) override
    {
        markerLat = lat;
        markerLon = lon;
        calls << QStringLiteral("move %1 %2").arg(lat).arg(lon);
    }
    // The count grows with each call, so the test can check that moving between positions reuses
    // one marker. The bool is recorded as 0 or 1.
    void createMarker(double lat, double lon, bool draggable) override
    {
        ++markers;
        markerLat = lat;
        markerLon = lon;
        calls << QStringLiteral("marker %1 %2 %3").arg(lat).arg(lon).arg(draggable);
    }
    void setTiles(const QString &, const QString &) override { }
    // Reporting the map as ready at once lets the window send its calls straight away, where the
    // recorder can see them.
    bool isReady() const override { return true; }

    QStringList calls;
    int markers = 0;
    double markerLat = 0, markerLon = 0;
};

class GeoWindows : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The factory must be installed before any TF_Map is built, so that the window's map view
        // is this recorder; the lambda stores each view it creates.
        map::SetMapViewFactory([this](QWidget *parent) {
            recorder = new RecordingMapView(parent);
            return recorder;
        });
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_ID = 1;
        F_Main->User_Allow_ViewAll = true;
        // The insert right decides whether the coordinates dialog lets a position be edited; one
        // test turns it off.
        F_Main->User_Allow_Insert = true;
        // Four pictures: a full position, no position, only a latitude, and a position in the
        // southern and eastern hemispheres.
        withPosition = add(48.137154, 11.575382, 519.5);
        without = add(QVariant(), QVariant(), QVariant());
        oneNull = add(47.5, QVariant(), QVariant());
        second = add(-33.856784, 151.215297, 3);
        // The insert dataset is closed, and the picture data source is unbound, rebound and opened
        // in all-pictures mode. This leaves pictures pointing at a dataset opened after the four
        // rows were posted.
        DM->IBDS_BildInsert.close();
        DM->DS_AlleBilder.setDataset(nullptr);
        F_Main->BindPictureDataSource();
        F_Main->A_ModeAllPicsExecute();
        pictures = DM->DS_AlleBilder.dataset();
        ASSERT_TRUE(pictures && pictures->active());
    }

    // The factory is reset so that later tests build the normal map view instead of a recorder
    // that belongs to this fixture.
    void TearDown() override { map::SetMapViewFactory({}); }

    int add(const QVariant &lat, const QVariant &lon, const QVariant &alt)
    {
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        // B_ID is read after append and before post, so the id returned is the one the new row is
        // given.
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Bild"));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
            .setDateTime(QDateTime(QDate(2020, 1, 1).addDays(id), QTime(12, 0)));
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("bild.jpg"));
        const char *names[] = { "B_LATITUDE", "B_LONGITUDE", "B_ALTITUDE" };
        const QVariant values[] = { lat, lon, alt };
        for (int i = 0; i < 3; ++i) {
            // A null QVariant leaves the column unset, which gives the rows that have no position
            // or only one coordinate.
            if (!values[i].isNull())
                insert.fieldByName(QString::fromLatin1(names[i])).setDouble(values[i].toDouble());
        }
        insert.post();
        return id;
    }

    void goTo(int id)
    {
        // ASSERT_TRUE inside this void helper ends only the helper; the test goes on running after
        // a failed locate.
        ASSERT_TRUE(pictures->locate(QStringLiteral("B_ID"), id));
    }

    QVariant column(int id, const char *name)
    {
        // The value is read straight from the table, so it shows what was stored and not what the
        // picture dataset holds.
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2").arg(QLatin1String(name)).arg(id));
    }

    CatalogueFixture fx;
    RecordingMapView *recorder = nullptr;
    db::Dataset *pictures = nullptr;
    int withPosition = 0, without = 0, oneNull = 0, second = 0;
};

TEST_F(GeoWindows, GpsDialogShowsTheFormatWithoutChangingTheValue)
{
    TF_GPS_Daten dialog;
    goTo(withPosition);
    // Index 2 gives the degree, minute and second form, which the expected latitude text shows.
    // The altitude field keeps its own format, and the stored value stays the same.
    dialog.CB_Format->setCurrentIndex(2);
    EXPECT_EQ(dialog.E_Lat->text(), QStringLiteral("N 48° 8' 14\""));
    EXPECT_EQ(dialog.E_Alt->GeoFormat(), cf_alt);
    EXPECT_FLOAT_EQ(column(withPosition, "B_LATITUDE").toFloat(), 48.137154f);
    EXPECT_TRUE(dialog.E_Lat->isReadOnly());
}

TEST_F(GeoWindows, EditPositionPresetOkCancelBadTextAndNoRight)
{
    TF_GPS_Daten dialog;
    goTo(without);
    {
        // Preset, OK: the three columns are stored.
        ScriptedDialogs script;
        // With a preset and the insert right, the dialog opens editable and accepting it stores
        // the preset. Afterwards the field is read-only again.
        script.expectModal(QStringLiteral("F_GPS_Daten"), [](QDialog *d) {
            EXPECT_FALSE(static_cast<TF_GPS_Daten *>(d)->E_Lat->isReadOnly());
            d->accept();
            return d->result();
        });
        EXPECT_TRUE(dialog.EditPosition(TF_GPS_Daten::Position { -33.5, 151.25, 12.5 }));
    }
    EXPECT_NEAR(column(without, "B_LATITUDE").toDouble(), -33.5, 1e-4);
    EXPECT_NEAR(column(without, "B_LONGITUDE").toDouble(), 151.25, 1e-4);
    EXPECT_NEAR(column(without, "B_ALTITUDE").toDouble(), 12.5, 1e-9);
    EXPECT_TRUE(dialog.E_Lat->isReadOnly());

    goTo(withPosition);
    {
        // Bad text: the message, the dialog stays; then Cancel leaves the row as it was.
        ScriptedDialogs script;
        script.expectModal(QStringLiteral("F_GPS_Daten"), [](QDialog *d) {
            auto *g = static_cast<TF_GPS_Daten *>(d);
            // The result is set to Rejected first, so that an accept refused because of bad text
            // shows up as a result other than Accepted. The reject then closes the dialog.
            d->setResult(QDialog::Rejected);
            g->E_Lat->setText(QStringLiteral("Nordpol"));
            d->accept();
            EXPECT_NE(d->result(), QDialog::Accepted);
            d->reject();
            return d->result();
        });
        script.expectMessage(QStringLiteral("Ungültiges Eingabeformat"));
        EXPECT_FALSE(dialog.EditPosition());
    }
    // Cancelling leaves the picture dataset browsing and the stored latitude unchanged.
    EXPECT_EQ(pictures->state(), db::Dataset::Browse);
    EXPECT_FLOAT_EQ(column(withPosition, "B_LATITUDE").toFloat(), 48.137154f);

    // Without the insert right the dialog stays read-only, and EditPosition returns false even
    // with a preset and Accept.
    F_Main->User_Allow_Insert = false;
    {
        ScriptedDialogs script;
        script.expectModal(QStringLiteral("F_GPS_Daten"), [](QDialog *d) {
            EXPECT_TRUE(static_cast<TF_GPS_Daten *>(d)->E_Lat->isReadOnly());
            d->accept();
            return d->result();
        });
        EXPECT_FALSE(dialog.EditPosition(TF_GPS_Daten::Position { 1, 2, 3 }));
    }
    EXPECT_EQ(pictures->state(), db::Dataset::Browse);
    EXPECT_FLOAT_EQ(column(withPosition, "B_LATITUDE").toFloat(), 48.137154f);
}

TEST_F(GeoWindows, MapFollowsTheCurrentPicture)
{
    TF_Map mapWindow;
    ASSERT_EQ(mapWindow.mapView(), recorder);
    // First show without a position: a world view, no marker, the panel.
    mapWindow.HasPosition = false;
    mapWindow.show();
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_FALSE(mapWindow.JvPanel1->isHidden());

    struct Step
    {
        const char *name;
        int *id;
        bool panel;
        QStringList calls;
    } steps[] = {
        { "position", &withPosition, false,
            { QStringLiteral("centre 48.1372 11.5754"), QStringLiteral("marker 48.1372 11.5754 0") } },
        { "both null", &without, true, {} },
        { "one null", &oneNull, true, {} },
        { "another position", &second, false,
            { QStringLiteral("centre -33.8568 151.215"), QStringLiteral("move -33.8568 151.215") } },
    };
    for (const Step &s : steps) {
        recorder->calls.clear();
        goTo(*s.id);
        EXPECT_EQ(!mapWindow.JvPanel1->isHidden(), s.panel) << s.name;
        EXPECT_EQ(recorder->calls, s.calls) << s.name;
    }
    EXPECT_EQ(recorder->markers, 1);

    // The action passes the current picture; one with a single coordinate opens without moving.
    recorder->calls.clear();
    goTo(oneNull);
    // The action is enabled first, since a disabled QAction ignores trigger.
    F_Main->A_ShowGeoposition->setEnabled(true);
    F_Main->A_ShowGeoposition->trigger();
    EXPECT_TRUE(recorder->calls.isEmpty());
    EXPECT_FALSE(mapWindow.JvPanel1->isHidden());
    goTo(withPosition);
    recorder->calls.clear();
    F_Main->A_ShowGeoposition->trigger();
    // Going back to the first picture moves the one marker to its position.
    EXPECT_TRUE(recorder->calls.contains(QStringLiteral("move 48.1372 11.5754")));

    // Without tiles the position is also given as text, and follows the picture.
    auto *note = mapWindow.findChild<QLabel *>(QStringLiteral("L_Kartendienst"));
    ASSERT_NE(note, nullptr);
    // After a tile failure the note ends with the position in the locale's format, six decimals
    // for latitude and longitude.
    Q_EMIT recorder->tilesFailed();
    EXPECT_FALSE(note->isHidden());
    EXPECT_TRUE(note->text().endsWith(QStringLiteral(": Breite %1, Länge %2")
                                          .arg(QLocale().toString(48.137154, 'f', 6),
                                              QLocale().toString(11.575382, 'f', 6))))
        << note->text().toStdString();
    goTo(second);
    // Five decimals of -33.85678 form a prefix of the six-decimal text of -33.856784, so
    // contains() checks that the note followed the picture.
    EXPECT_TRUE(note->text().contains(QLocale().toString(-33.85678, 'f', 5)))
        << note->text().toStdString();
    // Once tiles load, the note is hidden again.
    Q_EMIT recorder->tilesLoaded();
    EXPECT_TRUE(note->isHidden());
    mapWindow.hide();
}

} // namespace
