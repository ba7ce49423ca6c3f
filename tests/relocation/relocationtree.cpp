#include "relocationtree.h"

#include "relocation/relocationprotocol.h"

#include <QDir>
#include <QFile>

#include <vips/vips8>

#include <mutex>

namespace {

void writeJpeg(const QString &path, int width, int height, double grey)
{
    static std::once_flag once;
    std::call_once(once, [] { VIPS_INIT("pixelhorst-tests"); });
    QDir().mkpath(QFileInfo(path).path());
    vips::VImage image = vips::VImage::black(width, height, vips::VImage::option()->set("bands", 3)) + grey;
    image.cast(VIPS_FORMAT_UCHAR).jpegsave(QFile::encodeName(path).constData());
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
    writeJpeg(root + QStringLiteral("/bilder_17_01_02/LoRes/IMG 1.JPG"), 80, 60, 40);
    writeJpeg(root + QStringLiteral("/bilder_17_02_11/Straße ä.jpg"), 64, 64, 200);
    writeText(root + QStringLiteral("/bilder_17_01_02/Archiv.htm"), "<html></html>\n");
    writeText(root + QStringLiteral("/.versteckt"), "hidden\n");
    QFile::link(root + QStringLiteral("/bilder_17_01_02/IMG_0002.JPG"),
        root + QStringLiteral("/verweis.jpg"));
}

QMap<QString, QByteArray> TreeHashes(const QString &root)
{
    QMap<QString, QByteArray> out;
    for (const relocation::TreeFile &f : relocation::collectTree(root, true))
        out.insert(f.relativePath,
            relocation::fileSha256Hex(root + QLatin1Char('/') + f.relativePath));
    return out;
}
