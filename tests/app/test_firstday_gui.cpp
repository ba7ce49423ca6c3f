// The first day of a new user, run by first-day on a mixed camera folder from a working folder
// that is neither the home nor the application data folder.
#include "support/picturefixtures.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>
#include <QSet>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

QString md5Of(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return QString::fromLatin1(
        QCryptographicHash::hash(file.readAll(), QCryptographicHash::Md5).toHex());
}

QSet<QString> md5sBelow(const QString &folder)
{
    QSet<QString> sums;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext())
        sums << md5Of(it.next());
    return sums;
}

TEST(FirstDay, MixedFolderFromAForeignWorkingFolder)
{
    QTemporaryDir tmp;
    ASSERT_TRUE(tmp.isValid());
    const QString sources = tmp.filePath(QStringLiteral("Kamera"));
    const QString home = tmp.filePath(QStringLiteral("home"));
    const QString work = tmp.filePath(QStringLiteral("Arbeitsordner"));
    QDir().mkpath(work);

    fixtures::JpegSpec landscape { 1200, 800 };
    landscape.dateTaken = QStringLiteral("2024:06:14 09:12:31");
    fixtures::JpegSpec portrait { 900, 600 };
    portrait.orientation = 6; // taken with the camera upright
    fixtures::JpegSpec seagull { 640, 480 };
    seagull.iptc << fixtures::iptc(25, QStringLiteral("Möwe"), true); // UTF-8 without 1:90
    const QStringList good = {
        fixtures::writeFile(sources + QStringLiteral("/Hafen.jpg"), fixtures::jpeg(landscape)),
        fixtures::writeFile(
            sources + QStringLiteral("/Turm hochkant.jpg"), fixtures::jpeg(portrait)),
        fixtures::writeFile(sources + QStringLiteral("/Scan.tif"), fixtures::tiff(320, 240)),
        fixtures::writeFile(sources + QStringLiteral("/Möwe.jpg"), fixtures::jpeg(seagull)),
        fixtures::writeFile(sources + QStringLiteral("/Rechnung.pdf"), fixtures::onePagePdf()),
    };
    QStringList goodFiles = good;
    const QString video = sources + QStringLiteral("/Bootsfahrt.mp4");
    if (fixtures::makeVideo(video))
        goodFiles << video;
    ASSERT_GT(QFileInfo(good[2]).size(), 65536); // the directory lies beyond the first 64 KiB
    const QString broken = fixtures::writeFile(sources + QStringLiteral("/kaputt.jpg"),
        fixtures::truncated(fixtures::jpeg({ 1200, 800 }), 0.5));
    QStringList goodSums;
    for (const QString &file : goodFiles)
        goodSums << md5Of(file);

    QProcess firstDay;
    firstDay.setWorkingDirectory(work);
    firstDay.start(QStringLiteral(FIRST_DAY), { sources, home });
    ASSERT_TRUE(firstDay.waitForFinished(900000));
    const QString out = QString::fromUtf8(firstDay.readAllStandardOutput());
    const QString err = QString::fromUtf8(firstDay.readAllStandardError());
    SCOPED_TRACE(("stdout:\n" + out + "\nstderr:\n" + err.right(4000)).toStdString());
    const QStringList lines = out.split(QLatin1Char('\n'), Qt::SkipEmptyParts);

    EXPECT_EQ(firstDay.exitCode(), 0);
    EXPECT_FALSE(out.contains(QStringLiteral("FEHLER")));
    // Every good file is found by the viewer and by both exports; the copy is made of every
    // picture (documents and videos are not resampled).
    for (const QString &file : goodFiles) {
        const QString name = QFileInfo(file).fileName();
        for (const QString &step : { QStringLiteral("ok Anzeige "), QStringLiteral("ok Kopie ") })
            EXPECT_EQ(lines
                          .filter(QRegularExpression(
                              u'^' + step + QRegularExpression::escape(name) + u':'))
                          .size(),
                1)
                << qPrintable(step + name);
    }
    // The camera's upright shot is shown upright.
    EXPECT_EQ(lines
                  .filter(QRegularExpression(
                      QStringLiteral("^ok Anzeige Turm hochkant.jpg: .*\\(600 x 900\\), ")))
                  .size(),
        1);
    // After the import the main window shows the picture imported last and counts the import.
    EXPECT_TRUE(lines.contains(
        QStringLiteral("ok Importansicht: das zuletzt importierte Bild, \"Bild %1 von %1\"")
            .arg(goodFiles.size())));
    EXPECT_EQ(lines
                  .filter(QRegularExpression(
                      QStringLiteral("^ok Galerie: %1 Bilder exportiert").arg(goodFiles.size())))
                  .size(),
        1);
    EXPECT_EQ(lines
                  .filter(QRegularExpression(
                      QStringLiteral("^ok Neustart: alle %1 Bilder").arg(goodFiles.size())))
                  .size(),
        1);

    // The truncated JPEG is refused with a German reason and stays where it was.
    const QStringList refused = lines.filter(QRegularExpression(QStringLiteral("^abgelehnt ")));
    ASSERT_EQ(refused.size(), 1);
    EXPECT_TRUE(refused[0].startsWith(QStringLiteral("abgelehnt kaputt.jpg: ")));
    EXPECT_FALSE(refused[0].contains(QStringLiteral("kein Grund genannt")));
    EXPECT_TRUE(QFileInfo::exists(broken));

    // The catalogue in the application data folder of HOME, the archive root beside it holding
    // every good file; nothing of the program in the working folder.
    const QString appData = home + QStringLiteral("/.local/share/Pixelhorst");
    EXPECT_TRUE(QFileInfo(appData + QStringLiteral("/Pixelhorst.gdb")).isFile());
    const QSet<QString> archived = md5sBelow(appData + QStringLiteral("/Archiv"));
    for (int i = 0; i < goodFiles.size(); ++i)
        EXPECT_TRUE(archived.contains(goodSums[i])) << qPrintable(goodFiles[i]);
    EXPECT_TRUE(QDir(work).isEmpty(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden))
        << qPrintable(QDir(work)
                          .entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden)
                          .join(QStringLiteral(", ")));
}

} // namespace
