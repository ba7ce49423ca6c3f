/*
 * Builds a fixed archive tree for relocation tests and maps any tree to per-file hashes.
 * MakeRelocationArchive writes pictures, text files, an oddly named file and a link. TreeHashes
 * walks a tree with the relocation layer's own collector, so sender and receiver copies compare by
 * byte name and content.
 */
#include "relocationtree.h"

#include "platform/imaging/imaging.h"
#include "relocation/relocationprotocol.h"

#include <QColor>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>

#include <fcntl.h>

namespace {

// Creates missing folders, then saves a uniform grey picture at quality 75; grey is truncated, so
// 40 gives RGB(40,40,40).
void writeJpeg(const QString &path, int width, int height, double grey)
{
    QDir().mkpath(QFileInfo(path).path());
    QImage image(width, height, QImage::Format_RGB888);
    const int level = int(grey);
    image.fill(QColor(level, level, level));
    imaging::Image::fromQImage(image).saveJpeg(path, 75);
}

void writeText(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
}

} // namespace

void MakeRelocationArchive(const QString &root)
{
    writeJpeg(root + QStringLiteral("/bilder_17_01_02/IMG 1.JPG"), 320, 240, 40);
    writeJpeg(root + QStringLiteral("/bilder_17_01_02/IMG_0002.JPG"), 200, 300, 120);
    // Same grey as "IMG 1.JPG" but a different size, so the two files' bytes differ.
    writeJpeg(root + QStringLiteral("/bilder_17_01_02/LoRes/IMG 1.JPG"), 80, 60, 40);
    writeJpeg(root + QStringLiteral("/bilder_17_02_11/Straße ä.jpg"), 64, 64, 200);
    writeText(root + QStringLiteral("/bilder_17_01_02/Archiv.htm"), "<html></html>\n");
    writeText(root + QStringLiteral("/.versteckt"), "hidden\n");
    // Names as the file system holds them: only an extension, and Latin-1 (no valid UTF-8).
    writeText(root + QStringLiteral("/bilder_17_02_11/.jpg"), "nur eine Endung\n");
    // The name is built as raw bytes and opened with ::open, bypassing QString's name encoding.
    const QByteArray latin1 = QFile::encodeName(root) + "/bilder_17_02_11/Gr\xfc\xdf" "e_lat1.jpg";
    QFile raw;
    const int fd = ::open(latin1.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // AutoCloseHandle lets raw close the descriptor when it goes out of scope.
    if (raw.open(fd, QIODevice::WriteOnly, QFileDevice::AutoCloseHandle))
        raw.write(QByteArray(5000, 'l') + "latin-1");
    QFile::link(root + QStringLiteral("/bilder_17_01_02/IMG_0002.JPG"),
        root + QStringLiteral("/verweis.jpg"));
}

QMap<QByteArray, QByteArray> TreeHashes(const QString &root)
{
    QMap<QByteArray, QByteArray> out;
    // The path is joined as bytes, so the Latin-1 name reaches the hash unchanged.
    for (const relocation::TreeFile &f : relocation::collectTree(root))
        out.insert(f.relativePath,
            relocation::fileSha256Hex(QFile::encodeName(root) + '/' + f.relativePath));
    return out;
}
