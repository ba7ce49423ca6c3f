// The CD and directory import: folder names as series and keywords, files kept on the medium,
// the directory and medium rows with their totals.
#include "database/dbhelpers.h"
#include "importer/tf_cdimport.h"
#include "mainwindow/tf_main.h"
#include "platform/paths/paths.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"
#include "importer/placement.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <unistd.h>

namespace {

class CdImport : public ::testing::Test
{
protected:
    void SetUp() override
    {
        catalogue.connect();
        PrepareImport(dir.filePath("Archiv"));
        F_Main->E_PicName->clear();
        F_Main->E_KeyWord->clear();
    }

    // Runs the window as the user would: source, medium name, "Start". Returns whether the
    // window closed with OK.
    bool run(const QString &source, const QString &medium, bool copy = false)
    {
        bool accepted = false;
        ScriptedDialogs dialogs;
        dialogs.expectModal("F_CDImport", [&](QDialog *d) {
            auto *w = static_cast<TF_CDImport *>(d);
            EXPECT_EQ(w->height(), TF_CDImport::ClosedHeight);
            EXPECT_TRUE(w->Panel1->isHidden());
            w->DE_DirCDImport->setText(source);
            w->E_MediumName->setText(medium);
            w->CheckBox1->setChecked(copy);
            w->Button2Click();
            accepted = w->result() == QDialog::Accepted;
            return w->result();
        });
        for (const QString &m : std::as_const(expected))
            dialogs.expectMessage(m);
        F_Main->A_Datei_CDImportExecute();
        expected.clear();
        return accepted;
    }
    QVariant picture(const QString &file, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_FILENAME = '%2'")
                          .arg(QString::fromLatin1(column), file));
    }
    QString keptFolder(const QString &folder)
    {
        return paths::nativeToCatalog(QDir(paths::driveRoot(folder)).relativeFilePath(folder))
            + "\\";
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    TF_CDImport window;
    QTemporaryDir dir;
    QStringList expected;
};

} // namespace

TEST_F(CdImport, FoldersBecomeSeriesAndKeywordsOfOneMedium)
{
    const QString cd = dir.filePath("cd1");
    const QString a = fixtures::writeFile(cd + "/Italien/Rom/a.jpg", fixtures::jpeg({ 60, 40 }));
    const QString z = fixtures::writeFile(cd + "/z.jpg", fixtures::jpeg({ 61, 40 }));
    fixtures::writeFile(cd + "/.versteckt/h.jpg", fixtures::jpeg({ 62, 40 }));
    setup.CB_Doubletten->setChecked(true);
    ASSERT_TRUE(run(cd, "Urlaub 2019"));

    const int dirId = picture("a.jpg", "B_DIR_ID").toInt();
    const int amId = picture("a.jpg", "B_CD_ID").toInt();
    EXPECT_GT(amId, 0);
    EXPECT_EQ(picture("a.jpg", "B_BILDSERIE").toString(), "Rom");
    EXPECT_EQ(picture("a.jpg", "B_KEYWORDS").toString(), "Italien,Rom");
    EXPECT_EQ(picture("a.jpg", "B_FILEPATH").toString(), keptFolder(cd + "/Italien/Rom"));
    EXPECT_TRUE(QFileInfo::exists(a)); // kept on the medium
    // The top-folder file after the folder carries nothing of it.
    EXPECT_EQ(picture("z.jpg", "B_BILDSERIE").toString(), "z.jpg");
    EXPECT_EQ(picture("z.jpg", "B_KEYWORDS").toString(), "");
    EXPECT_EQ(picture("z.jpg", "B_DIR_ID").toInt(), dirId);
    EXPECT_TRUE(picture("h.jpg", "B_ID").isNull());
    EXPECT_TRUE(QFileInfo::exists(z));

    const qint64 total = QFileInfo(a).size() + QFileInfo(z).size();
    EXPECT_EQ(scalar(QStringLiteral("select DIR_DIRECTORY || '|' || DIR_NAME || '|' || DIR_ERASED "
                                    "|| '|' || DIR_ANZBILDER || '|' || DIR_SIZE || '|' || DIR_CD_ID "
                                    "from DIRECTORIES where DIR_ID = %1")
                         .arg(dirId))
                  .toString(),
        QStringLiteral("/|Urlaub 2019|Y|2|%1|%2").arg(total).arg(amId));
    EXPECT_EQ(scalar(QStringLiteral("select AM_CDPICTURECOUNT || '|' || AM_CDSIZE || '|' || AM_DIR_ID "
                                    "|| '|' || AM_CDNAME from ARCHIVMEDIEN where AM_ID = %1")
                         .arg(amId))
                  .toString(),
        QStringLiteral("2|%1|%2|Urlaub 2019").arg(total).arg(dirId));
    EXPECT_EQ(scalar("select count(*) from DIR2AM").toInt(), 0);

    // A second medium: its own "/" row, the next medium number, a duplicate counted but not
    // inserted.
    const QString cd2 = dir.filePath("cd2");
    QDir().mkpath(cd2);
    ASSERT_TRUE(QFile::copy(a, cd2 + "/a.jpg"));
    fixtures::writeFile(cd2 + "/b.jpg", fixtures::jpeg({ 63, 40 }));
    ASSERT_TRUE(run(cd2, "Urlaub 2020"));
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES where DIR_DIRECTORY = '/'").toInt(), 2);
    EXPECT_EQ(scalar("select max(AM_CDNUMMER) - min(AM_CDNUMMER) from ARCHIVMEDIEN").toInt(), 1);
    EXPECT_EQ(scalar("select count(*) from BILDER").toInt(), 3);
    EXPECT_EQ(scalar("select AM_CDPICTURECOUNT from ARCHIVMEDIEN where AM_CDNAME = 'Urlaub 2020'")
                  .toInt(),
        2);
}

TEST_F(CdImport, MissingSourceAndAFailingFile)
{
    expected << "Verzeichnis existiert nicht";
    EXPECT_FALSE(run(dir.filePath("fehlt"), "Nichts"));
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES where DIR_DIRECTORY = '/'").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);

    // A file the import refuses ends the CD import there; the totals so far are committed.
    const QString cd = dir.filePath("cd3");
    fixtures::writeFile(cd + "/a.jpg", fixtures::jpeg({ 64, 40 }));
    fixtures::writeFile(cd + "/b.txt", "kein Bild");
    fixtures::writeFile(cd + "/c.jpg", fixtures::jpeg({ 65, 40 }));
    expected << "Dateiformat wird nicht unterstützt";
    EXPECT_FALSE(run(cd, "Abgebrochen"));
    EXPECT_TRUE(picture("c.jpg", "B_ID").isNull());

    db::Connection other;
    other.setDatabaseName(catalogue.path());
    other.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    other.open();
    db::Transaction look(&other);
    look.start();
    EXPECT_EQ(scalar("select DIR_ANZBILDER from DIRECTORIES where DIR_NAME = 'Abgebrochen'",
                  &other, &look)
                  .toInt(),
        1);
    EXPECT_EQ(scalar("select AM_CDPICTURECOUNT from ARCHIVMEDIEN where AM_CDNAME = 'Abgebrochen'",
                  &other, &look)
                  .toInt(),
        1);
    look.commit();
    other.close();
}

// The medium name names the medium's directory row and its medium row: the shown window's edit
// takes what those columns hold, and a longer name is refused before anything is written.
TEST_F(CdImport, TheMediumNameFitsItsColumnsOrNothingIsWritten)
{
    const QString cd = dir.filePath("cd4");
    fixtures::writeFile(cd + "/a.jpg", fixtures::jpeg({ 64, 40 }));
    const QString name
        = QStringLiteral("Familienfeier bei Tante Hildegard und Onkel Friedhelm 2019");
    ASSERT_GT(name.size(), 50);
    expected << QStringLiteral("Der Medienname ist zu lang für den Katalog: er nimmt höchstens 50 "
                               "Zeichen auf, \"%1\" hat 58 Zeichen.")
                    .arg(name);
    EXPECT_FALSE(run(cd, name));
    EXPECT_EQ(scalar("select count(*) from DIRECTORIES where DIR_DIRECTORY = '/'").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from ARCHIVMEDIEN").toInt(), 0);
    EXPECT_TRUE(picture("a.jpg", "B_ID").isNull());

    window.show();
    EXPECT_EQ(window.E_MediumName->maxLength(), 50);
    window.hide();
}

// A name that is no UTF-8 cannot be imported; it is named, escaped, and the rest goes in.
TEST_F(CdImport, AnUndecodableNameIsNamedAndTheRestImported)
{
    const QString cd = dir.filePath("cd4");
    fixtures::writeFile(cd + "/a.jpg", fixtures::jpeg({ 64, 40 }));
    const QByteArray raw = QFile::encodeName(cd) + "/M\xfcnchen.jpg";
    FILE *file = std::fopen(raw.constData(), "w");
    ASSERT_NE(file, nullptr);
    std::fclose(file);
    run(cd, "Namen"); // how the medium ends is the subject of the tests above
    EXPECT_FALSE(picture("a.jpg", "B_ID").isNull());
    EXPECT_EQ(catalogue.countLogLines("[E01 0029] CD-Import: Datei nicht importiert, der Name ist "
                                      "kein gültiges UTF-8: "
                  + cd + "/M\\xFCnchen.jpg"),
        1);
    EXPECT_EQ(F_Main->StatusText(1), "Datei nicht importiert: M\\xFCnchen.jpg");
    EXPECT_EQ(::unlink(raw.constData()), 0); // Qt could not remove it with the folder
}

// The progress panel as the user watches it: a deep folder's path is shortened in its middle
// (the tool tip holds it whole) instead of widening the window; the current folder's count
// stands beside that folder, the total beside "Gesamt"; back from a sub-folder the panel names
// the folder it goes on with and that folder's count.
TEST_F(CdImport, ProgressOfADeepFolderFitsTheWindowAndNamesTheFolderItReads)
{
    const QString cd = dir.filePath("cd5");
    const QString deep = cd + "/Familienfeier bei den Großeltern in Oberstdorf mit allen Enkeln"
                              "/Nachmittag im Garten hinter dem Haus am Bach";
    fixtures::writeFile(cd + "/0.jpg", fixtures::jpeg({ 64, 40 }));
    fixtures::writeFile(deep + "/b.jpg", fixtures::jpeg({ 65, 40 }));
    fixtures::writeFile(deep + "/c.jpg", fixtures::jpeg({ 66, 40 }));
    fixtures::writeFile(cd + "/z.jpg", fixtures::jpeg({ 67, 40 }));
    struct Seen
    {
        QString tip, shown, current, all;
        bool fits = false;
        int width = 0;
    };
    QList<Seen> seen; // at each picture's post, once the counts of the one before are shown
    ScriptedDialogs dialogs;
    dialogs.expectModal("F_CDImport", [&](QDialog *d) {
        auto *w = static_cast<TF_CDImport *>(d);
        w->show();
        const int width = w->width();
        importsteps::Hook = [&](const char *step) {
            if (QByteArray(step) != "posting")
                return;
            QLabel *label = w->L_Directory;
            seen.append({ label->toolTip(), label->text(), w->L_CountCurrent->text(),
                w->L_CountAll->text(),
                label->fontMetrics().horizontalAdvance(label->text()) <= label->contentsRect().width(),
                w->width() });
        };
        w->DE_DirCDImport->setText(cd);
        w->E_MediumName->setText("Familie");
        w->Button2Click();
        importsteps::Hook = nullptr;
        EXPECT_EQ(w->L_CountCurrent->geometry().center().y(), w->L_Directory->geometry().center().y());
        EXPECT_EQ(w->L_CountAll->geometry().center().y(), w->Label5->geometry().center().y());
        for (const Seen &s : std::as_const(seen)) {
            EXPECT_EQ(s.width, width);
            EXPECT_TRUE(s.fits) << s.shown.toStdString();
        }
        w->hide();
        return w->result();
    });
    F_Main->A_Datei_CDImportExecute();
    ASSERT_EQ(seen.size(), 4);
    EXPECT_EQ(seen[0].tip, cd + "/");
    EXPECT_EQ(seen[2].tip, deep + "/");
    EXPECT_TRUE(seen[2].shown.contains(QChar(0x2026)) && seen[2].shown.endsWith("am Bach/"))
        << seen[2].shown.toStdString();
    EXPECT_EQ(seen[2].current, "1"); // b.jpg of the deep folder
    EXPECT_EQ(seen[2].all, "2");
    // z.jpg: the top folder again, with its one picture so far.
    EXPECT_EQ(seen[3].tip, cd + "/");
    EXPECT_EQ(seen[3].current, "1");
    EXPECT_EQ(seen[3].all, "3");
    EXPECT_FALSE(picture("z.jpg", "B_ID").isNull());
}
