#pragma once

// A JPEG (by default 6000 x 4000, about 24 megapixels) that compresses like a camera's picture:
// smooth areas with fine noise. Made with libvips at run time for the picture benchmarks.
#include <QByteArray>

#include <vips/vips8>

inline QByteArray cameraPicture(int width = 6000, int height = 4000)
{
    using vips::VImage;
    VImage x = VImage::xyz(width, height);
    VImage r = (x[0] * 0.04).sin() * 60 + 120;
    VImage g = (x[1] * 0.03).cos() * 50 + 110;
    VImage b = ((x[0] + x[1]) * 0.01).sin() * 40 + 100;
    VImage noise = VImage::gaussnoise(width, height, VImage::option()->set("sigma", 13.0));
    VImage rgb = r.bandjoin(g).bandjoin(b) + noise;
    rgb = rgb.cast(VIPS_FORMAT_UCHAR).copy(
        VImage::option()->set("interpretation", VIPS_INTERPRETATION_sRGB));
    void *data = nullptr;
    size_t size = 0;
    rgb.write_to_buffer(".jpg", &data, &size, VImage::option()->set("Q", 92));
    QByteArray bytes(static_cast<const char *>(data), qsizetype(size));
    g_free(data);
    return bytes;
}
