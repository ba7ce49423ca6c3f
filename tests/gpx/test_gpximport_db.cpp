// GPX files into the catalogue: rows of GPSTRACKS and GPSWAYPOINTS, nothing written for a file
// that cannot be read or that the catalogue refuses, and the pictures taken during a track.
#include "../database/dbhelpers.h"
#include "geo/gpximport.h"
#include "geo/gpxtracks.h"
#include "geo/tf_gpximport.h"
#include "geo/tf_gpxtracks.h"
#include "geo/timezones.h"
#include "mainwindow/tf_main.h"
#include "metadata/localedatetime.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QAction>
#include <QCoreApplication>
#include <QFile>
#include <QHeaderView>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScrollBar>
#include <QTableView>

#include <gtest/gtest.h>

namespace {

// Two waypoints, two routes, a track of two segments with three timed points (the first elevation
// in quotes) and a nameless track with one untimed point: one row for the waypoint set, one per
// route and one per track, five in all.
const QByteArray kMixed = R"(<?xml version="1.0" encoding="UTF-8"?>
<gpx version="1.1" creator="test">
  <wpt lat="50.1" lon="7.1"><ele>100</ele></wpt>
  <wpt lat="50.2" lon="7.2"/>
  <rte><name>Route A</name><rtept lat="1" lon="2"/><rtept lat="3" lon="4"/></rte>
  <rte><name>Route B</name><rtept lat="5" lon="6"/></rte>
  <trk><name>Tour</name>
    <trkseg>
      <trkpt lat="48.0" lon="11.0"><ele>"520.5"</ele><time>2017-06-01T10:20:30Z</time></trkpt>
      <trkpt lat="48.1" lon="11.1"><time>2017-06-01T11:00:00Z</time></trkpt>
    </trkseg>
    <trkseg>
      <trkpt lat="48.2" lon="11.2"><time>2017-06-01T12:00:00Z</time></trkpt>
    </trkseg>
  </trk>
  <trk><trkseg><trkpt lat="49" lon="12"/></trkseg></trk>
</gpx>
)";

class GpxImportDb : public ::testing::Test
{
protected:
    // Every test starts from the fixture's catalogue with user group 1 and the insert right; the
    // rows the import writes carry that group as GPST_USERGROUP_ID.
    void SetUp() override
    {
        fx.connect();
        F_Main->User_GroupID = 1;
        F_Main->User_Allow_Insert = true;
    }

    // The file goes into the fixture's directory; a failed open is only a non-fatal expectation,
    // so the path is returned anyway.
    QString writeFile(const QString &name, const QByteArray &content)
    {
        const QString path = fx.file(name);
        QFile f(path);
        EXPECT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(content);
        return path;
    }

    QStringList import(const QString &path)
    {
        QStringList lines;
        // Each progress line the import reports is kept in the order it came.
        ImportGpxFile(path, [&lines](const QString &l) { lines << l; });
        return lines;
    }

    static int count(const char *table)
    {
        return scalar(QStringLiteral("select count(*) from %1").arg(QLatin1String(table))).toInt();
    }

    // What another session sees: only what the import committed.
    static int committedTracks()
    {
        // A transaction of its own sees nothing that is still uncommitted in T_Bild, so the count
        // shows only what the import committed.
        db::Transaction other(&DM->DB_Bild);
        db::Query q(&DM->DB_Bild, &other);
        runQuery(q, QStringLiteral("select count(*) from GPSTRACKS"));
        return q.field(0).asInteger();
    }

    void exec(const QString &sql)
    {
        // Runs in T_Bild without committing; callers commit with commitRetaining when later
        // statements need the change.
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(sql);
        q.execQuery();
    }

    void insertPicture(const QString &name, TDateTime date)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, "
                                "B_PICTUREDATE) values (gen_id(B_ID_GEN, 1), 'p.jpg', :N, :D)"));
        q.paramByName(QStringLiteral("N")).setString(name);
        q.paramByName(QStringLiteral("D")).setValue(fromTDateTime(date));
        q.execQuery();
        // Committed so that the picture search, which reads through other datasets, finds the row.
        DM->T_Bild.commitRetaining();
    }

    static QStringList shownPictures()
    {
        // Walks the shown dataset from its first row and leaves its cursor at the end.
        db::Dataset &d = *DM->DS_AlleBilder.dataset();
        QStringList names;
        for (d.first(); !d.eof(); d.next())
            names << d.fieldByName(QStringLiteral("B_PICTURENAME")).asString();
        return names;
    }

    CatalogueFixture fx;
};

TEST_F(GpxImportDb, WaypointsRoutesAndTracksBecomeRowsWithTheirPoints)
{
    const QString path = writeFile(QStringLiteral("urlaub.gpx"), kMixed);
    const QStringList lines = import(path);
    // Each row group gets a header: one for the waypoint set, one for all routes followed by a
    // line per route, and for each track a header with its segment count followed by a line per
    // segment; three closing lines end the log.
    EXPECT_EQ(lines,
        QStringList({ "Importiere Tracks auf Waypointebene", "Importiere Waypoints",
            "Importiere Track auf Routenebene", "Importiere Waypoints", "Importiere Waypoints",
            "Importiere Track auf Trackebene mit 2 Segmenten", "Importiere Waypoints",
            "Importiere Waypoints", "Importiere Track auf Trackebene mit 1 Segmenten",
            "Importiere Waypoints", "Import abgeschlossen", "*****", "" }));
    // Both datasets are closed after the import, so the next open reads the new rows.
    EXPECT_FALSE(DM->IBDS_GPSTracks.active());
    EXPECT_FALSE(DM->IBDS_GPSWaypoints.active());
    EXPECT_EQ(committedTracks(), 5);

    // kMixed has no metadata time, so every GPST_DATE is date value 0; the waypoint row is named
    // "Waypoints: " plus the file name, the nameless track takes the file name, and Tour's two
    // segments count together as 3 points.
    EXPECT_EQ(column(QStringLiteral("select GPST_NAME || '|' || GPST_FILENAME || '|' || "
                                    "GPST_USERGROUP_ID || '|' || GPST_DATE || '|' || "
                                    "(select count(*) from GPSWAYPOINTS where GPSW_GPSTID = "
                                    "GPST_ID) from GPSTRACKS order by GPST_ID")),
        QStringList({ "Waypoints: urlaub.gpx|urlaub.gpx|1|1899-12-30 00:00:00.0000|2",
            "Route A|urlaub.gpx|1|1899-12-30 00:00:00.0000|2",
            "Route B|urlaub.gpx|1|1899-12-30 00:00:00.0000|1",
            "Tour|urlaub.gpx|1|1899-12-30 00:00:00.0000|3",
            "urlaub.gpx|urlaub.gpx|1|1899-12-30 00:00:00.0000|1" }));
    // Every row keeps the complete file bytes in GPST_TRACK.
    EXPECT_EQ(
        scalar(QStringLiteral("select first 1 GPST_TRACK from GPSTRACKS")).toByteArray(), kMixed);
    // Points in document order, quotes removed, time as UTC.
    EXPECT_EQ(column(QStringLiteral("select cast(GPSW_LAT as numeric(9,4)) || '|' || "
                                    "cast(GPSW_ELEV as numeric(9,2)) || '|' || GPSW_TIME "
                                    "from GPSWAYPOINTS join GPSTRACKS on GPSW_GPSTID = GPST_ID "
                                    "where GPST_NAME = 'Tour' order by GPSW_ID")),
        QStringList({ "48.0000|520.50|2017-06-01 10:20:30.0000",
            "48.1000|0.00|2017-06-01 11:00:00.0000", "48.2000|0.00|2017-06-01 12:00:00.0000" }));

    // The list shows first and last point time in local time; a track without times shows none
    // (not the date value 0, 30.12.1899).
    OpenTrackList(DM->IBDS_GPSTracks);
    db::Dataset &tracks = DM->IBDS_GPSTracks;
    ASSERT_TRUE(tracks.locate(QStringLiteral("GPST_NAME"), QStringLiteral("Tour")));
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("WEGPUNKTE")).asInteger(), 3);
    // The expected text goes through the same UtcToLocal and locale formatting, so the check holds
    // in any time zone.
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MinTimeLocal")).asString(),
        LocaleDateTimeToString(
            fromTDateTime(UtcToLocal(EncodeDateTime(2017, 6, 1, 10, 20, 30))), QLocale()));
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MaxTimeLocal")).asString(),
        LocaleDateTimeToString(
            fromTDateTime(UtcToLocal(EncodeDateTime(2017, 6, 1, 12, 0, 0))), QLocale()));
    // The nameless track's only point has no time, so both time columns are empty.
    ASSERT_TRUE(tracks.locate(QStringLiteral("GPST_NAME"), QStringLiteral("urlaub.gpx")));
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MinTimeLocal")).asString(), QString());
    EXPECT_EQ(tracks.fieldByName(QStringLiteral("MaxTimeLocal")).asString(), QString());
}

// A long track goes in by blocks of points and a rest: every point keeps its values, a point
// without elevation or time gets 0, and the rows follow the document's order.
TEST_F(GpxImportDb, ALongTrackKeepsEveryPointInOrder)
{
    // 300 points, with a new segment from point 200; elevation i/4 and a time i seconds after
    // 10:00 UTC.
    QByteArray gpx = "<gpx><trk><name>Lang</name><trkseg>";
    QStringList expected;
    const QDateTime start(QDate(2017, 6, 1), QTime(10, 0), Qt::UTC);
    for (int i = 0; i < 300; ++i) {
        if (i == 200)
            gpx += "</trkseg><trkseg>";
        // i % 97 == 5 holds for i = 5, 102, 199 and 296, so four points have neither elevation nor
        // time.
        const bool bare = i % 97 == 5;
        // i/1024 and i/512 are exact binary fractions, so ten decimals compare exactly after the
        // round trip through the database.
        gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\">").arg(47 + i / 1024.0, 0, 'f', 10).arg(-8 - i / 512.0, 0, 'f', 10).toUtf8();
        if (!bare)
            gpx += QStringLiteral("<ele>%1</ele><time>%2</time>").arg(400 + i / 4.0).arg(start.addSecs(i).toString(Qt::ISODate)).toUtf8();
        gpx += "</trkpt>";
        // A bare point is expected with elevation 0 and date value 0, shown as 1899-12-30
        // 00:00:00.
        expected << QStringLiteral("%1|%2|%3|%4")
                        .arg(47 + i / 1024.0, 0, 'f', 10)
                        .arg(-8 - i / 512.0, 0, 'f', 10)
                        .arg(bare ? 0.0 : 400 + i / 4.0, 0, 'f', 2)
                        .arg(bare ? QStringLiteral("1899-12-30 00:00:00") : start.addSecs(i).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    }
    gpx += "</trkseg></trk></gpx>";
    import(writeFile(QStringLiteral("lang.gpx"), gpx));
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    // GPSW_ID rises with insertion, so ordering by it gives the document order.
    runQuery(q, QStringLiteral("select GPSW_LAT, GPSW_LON, GPSW_ELEV, GPSW_TIME from GPSWAYPOINTS "
                               "order by GPSW_ID"));
    QStringList stored;
    for (; !q.eof(); q.next())
        stored << QStringLiteral("%1|%2|%3|%4")
                      .arg(q.field(0).asDouble(), 0, 'f', 10)
                      .arg(q.field(1).asDouble(), 0, 'f', 10)
                      .arg(q.field(2).asDouble(), 0, 'f', 2)
                      .arg(q.field(3).asDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
    EXPECT_EQ(stored, expected);
}

// The metadata name names the waypoint set, while the nameless track keeps the file name;
// 08:00+02:00 is stored on every row as 06:00 UTC.
TEST_F(GpxImportDb, MetadataNamesTheWaypointSetAndDatesEveryRow)
{
    import(writeFile(QStringLiteral("m.gpx"),
        R"(<gpx><metadata><name>Alpen</name><time>2017-06-02T08:00:00+02:00</time></metadata>
           <wpt lat="1" lon="2"/><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>)"));
    EXPECT_EQ(column(QStringLiteral("select GPST_NAME || '|' || GPST_DATE from GPSTRACKS "
                                    "order by GPST_ID")),
        QStringList({ "Alpen|2017-06-02 06:00:00.0000", "m.gpx|2017-06-02 06:00:00.0000" }));
}

// A file that cannot be read stops before anything is written, even when its first tracks are
// fine; a row the catalogue refuses takes back the file's rows but nothing the session held.
TEST_F(GpxImportDb, BrokenFilesImportNothing)
{
    // The first track is valid and only the second has a bad latitude; the whole file must still
    // fail before anything is written.
    const QByteArray badPoint = R"(<gpx><trk><trkseg><trkpt lat="1" lon="2"/></trkseg></trk>
        <trk><trkseg><trkpt lat="north" lon="2"/></trkseg></trk></gpx>)";
    // The other two: a name element closed by the wrong tag, and a DOCTYPE that declares an
    // entity.
    for (const QByteArray &content : { badPoint, QByteArray("<gpx><trk><name>x</trk></gpx>"),
             QByteArray(
                 "<!DOCTYPE gpx [<!ENTITY e \"x\">]><gpx><wpt lat=\"1\" lon=\"2\"/></gpx>") }) {
        QStringList lines;
        EXPECT_THROW(ImportGpxFile(writeFile(QStringLiteral("bad.gpx"), content),
                         [&lines](const QString &l) { lines << l; }),
            GpxError);
        // No progress line at all: the file is read completely before the first line is reported.
        EXPECT_TRUE(lines.isEmpty());
    }
    // A file that does not exist raises the same GpxError.
    EXPECT_THROW(import(fx.file(QStringLiteral("missing.gpx"))), GpxError);
    EXPECT_EQ(count("GPSTRACKS"), 0);
    EXPECT_EQ(count("GPSWAYPOINTS"), 0);

    // The catalogue refuses the third point.
    exec(QStringLiteral("create exception PH_TEST_REFUSED 'refused'"));
    DM->T_Bild.commitRetaining();
    exec(QStringLiteral("create trigger PH_TEST_REFUSE for GPSWAYPOINTS before insert as begin "
                        "if (new.GPSW_LAT = 89) then exception PH_TEST_REFUSED; end"));
    DM->T_Bild.commitRetaining();
    // Left uncommitted in the session on purpose: the refused import must roll back its own rows
    // but keep this one.
    exec(QStringLiteral("insert into GPSTRACKS (GPST_ID, GPST_NAME) values "
                        "(gen_id(GPST_ID_GEN, 1), 'earlier work')"));
    EXPECT_THROW(import(writeFile(QStringLiteral("refused.gpx"),
                     R"(<gpx><wpt lat="1" lon="2"/><rte><rtept lat="3" lon="4"/>
                        <rtept lat="89" lon="4"/></rte></gpx>)")),
        db::DatabaseError);
    EXPECT_EQ(
        column(QStringLiteral("select GPST_NAME from GPSTRACKS")), QStringList({ "earlier work" }));
    EXPECT_EQ(count("GPSWAYPOINTS"), 0);
    // After the failure the track list is closed, as after a successful import.
    EXPECT_FALSE(DM->IBDS_GPSTracks.active());
}

// The dialog: the file of the edit, progress in the memo, "ENDE" after success; a broken file is
// reported and changes nothing.
TEST_F(GpxImportDb, DialogImportsTheChosenFile)
{
    TF_GPXImport dialog;
    ScriptedDialogs scripted;
    // The broken file must show exactly this message; allAnswered checks that it came.
    scripted.expectMessage(QStringLiteral("kein gültiges XML"));
    dialog.JvFilenameEdit2->setText(writeFile(QStringLiteral("broken.gpx"), "<gpx><wpt"));
    dialog.B_OK->click();
    // The cancel button keeps "Abbruch" after a failure and reads "ENDE" only after a successful
    // import.
    EXPECT_EQ(dialog.B_Cancel->text(), QStringLiteral("Abbruch"));
    EXPECT_TRUE(scripted.allAnswered());

    dialog.JvFilenameEdit2->setText(writeFile(QStringLiteral("urlaub.gpx"), kMixed));
    dialog.B_OK->click();
    EXPECT_EQ(dialog.B_Cancel->text(), QStringLiteral("ENDE"));
    EXPECT_TRUE(dialog.Memo1->toPlainText().contains(QStringLiteral("Import abgeschlossen")));
    EXPECT_EQ(count("GPSTRACKS"), 5);
}

// Names longer than GPST_NAME are stored cut, and the dialog's log says which name became what:
// two tracks that differ only at their ends would otherwise look alike in every list.
TEST_F(GpxImportDb, ANameLongerThanItsColumnIsCutAndTheLogSaysToWhat)
{
    // The shared start is longer than 100 characters, so both day names cut to the same
    // 100-character text.
    const QString common = QStringLiteral(
        "Alpenüberquerung von Oberstdorf nach Meran über die Kemptner Hütte, die Memminger "
        "Hütte und Zams bis Meran, ");
    ASSERT_GT(common.size(), 100);
    const QString first = common + QStringLiteral("Tag 1");
    const QString second = common + QStringLiteral("Tag 2");
    // A name of exactly 100 characters is stored as it is and gets no "gekürzt" line.
    const QString fitting(100, QLatin1Char('R')); // exactly what the column holds
    TF_GPXImport dialog;
    dialog.JvFilenameEdit2->setText(writeFile(QStringLiteral("alpen.gpx"),
        QStringLiteral("<gpx><rte><name>%1</name><rtept lat=\"1\" lon=\"2\"/></rte>"
                       "<trk><name>%2</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"
                       "<trk><name>%3</name><trkseg><trkpt lat=\"1\" lon=\"2\"/></trkseg></trk>"
                       "</gpx>")
            .arg(fitting, first, second)
            .toUtf8()));
    dialog.B_OK->click();
    const QStringList lines = dialog.Memo1->toPlainText().split(QLatin1Char('\n'));
    const QString cut = common.left(100);
    // Only the two long names are reported, each with its full text and the text stored.
    EXPECT_EQ(lines.filter(QStringLiteral("gekürzt")),
        QStringList(
            { QStringLiteral("Name gekürzt auf 100 Zeichen: \"%1\" wird gespeichert als \"%2\"")
                    .arg(first, cut),
                QStringLiteral("Name gekürzt auf 100 Zeichen: \"%1\" wird gespeichert als \"%2\"")
                    .arg(second, cut) }));
    EXPECT_TRUE(lines.contains(QStringLiteral("Import abgeschlossen")));
    EXPECT_EQ(column(QStringLiteral("select GPST_NAME from GPSTRACKS order by GPST_ID")),
        QStringList({ fitting, cut, cut }));
}

// A track recorded 10:00 to 12:00 local with the camera 5 minutes ahead: pictures from 10:05 to
// 12:05 camera time.
TEST_F(GpxImportDb, PicturesOfATrackAreFoundWithTheCameraOffset)
{
    import(writeFile(QStringLiteral("t.gpx"),
        R"(<gpx><trk><name>Tour</name><trkseg>
             <trkpt lat="1" lon="2"><time>2017-06-01T08:00:00Z</time></trkpt>
             <trkpt lat="1" lon="2"><time>2017-06-01T10:00:00Z</time></trkpt>
           </trkseg></trk></gpx>)"));
    // minute is a fraction of a day in TDateTime units; with the camera 5 minutes ahead the window
    // runs from first+5 to last+5 minutes, so the pictures at +4 and last+6 fall outside.
    const TDateTime first = UtcToLocal(EncodeDateTime(2017, 6, 1, 8));
    const TDateTime last = UtcToLocal(EncodeDateTime(2017, 6, 1, 10));
    const double minute = 1.0 / 1440.0;
    insertPicture(QStringLiteral("too early"), first + 4 * minute);
    insertPicture(QStringLiteral("start"), first + 5 * minute);
    insertPicture(QStringLiteral("end"), last + 5 * minute);
    insertPicture(QStringLiteral("too late"), last + 6 * minute);

    TF_Setup setup;
    // The offset set in the setup window is the one the track window's picture search applies.
    setup.C_CamTime->setOffset(5 * minute);
    TF_GPXTracks window;
    window.FormShow();
    ASSERT_TRUE(DM->IBDS_GPSTracks.active());
    ASSERT_TRUE(DM->IBDS_GPSTracks.locate(QStringLiteral("GPST_NAME"), QStringLiteral("Tour")));
    // The grid shows name, date, local first and last time and the point count.
    const QAbstractItemModel *grid = window.DBGrid1->model();
    ASSERT_EQ(grid->rowCount(), 1);
    // Five columns: name, track date, first and last local time, and point count.
    ASSERT_EQ(grid->columnCount(), 5);
    EXPECT_EQ(grid->headerData(0, Qt::Horizontal).toString(), QStringLiteral("Track Name"));
    EXPECT_EQ(grid->data(grid->index(0, 0)).toString(), QStringLiteral("Tour"));
    EXPECT_EQ(grid->data(grid->index(0, 2)).toString(),
        LocaleDateTimeToString(fromTDateTime(first), QLocale()));
    EXPECT_EQ(grid->data(grid->index(0, 4)).toInt(), 2);
    // A file without a time has no track date: an empty cell, not 30.12.1899.
    auto *dates = dynamic_cast<TrackDateDelegate *>(window.DBGrid1->itemDelegateForColumn(1));
    ASSERT_NE(dates, nullptr);
    QStyleOptionViewItem shown;
    dates->initStyleOption(&shown, grid->index(0, 1));
    EXPECT_EQ(shown.text, QString());
    window.A_BilderOeffnen->trigger();

    // Opening the pictures switches the main window to search mode 3 and shows the two hits, the
    // first one current.
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(F_Main->Ges_Bilder, 2);
    EXPECT_EQ(F_Main->Akt_Bild, 1);
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild 1 von 2"));
    EXPECT_EQ(F_Main->GalerieCaption, QStringLiteral("Galerie: Gesuchte Bilder"));
    EXPECT_TRUE(F_Main->A_ModeSearchPic->isChecked());
    EXPECT_EQ(DM->DS_AlleBilder.dataset(), &DM->IBDS_SuchBilder);
    EXPECT_EQ(shownPictures(), QStringList({ "start", "end" }));

    // Without the offset nothing lies in the camera's window but the too-early picture.
    ScriptedDialogs scripted;
    scripted.expectMessage(QStringLiteral("Es wurden keine Dokumente /Bilder gefunden"));
    // The pictures lie at first+4, first+5, first+125 and first+126 minutes; a window of first+30
    // to first+40 with no offset holds none, so 0 is returned, the message shows, mode goes back
    // to 0 and the search dataset is closed.
    EXPECT_EQ(OpenTrackPictures(first + 30 * minute, first + 40 * minute, 0.0), 0);
    EXPECT_TRUE(scripted.allAnswered());
    EXPECT_EQ(F_Main->DatasetMode, 0);
    EXPECT_FALSE(DM->IBDS_SuchBilder.active());
}

// A long track name takes the room that is left and wraps: the name, the times and the point
// count are all read whole at the list's default size, also when the list is read anew.
TEST_F(GpxImportDb, ALongTrackNameLeavesThePointCountInView)
{
    // Together with the untimed file below, the list holds a long timed name and a short name
    // without times.
    const QString longName = QStringLiteral(
        "Geplante Wanderung vom Königssee über den Watzmann nach Ramsau bei Berchtesgaden und "
        "zurück über die Wimbachklamm");
    import(writeFile(QStringLiteral("lang.gpx"),
        QStringLiteral(R"(<gpx><trk><name>%1</name><trkseg>
             <trkpt lat="1" lon="2"><time>2017-06-01T08:00:00Z</time></trkpt>
             <trkpt lat="1" lon="2"><time>2017-06-01T18:00:00Z</time></trkpt>
           </trkseg></trk></gpx>)")
            .arg(longName)
            .toUtf8()));
    import(writeFile(QStringLiteral("geplant.gpx"),
        R"(<gpx><trk><name>Ohne Zeiten</name><trkseg><trkpt lat="1" lon="2"/></trkseg></trk></gpx>)"));
    TF_GPXTracks window;
    window.resize(860, 400);
    window.show();
    // The second pass closes and reopens the list, so the layout must also hold after a new read.
    for (int pass = 0; pass < 2; ++pass) {
        SCOPED_TRACE(pass == 0 ? "first show" : "read anew");
        if (pass == 1) {
            DM->IBDS_GPSTracks.close();
            OpenTrackList(DM->IBDS_GPSTracks);
        }
        QCoreApplication::processEvents();
        QTableView *grid = window.DBGrid1;
        const QHeaderView *header = grid->horizontalHeader();
        ASSERT_EQ(header->count(), 5);
        // The right edge of the last column lies inside the viewport and there is no horizontal
        // scroll range.
        EXPECT_LE(header->sectionViewportPosition(4) + header->sectionSize(4),
            grid->viewport()->width());
        EXPECT_EQ(grid->horizontalScrollBar()->maximum(), 0);
        const QAbstractItemModel *model = grid->model();
        for (int row = 0; row < model->rowCount(); ++row) {
            // Dates, times and the point count on one line, whole.
            for (int column = 1; column < 5; ++column) {
                const QString text = model->data(model->index(row, column)).toString();
                // Each date, time and count must fit its column with 6 pixels to spare.
                EXPECT_LE(grid->fontMetrics().horizontalAdvance(text) + 6,
                    header->sectionSize(column))
                    << text.toStdString();
            }
            const QString name = model->data(model->index(row, 0)).toString();
            const QRect cell = grid->visualRect(model->index(row, 0));
            // The name is wrapped at its cell width less 8 pixels; the wrapped height must fit the
            // row height.
            const QRect needed = grid->fontMetrics().boundingRect(
                QRect(0, 0, cell.width() - 8, 10000), Qt::TextWordWrap, name);
            EXPECT_LE(needed.height(), cell.height()) << name.toStdString();
            if (name == QLatin1String("Ohne Zeiten")) {
                // No times: empty cells, not 30.12.1899.
                EXPECT_EQ(model->data(model->index(row, 2)).toString(), QString());
                EXPECT_EQ(model->data(model->index(row, 3)).toString(), QString());
            }
        }
    }
    window.hide();
}

// The search statement: own pictures only quote the user name as a literal.
TEST(GpxTrackSql, OwnPicturesQuoteTheUserName)
{
    // The result is a list of statement pieces; with own pictures only, elements 3 and 4 are the
    // user condition and its "and".
    const QStringList sql = TrackPictureSql(EncodeDateTime(2017, 6, 1, 10, 5),
        EncodeDateTime(2017, 6, 1, 12, 5), true, QStringLiteral("o'brien"));
    // The user name is upper-cased and its single quote doubled, so o'brien becomes 'O''BRIEN'.
    EXPECT_EQ(sql.mid(3, 2), QStringList({ "B_CREATEUSER = 'O''BRIEN'", "and" }));
    EXPECT_TRUE(sql.contains(QStringLiteral("B_PICTUREDATE >='2017-06-01 10:05:00'")));
    EXPECT_TRUE(sql.contains(QStringLiteral("B_PICTUREDATE <='2017-06-01 12:05:00'")));
    EXPECT_EQ(sql.last(), QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME"));
}

} // namespace
