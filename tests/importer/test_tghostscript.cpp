/*
 * Tests the wrapper around the Ghostscript interpreter: rendering one PDF page to a JPEG at a
 * chosen resolution, the argument list it builds, and the GhostScriptError it throws when a run
 * cannot or must not succeed. Each test writes its inputs into a fresh temporary folder through
 * the fixture's write helper. errorOf turns a thrown GhostScriptError into an optional, so the
 * message and the return code can be compared afterwards. The inputs cover a missing file, files
 * that are no PDF, a failing PostScript program, runs past a time limit, a truncated document and
 * a program that tries to read a system file. A final test builds the library loader with a name
 * that cannot be loaded.
 */
#include "importer/tghostscript.h"
#include "support/picturefixtures.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cmath>
#include <optional>

namespace {

// The error the call throws, if any.
template<typename Call>
std::optional<GhostScriptError> errorOf(Call call)
{
    // Exceptions of any other type pass through to the test.
    try {
        call();
    } catch (const GhostScriptError &e) {
        return e;
    }
    return std::nullopt;
}

class GhostScriptRendering : public ::testing::Test
{
protected:
    // A failed open is recorded with EXPECT so the path is still returned; the QFile closes when
    // it leaves scope, so the content is on disk before the caller uses the path.
    QString write(const QString &name, const QByteArray &content)
    {
        const QString path = folder() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // Umlauts in the folder name show that the interpreter gets its paths undamaged.
    QString folder() const { return dir.filePath(QString::fromUtf8("Prüfung Übersicht")); }

    void SetUp() override { ASSERT_TRUE(QDir().mkpath(folder())); }

    QTemporaryDir dir;
};

TEST_F(GhostScriptRendering, FirstPageAt72DpiIsAJpegOfThePageSizeInPoints)
{
    const QString pdf = write("Brief.pdf", fixtures::onePagePdf());
    // The reader opens this exact name, so the output is expected under it literally, "%d"
    // included.
    const QString jpg = folder() + QStringLiteral("/Vorschau 100%d.jpg");
    TGhostScript gs;
    // Page 1 at 72 by 72 dpi gives one pixel per point.
    gs.ExtractJpgFromPDF(jpg, pdf, 1, 72, 72);

    QImageReader reader(jpg);
    EXPECT_EQ(reader.format(), "jpeg");
    const QImage image = reader.read();
    ASSERT_FALSE(image.isNull()) << reader.errorString().toStdString();
    EXPECT_EQ(image.size(), QSize(595, 842));
    // Dots per metre times 0.0254 metres per inch gives dots per inch; the JPEG must carry 72.
    EXPECT_EQ(std::lround(image.dotsPerMeterX() * 0.0254), 72);
    // Page origin is bottom left: the blue rectangle sits 100 points from the left and bottom.
    EXPECT_EQ(image.pixelColor(150, 842 - 150).blue() > 200, true);
    EXPECT_EQ(image.pixelColor(50, 50), QColor(Qt::white));

    // The same object renders again, with an interpreter instance of its own.
    gs.ExtractJpgFromPDF(jpg, pdf, 1, 36, 36);
    // At 36 dpi each side halves: 595 / 2 = 297.5 rounds up to 298, and 842 / 2 = 421.
    EXPECT_EQ(QImageReader(jpg).size(), QSize(298, 421));
}

TEST_F(GhostScriptRendering, ArgumentsPutFontPathSaferAndFlagsInFront)
{
    TGhostScript gs;
    // The font path comes first, then the fixed flags, then the caller's arguments in their own
    // order.
    const QStringList arguments = gs.Arguments({ "-r72x72", "x.pdf" });
    ASSERT_EQ(arguments.size(), 6);
    EXPECT_TRUE(arguments[0].startsWith("-I"));
    EXPECT_EQ(arguments.mid(1), QStringList({ "-dSAFER", "-dBATCH", "-q", "-r72x72", "x.pdf" }));
    gs.SetPause(false);
    gs.SetQuiet(false);
    // With pause off -dNOPAUSE is added, and with quiet off -q is left out.
    EXPECT_EQ(gs.Arguments({}).mid(1), QStringList({ "-dSAFER", "-dBATCH", "-dNOPAUSE" }));
}

TEST_F(GhostScriptRendering, MissingDocumentFailsWithoutStartingTheInterpreter)
{
    TGhostScript gs;
    const QString missing = folder() + QStringLiteral("/fehlt.pdf");
    const auto error
        = errorOf([&] { gs.ExtractJpgFromPDF(folder() + "/out.jpg", missing, 1, 72, 72); });
    ASSERT_TRUE(error);
    EXPECT_EQ(QString::fromStdString(error->what()), "PDF file " + missing + " not found");
    // No interpreter instance was created for a file that does not exist, and no output was
    // written.
    EXPECT_EQ(gs.Instance(), nullptr);
    EXPECT_FALSE(QFile::exists(folder() + "/out.jpg"));
}

TEST_F(GhostScriptRendering, OnlyPdfDocumentsReachTheInterpreter)
{
    // A PostScript program named ".pdf" would run as a program: an endless loop, for one.
    QByteArray broken = fixtures::onePagePdf();
    // Changing one byte of the header is enough to have an otherwise complete PDF refused.
    broken.replace("%PDF-1.4", "%PXF-1.4");
    // The cases: a PostScript endless loop under a .pdf name, the altered header, an empty file
    // and the bare four-byte header.
    for (const QByteArray &content : { QByteArray("%!PS\n{ } loop\n%%EOF\n"), broken,
             QByteArray(), QByteArray("%PDF") }) {
        // Each case overwrites the same file and uses a fresh wrapper object.
        const QString pdf = write("kein.pdf", content);
        TGhostScript gs;
        const auto error
            = errorOf([&] { gs.ExtractJpgFromPDF(folder() + "/out.jpg", pdf, 1, 72, 72); });
        ASSERT_TRUE(error) << content.constData();
        EXPECT_EQ(QString::fromStdString(error->what()), "File " + pdf + " is no PDF document");
        EXPECT_FALSE(QFile::exists(folder() + "/out.jpg"));
    }
}

TEST_F(GhostScriptRendering, FailingRunReportsReturnCodeAndErrorText)
{
    const QString ps = write("fehler.ps", "%!PS\nkeinsolcheroperator\n");
    TGhostScript gs;
    // The nullpage device runs the program without writing pages; the undefined operator makes the
    // run fail.
    const auto error = errorOf([&] { gs.Execute(QStringList { "-sDEVICE=nullpage", ps }); });
    ASSERT_TRUE(error);
    // The return code is negative and is repeated in the first line of the message.
    EXPECT_LT(error->code(), 0);
    EXPECT_TRUE(QString::fromStdString(error->what())
                    .startsWith(QStringLiteral("Ghostscript returned error code %1.\r\n"
                                               "Additional error info:\r\n")
                                    .arg(error->code())))
        << error->what();
    // The error text may arrive on either stream, so both are searched.
    EXPECT_TRUE((gs.Errors() + gs.StdOut()).contains("undefined")) << error->what();
}

TEST_F(GhostScriptRendering, RunPastTheTimeLimitIsStoppedAndFails)
{
    // An endless PostScript loop, and a real PDF whose one path is too long to draw in time.
    QByteArray path = "0 0 m\n";
    // Coordinates stay within 0 to 499 and 0 to 799, so the 300000 segments all lie on the page
    // and are drawn by the final fill.
    for (int i = 0; i < 300000; ++i)
        path += QByteArray::number(i % 500) + ' ' + QByteArray::number((i * 7) % 800) + " l\n";
    path += "f\n";
    const QString loop = write("schleife.ps", "%!PS\n{ } loop\n");
    const QString slow = write("langsam.pdf", fixtures::onePagePdf(path));
    const QString jpg = folder() + "/out.jpg";
    TGhostScript gs;
    // The limit is given in milliseconds: 1000 ms is reported as "1 seconds".
    gs.SetTimeLimit(1000);
    const auto looped = errorOf([&] { gs.Execute(QStringList { "-sDEVICE=nullpage", loop }); });
    ASSERT_TRUE(looped);
    EXPECT_TRUE(QString::fromStdString(looped->what()).startsWith("Ghostscript was stopped after 1 seconds."))
        << looped->what();
    const auto slowed = errorOf([&] { gs.ExtractJpgFromPDF(jpg, slow, 1, 72, 72); });
    ASSERT_TRUE(slowed);
    // Both stops report the same code, whether the run came from Execute or from the PDF
    // extraction.
    EXPECT_EQ(slowed->code(), looped->code());
    EXPECT_TRUE(QString::fromStdString(slowed->what()).startsWith("Ghostscript was stopped"))
        << slowed->what();
    EXPECT_FALSE(QFile::exists(jpg));
}

TEST_F(GhostScriptRendering, DocumentWithoutARenderablePageIsNoSuccess)
{
    QByteArray truncated = fixtures::onePagePdf();
    // Cutting the document before its second object leaves the header but no page that can be
    // drawn.
    truncated.truncate(truncated.indexOf("2 0 obj"));
    const QString pdf = write("abgeschnitten.pdf", truncated);
    // A stale output written beforehand must be gone after the failed run, so no old picture is
    // taken for a result.
    const QString jpg = write("alt.jpg", "stale");
    TGhostScript gs;
    const auto error = errorOf([&] { gs.ExtractJpgFromPDF(jpg, pdf, 1, 72, 72); });
    ASSERT_TRUE(error);
    EXPECT_TRUE(QString::fromStdString(error->what())
                    .startsWith("Ghostscript wrote no page of PDF file " + pdf))
        << error->what();
    EXPECT_FALSE(QFile::exists(jpg));
}

TEST_F(GhostScriptRendering, DocumentCannotReadOtherFiles)
{
    // The program tries to open a system file and print its first 200 bytes.
    const QString ps
        = write("neugierig.ps", "%!PS\n(/etc/passwd) (r) file 200 string readstring pop print\n");
    TGhostScript gs;
    const auto error = errorOf([&] { gs.Execute(QStringList { "-sDEVICE=nullpage", ps }); });
    ASSERT_TRUE(error);
    // The run must fail with invalidfileaccess, which -dSAFER in the default arguments is expected
    // to cause.
    EXPECT_TRUE(QString::fromStdString(error->what()).contains("invalidfileaccess"))
        << error->what();
    // No part of the file's content may reach standard output.
    EXPECT_FALSE(gs.StdOut().contains("root:"));
}

TEST(GhostScriptLibrary, NoLibraryGivesTheMessage)
{
    // The constructor takes the library names to try and throws at once when none of them can be
    // loaded.
    const auto error = errorOf([] { TGSApi api(QStringList { "libgs-nicht-da.so.99" }); });
    ASSERT_TRUE(error);
    EXPECT_STREQ(error->what(), "Unable to find GhostScript library");
}

} // namespace
