// The export's pure rules: fitting sizes, free export names, FTP targets and server folders,
// and the encrypted picture copies.
#include "export/exportcopy.h"
#include "export/exportjobs.h"
#include "export/picturecrypt.h"
#include "support/scripteddialogs.h"

#include <QFile>
#include <QImage>
#include <QImageReader>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <optional>

namespace {

TEST(GetResizeValues, Table)
{
    const struct
    {
        int maxW, maxH;
        bool keep;
        int w, h;
        int expectW, expectH;
    } cases[] = {
        { 800, 800, true, 4000, 3000, 800, 600 },
        { 800, 800, true, 3000, 4000, 600, 800 },
        { 1600, 1200, true, 400, 300, 1600, 1200 }, // enlarged
        { 800, 800, false, 4000, 3000, 800, 800 },
        { 1600, 0, true, 4000, 3000, 1600, 1200 }, // a side of 0 is unlimited
        { 0, 600, true, 4000, 2000, 1200, 600 },
        { -5, 600, false, 4000, 2000, 1200, 600 },
        { 0, 0, true, 4000, 3000, 0, 0 }, // the original is sent
        { 800, 800, true, 0, 3000, 0, 0 }, // no picture: the job fails
        { 800, 800, true, 4000, 0, 0, 0 },
    };
    for (const auto &c : cases) {
        const TPictureDimensions d = GetResizeValues(c.maxW, c.maxH, c.keep, c.w, c.h);
        EXPECT_EQ(d.Width, c.expectW) << c.maxW << "x" << c.maxH << " " << c.w << "x" << c.h;
        EXPECT_EQ(d.Height, c.expectH) << c.maxW << "x" << c.maxH << " " << c.w << "x" << c.h;
    }
}

TEST(GetExportFileName, CountsUpPastExistingFiles)
{
    QTemporaryDir dir;
    const QString name = dir.filePath(QStringLiteral("Bild.jpg"));
    EXPECT_EQ(GetExportFileName(name), name);
    for (const char *existing : { "Bild.jpg", "Bild_1.jpg" }) {
        QFile f(dir.filePath(QString::fromLatin1(existing)));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    }
    QStringList lines;
    EXPECT_EQ(GetExportFileName(name, [&](const QString &l) { lines << l; }),
        dir.filePath(QStringLiteral("Bild_2.jpg")));
    EXPECT_EQ(lines.size(), 2);
    EXPECT_TRUE(lines.last().endsWith(QStringLiteral("Zähler erhöhen: 2")));
    const QString bare = dir.filePath(QStringLiteral("ohne"));
    QFile(bare).open(QIODevice::WriteOnly);
    EXPECT_EQ(GetExportFileName(bare), dir.filePath(QStringLiteral("ohne_1")));
}

// Every way a target can be read, by the hosts it names: where the password up to the first
// "@", the user part up to the last "@" before the first "/" and the password up to the last "@"
// before a host name different hosts, both are there, and ParseFTPConnect takes none of them.
TEST(FTPTargetReadings, Table)
{
    struct Reading
    {
        const char *server, *path, *user, *pw;
    };
    const struct
    {
        const char *target;
        std::vector<Reading> readings; // none: no FTP target
    } cases[] = {
        { "ftp://anna:geheim@ftp.example.org/bilder/2024",
            { { "ftp.example.org", "bilder/2024", "anna", "geheim" } } },
        { "FTP://anna:geheim@host", { { "host", "", "anna", "geheim" } } },
        { "Ftp://anna:geheim@host/x", { { "host", "x", "anna", "geheim" } } },
        { "ftp://anna:ge@heim@host/x", { { "host", "x", "anna", "ge@heim" } } },
        { "ftp://anna:p/w@host/x", { { "host", "x", "anna", "p/w" } } },
        { "ftp://anna:pw@host/", { { "host", "", "anna", "pw" } } },
        // An "@" in the server folder: the folder's "host" is a second reading.
        { "ftp://presse:pw@ftp.example.org/a@b/c",
            { { "ftp.example.org", "a@b/c", "presse", "pw" },
                { "b", "c", "presse", "pw@ftp.example.org/a" } } },
        { "ftp://presse:pw@ftp.example.org:2121/incoming/user@example.com",
            { { "ftp.example.org:2121", "incoming/user@example.com", "presse", "pw" },
                { "example.com", "", "presse", "pw@ftp.example.org:2121/incoming/user" } } },
        // A password holding "@" and "/" that reads like a host and a folder.
        { "ftp://presse:GE@HE/IM:PW-2@ftp.example.org/up",
            { { "HE", "IM:PW-2@ftp.example.org/up", "presse", "GE" },
                { "ftp.example.org", "up", "presse", "GE@HE/IM:PW-2" } } },
        { "ftp://anna:Ge@heim/42@127.0.0.1:2121/presse",
            { { "heim", "42@127.0.0.1:2121/presse", "anna", "Ge" },
                { "127.0.0.1:2121", "presse", "anna", "Ge@heim/42" } } },
        // "@"s before the first "/" only: the last of them is in front of the host.
        { "ftp://presse:a@b@c@ftp.example.org/x/y", { { "ftp.example.org", "x/y", "presse", "a@b@c" } } },
        { "ftp://presse:pw@host@evil.example/d", { { "evil.example", "d", "presse", "pw@host" } } },
        // Percent signs are the password's own characters.
        { "ftp://presse:pw%40x@ftp.example.org/d", { { "ftp.example.org", "d", "presse", "pw%40x" } } },
        // The same host either way is one reading (the first).
        { "ftp://anna:pw@host/a@host/b", { { "host", "a@host/b", "anna", "pw" } } },
        { "ftp://anna:pw@host/a@ b/c", { { "host", "a@ b/c", "anna", "pw" } } },
        { "ftp://anna:pw@[::1]:2121/x", { { "[::1]:2121", "x", "anna", "pw" } } },
        { "ftp://anna:pw@[fe80::1]/a@[::2]:21/b",
            { { "[fe80::1]", "a@[::2]:21/b", "anna", "pw" }, { "[::2]:21", "b", "anna", "pw@[fe80::1]/a" } } },
        { "ftp://anna:pw@host:/x", {} },
        { "ftp://anna:pw@ho st/x", {} },
        { "ftp://anna@host/x", {} },
        { "ftp://anna:pw@/x", {} },
        { "http://anna:pw@host/x", {} },
        { "C:/Export/", {} },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.target);
        const QString target = QString::fromUtf8(c.target);
        const QList<FTPTargetReading> readings = FTPTargetReadings(target);
        ASSERT_EQ(readings.size(), qsizetype(c.readings.size()));
        for (qsizetype i = 0; i < readings.size(); ++i) {
            const Reading &e = c.readings[std::size_t(i)];
            EXPECT_EQ(readings[i].server, QString::fromUtf8(e.server));
            EXPECT_EQ(readings[i].serverpfad, QString::fromUtf8(e.path));
            EXPECT_EQ(readings[i].user, QString::fromUtf8(e.user));
            EXPECT_EQ(readings[i].pw, QString::fromUtf8(e.pw));
            EXPECT_EQ(WithFTPPassword(target, readings[i], readings[i].pw), target);
        }
        QString server, path, user, pw;
        EXPECT_EQ(ParseFTPConnect(target, server, path, user, pw), readings.size() == 1);
        EXPECT_EQ(server, readings.size() == 1 ? readings[0].server : QString());
        EXPECT_EQ(pw, readings.size() == 1 ? readings[0].pw : QString());
        // A mask covers whatever any reading takes for the password.
        for (const FTPTargetReading &r : readings)
            EXPECT_FALSE(WithFTPPassword(target, QStringLiteral("***")).contains(r.pw)) << r.pw.toStdString();
    }
}

// The login goes to a host the text names without doubt; where it names two, the user is asked,
// with both hosts and folders, and his answer holds for that text; a cancel connects nowhere.
TEST(ChooseFTPTargetReading, TwoHostsAreAskedAbout)
{
    const QString folderAt = QStringLiteral("ftp://presse:pw@ftp.example.org/a@b/c");
    const QString passwordAt = QStringLiteral("ftp://presse:GE@HE/IM:PW-2@ftp.example.org/up");
    ScriptedDialogs dialogs;
    EXPECT_EQ(ChooseFTPTargetReading(QStringLiteral("ftp://anna:pw@host/x"))->server, QStringLiteral("host"));
    EXPECT_EQ(ChooseFTPTargetReading(QStringLiteral("/srv/presse")), std::nullopt);

    dialogs.expectMessage(QStringLiteral("an den Server ftp.example.org, Ordner \u201Ea@b/c\u201C"),
        dialogs::Answer::Yes);
    const std::optional<FTPTargetReading> folder = ChooseFTPTargetReading(folderAt);
    ASSERT_TRUE(folder);
    EXPECT_EQ(folder->server, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(folder->serverpfad, QStringLiteral("a@b/c"));
    EXPECT_EQ(folder->pw, QStringLiteral("pw"));
    EXPECT_TRUE(dialogs.shownMessages().last().contains(QStringLiteral("an den Server b, Ordner \u201Ec\u201C")));
    EXPECT_FALSE(dialogs.shownMessages().last().contains(QStringLiteral("pw")));
    // Asked once for that text.
    EXPECT_EQ(ChooseFTPTargetReading(folderAt)->server, QStringLiteral("ftp.example.org"));

    dialogs.expectMessage(QStringLiteral("an den Server HE"), dialogs::Answer::Cancel);
    EXPECT_EQ(ChooseFTPTargetReading(passwordAt), std::nullopt);
    dialogs.expectMessage(QStringLiteral("an den Server HE"), dialogs::Answer::No);
    const std::optional<FTPTargetReading> password = ChooseFTPTargetReading(passwordAt);
    ASSERT_TRUE(password);
    EXPECT_EQ(password->server, QStringLiteral("ftp.example.org"));
    EXPECT_EQ(password->serverpfad, QStringLiteral("up"));
    EXPECT_EQ(password->pw, QStringLiteral("GE@HE/IM:PW-2"));
    EXPECT_EQ(dialogs.shownMessages().size(), 3);
}

// What a masked field stands for: the stored password, but only for the user and host it was
// stored with; another user or host typed in front of the mask gets no password (the windows
// ask for it), so the stored one never goes to a server it was not meant for.
TEST(UnmaskFTPTarget, TheStoredPasswordOnlyForItsUserAndHost)
{
    const QString stored = QStringLiteral("ftp://anna:Ge@heim/42@ftp.example.org:2121/presse");
    const struct
    {
        const char *shown;
        std::optional<const char *> meant; // none: the password must be asked for
    } cases[] = {
        { "ftp://anna:***@ftp.example.org:2121/presse",
            "ftp://anna:Ge@heim/42@ftp.example.org:2121/presse" },
        { "ftp://anna:***@ftp.example.org:2121/anderer/ordner",
            "ftp://anna:Ge@heim/42@ftp.example.org:2121/anderer/ordner" },
        { "FTP://anna:***@FTP.Example.org:2121", "FTP://anna:Ge@heim/42@FTP.Example.org:2121" },
        { "ftp://anna:***@andere.example.org:2121/presse", std::nullopt },
        { "ftp://anna:***@ftp.example.org/presse", std::nullopt }, // another port
        // The mask and the stored host typed in front of another host: a password of its own.
        { "ftp://anna:***@ftp.example.org:2121@evil.example.net/presse",
            "ftp://anna:***@ftp.example.org:2121@evil.example.net/presse" },
        { "ftp://bert:***@ftp.example.org:2121/presse", std::nullopt },
        { "ftp://Anna:***@ftp.example.org:2121/presse", std::nullopt },
        // Typed in full, or no FTP target at all: as it stands.
        { "ftp://bert:eigenes@andere.example.org/x", "ftp://bert:eigenes@andere.example.org/x" },
        { "/srv/presse", "/srv/presse" },
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.shown);
        const std::optional<QString> meant = UnmaskFTPTarget(QString::fromUtf8(c.shown), stored);
        if (c.meant)
            EXPECT_EQ(meant, std::optional<QString>(QString::fromUtf8(*c.meant)));
        else
            EXPECT_EQ(meant, std::nullopt);
    }
    // Nothing stored, or a stored text that is no target: nothing stands behind the mask.
    EXPECT_EQ(UnmaskFTPTarget(QStringLiteral("ftp://anna:***@host/x"), QString()), std::nullopt);

    // Where the mask stands for nothing the user is asked; a cancel gives nothing.
    ScriptedDialogs dialogs;
    dialogs.expectInput(
        QStringLiteral("anna auf dem FTP-Server andere.example.org"), QStringLiteral("n3u@/pw"));
    dialogs.expectInput(QStringLiteral("Kennwort"), std::nullopt);
    EXPECT_EQ(FTPTargetToUse(QStringLiteral("ftp://anna:***@andere.example.org/presse"), stored),
        std::optional<QString>(QStringLiteral("ftp://anna:n3u@/pw@andere.example.org/presse")));
    EXPECT_EQ(FTPTargetToUse(QStringLiteral("ftp://bert:***@ftp.example.org:2121/presse"), stored),
        std::nullopt);
    EXPECT_EQ(FTPTargetToUse(QStringLiteral("ftp://anna:***@ftp.example.org:2121/neu"), stored),
        std::optional<QString>(QStringLiteral("ftp://anna:Ge@heim/42@ftp.example.org:2121/neu")));
    EXPECT_TRUE(dialogs.allAnswered());

    // The mask in front of its host and a folder holding "@": the stored password (with "@" and
    // "/" of its own) goes to that host only, though the text may now be read as naming others.
    const QString folderAt = QStringLiteral("ftp://anna:***@ftp.example.org:2121/a@evil.example.net/x");
    const std::optional<QString> meant = FTPTargetToUse(folderAt, stored);
    ASSERT_TRUE(meant);
    EXPECT_EQ(*meant, QStringLiteral("ftp://anna:Ge@heim/42@ftp.example.org:2121/a@evil.example.net/x"));
    const std::optional<FTPTargetReading> reading = ChooseFTPTargetReading(*meant);
    ASSERT_TRUE(reading);
    EXPECT_EQ(reading->server, QStringLiteral("ftp.example.org:2121"));
    EXPECT_EQ(reading->serverpfad, QStringLiteral("a@evil.example.net/x"));
    EXPECT_EQ(reading->pw, QStringLiteral("Ge@heim/42"));
    // A password asked for, the same.
    dialogs.expectInput(QStringLiteral("anna auf dem FTP-Server andere.example.org"), QStringLiteral("n3u@x/y"));
    const std::optional<QString> asked
        = FTPTargetToUse(QStringLiteral("ftp://anna:***@andere.example.org/a@evil.example.net/x"), stored);
    ASSERT_TRUE(asked);
    EXPECT_EQ(ChooseFTPTargetReading(*asked)->server, QStringLiteral("andere.example.org"));
    // The stored target left as the field shows it is read as it is stored: asked about.
    const QString shown = WithFTPPassword(stored, QStringLiteral("***"));
    EXPECT_EQ(shown, QStringLiteral("ftp://anna:***@ftp.example.org:2121/presse"));
    EXPECT_EQ(UnmaskFTPTarget(shown, stored), std::optional<QString>(stored));
    dialogs.expectMessage(QStringLiteral("an den Server heim"), dialogs::Answer::No);
    EXPECT_EQ(ChooseFTPTargetReading(stored)->server, QStringLiteral("ftp.example.org:2121"));
}

TEST(FTPDirComponents, BackslashesAndEmptyComponents)
{
    EXPECT_EQ(FTPDirComponents(QString()), QStringList());
    EXPECT_EQ(FTPDirComponents(QStringLiteral("/")), QStringList());
    EXPECT_EQ(FTPDirComponents(QStringLiteral("/bilder//2024/")),
        (QStringList { QStringLiteral("bilder"), QStringLiteral("2024") }));
    EXPECT_EQ(FTPDirComponents(QStringLiteral("a\\b\\c")),
        (QStringList { QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c") }));
}

picturecrypt::Pixels pattern(int bands)
{
    picturecrypt::Pixels p;
    p.width = 37; // rows whose length is no multiple of four
    p.height = 21;
    p.bands = bands;
    p.data.resize(p.width * p.height * bands);
    for (int i = 0; i < p.data.size(); ++i)
        p.data[i] = char((i * 7 + i / 13) & 0xff);
    return p;
}

TEST(PictureCrypt, RoundTripAndEveryRefusal)
{
    QTemporaryDir dir;
    for (const int bands : { 3, 4 }) {
        const picturecrypt::Pixels plain = pattern(bands);
        const QString file = dir.filePath(QStringLiteral("c%1.png").arg(bands));
        QString error;
        ASSERT_TRUE(picturecrypt::EncryptToPng(plain, QStringLiteral("Größe€1"), file, &error))
            << error.toStdString();
        EXPECT_TRUE(picturecrypt::IsEncryptedPng(file));
        // The copy is a picture of noise, not the plain pixels.
        QImage stored(file);
        EXPECT_EQ(stored.size(), QSize(plain.width, plain.height));
        const auto back = picturecrypt::DecryptPng(file, QStringLiteral("Größe€1"), &error);
        ASSERT_TRUE(back) << error.toStdString();
        EXPECT_EQ(back->data, plain.data);
        EXPECT_EQ(back->bands, bands);

        EXPECT_FALSE(picturecrypt::DecryptPng(file, QStringLiteral("größe€1"), &error));
        EXPECT_EQ(error, picturecrypt::WrongPasswordText());
        EXPECT_FALSE(picturecrypt::DecryptPng(file, QString(), &error));
        EXPECT_EQ(error, picturecrypt::EmptyPasswordText());
    }
    QString error;
    EXPECT_FALSE(picturecrypt::EncryptToPng(pattern(3), QString(), dir.filePath("x.png"), &error));
    EXPECT_EQ(error, picturecrypt::EmptyPasswordText());
    EXPECT_FALSE(QFile::exists(dir.filePath("x.png")));

    // One changed pixel byte, and a changed header field, are refused.
    const QString file = dir.filePath(QStringLiteral("c3.png"));
    QImageReader reader(file);
    const QString header = reader.text(QStringLiteral("PixelhorstCrypt"));
    QImage image = reader.read().convertToFormat(QImage::Format_RGB888);
    QImage changedPixel = image;
    changedPixel.scanLine(5)[7] ^= 0x01;
    changedPixel.setText(QStringLiteral("PixelhorstCrypt"), header);
    ASSERT_TRUE(changedPixel.save(dir.filePath("pixel.png")));
    EXPECT_FALSE(picturecrypt::DecryptPng(dir.filePath("pixel.png"), QStringLiteral("Größe€1"), &error));
    EXPECT_EQ(error, picturecrypt::WrongPasswordText());
    QImage changedHeader = image;
    QString otherHeader = header;
    otherHeader.replace(QStringLiteral("\"bands\":3"), QStringLiteral("\"bands\":4"));
    ASSERT_NE(otherHeader, header);
    changedHeader.setText(QStringLiteral("PixelhorstCrypt"), otherHeader);
    ASSERT_TRUE(changedHeader.save(dir.filePath("header.png")));
    EXPECT_FALSE(picturecrypt::DecryptPng(dir.filePath("header.png"), QStringLiteral("Größe€1"), &error));
    EXPECT_EQ(error, picturecrypt::WrongPasswordText());

    // A PNG without the chunk is no encrypted picture.
    const QImage withoutChunk = QImage(image.constBits(), image.width(), image.height(),
        image.bytesPerLine(), image.format()).copy();
    ASSERT_TRUE(withoutChunk.save(dir.filePath("plain.png")));
    EXPECT_FALSE(picturecrypt::IsEncryptedPng(dir.filePath("plain.png")));
    EXPECT_FALSE(picturecrypt::DecryptPng(dir.filePath("plain.png"), QStringLiteral("x"), &error));
    EXPECT_EQ(error, picturecrypt::NotEncryptedText());

    // A copy cut short is called damaged, not unencrypted.
    QFile whole(file);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();
    QFile cut(dir.filePath(QStringLiteral("cut.png")));
    ASSERT_TRUE(cut.open(QIODevice::WriteOnly));
    cut.write(bytes.left(bytes.size() * 2 / 3));
    cut.close();
    EXPECT_FALSE(picturecrypt::DecryptPng(cut.fileName(), QStringLiteral("Größe€1"), &error));
    EXPECT_EQ(error, picturecrypt::DamagedText());
}

// A resampled copy that cannot be made says why in German: a file that is no picture, and a
// picture file cut short.
TEST(ResampledCopy, FailuresAreExplainedInGerman)
{
    QTemporaryDir dir;
    QImage red(64, 48, QImage::Format_RGB888);
    red.fill(Qt::red);
    const QString jpeg = dir.filePath(QStringLiteral("rot.jpg"));
    ASSERT_TRUE(red.save(jpeg, "JPEG"));
    QFile whole(jpeg);
    ASSERT_TRUE(whole.open(QIODevice::ReadOnly));
    const QByteArray bytes = whole.readAll();

    const struct
    {
        const char *name;
        QByteArray content;
        QString error;
    } cases[] = {
        { "text.txt", "Nur ein Text, kein Bild.",
            QStringLiteral("Die Datei ist kein Bild, das umgerechnet werden kann") },
        { "cut.jpg", bytes.left(40),
            QStringLiteral("Das Bild kann nicht gelesen oder umgerechnet werden (beschädigte oder "
                           "unvollständige Datei)") },
    };
    for (const auto &c : cases) {
        QFile file(dir.filePath(QString::fromLatin1(c.name)));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.content);
        file.close();
        exportcopy::Request request;
        request.source = file.fileName();
        request.breite = 32;
        request.hoehe = 24;
        const exportcopy::Result r = exportcopy::Make(request);
        EXPECT_FALSE(r.ok) << c.name;
        EXPECT_EQ(r.error, c.error) << c.name;
    }
    exportcopy::Request good;
    good.source = jpeg;
    good.breite = 32;
    good.hoehe = 24;
    EXPECT_TRUE(exportcopy::Make(good).ok);
}

// The command-line tool: encrypt, a wrong password writes nothing, the right one gives back a
// JPEG of the picture's size.
TEST(PictureCryptTool, EncryptThenDecryptOnlyWithThePassword)
{
    QTemporaryDir dir;
    const QString tool = QStringLiteral(PIXELHORST_TOOLS_DIR "/picture-crypt");
    QImage picture(120, 80, QImage::Format_RGB888);
    picture.fill(QColor(30, 160, 90));
    const QString in = dir.filePath(QStringLiteral("IN.jpg"));
    ASSERT_TRUE(picture.save(in, "JPG"));
    const QString out = dir.filePath(QStringLiteral("OUT.png"));
    const QString back = dir.filePath(QStringLiteral("BACK.jpg"));
    const auto run = [&](const QStringList &args, QString *err = nullptr) {
        QProcess p;
        p.start(tool, args);
        EXPECT_TRUE(p.waitForFinished(30000));
        if (err)
            *err = QString::fromUtf8(p.readAllStandardError());
        return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    };
    ASSERT_EQ(run({ QStringLiteral("enc"), in, out, QStringLiteral("PASS") }), 0);
    QString err;
    EXPECT_EQ(run({ QStringLiteral("dec"), out, back, QStringLiteral("WRONG") }, &err), 1);
    EXPECT_TRUE(err.contains(picturecrypt::WrongPasswordText())) << err.toStdString();
    EXPECT_FALSE(QFile::exists(back));
    ASSERT_EQ(run({ QStringLiteral("dec"), out, back, QStringLiteral("PASS") }), 0);
    QImageReader reader(back);
    EXPECT_EQ(reader.format(), QByteArray("jpeg"));
    EXPECT_EQ(reader.size(), QSize(120, 80));
}

} // namespace

TEST(QuickButtons, FourThousandByTwoThousand)
{
    struct Case
    {
        int w, h;
        bool keep;
        int expectW, expectH;
    };
    const Case cases[] = {
        { 800, 600, true, 800, 400 },
        { 600, 800, true, 600, 300 },
        { 240, 320, true, 240, 120 },
        { 1600, 1200, true, 1600, 800 },
        { 600, 800, false, 600, 800 },
        { 800, 600, false, 800, 600 },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << "x" << c.h << (c.keep ? " keep" : ""));
        const TPictureDimensions d = QuickButtonSize(4000.0 / 2000.0, c.w, c.h, c.keep);
        EXPECT_EQ(d.Width, c.expectW);
        EXPECT_EQ(d.Height, c.expectH);
    }
    // A portrait picture: the height takes the preset.
    const TPictureDimensions p = QuickButtonSize(2000.0 / 4000.0, 800, 600, true);
    EXPECT_EQ(p.Width, 300);
    EXPECT_EQ(p.Height, 600);
}

// What a quick button of the copy dialog shows is the size the copy is made with: the copy is
// fitted into the shown size again, and must come back with it (1200 x 800 with "800 * 600"
// showed 800 x 533 and was written 799 x 533).
TEST(QuickButtons, TheSizeShownIsTheSizeWritten)
{
    const QSize pictures[] = { { 1200, 800 }, { 800, 1200 }, { 4000, 2000 }, { 4001, 3000 },
        { 1920, 1080 }, { 3000, 4000 }, { 4032, 3024 }, { 3024, 4032 }, { 5184, 3456 }, { 999, 333 },
        { 7, 5 }, { 640, 427 }, { 6000, 4000 }, { 2448, 3264 } };
    const QSize presets[] = { { 320, 240 }, { 640, 480 }, { 800, 600 }, { 1024, 768 },
        { 1280, 960 }, { 1600, 1200 }, { 240, 320 }, { 480, 640 }, { 600, 800 }, { 768, 1024 },
        { 960, 1280 }, { 1200, 1600 } };
    for (const QSize &picture : pictures) {
        const double ratio = double(picture.width()) / double(picture.height());
        for (const bool keep : { true, false }) {
            for (const QSize &preset : presets) {
                SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height()
                                                << " preset " << preset.width() << "x"
                                                << preset.height() << (keep ? " keep" : ""));
                const TPictureDimensions shown
                    = QuickButtonSize(ratio, preset.width(), preset.height(), keep);
                EXPECT_LE(shown.Width, preset.width());
                EXPECT_LE(shown.Height, preset.height());
                const TPictureDimensions written = GetResizeValues(
                    shown.Width, shown.Height, keep, picture.width(), picture.height());
                EXPECT_EQ(written.Width, shown.Width);
                EXPECT_EQ(written.Height, shown.Height);
            }
            // A width or a height typed with the box ticked: the other side the dialog fills in.
            for (int typed = 1; keep && typed <= 2000; typed += 7) {
                SCOPED_TRACE(testing::Message() << picture.width() << "x" << picture.height()
                                                << " typed " << typed);
                const TPictureDimensions byWidth = FitKeepingAspect(ratio, typed, 0);
                const TPictureDimensions byHeight = FitKeepingAspect(ratio, 0, typed);
                for (const TPictureDimensions &shown : { byWidth, byHeight }) {
                    const TPictureDimensions written = GetResizeValues(
                        shown.Width, shown.Height, true, picture.width(), picture.height());
                    EXPECT_EQ(written.Width, shown.Width);
                    EXPECT_EQ(written.Height, shown.Height);
                }
            }
        }
    }
}

TEST(SizeFields, OnlyWholeNumbersFromZero)
{
    EXPECT_EQ(SizeFieldValue(QStringLiteral("1600")), 1600);
    EXPECT_EQ(SizeFieldValue(QStringLiteral(" 0 ")), 0);
    for (const char *bad : { "", "16OO", "-5", "12.5", "1e3", "99999999999", "١٢" })
        EXPECT_FALSE(SizeFieldValue(QString::fromUtf8(bad)).has_value()) << bad;
}
