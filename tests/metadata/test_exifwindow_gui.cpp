// The EXIF window's change of a picture's GPS position: the dialog's values go into the picture
// row and, when the settings say so, into the JPEG file without touching its pixels; a file
// that cannot take them keeps its bytes and the list its values.
#include "../database/dbhelpers.h"
#include "geo/tf_gps_daten.h"
#include "geo/tgeopositiondbedit.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "metadata/tf_exifinfo.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTreeWidget>

#include <gtest/gtest.h>

namespace {

class ExifWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_Allow_Insert = true;
        // Writing geo tags into EXIF is switched on for every test, so GPS_Click's result is
        // checked in the file as well as in the row.
        setup.CB_WriteGeoTagToEXIF->setChecked(true);
        // The id comes from the generator before the insert, so the same value can find the row
        // again once the dataset is open.
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        exec(QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE) "
                            "values (%1, 'p.jpg', 'Bild', '2024-01-01')")
                 .arg(id));
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        // The session parameters are set before open so that the query runs with them.
        SetSessionVisibilityParams(pictures);
        DM->DS_AlleBilder.setDataset(&pictures);
        pictures.open();
        // GPS_Click changes the current row of this dataset, so a failed locate must stop the test
        // before its body runs.
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    }

    // Answers the GPS dialog with a position, or cancels it.
    void answerDialog(ScriptedDialogs &dialogs, double lat, double lon, double alt)
    {
        // The handler captures by value because it runs later, inside GPS_Click, after this
        // function has returned; accept() makes the reported result Accepted.
        dialogs.expectModal(QStringLiteral("F_GPS_Daten"), [=](QDialog *d) {
            auto *g = static_cast<TF_GPS_Daten *>(d);
            g->E_Lat->SetGeoCoordinate(lat);
            g->E_Lon->SetGeoCoordinate(lon);
            g->E_Alt->SetGeoCoordinate(alt);
            d->accept();
            return d->result();
        });
    }

    // Declared first, the catalogue is built before the windows and torn down after them.
    CatalogueFixture fx;
    TF_Setup setup;
    TF_GPS_Daten gpsDialog;
    TF_EXIFInfo window;
};

// Adds up space-separated rationals as degrees, minutes and seconds, each part being numerator
// over denominator (1 when there is no slash) divided by 60 once per earlier part: "48/1 8/1
// 137544/10000" gives 48 + 8/60 + 13.7544/3600 = 48.137154, a lone "519/1" gives 519, and empty
// text gives 0.
double rationalTriple(const QString &text)
{
    const QStringList parts = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    double value = 0;
    double scale = 1;
    for (const QString &part : parts) {
        const QStringList r = part.split(QLatin1Char('/'));
        value += r[0].toDouble() / r.value(1, "1").toDouble() / scale;
        scale *= 60;
    }
    return value;
}

} // namespace

TEST_F(ExifWindow, WritesThePositionIntoRowAndFile)
{
    // The decoded pixels are kept before the change so the end of the test can compare them.
    const QString file = fixtures::writeFile(fx.file("bild.jpg"), fixtures::jpeg({ 96, 64 }));
    const QImage before = imaging::loadFile(file).toQImage();
    window.BildDateiName = file;
    ASSERT_TRUE(window.GetExifInfo());
    EXPECT_EQ(window.GPSAltListItem->text(1).right(9), QStringLiteral("m über NN"));

    ScriptedDialogs dialogs;
    answerDialog(dialogs, 48.137154, 11.575382, 519);
    window.GPS_Click();
    EXPECT_TRUE(dialogs.allAnswered());

    db::Dataset &row = DM->IBDS_AlleBilder;
    EXPECT_NEAR(row.fieldByName("B_LATITUDE").asDouble(), 48.137154, 1e-6);
    EXPECT_NEAR(row.fieldByName("B_LONGITUDE").asDouble(), 11.575382, 1e-6);

    // The tags are read with the exiv2 command-line tool, not the program's own reader; -g keeps
    // the GPS group and -Pkv prints each key with its plain value.
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"), { "-g", "Exif.GPSInfo", "-Pkv", file });
    ASSERT_TRUE(exiv2.waitForFinished(20000));
    const QString out = QString::fromUtf8(exiv2.readAllStandardOutput());
    // The first group is the tag name and the second is the rest of the line, its value.
    const QRegularExpression line(QStringLiteral("Exif.GPSInfo.(\\w+)\\s+(.*)"));
    QMap<QString, QString> tags;
    for (const QString &l : out.split(QLatin1Char('\n'))) {
        const auto m = line.match(l.trimmed());
        if (m.hasMatch())
            tags[m.captured(1)] = m.captured(2).trimmed();
    }
    EXPECT_EQ(tags.value("GPSLatitudeRef"), QStringLiteral("N"));
    EXPECT_NEAR(rationalTriple(tags.value("GPSLatitude")), 48.137154, 1e-5);
    EXPECT_NEAR(rationalTriple(tags.value("GPSLongitude")), 11.575382, 1e-5);
    EXPECT_NEAR(rationalTriple(tags.value("GPSAltitude")), 519, 1e-6);
    // In EXIF, reference 0 means above sea level.
    EXPECT_EQ(tags.value("GPSAltitudeRef"), QStringLiteral("0"));
    EXPECT_EQ(imaging::loadFile(file).toQImage(), before);
    EXPECT_TRUE(window.GPSLatListItem->text(1).startsWith(QStringLiteral("N 48")));
}

// The captions ("Interne Software Version", "Belichtungszeit (sec.)", ...) are read whole at
// the window's default size, and the values keep room beside them.
TEST_F(ExifWindow, CaptionsAreShownWhole)
{
    window.BildDateiName = fixtures::writeFile(fx.file("bild.jpg"), fixtures::jpeg({ 96, 64 }));
    ASSERT_TRUE(window.GetExifInfo());
    window.show();
    // Events are processed after show so the column widths reflect the laid-out window.
    QCoreApplication::processEvents();
    QTreeWidget *list = window.ListView1;
    ASSERT_GT(list->topLevelItemCount(), 10);
    for (int i = 0; i < list->topLevelItemCount(); ++i) {
        const QString caption = list->topLevelItem(i)->text(0);
        SCOPED_TRACE(caption.toStdString());
        EXPECT_LT(list->fontMetrics().horizontalAdvance(caption), list->columnWidth(0));
    }
    EXPECT_LT(list->columnWidth(0), list->viewport()->width());
}

TEST_F(ExifWindow, AFileThatCannotTakeThePositionKeepsItsBytes)
{
    const QString file = fixtures::writeFile(fx.file("bild.png"), fixtures::png(40, 30));
    QFile in(file);
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    // The whole file is read before the attempt so it can be compared byte for byte afterwards.
    const QByteArray bytes = in.readAll();
    in.close();
    window.BildDateiName = file;
    ASSERT_TRUE(window.GetExifInfo());
    const QString shown = window.GPSLatListItem->text(1);

    ScriptedDialogs dialogs;
    answerDialog(dialogs, 10.5, 20.25, 3);
    // The script expects the GPS dialog and then a message containing this text, which a PNG gets
    // in place of the write.
    dialogs.expectMessage(QStringLiteral("nur in JPEG-Dateien"));
    window.GPS_Click();
    EXPECT_TRUE(dialogs.allAnswered());
    ASSERT_TRUE(in.open(QIODevice::ReadOnly));
    EXPECT_EQ(in.readAll(), bytes);
    EXPECT_EQ(window.GPSLatListItem->text(1), shown);

    // A file whose metadata cannot be read is named in the message.
    window.BildDateiName = fixtures::writeFile(fx.file("kaputt.jpg"), QByteArray("kein Bild"));
    dialogs.expectMessage(QStringLiteral("kaputt.jpg"));
    EXPECT_FALSE(window.GetExifInfo());
}
