// picture-crypt enc IN OUT.png PASSWORD   encrypts a picture into a PNG copy
// picture-crypt dec IN.png OUT.jpg PASSWORD   decrypts it into a JPEG (never over an existing file)
#include "../../support/toolusage.h"
#include "export/picturecrypt.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QImage>
#include <QImageReader>
#include <QImageWriter>
#include <QSaveFile>

#include <cstdio>
#include <cstring>

namespace {
constexpr const char *kUsage = "usage: picture-crypt enc|dec IN OUT PASSWORD\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    const QStringList a = app.arguments();
    if (a.size() != 5 || (a[1] != u"enc" && a[1] != u"dec")) {
        return UsageError(kUsage);
    }
    QString error;
    if (a[1] == u"enc") {
        QImageReader reader(a[2]);
        reader.setAutoTransform(false);
        const QImage image = reader.read();
        if (image.isNull()) {
            std::fprintf(stderr, "Datei kann nicht gelesen werden: %s\n", qPrintable(a[2]));
            return 1;
        }
        const bool alpha = image.hasAlphaChannel();
        const QImage rgb = image.convertToFormat(alpha ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
        picturecrypt::Pixels p { rgb.width(), rgb.height(), alpha ? 4 : 3, {} };
        const int row = p.width * p.bands;
        p.data.resize(qsizetype(row) * p.height);
        for (int y = 0; y < p.height; ++y)
            std::memcpy(p.data.data() + qsizetype(y) * row, rgb.constScanLine(y), std::size_t(row));
        if (!picturecrypt::EncryptToPng(p, a[4], a[3], &error)) {
            std::fprintf(stderr, "%s\n", qPrintable(error));
            return 1;
        }
        return 0;
    }
    const auto p = picturecrypt::DecryptPng(a[2], a[4], &error);
    if (!p) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    if (QFileInfo::exists(a[3])) {
        std::fprintf(stderr, "Die Datei besteht bereits: %s\n", qPrintable(a[3]));
        return 1;
    }
    QImage image(p->width, p->height, p->bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int row = p->width * p->bands;
    for (int y = 0; y < p->height; ++y)
        std::memcpy(image.scanLine(y), p->data.constData() + qsizetype(y) * row, std::size_t(row));
    QSaveFile out(a[3]);
    if (!out.open(QIODevice::WriteOnly) || !QImageWriter(&out, "jpg").write(image.convertToFormat(QImage::Format_RGB888))
        || !out.commit()) {
        std::fprintf(stderr, "Die Datei kann nicht geschrieben werden: %s\n", qPrintable(a[3]));
        return 1;
    }
    return 0;
}
