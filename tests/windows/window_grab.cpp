// Offscreen grabs of the program's windows at their default sizes, on a catalogue with a few
// pictures imported the way a user imports them (photographs with camera data, keywords and a
// position, a PDF document, a video), a personal folder and a GPS track:
//
//   window-grab OUTDIR [CLASSNAME...]
//
// Writes OUTDIR/<class name>.png for every window of the creation order (or only the named ones)
// and a few further views: the main window with the gallery strip, the viewer on the video, the
// search dialog with every panel rolled out, the backup dialog as the archive structure window
// runs it (the pictures' directory is backed up before the windows are grabbed, then one more
// picture comes in), the restore dialogs as that window opens them, the resample dialog after
// its "800 * 600" button. Each line of the output names a file and the size
// of the window it shows. Messages the windows raise are written to the standard error.
#include "../support/toolusage.h"
#include "app/formcreation.h"
#include "app/germantexts.h"
#include "archive/tf_archivstruktur.h"
#include "archive/tf_protokoll.h"
#include "controls/customskins.h"
#include "controls/formlookup.h"
#include "controls/tinfodialog.h"
#include "database/tdm.h"
#include "export/tf_galeriegrid.h"
#include "geo/gpximport.h"
#include "importer/archivedirectory.h"
#include "importer/hotfolder.h"
#include "keywords/tf_keywordtree.h"
#include "mainwindow/tf_main.h"
#include "mainwindow/tf_persfolder.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "search/tf_bildserien.h"
#include "search/tf_suchen2.h"
#include "settings/settingpaths.h"
#include "settings/settingstable.h"
#include "settings/setupstore.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "users/userrights.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QHash>
#include <QImage>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QProcess>
#include <QPushButton>
#include <QRadialGradient>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QThread>
#include <QTreeWidget>
#include <QTimeZone>
#include <QTreeWidgetItemIterator>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <functional>
#include <optional>
#include <utility>

namespace {

// Lets the windows finish their layouts, timers and loads.
void settle(int ms = 400)
{
    QElapsedTimer timer;
    timer.start();
    while (timer.elapsed() < ms) {
        QCoreApplication::processEvents(QEventLoop::AllEvents, 50);
        QThread::msleep(10);
    }
}

// A landscape-like picture: sky, sun, hills and a lake, so that previews look like photographs.
QImage landscape(int width, int height, int variant)
{
    QImage picture(width, height, QImage::Format_RGB888);
    QPainter p(&picture);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor skies[] = { QColor(90, 150, 230), QColor(240, 150, 80), QColor(60, 70, 120),
        QColor(150, 190, 220) };
    QLinearGradient sky(0, 0, 0, height * 0.6);
    sky.setColorAt(0, skies[variant % 4].darker(130));
    sky.setColorAt(1, skies[variant % 4].lighter(140));
    p.fillRect(picture.rect(), sky);
    QRadialGradient sun(width * (0.2 + 0.15 * variant), height * 0.25, height * 0.12);
    sun.setColorAt(0, QColor(255, 250, 210));
    sun.setColorAt(1, QColor(255, 250, 210, 0));
    p.fillRect(picture.rect(), sun);
    for (int layer = 0; layer < 3; ++layer) {
        QPainterPath hills;
        hills.moveTo(0, height);
        for (int x = 0; x <= width; x += width / 16) {
            const double y = height * (0.45 + 0.1 * layer)
                + height * 0.08 * std::sin((x + variant * 97 + layer * 53) / (width / 5.0));
            hills.lineTo(x, y);
        }
        hills.lineTo(width, height);
        p.fillPath(hills, QColor(40 + 30 * layer, 110 - 20 * layer + 10 * variant, 50));
    }
    QLinearGradient lake(0, height * 0.8, 0, height);
    lake.setColorAt(0, QColor(50, 90, 140));
    lake.setColorAt(1, QColor(20, 40, 80));
    p.fillRect(QRectF(0, height * 0.82, width, height * 0.18), lake);
    return picture;
}

struct Photo
{
    const char *file;
    int variant;
    const char *taken; // EXIF "YYYY:MM:DD HH:MM:SS"
    const char *title; // IPTC object name
    const char *keywords; // IPTC keywords, comma separated
};

const Photo kPhotos[] = {
    { "IMG_4711.JPG", 0, "2024:06:14 09:12:31", "Morgen am See", "Urlaub, See, Morgen" },
    { "IMG_4712.JPG", 1, "2024:06:14 19:45:02", "Sonnenuntergang", "Urlaub, Abendstimmung" },
    { "IMG_4730.JPG", 2, "2024:06:15 22:03:10", "Nacht über den Hügeln", "Nacht, Hügel" },
    { "DSC_0042.JPG", 3, "2024:07:02 13:30:00", "Wanderung", "Wandern, Berge, Sommer" },
};

// Camera data as a camera writes it, through the Exiv2 program of the machine.
void addCameraData(const QString &path, const Photo &photo)
{
    QProcess exiv2;
    exiv2.start(QStringLiteral("exiv2"),
        { QStringLiteral("-M"), QStringLiteral("set Exif.Image.Make Pixelkamera Werke"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Image.Model PK-500 Mark II"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Image.Software Firmware Version 1.2.3"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.ExposureTime 1/250"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.FNumber 56/10"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.ISOSpeedRatings 200"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.FocalLength 350/10"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.ExposureBiasValue -1/3"),
            QStringLiteral("-M"), QStringLiteral("set Exif.Photo.Flash 16"),
            QStringLiteral("-M"),
            QStringLiteral("set Exif.Photo.DateTimeDigitized %1").arg(QLatin1String(photo.taken)),
            QStringLiteral("-M"),
            QStringLiteral("set Exif.Image.DateTime %1").arg(QLatin1String(photo.taken)),
            QStringLiteral("mo"), path });
    exiv2.waitForFinished(30000);
}

QString makePhoto(const QString &folder, const Photo &photo, int index)
{
    const QImage picture = landscape(1600, 1067, photo.variant);
    QByteArray bytes = imaging::Image::fromQImage(picture).toJpeg(88);
    imaging::Metadata md;
    md.dateTaken = QLatin1String(photo.taken);
    md.orientation = 1;
    md.gps = fixtures::gps(47, 33 + index, 12.5, QStringLiteral("N"), 10, 42, 5.25 + index,
        QStringLiteral("E"));
    md.iptc << fixtures::iptc(5, QString::fromUtf8(photo.title));
    for (const QString &word : QString::fromUtf8(photo.keywords).split(QStringLiteral(", ")))
        md.iptc << fixtures::iptc(25, word);
    md.iptc << fixtures::iptc(80, QStringLiteral("Jürgen Müller"));
    md.iptc << fixtures::iptc(90, QStringLiteral("Füssen"));
    md.iptc << fixtures::iptc(101, QStringLiteral("Deutschland"));
    bytes = imaging::writeMetadata(bytes, md);
    const QString path = fixtures::writeFile(folder + QLatin1Char('/') + QLatin1String(photo.file), bytes);
    addCameraData(path, photo);
    return path;
}

// A day's walk recorded by a GPS logger: a point every five minutes from before the morning
// picture to after the evening one, passing where the camera placed them. The logger writes UTC;
// the camera's clock shows local time, so the points follow the workstation's time zone.
QByteArray trackGpx()
{
    struct Mark
    {
        QTime local;
        double lat;
        double lon;
    };
    const Mark marks[] = {
        { QTime(8, 40), 47.5480, 10.6950 },
        { QTime(9, 12, 31), 47.553472, 10.701458 }, // IMG_4711
        { QTime(13, 0), 47.5650, 10.7300 },
        { QTime(19, 45, 2), 47.570139, 10.701736 }, // IMG_4712
        { QTime(20, 10), 47.5720, 10.6990 },
    };
    const QDate day(2024, 6, 14);
    QByteArray points;
    QString start;
    for (QTime t(8, 40); t <= QTime(20, 10); t = t.addSecs(300)) {
        std::size_t i = 0;
        while (i + 2 < std::size(marks) && marks[i + 1].local <= t)
            ++i;
        const double span = marks[i].local.secsTo(marks[i + 1].local);
        const double f = std::clamp(marks[i].local.secsTo(t) / span, 0.0, 1.0);
        const double lat = marks[i].lat + f * (marks[i + 1].lat - marks[i].lat);
        const double lon = marks[i].lon + f * (marks[i + 1].lon - marks[i].lon);
        const double elevation = 796 + 120 * std::sin(3.14159 * t.msecsSinceStartOfDay() / 86400000.0);
        const QDateTime utc = QDateTime(day, t, QTimeZone::systemTimeZone()).toUTC();
        if (start.isEmpty())
            start = utc.toString(Qt::ISODate);
        points += QStringLiteral("  <trkpt lat=\"%1\" lon=\"%2\"><ele>%3</ele><time>%4</time></trkpt>\n")
                      .arg(lat, 0, 'f', 6)
                      .arg(lon, 0, 'f', 6)
                      .arg(elevation, 0, 'f', 1)
                      .arg(utc.toString(Qt::ISODate))
                      .toUtf8();
    }
    return QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                             "<gpx version=\"1.1\" creator=\"window-grab\" "
                             "xmlns=\"http://www.topografix.com/GPX/1/1\">\n")
        + " <metadata><time>" + start.toUtf8() + "</time></metadata>\n"
        + QByteArrayLiteral(" <trk><name>Wanderung rund um den Alpsee mit Abendrunde</name><trkseg>\n")
        + points + QByteArrayLiteral(" </trkseg></trk>\n</gpx>\n");
}

void exec(const QString &sql)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(sql);
    q.execQuery();
    q.close();
}

// Pictures, a personal folder with two of them and a track, as a user would have them.
void fillCatalogue(const QString &work)
{
    const QString sources = work + QStringLiteral("/Kamera");
    QDir().mkpath(sources);
    QStringList files;
    int index = 0;
    for (const Photo &photo : kPhotos)
        files << makePhoto(sources, photo, index++);
    files << fixtures::writeFile(sources + QStringLiteral("/Rechnung Ferienwohnung.pdf"),
        fixtures::onePagePdf());
    if (fixtures::makeVideo(sources + QStringLiteral("/Bootsfahrt.mp4"), 3.0, 640, 360))
        files << sources + QStringLiteral("/Bootsfahrt.mp4");
    // The user chose them in the import dialog, which opens there next time.
    F_Main->LastImportFolder = sources;
    QList<int> ids;
    for (const QString &file : files) {
        try {
            ids << F_Main->MovePicToDatabase(
                file, QFileInfo(file).size(), true, 0, TBildKeyWordItem());
        } catch (const std::exception &e) {
            std::fprintf(stderr, "window-grab: %s: %s\n", qPrintable(file), e.what());
        }
    }
    exec(QStringLiteral("insert into FOLDERS (F_ID, F_FOLDERNAME, F_FOLDERPARENT, F_FOLDERSORT) "
                        "values (gen_id(F_ID_GEN, 1), 'Urlaub 2024 am Alpsee', 0, 1)"));
    // The photographs of the holiday form one series.
    exec(QStringLiteral("update BILDER set B_BILDSERIE = 'Urlaub am Alpsee' where B_FILENAME "
                        "like '%.JPG'"));
    for (int i = 0; i < 2 && i < ids.size(); ++i)
        exec(QStringLiteral("insert into PICTURE_IN_FOLDER (PIF_ID, PIF_FOLDER_ID, PIF_BILD_ID) "
                            "values (gen_id(PIF_ID_GEN, 1), gen_id(F_ID_GEN, 0), %1)")
                 .arg(ids[i]));
    // A few ready-made words of the administrator's.
    for (const char *word : { "Abendrot", "Bergsee", "Familie", "Sonnenuntergang" })
        exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD) values "
                            "(gen_id(AW_ID_GEN, 1), '%1')")
                 .arg(QLatin1String(word)));
    DM->T_Bild.commitRetaining();
    const QString gpx = fixtures::writeFile(work + QStringLiteral("/Alpsee.gpx"), trackGpx());
    // A route planned at home: a long name, points without times.
    const QString planned = fixtures::writeFile(work + QStringLiteral("/Watzmann.gpx"),
        QByteArrayLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<gpx version=\"1.1\" creator=\"window-grab\">\n"
                          " <trk><name>Geplante Wanderung vom Königssee über den Watzmann nach "
                          "Ramsau bei Berchtesgaden</name><trkseg>\n"
                          "  <trkpt lat=\"47.5510\" lon=\"12.9800\"><ele>603</ele></trkpt>\n"
                          "  <trkpt lat=\"47.5560\" lon=\"12.9220\"><ele>2713</ele></trkpt>\n"
                          "  <trkpt lat=\"47.5930\" lon=\"12.9010\"><ele>670</ele></trkpt>\n"
                          " </trkseg></trk>\n</gpx>\n"));
    for (const QString &file : { gpx, planned }) {
        try {
            ImportGpxFile(file, [](const QString &line) {
                std::fprintf(stderr, "gpx: %s\n", qPrintable(line));
            });
        } catch (const std::exception &e) {
            std::fprintf(stderr, "window-grab: GPX: %s\n", e.what());
        }
    }
}

// The main window's action that opens a window on the current picture (non-modal ones only).
const char *openingAction(const QString &name)
{
    static const QHash<QString, const char *> actions = {
        { QStringLiteral("TF_EXIFInfo"), "A_EXIF" },
        { QStringLiteral("TF_IPTCInfo"), "A_IPTC" },
        { QStringLiteral("TF_Bildinfos"), "A_BildInfos" },
        { QStringLiteral("TF_BildDatenEdit"), "A_Datenbankfelder" },
        { QStringLiteral("TF_GalerieGrid"), "A_Galerie" },
        { QStringLiteral("TF_PersFolder"), "A_Ans_PersFolders" },
        { QStringLiteral("TF_AdditionalWords"), "A_Stichworte" },
        { QStringLiteral("TF_BildSerien"), "A_Search_series" },
        { QStringLiteral("TF_StichwortAnalyse"), "A_SearchKeyWords" },
        { QStringLiteral("TF_GPXTracks"), "A_GPXTracks" },
        { QStringLiteral("TF_Map"), "A_ShowGeoposition" },
        // Modal: the action fills the dialog and runs it; the grab is taken while it runs.
        { QStringLiteral("TF_ExportResample"), "A_ExportResample" },
        { QStringLiteral("TF_PresseExport"), "A_ExportPress" },
        { QStringLiteral("TF_GeoreferenceSingle"), "A_GeoreferenceSinglePicture" },
        { QStringLiteral("TF_InterBase"), "A_Datenbank" },
    };
    return actions.value(name, nullptr);
}

// The picture a window is opened on: the evening picture, which the day's track covers.
const char *openingPicture(const QString &name)
{
    if (name == QLatin1String("TF_Bildinfos") || name == QLatin1String("TF_BildDatenEdit"))
        return "IMG_4711.JPG"; // on the backup medium
    return name == QLatin1String("TF_PresseExport")
            || name == QLatin1String("TF_GeoreferenceSingle")
        ? "IMG_4712.JPG"
        : nullptr;
}

// The user who agrees when the archive structure window offers to create the archive root.
class CreatingRoot : public UnattendedDialogs
{
public:
    dialogs::Answer message(dialogs::MsgType type, const QString &text, dialogs::Buttons buttons,
        QWidget *parent) override
    {
        if (text.startsWith(QStringLiteral("Der Archivordner existiert nicht"))) {
            std::fprintf(stderr, "Meldung (Ja): %s\n", qPrintable(text));
            return dialogs::Answer::Yes;
        }
        return UnattendedDialogs::message(type, text, buttons, parent);
    }
    // ... and then lets the structure dialog make the directories' folders below it.
    int execModal(QDialog *dialog) override
    {
        if (!dialog->inherits("TF_StructureCreate"))
            return UnattendedDialogs::execModal(dialog);
        dialog->show();
        if (auto *create = dialog->findChild<QPushButton *>(QStringLiteral("B_Erzeugen")))
            create->click();
        dialog->hide();
        return dialog->result();
    }
};

bool save(QWidget *window, const QString &out)
{
    const QImage shot = window->grab().toImage();
    if (!shot.save(out, "PNG")) {
        std::fprintf(stderr, "window-grab: cannot write %s\n", qPrintable(out));
        return false;
    }
    std::printf("%s\t%d x %d\n", qPrintable(out), window->width(), window->height());
    std::fflush(stdout);
    return true;
}

// Moves the browsing dataset to the row whose column holds the value.
void moveTo(const char *column, const QVariant &value)
{
    if (db::Dataset *pictures = DM->DS_AlleBilder.dataset())
        pictures->locate(QString::fromLatin1(column), value);
    settle();
}

// The window, then every further page of its tab widget (OUTDIR/<name>-<page>.png).
bool saveWithPages(QWidget *window, const QString &outDir, const QString &name)
{
    bool ok = save(window, outDir + QLatin1Char('/') + name + QStringLiteral(".png"));
    if (auto *pages = window->findChild<QTabWidget *>(); pages && pages->count() > 1) {
        for (int i = 1; i < pages->count(); ++i) {
            pages->setCurrentIndex(i);
            settle(150);
            ok = save(window, outDir + QLatin1Char('/') + name + QStringLiteral("-%1.png").arg(i))
                && ok;
        }
        pages->setCurrentIndex(0);
    }
    return ok;
}

// The grab's dialog service: the modal window that the main window's action of the window
// being grabbed opens is shown and grabbed while the action runs it (loaded and filled as the
// user meets it), then cancelled. Every other modal window is cancelled unseen.
class GrabbingDialogs : public UnattendedDialogs
{
public:
    explicit GrabbingDialogs(QString outDir)
        : m_outDir(std::move(outDir))
    { }

    // The class of the window the next action opens; grabbed() tells whether it did. The grab
    // is written as <name><suffix>.png; then (when given) answers the window after the grab
    // instead of cancelling it.
    void expect(const QString &name, const QString &suffix = QString(),
        std::function<int(QDialog *)> then = {})
    {
        m_expected = name;
        m_suffix = suffix;
        m_then = std::move(then);
        m_grabbed = false;
        m_ok = true;
    }
    bool grabbed() const { return m_grabbed; }
    bool ok() const { return m_ok; }

    int execModal(QDialog *dialog) override
    {
        if (m_expected.isEmpty() || !dialog->inherits(qPrintable(m_expected)))
            return UnattendedDialogs::execModal(dialog);
        const QString name = std::exchange(m_expected, QString());
        dialog->show();
        settle();
        m_ok = saveWithPages(dialog, m_outDir, name + std::exchange(m_suffix, QString()));
        if (name == QLatin1String("TF_ExportResample")) {
            // A quick size with the proportions kept: the fields show what the copy gets.
            if (auto *quick = dialog->findChild<QPushButton *>(QStringLiteral("B_Q800"))) {
                quick->click();
                settle(150);
                m_ok = save(dialog, m_outDir + QLatin1Char('/') + name + QStringLiteral("-800.png"))
                    && m_ok;
            }
        }
        if (const auto then = std::exchange(m_then, {})) {
            const int result = then(dialog);
            dialog->hide();
            m_grabbed = true;
            return result;
        }
        if (name == QLatin1String("TF_GeoreferenceSingle")) {
            // The run on the offered track, with its protocol.
            if (auto *start = dialog->findChild<QPushButton *>(QStringLiteral("B_Start"))) {
                start->click();
                settle();
                m_ok = save(dialog, m_outDir + QLatin1Char('/') + name
                               + QStringLiteral("-gestartet.png"))
                    && m_ok;
            }
        }
        dialog->hide();
        m_grabbed = true;
        return QDialog::Rejected;
    }

private:
    QString m_outDir;
    QString m_expected;
    QString m_suffix;
    std::function<int(QDialog *)> m_then;
    bool m_grabbed = false;
    bool m_ok = true;
};

// Selects the first node of the archive structure window's tree of the kind given (1 directory,
// 2 medium) and clicks it, as the user does before an action.
bool clickStructureNode(int kind)
{
    for (QTreeWidgetItemIterator it(F_Archivstruktur->TV_Struktur); *it; ++it) {
        if (TF_Archivstruktur::NodeData(*it).NodeKind == kind) {
            F_Archivstruktur->TV_Struktur->setCurrentItem(*it);
            F_Archivstruktur->TV_StrukturClick(*it);
            return true;
        }
    }
    return false;
}

// The pictures' directory backed up from the archive structure window as the user does it, the
// backup dialog grabbed as he meets it (OUTDIR/TF_BackupDlg-Backup.png); then one more picture
// comes in, which no medium holds.
bool backupAndImportOneMore(GrabbingDialogs &dialogs, const QString &more)
{
    F_Archivstruktur->show();
    settle();
    bool ok = clickStructureNode(1);
    if (ok) {
        dialogs.expect(QStringLiteral("TF_BackupDlg"), QStringLiteral("-Backup"),
            [](QDialog *d) {
                if (auto *start = d->findChild<QPushButton *>(QStringLiteral("B_Start")))
                    start->click();
                return d->result();
            });
        F_Archivstruktur->A_BackupExecute();
        ok = dialogs.grabbed() && dialogs.ok();
        dialogs.expect(QString());
    }
    F_Archivstruktur->hide();
    if (F_Protokoll)
        F_Protokoll->hide();
    QDir().mkpath(more);
    const QString file = makePhoto(more, kPhotos[3], 9);
    F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, TBildKeyWordItem());
    F_Main->A_ModeAllPicsExecute();
    settle();
    return ok;
}

// The restore dialogs as the archive structure window opens them: on the directory, which
// gained a picture since its backup, and on its medium.
bool grabRestores(GrabbingDialogs &dialogs)
{
    bool ok = true;
    F_Archivstruktur->show();
    settle();
    for (const auto &[kind, name] : { std::pair { 1, "TF_RestoreDlg" }, std::pair { 2, "TF_RestoreMedium" } }) {
        if (!clickStructureNode(kind)) {
            std::fprintf(stderr, "window-grab: no node for %s\n", name);
            ok = false;
            continue;
        }
        dialogs.expect(QString::fromLatin1(name), QStringLiteral("-Archivstruktur"));
        F_Archivstruktur->A_RestoreExecute();
        ok = dialogs.grabbed() && dialogs.ok() && ok;
        dialogs.expect(QString());
    }
    F_Archivstruktur->hide();
    return ok;
}

constexpr const char *kUsage = "usage: window-grab OUTDIR [CLASSNAME...]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    if (argc < 2) {
        return UsageError(kUsage);
    }
    QTemporaryDir work;
    if (!work.isValid())
        return 1;
    UseToolHome(work.filePath(QStringLiteral("home")));

    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    InstallGermanTexts(app);
    const CustomSkinRegistration skins;
    const QString outDir = QFileInfo(QString::fromLocal8Bit(argv[1])).absoluteFilePath();
    QDir().mkpath(outDir);
    QStringList only;
    for (int i = 2; i < argc; ++i)
        only << QString::fromLocal8Bit(argv[i]);
    const auto wanted = [&](const QString &name) { return only.isEmpty() || only.contains(name); };

    int failures = 0;
    std::optional<ApplicationForms> forms;
    forms.emplace();
    GrabbingDialogs dialogs(outDir);
    F_Main->LogMemo1.setDirectory(work.filePath(QStringLiteral("log/")));
    QDir().mkpath(work.filePath(QStringLiteral("log")));
    F_Main->LogMemo1.setActive(true);
    F_Main->LogMemo1.setLevel(2);

    const QString catalogue = work.filePath(QStringLiteral("Bilder.fdb"));
    try {
        MakeCatalogue(catalogue);
        ConnectCatalogue(catalogue);
        // The administrator's session, with the rights and actions the login gives it.
        ApplyRights(*F_Main, RightsOf(F_Main->User_Name, std::nullopt, F_Main->ODS_Version));
        F_Main->EnableSessionActions(true);
        // The archive of a new account: the default "./Archiv" in the application data folder,
        // the program started from another folder.
        PrepareImport(paths::appDataDir() + QStringLiteral("Archiv"));
        settings::setSettingPath(settings::PathSetting::ArchiveRoot, QStringLiteral("./Archiv"));
        QDir::setCurrent(work.path());
        fillCatalogue(work.path());
        // As a user meets it: the window is up (its picture controls bound) before a mode is
        // chosen.
        F_Main->show();
        settle(800);
        F_Main->A_ModeAllPicsExecute();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window-grab: %s\n", e.what());
        return 1;
    }
    settle(800);
    // A press target on an FTP server whose password an older version left in the shared
    // settings: reading them moves it into this user's own settings.
    GlobalSetupWriteString(QStringLiteral("E_ExportPresse"),
        QStringLiteral("ftp://presse:Geheim-42@ftp.zeitung.example/bilder/eingang"),
        QStringLiteral("GLOBAL"));
    F_Setup->ReadGlobalRow(
        *setuptable::find(setuptable::Store::Global, QStringLiteral("E_ExportPresse")));
    std::fprintf(stderr, "Presse-Ziel: gemeinsam \"%s\", eigenes \"%s\"\n",
        qPrintable(GlobalSetupReadString(
            QStringLiteral("E_ExportPresse"), QStringLiteral("GLOBAL"), QString())),
        qPrintable(SetupLogValue(settings::settingPath(settings::PathSetting::PressExport))));
    const bool archived = wanted(QStringLiteral("TF_BackupDlg")) || wanted(QStringLiteral("TF_Bildinfos"))
        || wanted(QStringLiteral("TF_BildDatenEdit")) || wanted(QStringLiteral("TF_RestoreDlg"))
        || wanted(QStringLiteral("TF_RestoreMedium"));
    if (archived) {
        try {
            if (!backupAndImportOneMore(dialogs, work.filePath(QStringLiteral("Nachgereicht"))))
                ++failures;
        } catch (const std::exception &e) {
            std::fprintf(stderr, "window-grab: Backup: %s\n", e.what());
            ++failures;
        }
    }

    for (const FormCreation &f : FormCreationOrder()) {
        const QString name = QString::fromLatin1(f.name);
        if (!f.create || name == QLatin1String("TDM") || !wanted(name))
            continue;
        QWidget *window = FindForm(name);
        if (!window) {
            std::fprintf(stderr, "window-grab: %s not found\n", f.name);
            ++failures;
            continue;
        }
        std::fprintf(stderr, "window-grab: %s\n", f.name);
        try {
            const bool wasVisible = window->isVisible();
            if (name == QLatin1String("TF_ExportGalerie") || name == QLatin1String("TF_AddKeywords")) {
                // Opened from the gallery on one selected picture: mail it, change its words.
                F_Main->A_Galerie->trigger();
                settle();
                if (db::Dataset *shown = DM->DS_AlleBilder.dataset())
                    F_GalerieGrid->SelectIds(
                        { shown->fieldByName(QStringLiteral("B_ID")).asInteger() });
                dialogs.expect(name);
                if (name == QLatin1String("TF_ExportGalerie"))
                    F_GalerieGrid->A_MailToGalerieExecute();
                else
                    F_GalerieGrid->A_ChangeKeywordsExecute();
                const bool grabbedModal = dialogs.grabbed();
                dialogs.expect(QString());
                F_GalerieGrid->hide();
                if (!grabbedModal || !dialogs.ok()) {
                    std::fprintf(stderr, "window-grab: %s: not opened\n", f.name);
                    ++failures;
                }
                settle(100);
                continue;
            }
            if (name == QLatin1String("TF_DlgRename")) {
                // Opened from the series window on its first series, as the user renames one.
                F_BildSerien->show();
                settle();
                dialogs.expect(name);
                F_BildSerien->A_Rename->trigger();
                const bool grabbedModal = dialogs.grabbed();
                dialogs.expect(QString());
                F_BildSerien->hide();
                if (!grabbedModal || !dialogs.ok()) {
                    std::fprintf(stderr, "window-grab: %s: not opened\n", f.name);
                    ++failures;
                }
                settle(100);
                continue;
            }
            // Windows that show the current picture are opened the way the user opens them.
            if (const char *action = openingAction(name)) {
                if (const char *picture = openingPicture(name))
                    moveTo("B_FILENAME", QString::fromLatin1(picture));
                dialogs.expect(name);
                if (auto *a = F_Main->findChild<QAction *>(QLatin1String(action)))
                    a->trigger();
                const bool grabbedModal = dialogs.grabbed();
                dialogs.expect(QString());
                if (grabbedModal) {
                    if (!dialogs.ok())
                        ++failures;
                    settle(100);
                    continue;
                }
                if (!window->isVisible())
                    std::fprintf(stderr, "window-grab: %s: %s did not open it\n", f.name, action);
            }
            if (!window->isVisible())
                window->show();
            if (name == QLatin1String("TF_HiRes"))
                moveTo("B_FILENAME", QStringLiteral("IMG_4712.JPG"));
            settle();
            if (!saveWithPages(window, outDir, name))
                ++failures;
            if (!wasVisible)
                window->hide();
            settle(100);
        } catch (const std::exception &e) {
            std::fprintf(stderr, "window-grab: %s: %s\n", f.name, e.what());
            ++failures;
        }
    }

    try {
        if (archived && (wanted(QStringLiteral("TF_RestoreDlg")) || wanted(QStringLiteral("TF_RestoreMedium"))))
            if (!grabRestores(dialogs))
                ++failures;
        if (wanted(QStringLiteral("TF_Suchen2"))) {
            // Every criterion rolled out (after the show, which restores the stored states).
            F_Suchen2->show();
            for (QGroupBox *panel : F_Suchen2->findChildren<QGroupBox *>())
                if (!panel->isHidden())
                    F_Suchen2->SetPanelExpanded(panel, true);
            settle();
            save(F_Suchen2, outDir + QStringLiteral("/TF_Suchen2-all.png"));
            F_Suchen2->hide();
        }
        if (wanted(QStringLiteral("TF_Archivstruktur"))) {
            // The active directory's figures once its index is written (previews in "LoRes",
            // "Archiv.htm"), every branch open.
            F_Archivstruktur->show();
            settle();
            if (QTreeWidgetItem *top = F_Archivstruktur->TV_Struktur->topLevelItem(0);
                top && top->childCount() > 0) {
                F_Archivstruktur->TV_StrukturClick(top->child(0));
                F_Archivstruktur->A_HTMLExecute();
            }
            F_Archivstruktur->hide();
            F_Archivstruktur->show(); // the tree is built anew, the figures measured again
            F_Archivstruktur->TV_Struktur->expandAll();
            settle();
            save(F_Archivstruktur, outDir + QStringLiteral("/TF_Archivstruktur-info.png"));
            F_Archivstruktur->hide();
        }
        if (wanted(QStringLiteral("TF_Archivstruktur"))) {
            // The archive root gone (an unplugged disk), then made again by the window.
            const QString root = paths::withoutTrailingDelimiter(archive::ArchiveRoot());
            QDir().rename(root, root + QStringLiteral(".weg"));
            F_Archivstruktur->show();
            settle();
            save(F_Archivstruktur, outDir + QStringLiteral("/TF_Archivstruktur-fehlt.png"));
            {
                CreatingRoot agreeing;
                F_Archivstruktur->A_CreateStructure->trigger();
            }
            F_Archivstruktur->hide();
            F_Archivstruktur->show();
            settle();
            save(F_Archivstruktur, outDir + QStringLiteral("/TF_Archivstruktur-angelegt.png"));
            F_Archivstruktur->hide();
        }
        if (wanted(QStringLiteral("TF_GalerieGrid"))) {
            // The print preview of the gallery, as "Galerie Drucken" shows it.
            F_Main->A_Galerie->trigger();
            settle();
            dialogs.expect(QStringLiteral("QPrintPreviewDialog"), QStringLiteral("-Druck"));
            F_GalerieGrid->A_PrintGaleryExecute();
            if (!dialogs.grabbed() || !dialogs.ok())
                ++failures;
            dialogs.expect(QString());
            F_GalerieGrid->hide();
        }
        if (wanted(QStringLiteral("TF_KeyWordTree")) && F_KeyWordTree) {
            // Its setup mode, as "Setup Stichwortbaum" opens it.
            F_KeyWordTree->ShowMode(1);
            F_KeyWordTree->show();
            settle();
            save(F_KeyWordTree, outDir + QStringLiteral("/TF_KeyWordTree-setup.png"));
            F_KeyWordTree->hide();
            F_KeyWordTree->ShowMode(0);
        }
        if (wanted(QStringLiteral("TF_InfoDialog")) && F_Main->InfoDialog) {
            // "Über Pixelhorst": the program information box.
            dialogs.expect(QStringLiteral("TF_InfoDialog"));
            F_Main->InfoDialog->show();
            if (!dialogs.grabbed() || !dialogs.ok())
                ++failures;
            dialogs.expect(QString());
        }
        if (wanted(QStringLiteral("TF_Main"))) {
            // "Modus: Bildsuche" before any search: an empty list, then all pictures again.
            F_Main->A_ModeSearchPic->trigger();
            if (F_Suchen2)
                F_Suchen2->hide();
            settle();
            save(F_Main, outDir + QStringLiteral("/TF_Main-bildsuche.png"));
            F_Main->A_ModeAllPics->trigger();
            settle();
        }
        if (wanted(QStringLiteral("TF_HiRes"))) {
            F_HiRes->show();
            moveTo("B_FILENAME", QStringLiteral("Bootsfahrt.mp4"));
            settle(1500);
            save(F_HiRes, outDir + QStringLiteral("/TF_HiRes-video.png"));
            F_HiRes->hide();
        }
        if (wanted(QStringLiteral("QFileDialog"))) {
            // The import dialog as the user meets it, in the folder he imported from.
            const auto chooser = dialogs::makeFileDialog(dialogs::Chooser::OpenFiles,
                QStringLiteral("Datei importieren"),
                paths::chooserStartFolder(F_Main->LastImportFolder),
                hotfolder::importDialogFilter(), F_Main);
            chooser->setViewMode(QFileDialog::Detail);
            chooser->show();
            settle(1000);
            save(chooser.get(), outDir + QStringLiteral("/QFileDialog.png"));
            chooser->hide();
        }
        if (wanted(QStringLiteral("TF_Main"))) {
            // The current picture turned: the strip shows it turned at once.
            F_Main->A_ModeAllPicsExecute();
            F_Main->A_RotateLeft->trigger();
            settle();
            save(F_Main, outDir + QStringLiteral("/TF_Main-gedreht.png"));
            F_Main->A_RotateRight->trigger();
        }
        if (wanted(QStringLiteral("TF_Main")) || wanted(QStringLiteral("TF_AdditionalWords"))) {
            // The session opened again five times (new logins, configuration switches) with the
            // additional words on the screen: the layout stays, the words are read again.
            F_Setup->setSettingPath(settings::PathSetting::Catalogue, catalogue);
            F_Main->gestartet = true;
            F_Main->User_ID = -1;
            F_Main->User_Password.clear();
            F_Main->A_Stichworte->trigger();
            settle();
            for (int i = 0; i < 5; ++i) {
                F_Main->FormShow();
                settle(200);
            }
            F_Main->A_ModeAllPicsExecute();
            settle();
            save(F_Main, outDir + QStringLiteral("/TF_Main-fuenfmal-geoeffnet.png"));
            if (QWidget *words = FindForm(QStringLiteral("TF_AdditionalWords"))) {
                save(words, outDir + QStringLiteral("/TF_AdditionalWords-geoeffnet.png"));
                words->hide();
            }
            // The same with structured keywords: the XML defaults below the panel.
            F_Setup->CB_StrukturierteStichworte->setChecked(true);
            F_Main->CB_XMLStichworte->setChecked(true);
            for (int i = 0; i < 5; ++i) {
                F_Main->FormShow();
                settle(200);
            }
            F_Main->A_ModeAllPicsExecute();
            settle();
            save(F_Main, outDir + QStringLiteral("/TF_Main-fuenfmal-strukturiert.png"));
            F_Setup->CB_StrukturierteStichworte->setChecked(false);
            F_Main->CB_XMLStichworte->setChecked(false);
            F_Main->FormShow();
            settle(200);
        }
        if (wanted(QStringLiteral("TF_Main"))) {
            // Mode "Pers. Ordner" entered from another picture while the folder window holds
            // its list open (as after a drop onto a folder): the window shows the folder's
            // picture. A name typed there is in the catalogue after the next mode switch.
            F_Main->A_ModeAllPicsExecute();
            DM->IBDS_AlleBilder.last();
            auto *folders = qobject_cast<TF_PersFolder *>(FindForm(QStringLiteral("TF_PersFolder")));
            if (folders) {
                folders->show();
                settle();
                db::Query newest(&DM->DB_Bild, &DM->T_Bild);
                newest.setSql(QStringLiteral("select max(F_ID) from FOLDERS"));
                newest.open();
                folders->SelectFolder(newest.field(0).asInteger());
                newest.close();
                F_Main->A_ModeFolder->trigger();
                settle();
                save(F_Main, outDir + QStringLiteral("/TF_Main-Ordner.png"));
                save(folders, outDir + QStringLiteral("/TF_PersFolder-Modus.png"));
                db::Dataset &shown = *DM->DS_AlleBilder.dataset();
                const int id = shown.fieldByName(QStringLiteral("B_ID")).asInteger();
                const QString name = shown.fieldByName(QStringLiteral("B_PICTURENAME")).asString()
                    + QStringLiteral(" am Seeufer");
                F_Main->DBEdit2->setText(name);
                Q_EMIT F_Main->DBEdit2->textEdited(name);
                F_Main->A_ModeAllPicsExecute();
                db::Query stored(&DM->DB_Bild, &DM->T_Bild);
                stored.setSql(
                    QStringLiteral("select B_PICTURENAME from BILDER where B_ID = %1").arg(id));
                stored.open();
                std::fprintf(stderr, "Ordner-Modus: Bild %d eingegeben \"%s\", gespeichert \"%s\"\n",
                    id, qPrintable(name), qPrintable(stored.field(0).asString()));
                stored.close();
            }
        }
        if (wanted(QStringLiteral("TF_Main"))) {
            // Pictures imported with "Importierte Bilder sofort zeigen": the window ends on the
            // last of them. Last, as it adds rows to the catalogue.
            F_Main->ShowImportDirect = true;
            const QString more = work.filePath(QStringLiteral("Nachschub"));
            QDir().mkpath(more);
            for (int i = 0; i < 2; ++i) {
                const QString file = makePhoto(more, kPhotos[std::size_t(i)], 7 + i);
                F_Main->MovePicToDatabase(
                    file, QFileInfo(file).size(), true, 0, TBildKeyWordItem());
            }
            settle();
            save(F_Main, outDir + QStringLiteral("/TF_Main-import.png"));
        }
    } catch (const std::exception &e) {
        std::fprintf(stderr, "window-grab: %s\n", e.what());
        ++failures;
    }
    settle(100);
    try {
        DM->DB_Bild.close();
    } catch (const std::exception &) {
        // The grabs are written; closing runs the datasets' handlers only.
    }
    forms.reset();
    return failures == 0 ? 0 : 1;
}
