// The georeferencing dialog on a catalogue: tracks imported from a GPX file, pictures in the
// shared picture dataset, positions written into the rows and into the EXIF data of JPEGs.
#include "../database/dbhelpers.h"
#include "geo/gpximport.h"
#include "geo/tf_georeferencesingle.h"
#include "geo/timezones.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "settings/tclock.h"

#include <QCryptographicHash>
#include <QFile>
#include <QImage>
#include <QPushButton>
#include <QSpinBox>
#include <QTextEdit>

#include <exiv2/exiv2.hpp>

#include <QLocale>

#include <gtest/gtest.h>

namespace {

// A picture taken at local time `local`: the track point time in UTC as the GPX file writes it.
QString gpxTime(TDateTime local)
{
    return fromTDateTime(LocalToUtc(false, local)).toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
}

QByteArray fileHash(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    return QCryptographicHash::hash(f.readAll(), QCryptographicHash::Md5);
}

// The JPEG's compressed picture data (everything from the first start-of-scan marker on).
QByteArray scanData(const QString &path)
{
    QFile f(path);
    f.open(QIODevice::ReadOnly);
    const QByteArray all = f.readAll();
    const int sos = all.indexOf(QByteArray("\xFF\xDA", 2));
    return sos < 0 ? QByteArray() : all.mid(sos);
}

std::string exifValue(const QString &path, const char *key)
{
    auto image = Exiv2::ImageFactory::open(QFile::encodeName(path).toStdString());
    image->readMetadata();
    const auto it = image->exifData().findKey(Exiv2::ExifKey(key));
    return it == image->exifData().end() ? std::string() : it->toString();
}

// Another workstation on the same catalogue: an attachment of its own with one transaction.
class Workstation
{
public:
    explicit Workstation(const QString &path)
    {
        m_connection.setDatabaseName(path);
        m_connection.setParams({ QStringLiteral("user_name=SYSDBA") });
        m_connection.open();
    }
    void run(const QString &sql)
    {
        db::Query q(&m_connection, &m_transaction);
        q.setSql(sql);
        q.execQuery();
    }
    QVariant value(const QString &sql) { return scalar(sql, &m_connection, &m_transaction); }
    void commit() { m_transaction.commit(); }

private:
    db::Connection m_connection;
    db::Transaction m_transaction { &m_connection };
};

class Georeference : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_ID = 1;
        F_Main->User_Allow_ViewAll = true;
        F_Main->User_Allow_Insert = true;
        F_Main->User_GroupID = 1;
        setup.CB_WriteGeoTagToEXIF->setChecked(true);
        setup.E_TimeDiffHours->setValue(0);
        setup.E_TimeDiffMinutes->setValue(0);
        setup.E_TimeDiffSeconds->setValue(30);
        setup.E_Aberration->setValue(45);

        // A track through the southern-western hemisphere on 2017-06-01, one point a minute
        // from 13:00 to 15:00 local time; the catalogue keeps coordinates as single-precision
        // numbers, so the steps are binary fractions.
        QByteArray gpx = "<?xml version=\"1.0\"?><gpx version=\"1.1\" creator=\"t\"><trk>"
                         "<name>Anden</name><trkseg>";
        for (int minute = 0; minute <= 120; ++minute) {
            const TDateTime local = EncodeDateTime(2017, 6, 1, 13) + minute / 1440.0;
            gpx += QStringLiteral("<trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time></trkpt>")
                       .arg(-33.0 - minute / 1024.0, 0, 'f', 10)
                       .arg(-70.0 - minute / 1024.0, 0, 'f', 10)
                       .arg(500 + minute)
                       .arg(gpxTime(local))
                       .toUtf8();
        }
        gpx += "</trkseg></trk></gpx>";
        const QString gpxPath = fx.file(QStringLiteral("anden.gpx"));
        QFile f(gpxPath);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(gpx);
        f.close();
        ImportGpxFile(gpxPath, [](const QString &) {});
    }

    QString makePicture(const QString &name, const char *format)
    {
        QImage image(64, 48, QImage::Format_RGB32);
        image.fill(Qt::darkCyan);
        const QString path = fx.file(name);
        EXPECT_TRUE(image.save(path, format));
        return path;
    }

    int addPicture(const QString &file, TDateTime taken, const QString &keywords = QString())
    {
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(file.section(u'/', -1));
        insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Bild"));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE")).setDateTime(fromTDateTime(taken));
        if (!keywords.isEmpty())
            insert.fieldByName(QStringLiteral("B_KEYWORDS")).setString(keywords);
        insert.post();
        return id;
    }

    void openAllPictures()
    {
        DM->IBDS_BildInsert.close();
        DM->DS_AlleBilder.setDataset(nullptr);
        F_Main->BindPictureDataSource();
        F_Main->A_ModeAllPicsExecute();
        ASSERT_TRUE(DM->DS_AlleBilder.dataset() && DM->DS_AlleBilder.dataset()->active());
    }

    QVariant column(int id, const char *name)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                          .arg(QLatin1String(name))
                          .arg(id));
    }

    QStringList logText() const { return dialog.RE_Log->toPlainText().split(u'\n'); }

    CatalogueFixture fx;
    TF_Setup setup;
    TF_GeoreferenceSingle dialog;
};

TEST_F(Georeference, StartPlacesPicturesWritesExifAndReportsTheRest)
{
    // Camera 30 s ahead: 14:00:30 on the camera is 14:00:00, the track point of minute 60.
    const TDateTime onTrack = EncodeDateTime(2017, 6, 1, 14, 0, 30);
    const QString jpeg = makePicture(QStringLiteral("sued.jpg"), "JPG");
    const QString png = makePicture(QStringLiteral("bild.png"), "PNG");
    const QString lonely = makePicture(QStringLiteral("spaeter.jpg"), "JPG");
    const int jpegId = addPicture(jpeg, onTrack);
    const int pngId = addPicture(png, onTrack + 1.0 / 1440.0);
    const int missingId = addPicture(fx.file(QStringLiteral("fehlt.jpg")), onTrack + 2.0 / 1440.0);
    const int noPointId = addPicture(lonely, EncodeDateTime(2017, 6, 1, 18));
    openAllPictures();
    const QByteArray lonelyBefore = fileHash(lonely);
    const QByteArray jpegScan = scanData(jpeg);
    const QByteArray pngBefore = fileHash(png);

    dialog.BildRefList.AddPicture(jpegId, onTrack, jpeg);
    dialog.BildRefList.AddPicture(pngId, onTrack + 1.0 / 1440.0, png);
    dialog.BildRefList.AddPicture(missingId, onTrack + 2.0 / 1440.0, fx.file(QStringLiteral("fehlt.jpg")));
    dialog.BildRefList.AddPicture(noPointId, EncodeDateTime(2017, 6, 1, 18), lonely);

    dialog.show();
    ASSERT_TRUE(dialog.IBDS_Routen.active());
    EXPECT_EQ(dialog.IBDS_Routen.recordCount(), 1);
    EXPECT_EQ(dialog.E_TimeDiffSeconds->value(), 30);
    // The camera time shown is the first picture's, not the wall clock.
    EXPECT_EQ(dialog.C_CamTime->text(), QStringLiteral("01.06.2017 14:00:30"));
    dialog.B_StartClick();

    EXPECT_DOUBLE_EQ(column(jpegId, "B_LATITUDE").toDouble(), -33.0 - 60 / 1024.0);
    EXPECT_DOUBLE_EQ(column(jpegId, "B_LONGITUDE").toDouble(), -70.0 - 60 / 1024.0);
    EXPECT_DOUBLE_EQ(column(jpegId, "B_ALTITUDE").toDouble(), 560);
    EXPECT_DOUBLE_EQ(column(pngId, "B_LATITUDE").toDouble(), -33.0 - 61 / 1024.0);
    EXPECT_DOUBLE_EQ(column(missingId, "B_LATITUDE").toDouble(), -33.0 - 62 / 1024.0);
    EXPECT_TRUE(column(noPointId, "B_LATITUDE").isNull());

    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSLatitudeRef"), "S");
    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSLongitudeRef"), "W");
    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSLatitude"), "33/1 3/1 3094/100");
    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSLongitude"), "70/1 3/1 3094/100");
    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSVersionID"), "2 2 0 0");
    EXPECT_EQ(exifValue(jpeg, "Exif.GPSInfo.GPSAltitude"), "");
    EXPECT_EQ(scanData(jpeg), jpegScan);
    EXPECT_EQ(fileHash(png), pngBefore);
    EXPECT_EQ(fileHash(lonely), lonelyBefore);

    const QString log = dialog.RE_Log->toPlainText();
    // The head line counts the pictures handed over.
    EXPECT_TRUE(log.startsWith(QStringLiteral("Georeferenzen für 4 Bild(er) erzeugen")));
    // Positions to six decimals, not to the last bit of the double.
    EXPECT_TRUE(log.contains(QStringLiteral("Bild ID: %1  lat : %2 /lon : %3 /alt : %4")
                                 .arg(jpegId)
                                 .arg(QLocale().toString(-33.0 - 60 / 1024.0, 'f', 6),
                                     QLocale().toString(-70.0 - 60 / 1024.0, 'f', 6),
                                     QLocale().toString(560.0, 'f', 1))))
        << log.toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Bild ID: %1 Das Original ist kein JPEG-Bild").arg(pngId)));
    EXPECT_TRUE(log.contains(QStringLiteral("Bild ID: %1Das Originalbild wurde nicht gefunden").arg(missingId)));
    EXPECT_TRUE(log.contains(
        QStringLiteral("Bild ID: %1Es konnte keine Georeferenz mit dem gewählten Track erzeugt").arg(noPointId)));
    // Counts in the singular and the plural as they come.
    EXPECT_EQ(logText().last(), QStringLiteral("Fertig: 3 Positionen gespeichert, 1 Bild ohne Trackpunkt, 0 Fehler"))
        << logText().last().toStdString();
    dialog.hide();
}

TEST_F(Georeference, SettingOffWritesOnlyRowsAndAFailingPostIsReported)
{
    setup.CB_WriteGeoTagToEXIF->setChecked(false);
    const TDateTime onTrack = EncodeDateTime(2017, 6, 1, 14, 0, 30);
    const QString jpeg = makePicture(QStringLiteral("a.jpg"), "JPG");
    const QString other = makePicture(QStringLiteral("b.jpg"), "JPG");
    const int good = addPicture(jpeg, onTrack);
    const int bad = addPicture(other, onTrack + 1.0 / 1440.0);
    openAllPictures();
    const QByteArray before = fileHash(jpeg);
    db::Dataset *pictures = DM->DS_AlleBilder.dataset();
    // Another workstation holds the second picture's row in an open change: its save fails.
    Workstation elsewhere(fx.path());
    elsewhere.run(QStringLiteral("update BILDER set B_QUALITY = 3 where B_ID = %1").arg(bad));
    dialog.BildRefList.AddPicture(good, onTrack, jpeg);
    dialog.BildRefList.AddPicture(bad, onTrack + 1.0 / 1440.0, other);
    dialog.show();
    dialog.B_StartClick();
    elsewhere.commit();

    EXPECT_FALSE(column(good, "B_LATITUDE").isNull());
    EXPECT_TRUE(column(bad, "B_LATITUDE").isNull());
    EXPECT_EQ(fileHash(jpeg), before);
    EXPECT_EQ(pictures->state(), db::Dataset::Browse);
    const QString line = QStringLiteral("Bild ID: %1 Position konnte nicht gespeichert werden: Die Daten sind gesperrt").arg(bad);
    EXPECT_TRUE(dialog.RE_Log->toPlainText().contains(line)) << dialog.RE_Log->toPlainText().toStdString();
    EXPECT_EQ(fx.countLogLines(line), 1);
    EXPECT_EQ(logText().last(), QStringLiteral("Fertig: 1 Position gespeichert, 0 Bilder ohne Trackpunkt, 1 Fehler"));
    dialog.hide();
}

// A save writes the position and nothing else: a keyword text another workstation stored after
// the list was read stays, the picture's keyword links stay as they were, and a position stored
// there meanwhile is not overwritten (the log says so; no dialog interrupts the run). The list
// then shows the stored position, so the user's next edit of the picture meets no conflict.
TEST_F(Georeference, SaveKeepsOtherWorkstationsEditsAndTheKeywordLinks)
{
    setup.CB_WriteGeoTagToEXIF->setChecked(false);
    const TDateTime onTrack = EncodeDateTime(2017, 6, 1, 14, 0, 30);
    const int edited = addPicture(fx.file(QStringLiteral("a.jpg")), onTrack, QStringLiteral("Berg Meer"));
    const int placed = addPicture(fx.file(QStringLiteral("b.jpg")), onTrack + 1.0 / 1440.0, QStringLiteral("Wald"));
    openAllPictures();
    const QString linkedWords = QStringLiteral(
        "select list(SWI_WORT, ' ') from (select SWI_WORT from BILD_2_SWI join STICHWORTINDEX "
        "on B2S_SWIID = SWI_ID where B2S_BID = %1 order by 1)");
    ASSERT_EQ(scalar(linkedWords.arg(edited)).toString(), QStringLiteral("Berg Meer"));
    {
        Workstation elsewhere(fx.path());
        elsewhere.run(QStringLiteral("update BILDER set B_KEYWORDS = 'Fluss' where B_ID = %1").arg(edited));
        elsewhere.run(QStringLiteral("update BILDER set B_LATITUDE = 10, B_LONGITUDE = 20, B_ALTITUDE = 30 where B_ID = %1").arg(placed));
        elsewhere.commit();
    }
    dialog.BildRefList.AddPicture(edited, onTrack, QString());
    dialog.BildRefList.AddPicture(placed, onTrack + 1.0 / 1440.0, QString());
    ScriptedDialogs dialogs; // any dialog fails the test
    dialog.show();
    dialog.B_StartClick();

    EXPECT_DOUBLE_EQ(column(edited, "B_LATITUDE").toDouble(), -33.0 - 60 / 1024.0);
    EXPECT_DOUBLE_EQ(column(edited, "B_ALTITUDE").toDouble(), 560);
    EXPECT_EQ(column(edited, "B_KEYWORDS").toString(), QStringLiteral("Fluss"));
    EXPECT_EQ(scalar(linkedWords.arg(edited)).toString(), QStringLiteral("Berg Meer"));
    EXPECT_DOUBLE_EQ(column(placed, "B_LATITUDE").toDouble(), 10);
    EXPECT_DOUBLE_EQ(column(placed, "B_ALTITUDE").toDouble(), 30);
    const QString refused = QStringLiteral("Bild ID: %1 Position nicht gespeichert").arg(placed);
    EXPECT_TRUE(dialog.RE_Log->toPlainText().contains(refused)) << dialog.RE_Log->toPlainText().toStdString();
    EXPECT_EQ(fx.countLogLines(refused), 1);
    EXPECT_EQ(logText().last(), QStringLiteral("Fertig: 1 Position gespeichert, 0 Bilder ohne Trackpunkt, 1 Fehler"));
    // Written by this session's own transaction and committed: another attachment sees it.
    {
        Workstation elsewhere(fx.path());
        EXPECT_DOUBLE_EQ(elsewhere.value(QStringLiteral("select B_ALTITUDE from BILDER where B_ID = %1").arg(edited)).toDouble(), 560);
    }

    db::Dataset *pictures = DM->DS_AlleBilder.dataset();
    ASSERT_TRUE(pictures->locate(QStringLiteral("B_ID"), edited));
    EXPECT_DOUBLE_EQ(pictures->fieldByName(QStringLiteral("B_LATITUDE")).asDouble(), -33.0 - 60 / 1024.0);
    EXPECT_EQ(pictures->fieldByName(QStringLiteral("B_CHANGEDATE")).value(), column(edited, "B_CHANGEDATE"));
    pictures->edit();
    pictures->fieldByName(QStringLiteral("B_ALTITUDE")).setDouble(1234);
    pictures->post();
    EXPECT_DOUBLE_EQ(column(edited, "B_ALTITUDE").toDouble(), 1234);
    dialog.hide();
}

// After a run the main window still shows the list it showed, on the user's picture, with the
// stored positions and its status line's "Bild n von m": for a mode's list, which is read again,
// and for the pictures just imported, which a new reading of their list would not find.
TEST_F(Georeference, TheMainWindowKeepsItsListPictureAndCountAfterARun)
{
    setup.CB_WriteGeoTagToEXIF->setChecked(false);
    const TDateTime onTrack = EncodeDateTime(2017, 6, 1, 14, 0, 30);
    for (const bool imported : { false, true }) {
        SCOPED_TRACE(imported ? "imported pictures" : "all pictures");
        int ids[3] = {};
        for (int i = 0; i < 3; ++i)
            ids[i] = addPicture(fx.file(QStringLiteral("p%1.jpg").arg(i)), onTrack + i / 1440.0);
        if (imported) {
            F_Main->ModeImportExecute();
        } else {
            openAllPictures();
        }
        db::Dataset *pictures = DM->DS_AlleBilder.dataset();
        ASSERT_TRUE(pictures);
        pictures->fetchAll();
        const int shownBefore = pictures->recordCount();
        ASSERT_GE(shownBefore, 3);
        ASSERT_TRUE(pictures->locate(QStringLiteral("B_ID"), ids[1]));
        const QString position = F_Main->StatusText(3);
        ASSERT_TRUE(position.startsWith(QStringLiteral("Bild "))) << position.toStdString();

        dialog.BildRefList.Clear();
        dialog.BildRefList.AddPicture(ids[2], onTrack + 2 / 1440.0, QString());
        // Reading the written rows back shows none of them in the main window.
        int shownWritten = 0;
        const QMetaObject::Connection scroll
            = QObject::connect(pictures, &db::Dataset::afterScroll, [&](db::Dataset *d) {
                  shownWritten += d->fieldByName(QStringLiteral("B_ID")).asInteger() == ids[2];
              });
        dialog.show();
        dialog.B_StartClick();
        dialog.hide();
        QObject::disconnect(scroll);
        EXPECT_EQ(shownWritten, 0);

        EXPECT_EQ(DM->DS_AlleBilder.dataset(), pictures);
        EXPECT_EQ(pictures->fieldByName(QStringLiteral("B_ID")).asInteger(), ids[1]);
        EXPECT_EQ(F_Main->StatusText(3), position);
        pictures->fetchAll();
        EXPECT_EQ(pictures->recordCount(), shownBefore);
        ASSERT_TRUE(pictures->locate(QStringLiteral("B_ID"), ids[2]));
        EXPECT_DOUBLE_EQ(pictures->fieldByName(QStringLiteral("B_LATITUDE")).asDouble(), -33.0 - 62 / 1024.0);
        EXPECT_EQ(logText().last(), QStringLiteral("Fertig: 1 Position gespeichert, 0 Bilder ohne Trackpunkt, 0 Fehler"));
    }
}

TEST_F(Georeference, EmptyListAndASecondShowForOtherPictures)
{
    dialog.show();
    EXPECT_FALSE(dialog.B_Start->isEnabled());
    EXPECT_EQ(dialog.RE_Log->toPlainText(), QStringLiteral("Keine Bilder ausgewählt"));
    EXPECT_FALSE(dialog.IBDS_Routen.active());
    dialog.hide();

    // Pictures of another day: no track; the message, and the list stays empty.
    dialog.BildRefList.AddPicture(1, EncodeDateTime(2018, 1, 1, 12), QString());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Keine Routen gefunden"));
        dialog.show();
    }
    EXPECT_TRUE(dialog.B_Start->isEnabled());
    EXPECT_EQ(dialog.IBDS_Routen.recordCount(), 0);
    dialog.hide();

    dialog.BildRefList.Clear();
    dialog.BildRefList.AddPicture(1, EncodeDateTime(2017, 6, 1, 14), QString());
    dialog.show();
    EXPECT_EQ(dialog.IBDS_Routen.recordCount(), 1);
    EXPECT_EQ(dialog.IBDS_Routen.fieldByName(QStringLiteral("GPST_NAME")).asString(), QStringLiteral("Anden"));
    dialog.hide();
    // Hiding copies the dialog's values back into the settings window.
    EXPECT_EQ(setup.E_TimeDiffSeconds->value(), 30);
}

} // namespace
