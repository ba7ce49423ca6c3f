// The import doors on the main window: the hot folder with its groups, presets and sub-folders,
// its safety rules and its handling of files that fail, the import dialog, drops and versions.
#include "database/dbhelpers.h"
#include "importer/placement.h"
#include "mainwindow/tf_main.h"
#include "platform/paths/writefailure.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"

#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSet>
#include <QSpinBox>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>
#include <QUrl>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include <functional>

namespace {

class Doors : public ::testing::Test
{
public:
    void SetUp() override
    {
        catalogue.connect();
        PrepareImport(dir.filePath("Archiv"));
        F_Main->LogMemo1.setLevel(2);
        F_Main->User_Allow_Insert = true;
        F_Main->TB_Pollen->setEnabled(true);
        F_Main->E_PicName->clear();
        F_Main->E_KeyWord->clear();
        F_Main->E_Counter->setValue(1);
        F_Main->CB_New->setChecked(true);
        F_Main->RefusedHotFiles.clear();
        hot = dir.filePath("hot");
        QDir().mkpath(hot);
        setup.setSettingPath(settings::PathSetting::HotFolder, hot);
        setup.setSettingPath(settings::PathSetting::Duplicates, dir.filePath("Doubletten"));
        setup.E_PresetFile->setText("Preset.txt");
        setup.E_XMLPresetFile->setText("Preset.xml");
        setup.CB_IncludeSubDirs->setChecked(false);
        setup.CB_EraseSubDirs->setChecked(false);
    }
    void TearDown() override
    {
        importsteps::Hook = nullptr;
        paths::InjectedWriteError = nullptr;
        F_Main->Timer1->stop();
        F_Main->TB_Pollen->setChecked(false);
    }

    // A file in the hot folder (or below it) that is old enough to be taken.
    QString put(const QString &name, const QByteArray &bytes, int ageSeconds = 60)
    {
        const QString path = fixtures::writeFile(hot + "/" + name, bytes);
        age(path, ageSeconds);
        return path;
    }
    static void age(const QString &path, int seconds)
    {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadWrite));
        f.setFileTime(QDateTime::currentDateTime().addSecs(-seconds), QFileDevice::FileModificationTime);
    }
    // Switches watching on (one pass at once) and off again.
    void pass()
    {
        F_Main->TB_Pollen->click();
        if (F_Main->TB_Pollen->isChecked())
            F_Main->TB_Pollen->click();
    }
    QVariant value(const QString &name, const char *column)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_PICTURENAME = '%2'")
                          .arg(QString::fromLatin1(column), name));
    }
    int rows() { return scalar("select count(*) from BILDER").toInt(); }
    QStringList left(const QString &folder = QString())
    {
        return QDir(folder.isEmpty() ? hot : folder)
            .entryList(QDir::AllEntries | QDir::NoDotAndDotDot, QDir::Name);
    }

    CatalogueFixture catalogue;
    TF_Setup setup;
    QTemporaryDir dir;
    QString hot;
};

} // namespace

TEST_F(Doors, HotFolderPassesOverGroupsPresetsAndSubFolders)
{
    const QByteArray png = fixtures::png(30, 20);
    const struct Case
    {
        const char *what;
        std::function<void(Doors &)> arrange;
        std::function<void(Doors &)> check;
    } cases[] = {
        { "picture, version and companion",
            [](Doors &t) {
                t.setup.CB_TXTforMeta->setChecked(true);
                t.put("IMG_1.PNG", fixtures::png(31, 20), 90);
                t.put("IMG_1.JPG", fixtures::jpeg({ 70, 50 }), 30);
                t.put("IMG_1.TXT", "Strand\r\n");
            },
            [](Doors &t) {
                const int main = t.value("IMG_1.JPG", "B_ID").toInt();
                ASSERT_GT(main, 0);
                EXPECT_TRUE(t.value("IMG_1.JPG", "B_PARENT_ID").isNull());
                EXPECT_EQ(t.value("IMG_1.PNG", "B_PARENT_ID").toInt(), main);
                EXPECT_EQ(t.value("IMG_1.JPG", "B_KEYWORDS").toString(), "Strand\r\n");
                EXPECT_EQ(scalar("select count(*) from BILDER where B_FILENAME like '%.TXT'").toInt(), 0);
                EXPECT_TRUE(t.left().isEmpty());
                t.setup.CB_TXTforMeta->setChecked(false);
            } },
        { "group without a JPG: the oldest file leads",
            [&png](Doors &t) {
                t.put("b.jpeg", fixtures::jpeg({ 72, 50 }), 30);
                t.put("b.png", png, 90);
            },
            [](Doors &t) {
                EXPECT_TRUE(t.value("b.png", "B_PARENT_ID").isNull());
                EXPECT_EQ(t.value("b.jpeg", "B_PARENT_ID").toInt(), t.value("b.png", "B_ID").toInt());
            } },
        { "text preset",
            [](Doors &t) {
                t.put("Preset.txt", "[Vorgaben]\nBildname=Party\nZähler=1\n");
                for (int i = 0; i < 3; ++i)
                    t.put(QStringLiteral("p%1.jpg").arg(i), fixtures::jpeg({ 80 + i, 50 }));
            },
            [](Doors &t) {
                for (const char *name : { "Party_0001", "Party_0002", "Party_0003" })
                    EXPECT_GT(t.value(name, "B_ID").toInt(), 0) << name;
                EXPECT_EQ(F_Main->E_PicName->text(), "Party");
                EXPECT_EQ(F_Main->E_Counter->value(), 4);
                EXPECT_TRUE(t.left().isEmpty());
            } },
        { "text preset in upper case, dated as the settings' template writes dates",
            [](Doors &t) {
                const QString date
                    = QLocale::system().toString(QDate(2019, 3, 4), QLocale::ShortFormat);
                t.put("PRESET.TXT",
                    "[Vorgaben]\nBildname=Feier\nZähler=7\nDatum=" + date.toUtf8() + "\n");
                t.put("f.jpg", fixtures::jpeg({ 90, 50 }));
            },
            [](Doors &t) {
                EXPECT_GT(t.value("Feier_0007", "B_ID").toInt(), 0);
                EXPECT_EQ(t.value("Feier_0007", "B_PICTUREDATE").toDateTime().date(),
                    QDate(2019, 3, 4));
                EXPECT_EQ(F_Main->E_Counter->value(), 8);
                EXPECT_TRUE(t.left().isEmpty());
            } },
        { "XML preset",
            [](Doors &t) {
                t.put("preset.XML",
                    "<xml><defaults><picturename>Fest</picturename><counter>5</counter>"
                    "<new>kaputt</new></defaults></xml>");
                t.put("g.jpg", fixtures::jpeg({ 91, 50 }));
            },
            [](Doors &t) {
                EXPECT_GT(t.value("Fest_0005", "B_ID").toInt(), 0);
                EXPECT_TRUE(t.left().isEmpty());
            } },
        { "presets of sub-folders hold there only; emptied sub-folders go",
            [](Doors &t) {
                t.setup.CB_IncludeSubDirs->setChecked(true);
                t.setup.CB_EraseSubDirs->setChecked(true);
                F_Main->E_PicName->setText("Haupt");
                F_Main->E_Counter->setValue(1);
                t.put("a.jpg", fixtures::jpeg({ 100, 50 }));
                t.put("sub1/Preset.txt", "[Vorgaben]\nBildname=Sub\nZähler=1\n");
                t.put("sub1/s.jpg", fixtures::jpeg({ 101, 50 }));
                t.put("sub2/t.jpg", fixtures::jpeg({ 102, 50 }));
                t.put("z.jpg", fixtures::jpeg({ 103, 50 }));
            },
            [](Doors &t) {
                EXPECT_EQ(t.value("Haupt_0001", "B_FILENAME").toString(), "a.jpg");
                EXPECT_EQ(t.value("Sub_0001", "B_FILENAME").toString(), "s.jpg");
                // No number is used twice: the counter goes on after the sub-folder.
                EXPECT_EQ(t.value("Haupt_0002", "B_FILENAME").toString(), "t.jpg");
                EXPECT_EQ(t.value("Haupt_0003", "B_FILENAME").toString(), "z.jpg");
                EXPECT_EQ(F_Main->E_PicName->text(), "Haupt");
                EXPECT_EQ(F_Main->E_Counter->value(), 4);
                EXPECT_TRUE(t.left().isEmpty());
                F_Main->E_PicName->clear();
            } },
        { "the duplicates folder, hidden files, pipes and folder links are left alone",
            [](Doors &t) {
                t.setup.setSettingPath(settings::PathSetting::Duplicates, t.hot + "/Doubletten");
                t.put("Doubletten/d.jpg", fixtures::jpeg({ 110, 50 }));
                t.put(".versteckt.jpg", fixtures::jpeg({ 111, 50 }));
                // A pipe would block a read for ever.
                ASSERT_EQ(::mkfifo(QFile::encodeName(t.hot + "/rohr.jpg").constData(), 0600), 0);
                fixtures::writeFile(t.dir.filePath("woanders/w.jpg"), fixtures::jpeg({ 112, 50 }));
                ASSERT_TRUE(QFile::link(t.dir.filePath("woanders"), t.hot + "/verweis"));
            },
            [](Doors &t) {
                EXPECT_TRUE(t.value("w.jpg", "B_ID").isNull());
                EXPECT_TRUE(QFileInfo::exists(t.dir.filePath("woanders/w.jpg")));
                QFile::remove(t.hot + "/rohr.jpg");
                QFile::remove(t.hot + "/verweis");
                EXPECT_EQ(t.left(t.hot + "/Doubletten"), QStringList { "d.jpg" });
                EXPECT_TRUE(QFileInfo::exists(t.hot + "/.versteckt.jpg"));
                EXPECT_TRUE(t.value("d.jpg", "B_ID").isNull());
                QFile::remove(t.hot + "/.versteckt.jpg");
                QDir(t.hot + "/Doubletten").removeRecursively();
                t.setup.setSettingPath(settings::PathSetting::Duplicates, t.dir.filePath("Doubletten"));
            } },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        c.arrange(*this);
        {
            ScriptedDialogs dialogs;
            pass();
        }
        c.check(*this);
        EXPECT_FALSE(F_Main->Timer1->isActive());
    }
    // A folder holding the archive root is never entered, even when a scan is asked to.
    setup.CB_IncludeSubDirs->setChecked(true);
    const int before = rows();
    ScriptedDialogs dialogs;
    F_Main->ImportDir(dir.path() + "/");
    EXPECT_EQ(rows(), before);
    EXPECT_TRUE(QDir(dir.filePath("Archiv")).exists());
}

TEST_F(Doors, WatchingIsRefusedForMissingOrArchiveFolders)
{
    const QString archive = dir.filePath("Archiv");
    QDir().mkpath(archive + "/inner");
    const struct
    {
        QString folder;
        const char *message;
    } cases[] = {
        { "", "Kein überwachter Ordner definiert" },
        { dir.filePath("fehlt"), "Kein überwachter Ordner definiert" },
        { archive, "darf nicht im Archiv liegen oder es enthalten" },
        { archive + "/inner", "darf nicht im Archiv liegen oder es enthalten" },
        { dir.path(), "darf nicht im Archiv liegen oder es enthalten" },
        { dir.filePath("Doubletten"), "darf nicht im Archiv liegen oder es enthalten" },
    };
    QDir().mkpath(dir.filePath("Doubletten"));
    for (const auto &c : cases) {
        setup.setSettingPath(settings::PathSetting::HotFolder, c.folder);
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QString::fromUtf8(c.message));
        F_Main->TB_Pollen->click();
        EXPECT_FALSE(F_Main->TB_Pollen->isChecked()) << c.folder.toStdString();
        EXPECT_FALSE(F_Main->Timer1->isActive());
    }

    // Structured keywords without XML defaults: the question's cancel leaves watching off.
    setup.setSettingPath(settings::PathSetting::HotFolder, hot);
    put("x.jpg", fixtures::jpeg());
    F_Main->CB_XMLStichworte->setChecked(true);
    F_Main->XMLDefaultChanged = false;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("keine XML Vorgabewerte", dialogs::Answer::Cancel);
        F_Main->TB_Pollen->click();
    }
    EXPECT_FALSE(F_Main->TB_Pollen->isChecked());
    EXPECT_EQ(left(), QStringList { "x.jpg" });
    F_Main->CB_XMLStichworte->setChecked(false);

    // A folder whose path merely begins like the hot folder's is no hot folder: the dialog
    // import copies its file and keeps it.
    const QString beside = fixtures::writeFile(hot + "2/c.jpg", fixtures::jpeg({ 66, 44 }));
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles({ beside });
        F_Main->A_import->setEnabled(true);
        F_Main->A_import->trigger();
    }
    EXPECT_GT(value("c.jpg", "B_ID").toInt(), 0);
    EXPECT_TRUE(QFileInfo::exists(beside));
}

TEST_F(Doors, FilesThatFailAloneStayAndTheWatchGoesOn)
{
    QByteArray broken = fixtures::jpeg().left(4);
    broken += QByteArray(3000, 'x');
    put("kaputt.jpg", broken);
    put("notiz.txt", "kein Bild");
    put("halb.jpg", fixtures::truncated(fixtures::jpeg({ 300, 200 }), 0.8)); // cut short
    put("z1.jpg", fixtures::jpeg({ 61, 40 }));
    put("z1.tif", fixtures::tiff(200, 150)); // directory past the first 64 KiB
    put("neu.jpg", fixtures::jpeg({ 62, 40 }), 0); // still being copied in
    {
        ScriptedDialogs dialogs; // no message: the hot folder runs unattended
        F_Main->TB_Pollen->click();
    }
    EXPECT_TRUE(F_Main->TB_Pollen->isChecked());
    EXPECT_TRUE(F_Main->Timer1->isActive());
    EXPECT_EQ(left(), (QStringList { "halb.jpg", "kaputt.jpg", "neu.jpg", "notiz.txt" }));
    EXPECT_GT(value("z1.jpg", "B_ID").toInt(), 0);
    EXPECT_EQ(value("z1.tif", "B_PARENT_ID").toInt(), value("z1.jpg", "B_ID").toInt());
    EXPECT_EQ(catalogue.countLogLines("Hotfolder: Datei nicht importiert"), 3);
    EXPECT_EQ(catalogue.countLogLines("Bild ist beschädigt und kann nicht gelesen werden: "
                                      + hot + "/halb.jpg"),
        2); // the import's line and the hot folder's
    EXPECT_TRUE(F_Main->StatusText(1).startsWith("Datei nicht importiert: "));

    // The next pass takes the settled file and a new one, and leaves the failed ones alone.
    age(hot + "/neu.jpg", 10);
    put("z2.jpg", fixtures::jpeg({ 63, 40 }));
    {
        ScriptedDialogs dialogs;
        F_Main->Timer1Timer();
    }
    EXPECT_EQ(left(), (QStringList { "halb.jpg", "kaputt.jpg", "notiz.txt" }));
    EXPECT_EQ(catalogue.countLogLines("Hotfolder: Datei nicht importiert"), 3);
    EXPECT_TRUE(F_Main->Timer1->isActive());
    EXPECT_EQ(rows(), 4);

    // A changed file is tried again.
    put("notiz.txt", "immer noch kein Bild", 30);
    {
        ScriptedDialogs dialogs;
        F_Main->Timer1Timer();
    }
    EXPECT_EQ(catalogue.countLogLines("Hotfolder: Datei nicht importiert"), 4);
}

// The archive's disk runs full after the first picture: the import says so once, naming the
// archive folder and what is still free there (never as a missing archive structure), takes no
// further file and leaves every file it did not take where it was, the hot folder's included.
TEST_F(Doors, AFullArchiveDiskEndsTheImportOnceByItsCause)
{
    const QString root = QDir::cleanPath(dir.filePath("Archiv"));
    std::atomic<bool> full = false;
    // Copies staged ahead never fit, so that every file is copied by its import in turn.
    paths::InjectedWriteError = [&](const QString &path) {
        const QFileInfo written(QDir::cleanPath(path));
        if (!written.absoluteFilePath().startsWith(root + "/"))
            return 0;
        const bool stagedAhead = written.absolutePath() == root
            && written.fileName().startsWith(QLatin1String(".import-"));
        return stagedAhead || full ? ENOSPC : 0;
    };
    importsteps::Hook = [&](const char *step) {
        if (std::strcmp(step, "committed") == 0)
            full = true;
    };
    const QStringList names { "a.png", "b.png", "c.png", "d.png" };
    for (const bool hotFolder : { false, true }) {
        SCOPED_TRACE(hotFolder ? "hot folder" : "import dialog");
        full = false;
        exec("delete from BILDER");
        QDir(root).removeRecursively();
        QDir().mkpath(root);
        const QString from = hotFolder ? hot : dir.filePath("karte");
        QStringList files;
        for (int i = 0; i < names.size(); ++i)
            files << (hotFolder
                    ? put(names[i], fixtures::png(30 + i, 20))
                    : fixtures::writeFile(from + "/" + names[i], fixtures::png(30 + i, 20)));
        {
            ScriptedDialogs dialogs;
            if (hotFolder) {
                dialogs.expectMessage("ist voll");
                pass();
            } else {
                dialogs.expectOpenFiles(files).expectMessage("ist voll");
                F_Main->A_import->setEnabled(true);
                F_Main->A_import->trigger();
            }
            ASSERT_EQ(dialogs.shownMessages().size(), 1);
            const QString shown = dialogs.shownMessages().first();
            EXPECT_TRUE(shown.contains(root + "/bilder_")) << shown.toStdString();
            EXPECT_TRUE(shown.contains("noch ")) << shown.toStdString();
            EXPECT_FALSE(shown.contains("Archivstruktur")) << shown.toStdString();
        }
        EXPECT_EQ(rows(), 1);
        EXPECT_GT(value("a.png", "B_ID").toInt(), 0);
        // The files not taken stay; from the hot folder only the one taken went.
        for (int i = 1; i < files.size(); ++i)
            EXPECT_TRUE(QFileInfo::exists(files[i])) << files[i].toStdString();
        EXPECT_EQ(QFileInfo::exists(files[0]), !hotFolder);
        // Nothing but the taken picture in the archive: no copy, staged or not, of the others.
        QStringList archived;
        for (QDirIterator it(root, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
             it.hasNext();)
            archived << QFileInfo(it.next()).fileName();
        EXPECT_EQ(archived, QStringList { "a.png" });
        EXPECT_EQ(
            catalogue.countLogLines(hotFolder
                    ? "[E01 0001] Hotfolder: Fehler im Dateisystem, Überwachung abgebrochen - "
                    : "[E01 0009] Dateiimport Fehler in der Struktur - "),
            1);
        EXPECT_FALSE(F_Main->TB_Pollen->isChecked());
    }
    EXPECT_EQ(catalogue.countLogLines("ist voll"), 2 * 2); // the import's line and the door's
    EXPECT_EQ(catalogue.countLogLines("Archivstruktur existiert nicht"), 0);
    paths::InjectedWriteError = nullptr;
}

// Names typed into the import dialog: every one that names a file is imported, and those that
// name none are named in one message.
TEST_F(Doors, NamesTheImportDialogCannotFindAreNamedAsRefused)
{
    const QString a = fixtures::writeFile(dir.filePath("karte/a.jpg"), fixtures::jpeg({ 41, 30 }));
    const QString b = fixtures::writeFile(dir.filePath("karte/b.jpg"), fixtures::jpeg({ 42, 30 }));
    const QString missing = dir.filePath("karte/fehlt.jpg");
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles({ a, missing, b }).expectMessage("fehlt.jpg");
        F_Main->A_import->setEnabled(true);
        F_Main->A_import->trigger();
        ASSERT_EQ(dialogs.shownMessages().size(), 1);
        EXPECT_TRUE(dialogs.shownMessages().first().startsWith("Diese Datei gibt es nicht"));
    }
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(catalogue.countLogLines("Datei nicht gefunden, nicht importiert: " + missing), 1);
}

// The hot-folder button names what it does and whether it is on, also after an import error
// switched watching off.
TEST_F(Doors, HotFolderButtonSaysWhetherWatchingIsOn)
{
    const auto shows = [](bool on) {
        const QToolButton *button = F_Main->TB_Pollen;
        EXPECT_EQ(button->isChecked(), on);
        EXPECT_EQ(button->text(), on ? "Überwachen: Ein" : "Überwachen: Aus");
        EXPECT_EQ(button->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);
        EXPECT_TRUE(button->toolTip().contains(on ? "ist eingeschaltet" : "ist ausgeschaltet"))
            << button->toolTip().toStdString();
    };
    shows(false);
    F_Main->TB_Pollen->click();
    shows(true);
    F_Main->TB_Pollen->click();
    shows(false);

    F_Main->TB_Pollen->click();
    setup.setSettingPath(settings::PathSetting::ArchiveRoot, dir.filePath("fehlt"));
    put("a.jpg", fixtures::jpeg());
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Archivstruktur existiert nicht");
        F_Main->Timer1Timer();
    }
    shows(false);
    EXPECT_FALSE(F_Main->Timer1->isActive());
}

// A broken XML preset stays in the folder; it is logged and shown once, not at every pass, and
// again when the user changes it. A text preset that is no file (a pipe put in its place after
// the folder was listed) is refused and removed: the log says it was not read, and not that the
// presets changed.
TEST_F(Doors, BrokenPresetsAreReportedAndNotTakenAsRead)
{
    put("Preset.xml", "<xml><defaults><picturename>Fest");
    const QString logged = QStringLiteral("[E01 0017] XML Datei fehlerhaft");
    {
        ScriptedDialogs dialogs;
        F_Main->TB_Pollen->click();
        F_Main->Timer1Timer();
    }
    EXPECT_EQ(catalogue.countLogLines(logged), 1);
    EXPECT_EQ(F_Main->StatusText(1), QStringLiteral("Vorgabedatei fehlerhaft: Preset.xml"));
    EXPECT_EQ(left(), (QStringList { "Preset.xml" }));

    put("Preset.xml", "<xml><defaults><picturename>Fest</picturename>", 30);
    {
        ScriptedDialogs dialogs;
        F_Main->Timer1Timer();
    }
    EXPECT_EQ(catalogue.countLogLines(logged), 2);

    const QString pipe = hot + "/Preset.txt";
    ASSERT_EQ(::mkfifo(QFile::encodeName(pipe).constData(), 0600), 0);
    F_Main->E_PicName->setText("Vorher");
    F_Main->ReadPresetFile(pipe);
    EXPECT_EQ(catalogue.countLogLines("[E01 0017] Vorgabedatei nicht gelesen: "), 1);
    EXPECT_EQ(catalogue.countLogLines("[M01 0113]"), 0);
    EXPECT_EQ(F_Main->E_PicName->text(), "Vorher");
    EXPECT_FALSE(QFileInfo::exists(pipe));
    // A readable one is read and said so.
    put("Preset.txt", "[Vorgaben]\nBildname=Gelesen\n");
    F_Main->ReadPresetFile(pipe);
    EXPECT_EQ(catalogue.countLogLines("[M01 0113] Vorgaben für neue Bilder über PRESET.TXT geändert"), 1);
    EXPECT_EQ(F_Main->E_PicName->text(), "Gelesen");
}

// Links are never followed: neither a picture elsewhere nor a system file is read, nor a preset
// behind a link. A name that is no UTF-8 stays and is named, escaped. Each is logged once, not
// on every pass.
TEST_F(Doors, LinksAndUndecodableNamesArePassedOverAndNamedOnce)
{
    const QString outside = fixtures::writeFile(dir.filePath("aussen/bild.jpg"), fixtures::jpeg({ 64, 40 }));
    const QString outsidePreset = fixtures::writeFile(dir.filePath("aussen/Preset.txt"),
        "[Vorgaben]\nBildname=Verlinkt\n");
    ASSERT_TRUE(QFile::link(outside, hot + "/link.jpg"));
    ASSERT_TRUE(QFile::link("/etc/passwd", hot + "/passwd.jpg"));
    ASSERT_TRUE(QFile::link(outsidePreset, hot + "/Preset.txt"));
    ASSERT_TRUE(QFile::link(dir.filePath("aussen"), hot + "/ordner"));
    setup.CB_IncludeSubDirs->setChecked(true);
    const QByteArray latin1 = QFile::encodeName(hot) + "/K\xf6ln.jpg";
    {
        FILE *file = std::fopen(latin1.constData(), "w");
        ASSERT_NE(file, nullptr);
        const QByteArray bytes = fixtures::jpeg({ 65, 40 });
        std::fwrite(bytes.constData(), 1, size_t(bytes.size()), file);
        std::fclose(file);
        struct timespec times[2] = { { 0, UTIME_NOW }, { std::time(nullptr) - 60, 0 } };
        ::utimensat(AT_FDCWD, latin1.constData(), times, 0);
    }
    put("echt.jpg", fixtures::jpeg({ 66, 40 }));

    for (int i = 0; i < 2; ++i) {
        ScriptedDialogs dialogs;
        pass();
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_GT(value("echt.jpg", "B_ID").toInt(), 0);
    EXPECT_EQ(F_Main->E_PicName->text(), QString()); // the linked preset was not read
    EXPECT_TRUE(QFileInfo::exists(outside));
    EXPECT_TRUE(QFileInfo::exists(outsidePreset));
    const QStringList stayed = left();
    EXPECT_EQ(QSet<QString>(stayed.begin(), stayed.end()),
        (QSet<QString> { "link.jpg", "ordner", "passwd.jpg", "Preset.txt" }));
    // Qt cannot name the undecodable file, nor remove it with the test's folder.
    EXPECT_EQ(::unlink(latin1.constData()), 0);
    EXPECT_EQ(catalogue.countLogLines("[M01 0118] Hotfolder: Verknüpfung übergangen: "), 3);
    EXPECT_EQ(catalogue.countLogLines("Hotfolder: Verknüpfung übergangen: " + hot + "/passwd.jpg"), 1);
    EXPECT_EQ(catalogue.countLogLines("[M01 0118] Hotfolder: Verknüpfung auf Ordner übergangen: "
                  + hot + "/ordner"),
        1);
    EXPECT_EQ(catalogue.countLogLines("[E01 0029] Hotfolder: Datei nicht importiert, der Name ist "
                                      "kein gültiges UTF-8: "
            + hot + "/K\\xF6ln.jpg"),
        1);
    EXPECT_EQ(F_Main->StatusText(1), "Datei nicht importiert: K\\xF6ln.jpg");
}

// A link or another file put in a listed file's place between the listing and the import is
// never read: the file is opened without following links and must be the one listed, and the
// size, checksum and copy come from that one descriptor. Nothing of the outside file reaches the
// archive, and every row's size is that of its archived file.
TEST_F(Doors, FileSwappedAfterTheListingIsNotRead)
{
    const QByteArray outsideBytes = fixtures::jpeg({ 640, 480, 95 });
    const struct
    {
        const char *what;
        bool link; // else another regular file is renamed over the name
    } cases[] = { { "link", true }, { "other file", false } };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString outside = fixtures::writeFile(dir.filePath("aussen/geheim.jpg"), outsideBytes);
        const QString swapped = put("a.jpg", fixtures::jpeg({ 70, 40 }));
        put("b.jpg", fixtures::jpeg({ 71, 40 }));
        bool done = false;
        importsteps::Hook = [&](const char *step) {
            if (done || QLatin1String(step) != QLatin1String("listed"))
                return;
            done = true;
            QFile::remove(swapped);
            if (c.link)
                ASSERT_TRUE(QFile::link(outside, swapped));
            else
                ASSERT_TRUE(QFile::rename(outside, swapped));
        };
        {
            ScriptedDialogs dialogs;
            pass();
        }
        importsteps::Hook = nullptr;
        ASSERT_TRUE(done);
        EXPECT_GT(value("b.jpg", "B_ID").toInt(), 0);
        EXPECT_TRUE(value("a.jpg", "B_ID").isNull());
        EXPECT_EQ(catalogue.countLogLines("[E01 0029] Hotfolder: Datei nicht importiert: " + swapped),
            c.link ? 1 : 2);
        int archived = 0;
        QDirIterator files(dir.filePath("Archiv"), QDir::Files | QDir::Hidden,
            QDirIterator::Subdirectories);
        while (files.hasNext()) {
            const QFileInfo file(files.next());
            QFile f(file.absoluteFilePath());
            ASSERT_TRUE(f.open(QIODevice::ReadOnly));
            EXPECT_FALSE(f.readAll() == outsideBytes) << file.absoluteFilePath().toStdString();
            if (file.path().endsWith("/LoRes") || file.fileName() == "Archiv.htm")
                continue;
            ++archived;
            EXPECT_EQ(scalar(QStringLiteral("select B_FILESIZE from BILDER where B_FILENAME = '%1'")
                                 .arg(file.fileName()))
                          .toLongLong(),
                file.size())
                << file.fileName().toStdString();
        }
        EXPECT_EQ(archived, rows());
        EXPECT_TRUE(QFileInfo(swapped).isSymLink() || QFileInfo(swapped).isFile());
        if (c.link) {
            EXPECT_TRUE(QFileInfo::exists(outside));
        }
        QFile::remove(swapped);
        QFile::remove(outside);
    }
}

// A name that fills a whole name component (255 bytes) is taken like any other, also when it is
// already taken in the archive and the next free name has to be shortened to fit; watching goes
// on.
TEST_F(Doors, LongestNamesAreTakenAndWatchingGoesOn)
{
    const QString longName = QString(251, QLatin1Char('x')) + ".jpg";
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    put(longName, fixtures::jpeg({ 72, 40 }));
    put("normal.jpg", fixtures::jpeg({ 73, 40 }));
    {
        ScriptedDialogs dialogs;
        F_Main->TB_Pollen->click();
    }
    EXPECT_TRUE(F_Main->TB_Pollen->isChecked());
    EXPECT_TRUE(F_Main->Timer1->isActive());
    EXPECT_EQ(rows(), 2);
    EXPECT_EQ(left(), QStringList());

    // The same name once more: the archive holds it, and the name with its counter is shortened.
    put(longName, fixtures::jpeg({ 74, 40 }));
    {
        ScriptedDialogs dialogs;
        F_Main->Timer1Timer();
    }
    EXPECT_TRUE(F_Main->TB_Pollen->isChecked());
    EXPECT_EQ(rows(), 3);
    EXPECT_EQ(left(), QStringList());
    const QString shortened = QString(250, QLatin1Char('x')) + "1.jpg";
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILDER where B_FILENAME = '%1'")
                         .arg(shortened))
                  .toInt(),
        1);
    EXPECT_EQ(catalogue.countLogLines("Überwachung abgebrochen"), 0);
    EXPECT_EQ(catalogue.countLogLines("[E01 0029]"), 0);
}

TEST_F(Doors, LongNameOfAFilePassedOverStaysReadableInTheStatusLine)
{
    // 255 bytes: "Sommerfest_", 118 times "ä" (two bytes each), "Ende.jpg".
    const QString longName = "Sommerfest_" + QString(118, QChar(0xe4)) + "Ende.jpg";
    ASSERT_EQ(QFile::encodeName(longName).size(), 255);
    QByteArray broken = fixtures::jpeg().left(4);
    broken += QByteArray(3000, 'x');
    put(longName, broken);
    {
        ScriptedDialogs dialogs;
        F_Main->TB_Pollen->click();
    }
    EXPECT_EQ(left(), QStringList { longName });
    // The log names the file in full; the status line keeps its start and its ending.
    EXPECT_EQ(catalogue.countLogLines("Hotfolder: Datei nicht importiert: " + hot + "/" + longName), 1);
    const QString status = F_Main->StatusText(1);
    EXPECT_TRUE(status.startsWith("Datei nicht importiert: Sommerfest_ä")) << qPrintable(status);
    EXPECT_TRUE(status.endsWith("ääEnde.jpg")) << qPrintable(status);
    EXPECT_LE(status.size(), 90) << qPrintable(status);
    EXPECT_EQ(TF_Main::StatusFileName("kurz.jpg"), "kurz.jpg");
}

TEST_F(Doors, SwitchingOffOrDroppingDuringAPass)
{
    for (int i = 0; i < 3; ++i)
        put(QStringLiteral("w%1.jpg").arg(i), fixtures::jpeg({ 50 + i, 40 }));
    const QString dropped = fixtures::writeFile(dir.filePath("drop/d.jpg"), fixtures::jpeg({ 49, 40 }));
    int finished = 0;
    ScriptedDialogs dialogs;
    dialogs.expectMessage("Es läuft bereits ein Import.");
    importsteps::Hook = [&](const char *step) {
        if (QLatin1String(step) == QLatin1String("posting") && finished == 0)
            F_Main->DropFileTarget1Drop({ QUrl::fromLocalFile(dropped) });
        if (QLatin1String(step) == QLatin1String("finished") && ++finished == 1)
            F_Main->TB_Pollen->click(); // the user switches watching off
    };
    F_Main->TB_Pollen->click();
    importsteps::Hook = nullptr;
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(left().size(), 2);
    EXPECT_FALSE(F_Main->TB_Pollen->isChecked());
    EXPECT_FALSE(F_Main->Timer1->isActive());
    EXPECT_TRUE(value("d.jpg", "B_ID").isNull());

    // A timer tick while another import runs waits and stays armed.
    F_Main->Timer1->start();
    F_Main->DoorBusy = true;
    F_Main->Timer1Timer();
    F_Main->DoorBusy = false;
    EXPECT_TRUE(F_Main->Timer1->isActive());
    EXPECT_EQ(left().size(), 2);
}

TEST_F(Doors, DropsAndVersions)
{
    const QString a = fixtures::writeFile(dir.filePath("drop/a.jpg"), fixtures::jpeg({ 44, 33 }));
    const QString t = fixtures::writeFile(dir.filePath("drop/t.tif"), fixtures::tiff(200, 150));
    const QString folder = dir.filePath("drop/ordner");
    QDir().mkpath(folder);
    F_Main->User_Allow_Insert = false;
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage("Sie haben keine Rechte Bilder einzufügen");
        F_Main->DropFileTarget1Drop({ QUrl::fromLocalFile(a) });
    }
    EXPECT_EQ(rows(), 0);
    F_Main->User_Allow_Insert = true;
    {
        ScriptedDialogs dialogs;
        F_Main->DropFileTarget1Drop({ QUrl::fromLocalFile(folder), QUrl("ftp://host/b.jpg"),
            QUrl::fromLocalFile(a), QUrl::fromLocalFile(t) });
    }
    EXPECT_EQ(rows(), 2);
    EXPECT_TRUE(QFileInfo::exists(a)); // copied: not from the hot folder
    EXPECT_EQ(catalogue.countLogLines("übergangen"), 2);

    // A version of the current picture.
    F_Main->A_ModeAllPicsExecute();
    db::Dataset *current = DM->DS_AlleBilder.dataset();
    ASSERT_TRUE(current && !current->isEmpty());
    const int parent = current->fieldByName("B_ID").asInteger();
    const QString v = fixtures::writeFile(dir.filePath("drop/v.png"), fixtures::png(20, 20));
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles({ v });
        F_Main->Import_AssortedClick();
    }
    EXPECT_EQ(value("v.png", "B_PARENT_ID").toInt(), parent);
}

// The import dialog opens where the user keeps his pictures (his picture folder, else his
// home), then in the folder he last imported from, also after a new start of the program; a
// folder that has gone since is not offered. Its filter lists documents and videos too.
TEST_F(Doors, ImportDialogStartsInThePictureFolderAndRemembersTheLastOne)
{
    const QString home = catalogue.home().home();
    const QString pictures = home + "/Pictures";
    const QString card = dir.filePath("karte/DCIM");
    const QString a = fixtures::writeFile(card + "/a.jpg", fixtures::jpeg({ 40, 30 }));
    F_Main->LastImportFolder.clear();
    QDir(pictures).removeRecursively();
    const auto startFolder = [](const std::function<void()> &door) {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles({});
        door();
        return dialogs.openedChoosers().empty() ? QString() : dialogs.openedChoosers().back().dir;
    };
    const auto importDialog = [] {
        F_Main->A_import->setEnabled(true);
        F_Main->A_import->trigger();
    };

    EXPECT_EQ(startFolder(importDialog), home);
    QDir().mkpath(pictures);
    EXPECT_EQ(startFolder(importDialog), pictures);
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles({ a });
        importDialog();
        ASSERT_EQ(dialogs.openedChoosers().size(), 1u);
        const QString filter = dialogs.openedChoosers().front().filter;
        for (const char *pattern : { "*.pdf", "*.PDF", "*.mp4", "*.MOV", "*.jpg" })
            EXPECT_TRUE(filter.section(";;", 0, 0).contains(QString::fromLatin1(pattern)))
                << pattern;
    }
    EXPECT_EQ(rows(), 1);
    EXPECT_EQ(startFolder(importDialog), card);

    // Kept with the user's settings: a new start of the program opens there as well, and the
    // versions door shares the folder.
    F_Main->WriteUserDefaults();
    F_Main->LastImportFolder.clear();
    F_Main->ReadUserDefaults();
    F_Main->A_ModeAllPicsExecute();
    EXPECT_EQ(startFolder([] { F_Main->Import_AssortedClick(); }), card);

    // The card was taken out.
    QDir(dir.filePath("karte")).removeRecursively();
    EXPECT_EQ(startFolder(importDialog), pictures);
}

// "Importierte Bilder sofort zeigen": after each picture the window shows the picture just
// imported, and the position texts of the main window and the viewer count the imported
// pictures, whatever mode was browsed before.
TEST_F(Doors, ShownImportsEndOnTheNewestPictureCountedInTheirOwnMode)
{
    F_Main->ShowImportDirect = true;
    QStringList files;
    for (const char *name : { "eins.jpg", "zwei.jpg", "drei.jpg" })
        files << fixtures::writeFile(dir.filePath("quelle/") + name, fixtures::jpeg({ 48, 32 }));
    const auto shownName = [] {
        db::Dataset *shown = DM->DS_AlleBilder.dataset();
        return shown && shown->active() && !shown->isEmpty()
            ? shown->fieldByName("B_PICTURENAME").asString()
            : QString();
    };
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles(files.mid(0, 1));
        F_Main->A_import->setEnabled(true);
        F_Main->A_import->trigger();
    }
    EXPECT_EQ(F_Main->DatasetMode, 5);
    EXPECT_EQ(shownName(), "eins.jpg");
    EXPECT_EQ(F_Main->StatusText(3), "Bild 1 von 1");

    // Browsing all pictures in between does not lend its count to the next import.
    exec("insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME) values (gen_id(B_ID_GEN, 1), "
         "'alt.jpg', 'alt.jpg')");
    F_Main->A_ModeAllPicsExecute();
    ASSERT_EQ(F_Main->StatusText(3), "Bild 1 von 2");
    {
        ScriptedDialogs dialogs;
        dialogs.expectOpenFiles(files.mid(1));
        F_Main->A_import->trigger();
    }
    EXPECT_EQ(F_Main->DatasetMode, 5);
    EXPECT_EQ(shownName(), "drei.jpg");
    EXPECT_EQ(F_Main->StatusText(3), "Bild 3 von 3");

    TF_HiRes viewer;
    viewer.show();
    EXPECT_EQ(viewer.StatusPanel(0)->text(), "Bild 3 von 3");
    DM->DS_AlleBilder.dataset()->prior();
    EXPECT_EQ(shownName(), "zwei.jpg");
    EXPECT_EQ(F_Main->StatusText(3), "Bild 2 von 3");
    EXPECT_EQ(viewer.StatusPanel(0)->text(), "Bild 2 von 3");
    viewer.hide();
}
