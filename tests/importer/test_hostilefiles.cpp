// Files someone else may change while the import reads them: a file put in the name's place
// after the checked open is never read instead, and a pipe in a companion's place is refused
// at once instead of holding the import.
#include "importer/importerrors.h"
#include "importer/pictureimport.h"
#include "importer/placement.h"
#include "metadata/picturedataxml.h"
#include "platform/settings/inifile.h"
#include "support/picturefixtures.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <functional>
#include <future>
#include <sys/stat.h>
#include <unistd.h>

namespace {

struct Prepared
{
    int type = 0;
    TDateTime date = 0;
    QByteArray preview;
};

// Opens the file as the import does and prepares its preview and date; Swap runs once the file
// is open and checked, as someone replacing it at that moment would.
Prepared prepare(const QString &path, const std::function<void()> &swap = {})
{
    importsteps::Hook = [&](const char *step) {
        if (swap && std::strcmp(step, "opened") == 0)
            swap();
    };
    Prepared p;
    ImportPicture picture;
    try {
        picture.open(path);
        importsteps::Hook = nullptr;
        QString keywords;
        p.type = PreparePictureOther(picture, p.date, keywords, p.preview);
    } catch (...) {
        importsteps::Hook = nullptr;
        throw;
    }
    return p;
}

} // namespace

TEST(HostileFiles, AFileSwappedAfterTheCheckedOpenChangesNeitherPreviewNorDate)
{
    QTemporaryDir dir;
    const struct
    {
        const char *name;
        int type;
        std::function<bool(const QString &, bool)> write; // the original, or the other file
    } cases[] = {
        { "dokument.pdf", 2,
            [](const QString &path, bool other) {
                fixtures::writeFile(path,
                    other ? fixtures::onePagePdf("1 0 0 rg 0 0 595 842 re f\n")
                          : fixtures::onePagePdf());
                return true;
            } },
        { "film.mp4", 3,
            [](const QString &path, bool other) {
                return other ? fixtures::makeVideo(path, 1.0, 120, 160)
                             : fixtures::makeVideo(path, 1.0, 160, 120);
            } },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        const QString other = dir.filePath(QStringLiteral("anders-") + QString::fromLatin1(c.name));
        if (!c.write(path, false) || !c.write(other, true)) {
            ADD_FAILURE() << c.name << ": no fixture (ffmpeg missing?)";
            continue;
        }
        QFile original(path);
        ASSERT_TRUE(original.open(QIODevice::ReadWrite));
        ASSERT_TRUE(original.setFileTime(
            QDateTime(QDate(2001, 2, 3), QTime(4, 5, 6)), QFileDevice::FileModificationTime));
        original.close();

        const Prepared unswapped = prepare(path);
        ASSERT_EQ(unswapped.type, c.type) << c.name;
        ASSERT_FALSE(unswapped.preview.isEmpty()) << c.name;
        const Prepared swapped = prepare(path, [&] {
            ASSERT_EQ(::rename(QFile::encodeName(other).constData(),
                          QFile::encodeName(path).constData()),
                0);
        });
        EXPECT_EQ(swapped.type, c.type) << c.name;
        EXPECT_EQ(swapped.preview, unswapped.preview) << c.name;
        EXPECT_EQ(swapped.date, unswapped.date) << c.name;
        // The file now under the name is another one indeed.
        const Prepared now = prepare(path);
        EXPECT_NE(now.preview, unswapped.preview) << c.name;
        if (c.type == 3) { // a video's date is its file's
            EXPECT_NE(now.date, unswapped.date) << c.name;
        }
    }
}

TEST(HostileFiles, APipeInACompanionsPlaceIsRefusedAtOnce)
{
    QTemporaryDir dir;
    const auto presetText = [](const QString &path) {
        IniFile::fromContent(path, ReadCompanionFile(path)).readString("Vorgaben", "Bildname", {});
    };
    const auto keywordText = [](const QString &path) { ReadCompanionFile(path); };
    const auto pictureData = [](const QString &path) { LoadPictureDataXml(path, QLocale()); };
    const struct
    {
        const char *name;
        std::function<void(const QString &)> read;
    } cases[] = {
        { "Preset.txt", presetText },
        { "Preset.xml", pictureData },
        { "IMG_1.TXT", keywordText },
        { "IMG_1.xml", pictureData },
    };
    for (const auto &c : cases) {
        const QString path = dir.filePath(QString::fromLatin1(c.name));
        ASSERT_EQ(::mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        auto reading = std::async(std::launch::async, [&] {
            try {
                c.read(path);
            } catch (const std::exception &e) {
                return QString::fromUtf8(e.what());
            }
            return QString();
        });
        if (reading.wait_for(std::chrono::seconds(30)) != std::future_status::ready) {
            // Held by the pipe: a writer lets it go, so the test ends.
            const int writer = ::open(QFile::encodeName(path).constData(), O_WRONLY | O_NONBLOCK);
            if (writer >= 0)
                ::close(writer);
            ADD_FAILURE() << c.name << " held the reader";
        }
        const QString reason = reading.get();
        EXPECT_TRUE(reason.contains(QStringLiteral("Keine reguläre Datei"))) << c.name << ": "
                                                                              << reason.toStdString();
        EXPECT_TRUE(reason.contains(path)) << c.name;
        ::unlink(QFile::encodeName(path).constData());
    }
}
