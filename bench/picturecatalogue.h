#pragma once

// The one catalogue filler of the benchmarks that work on the program's own schema: a catalogue
// made through the program's creation routine and schema update, then filled through the data
// layer with realistic pictures (previews of a given average size, keyword texts of a given
// vocabulary, some of them XML documents or null, picture dates spread over years, a share of
// versions of other pictures, the keyword index filled as the program keeps it, or left empty).
// Filling 100,000 pictures takes a few minutes, so a file is made once per shape and build
// folder (or in $PIXELHORST_BENCH_DATA) and reused; a benchmark that writes works on a copy
// (CopyCatalogue). Forced writes are off while filling and on again afterwards.
//
// Besides the filler: the comparison helpers every benchmark here prints its figures with
// (isql-fb timings with its start and attach subtracted, alternating rounds, median, report).
//
// Needs a QApplication (the schema update shows its progress window); call
// UseOffscreenPlatform() before creating it.

#include "benchreport.h"

#include "database/tdm.h"
#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <firebird/Interface.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QLockFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <stdexcept>
#include <vector>

namespace picturecatalogue {

// $PIXELHORST_BENCH_PICTURES makes a smaller catalogue for a quick trial of a benchmark.
inline int DefaultPictures()
{
    const int n = qEnvironmentVariableIntValue("PIXELHORST_BENCH_PICTURES");
    return n > 0 ? n : 100000;
}

// What the catalogue holds. The defaults are a large archive as the browsing benchmarks see it;
// a benchmark changes what its own measure needs (the catalogue file is made once per shape).
struct Shape
{
    int pictures = DefaultPictures();
    int previewBytes = 15000; // average; each preview lies within +-20 % of it; 0: no preview
    int minKeywords = 10; // keywords per picture, inclusive
    int maxKeywords = 10;
    int vocabulary = 5000; // distinct keywords (at most 64,000)
    int xmlPerMille = 0; // keyword texts stored as XML documents
    int nullKeywordsPerMille = 0; // pictures without keyword text
    int years = 10; // picture dates from 1 January 2014 on
    int versionsPerMille = 20; // pictures that are versions of an earlier picture
    int picturesPerDirectory = 200;
    bool keywordIndex = true; // STICHWORTINDEX and BILD_2_SWI filled as the program keeps them
    int commonWords = 50; // a quarter of the keywords are drawn from the first commonWords words
    // 0: every picture in the series "IMG_", named as its file; otherwise runs of this many
    // pictures form a series "Serie_<n>" and are named "Serie_<n>_0001" and onwards.
    int seriesLength = 0;
    // Previews the program can show (JPEGs of about previewBytes) instead of random bytes.
    bool decodablePreviews = false;

    // Part of the file name: every field that changes the content.
    QString tag() const
    {
        return QStringLiteral("%1-p%2-k%3_%4-v%5-x%6-n%7-y%8-r%9")
                   .arg(pictures)
                   .arg(previewBytes)
                   .arg(minKeywords)
                   .arg(maxKeywords)
                   .arg(vocabulary)
                   .arg(xmlPerMille)
                   .arg(nullKeywordsPerMille)
                   .arg(years)
                   .arg(versionsPerMille)
            + QStringLiteral("-d%1%2")
                  .arg(picturesPerDirectory)
                  .arg(keywordIndex ? QString() : QStringLiteral("-noindex"))
            // Named only where they differ from the defaults: earlier files keep their names.
            + (commonWords != 50 ? QStringLiteral("-c%1").arg(commonWords) : QString())
            + (seriesLength ? QStringLiteral("-s%1").arg(seriesLength) : QString())
            + (decodablePreviews ? QStringLiteral("-jpeg") : QString());
    }
};

// The keyword texts the index benchmarks work on: 6 to 12 words of a 20,000-word vocabulary, a
// tenth of the texts XML documents, some null; no previews (the index never reads them).
inline Shape KeywordIndexShape(int pictures, bool indexFilled)
{
    Shape shape;
    shape.pictures = pictures;
    shape.previewBytes = 0;
    shape.minKeywords = 6;
    shape.maxKeywords = 12;
    shape.vocabulary = 20000;
    shape.xmlPerMille = 100;
    shape.nullKeywordsPerMille = 20;
    shape.versionsPerMille = 0;
    shape.keywordIndex = indexFilled;
    return shape;
}

// The pictures the browsing and search benchmarks show: 5 to 15 words of a 20,000-word
// vocabulary (two of the 80 common words together are found in about one picture in a
// thousand), series of twelve pictures, previews of about 8 KB that can be shown.
inline Shape BrowseAndSearchShape()
{
    Shape shape;
    shape.previewBytes = 8000;
    shape.minKeywords = 5;
    shape.maxKeywords = 15;
    shape.vocabulary = 20000;
    shape.versionsPerMille = 0;
    shape.keywordIndex = false;
    shape.commonWords = 80;
    shape.seriesLength = 12;
    shape.decodablePreviews = true;
    return shape;
}

inline void UseOffscreenPlatform()
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
}

// Word n of the vocabulary: made of syllables, some with umlauts and ß, distinct for every
// n below 40 * 40 * 40.
inline QString Word(int n)
{
    static const char *const syllables[40] = { "haus", "baum", "berg", "see", "wald", "über",
        "straße", "kirche", "brücke", "turm", "feld", "bach", "stein", "garten", "hof",
        "markt", "schloss", "tal", "höhe", "weg", "dorf", "fluss", "insel", "küste", "wiese",
        "moor", "burg", "mühle", "hafen", "licht", "nacht", "sommer", "winter", "früh", "blau",
        "grün", "rot", "alt", "neu", "groß" };
    QString word = QString::fromUtf8(syllables[n % 40]);
    word[0] = word[0].toUpper();
    word += QString::fromUtf8(syllables[(n / 40) % 40]);
    if (n >= 1600)
        word += QString::fromUtf8(syllables[(n / 1600) % 40]);
    return word;
}

// The keywords of picture i (1-based): the same for every run and every benchmark.
inline QStringList KeywordsOf(int picture, const Shape &shape = {})
{
    QRandomGenerator rng(quint32(picture) * 2654435761u + 17u);
    const int count = shape.minKeywords
        + int(rng.bounded(quint32(qMax(0, shape.maxKeywords - shape.minKeywords) + 1)));
    QStringList words;
    while (words.size() < qMin(count, shape.vocabulary)) {
        // A few words are far more common than the rest, as in real archives.
        const int n = rng.bounded(4) == 0 ? int(rng.bounded(quint32(qMin(shape.commonWords, shape.vocabulary))))
                                          : int(rng.bounded(quint32(shape.vocabulary)));
        const QString word = Word(n);
        if (!words.contains(word))
            words << word;
    }
    return words;
}

// Whether picture i has no keyword text.
inline bool KeywordsNull(int picture, const Shape &shape = {})
{
    QRandomGenerator rng(quint32(picture) * 40503u + 99u);
    return int(rng.bounded(1000)) < shape.nullKeywordsPerMille;
}

// B_KEYWORDS of picture i as the catalogue holds it: the words joined by ", " (or by blanks),
// a share of the texts as an XML document of the words; a null QString for a picture without.
inline QString KeywordText(int picture, const Shape &shape = {})
{
    if (KeywordsNull(picture, shape))
        return QString();
    QRandomGenerator rng(quint32(picture) * 69069u + 1234567u);
    const QStringList words = KeywordsOf(picture, shape);
    if (int(rng.bounded(1000)) < shape.xmlPerMille) {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Bild>\n");
        for (int w = 0; w < words.size(); ++w)
            xml += QStringLiteral("<Feld%1>%2</Feld%1>\n").arg(w % 4).arg(words.at(w));
        return xml + QStringLiteral("</Bild>");
    }
    return words.join(rng.bounded(4) == 0 ? QStringLiteral(" ") : QStringLiteral(", "));
}

// The catalogue's connection and transaction as the program sets them up, on a file (embedded
// engine, user SYSDBA). The embedded engine keeps the file to one process at a time: it is
// closed again when this goes, before isql-fb runs.
struct Attachment
{
    explicit Attachment(const QString &file)
    {
        conn.setDatabaseName(file);
        conn.setUserName(QStringLiteral("SYSDBA"));
        tra.setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
            QStringLiteral("nowait") });
        conn.setDefaultTransaction(&tra);
        conn.open();
    }
    ~Attachment() { conn.close(); }
    Attachment(const Attachment &) = delete;
    Attachment &operator=(const Attachment &) = delete;

    db::Connection conn;
    db::Transaction tra { &conn };
};

// Connects the data module's catalogue connection to a file as SYSDBA, as the login does.
inline void ConnectDataModule(TDM &dm, const QString &file)
{
    dm.DB_Bild.close();
    dm.DB_Bild.setDatabaseName(file);
    dm.DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    dm.DB_Bild.open();
}

namespace detail {

inline QString dataFolder()
{
    const QString env = qEnvironmentVariable("PIXELHORST_BENCH_DATA");
    const QString dir = env.isEmpty()
        ? QCoreApplication::applicationDirPath() + QStringLiteral("/bench-data")
        : env;
    QDir().mkpath(dir);
    return dir;
}

// Forced writes make each page write wait for the disk; a fill of 1.7 GB would take ages. They
// are switched off while filling and on again afterwards (the header flag stays in the file).
inline void setForcedWrites(const QString &file, bool on)
{
    using namespace Firebird;
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper status(master->getStatus());
    IProvider *provider = master->getDispatcher();
    IXpbBuilder *dpb = nullptr;
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertString(&status, isc_dpb_user_name, "SYSDBA");
        dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
        dpb->insertInt(&status, isc_dpb_force_write, on ? 1 : 0);
        const QByteArray name = file.toLocal8Bit();
        IAttachment *att = provider->attachDatabase(
            &status, name.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        att->detach(&status);
    } catch (const FbException &e) {
        char text[512];
        master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
        if (dpb)
            dpb->dispose();
        provider->release();
        status.dispose();
        throw std::runtime_error(std::string("forced writes: ") + text);
    }
    dpb->dispose();
    provider->release();
    status.dispose();
}

inline QByteArray previewBytes(QRandomGenerator &rng, const QByteArray &pool, int average)
{
    const int size = average * 8 / 10 + int(rng.bounded(quint32(average * 4 / 10 + 1)));
    const int offset = int(rng.bounded(quint32(pool.size() - size)));
    QByteArray preview = pool.mid(offset, size);
    // A JPEG start, so that whoever looks at a preview sees what kind of data it is.
    preview[0] = char(0xFF);
    preview[1] = char(0xD8);
    return preview;
}

// Previews that decode: gradients with some noise, 160 x 120, each JPEG at the highest quality
// that stays within the given size.
inline std::vector<QByteArray> decodablePreviews(QRandomGenerator &rng, int size)
{
    std::vector<QByteArray> previews;
    for (int k = 0; k < 16; ++k) {
        QImage image(160, 120, QImage::Format_RGB32);
        for (int y = 0; y < image.height(); ++y)
            for (int x = 0; x < image.width(); ++x) {
                const int noise = int(rng.bounded(48));
                image.setPixel(x, y,
                    qRgb((x + k * 16 + noise) % 256, (y * 2 + noise) % 256, (x + y + k * 8) % 256));
            }
        QByteArray bytes;
        for (int quality = 95; quality >= 10; quality -= 5) {
            bytes.clear();
            QBuffer buffer(&bytes);
            buffer.open(QIODevice::WriteOnly);
            image.save(&buffer, "JPEG", quality);
            if (bytes.size() <= size)
                break;
        }
        previews.push_back(bytes);
    }
    return previews;
}

inline void fill(const QString &file, const Shape &shape)
{
    Attachment session(file);
    db::Connection &conn = session.conn;
    db::Transaction &tra = session.tra;

    QRandomGenerator rng(20240613);
    QByteArray pool(1 << 20, Qt::Uninitialized);
    for (char &c : pool)
        c = char(rng.bounded(256));
    const std::vector<QByteArray> jpegs = shape.decodablePreviews && shape.previewBytes > 0
        ? decodablePreviews(rng, shape.previewBytes)
        : std::vector<QByteArray>();

    db::Query dirs(&conn);
    dirs.setSql({ QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_NAME,"),
        QStringLiteral("DIR_ERASED, DIR_ANZBILDER) values (:DIR_ID, :DIR_DIRECTORY, :DIR_NAME,"),
        QStringLiteral("'N', :DIR_ANZBILDER)") });
    const int directories = (shape.pictures + shape.picturesPerDirectory - 1)
        / shape.picturesPerDirectory;
    for (int d = 1; d <= directories; ++d) {
        dirs.paramByName(QStringLiteral("DIR_ID")).setInteger(d);
        dirs.paramByName(QStringLiteral("DIR_DIRECTORY"))
            .setString(QStringLiteral("Archiv\\%1").arg(d, 5, 10, QLatin1Char('0')));
        dirs.paramByName(QStringLiteral("DIR_NAME")).setString(QStringLiteral("Ordner %1").arg(d));
        dirs.paramByName(QStringLiteral("DIR_ANZBILDER")).setInteger(shape.picturesPerDirectory);
        dirs.execQuery();
    }

    db::Query pic(&conn);
    pic.setSql({ QStringLiteral("insert into BILDER (B_ID, B_FILENAME, B_PICTUREDATE, B_LORES,"),
        QStringLiteral("B_KEYWORDS, B_STATE, B_REGISTERED, B_ARCHIVED, B_PICTURENAME,"),
        QStringLiteral("B_FILEPATH, B_DIR_ID, B_FILESIZE, B_ROTATION, B_DATEITYP, B_BILDSERIE,"),
        QStringLiteral("B_XS_ID, B_TEXT, B_BADPICTURE, B_CHECKSUMMD5, B_LATITUDE, B_LONGITUDE,"),
        QStringLiteral("B_QUALITY, B_PARENT_ID) values (:B_ID, :B_FILENAME, :B_PICTUREDATE,"),
        QStringLiteral(":B_LORES, :B_KEYWORDS, 0, :B_REGISTERED, 'N', :B_PICTURENAME,"),
        QStringLiteral(":B_FILEPATH, :B_DIR_ID, :B_FILESIZE, 0, :B_DATEITYP, :B_BILDSERIE, 1, :B_TEXT,"),
        QStringLiteral("'N', :B_CHECKSUMMD5, :B_LATITUDE, :B_LONGITUDE, 0, :B_PARENT_ID)") });
    const QDateTime start(QDate(2014, 1, 1), QTime(0, 0), Qt::UTC);
    const qint64 span = qint64(shape.years) * 365 * 86400;
    for (int i = 1; i <= shape.pictures; ++i) {
        auto p = [&](const char *name) -> db::Param & {
            return pic.paramByName(QString::fromLatin1(name));
        };
        const int dir = (i - 1) / shape.picturesPerDirectory + 1;
        const QDateTime taken = start.addSecs(qint64(rng.bounded(quint64(span))));
        const QString name = QStringLiteral("IMG_%1").arg(i, 6, 10, QLatin1Char('0'));
        const QString series = shape.seriesLength > 0
            ? QStringLiteral("Serie_%1").arg((i - 1) / shape.seriesLength + 1)
            : QStringLiteral("IMG_");
        p("B_ID").setInteger(i);
        p("B_FILENAME").setString(name + QStringLiteral(".jpg"));
        // The clock reading as the camera wrote it, without zone.
        p("B_PICTUREDATE").setDateTime(QDateTime(taken.date(), taken.time()));
        if (!jpegs.empty())
            p("B_LORES").setBytes(jpegs[std::size_t(i) % jpegs.size()]);
        else if (shape.previewBytes > 0)
            p("B_LORES").setBytes(previewBytes(rng, pool, shape.previewBytes));
        else
            p("B_LORES").setNull();
        const QString keywords = KeywordText(i, shape);
        if (keywords.isNull())
            p("B_KEYWORDS").setNull();
        else
            p("B_KEYWORDS").setString(keywords);
        p("B_REGISTERED").setString(rng.bounded(10) == 0 ? QStringLiteral("N") : QStringLiteral("Y"));
        p("B_PICTURENAME").setString(shape.seriesLength > 0
                ? series
                    + QStringLiteral("_%1").arg((i - 1) % shape.seriesLength + 1, 4, 10,
                        QLatin1Char('0'))
                : name);
        p("B_FILEPATH").setString(QStringLiteral("%1\\%2").arg(taken.date().year()).arg(dir));
        p("B_DIR_ID").setInteger(dir);
        p("B_FILESIZE").setInteger(2000000 + int(rng.bounded(4000000)));
        p("B_BILDSERIE").setString(series);
        // The previews that can be shown are those of pictures (type 0); the others carry
        // type 1, which the program shows as a text card.
        p("B_DATEITYP").setInteger(jpegs.empty() ? 1 : 0);
        if (rng.bounded(3) == 0)
            p("B_TEXT").setString(QStringLiteral("Beschreibung von Bild %1 mit Umlauten: äöü").arg(i));
        else
            p("B_TEXT").setNull();
        p("B_CHECKSUMMD5").setString(
            QString::fromLatin1(QByteArray::number(quint64(i) * 0x9E3779B97F4A7C15ull, 16)
                                    .rightJustified(32, '0')));
        if (rng.bounded(4) == 0) {
            p("B_LATITUDE").setDouble(47.0 + rng.generateDouble() * 8.0);
            p("B_LONGITUDE").setDouble(6.0 + rng.generateDouble() * 9.0);
        } else {
            p("B_LATITUDE").setNull();
            p("B_LONGITUDE").setNull();
        }
        if (i > 1 && int(rng.bounded(1000)) < shape.versionsPerMille)
            p("B_PARENT_ID").setInteger(1 + int(rng.bounded(quint32(i - 1))));
        else
            p("B_PARENT_ID").setNull();
        pic.execQuery();
        if (i % 5000 == 0) {
            tra.commitRetaining();
            std::fprintf(stderr, "\r  %d pictures", i);
        }
    }
    std::fprintf(stderr, "\n");
    tra.commitRetaining();

    if (shape.keywordIndex) {
        db::Query word(&conn);
        word.setSql({ QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT)"),
            QStringLiteral("values (:SWI_ID, 'BENCH', :SWI_WORT)") });
        for (int n = 0; n < shape.vocabulary; ++n) {
            word.paramByName(QStringLiteral("SWI_ID")).setInteger(n + 1);
            word.paramByName(QStringLiteral("SWI_WORT")).setString(Word(n));
            word.execQuery();
        }
        db::Query link(&conn);
        link.setSql({ QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID)"),
            QStringLiteral("values (:B2S_BID, :B2S_SWIID)") });
        QHash<QString, int> ids;
        for (int n = 0; n < shape.vocabulary; ++n)
            ids.insert(Word(n), n + 1);
        for (int i = 1; i <= shape.pictures; ++i) {
            const QStringList words = KeywordsNull(i, shape) ? QStringList() : KeywordsOf(i, shape);
            for (const QString &w : words) {
                link.paramByName(QStringLiteral("B2S_BID")).setInteger(i);
                link.paramByName(QStringLiteral("B2S_SWIID")).setInteger(ids.value(w));
                link.execQuery();
            }
            if (i % 10000 == 0) {
                tra.commitRetaining();
                std::fprintf(stderr, "\r  keyword links of %d pictures", i);
            }
        }
        std::fprintf(stderr, "\n");
        db::Query gen(&conn);
        gen.setSql(QStringLiteral("set generator SWI_ID_GEN to %1").arg(shape.vocabulary));
        gen.execQuery();
    }
    db::Query gens(&conn);
    gens.setSql(QStringLiteral("set generator B_ID_GEN to %1").arg(shape.pictures));
    gens.execQuery();
    gens.setSql(QStringLiteral("set generator DIR_ID_GEN to %1").arg(directories));
    gens.execQuery();
    tra.commit();
}

} // namespace detail

// The filled catalogue for this shape (made on first use; later calls return the same file).
// Raises std::runtime_error when it cannot be made.
inline QString FilledCatalogue(const Shape &shape = {})
{
    const QString dir = detail::dataFolder();
    const QString base = QStringLiteral("pictures-%1-s%2").arg(shape.tag()).arg(TDM::CurrentVersion);
    const QString target = dir + QLatin1Char('/') + base + QStringLiteral(".fdb");
    QLockFile lock(target + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    if (!lock.lock())
        throw std::runtime_error("catalogue lock not available");
    if (QFileInfo::exists(target))
        return target;
    const QString building = target + QStringLiteral(".part");
    QFile::remove(building);
    std::fprintf(stderr, "making the benchmark catalogue %s (once) ...\n", qPrintable(target));
    QElapsedTimer timer;
    timer.start();
    {
        std::unique_ptr<TDM> own;
        TDM *dm = DM;
        if (!dm) {
            own = std::make_unique<TDM>();
            dm = own.get();
        }
        dm->TerminateProgram = [](int code) { throw ProgramTerminated(code); };
        dm->CreateDatabase(
            building, QStringLiteral("SYSDBA"), QString(), 0, 650, [](const QString &) {});
        ConnectDataModule(*dm, building);
        dm->update();
        dm->DB_Bild.close();
    }
    detail::setForcedWrites(building, false);
    detail::fill(building, shape);
    detail::setForcedWrites(building, true);
    if (!QFile::rename(building, target))
        throw std::runtime_error("benchmark catalogue cannot be stored");
    std::fprintf(stderr, "benchmark catalogue made in %lld s\n",
        static_cast<long long>(timer.elapsed() / 1000));
    return target;
}

// A private copy of the filled catalogue in dir, for a benchmark that writes.
inline QString CopyCatalogue(const QString &dir, const Shape &shape = {})
{
    const QString source = FilledCatalogue(shape);
    const QString copy = dir + QStringLiteral("/catalogue.fdb");
    QFile::remove(copy);
    if (!QFile::copy(source, copy))
        throw std::runtime_error("benchmark catalogue cannot be copied");
    QFile::setPermissions(copy, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return copy;
}

using benchreport::AlternatingRounds;
using benchreport::Median;
using benchreport::Report;

// Milliseconds isql-fb needs for a script on a file (embedded engine, user SYSDBA), output
// discarded; -1 when the tool fails.
inline double IsqlMilliseconds(const QString &file, const QString &script)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sql"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    f.write(script.toUtf8());
    f.close();
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
            QStringLiteral("-i"), path, file });
    if (!isql.waitForFinished(1800000) || isql.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

// Milliseconds isql-fb needs for the work of a script: the script's run minus a run that only
// starts the tool and attaches (a select from RDB$DATABASE). Raises std::runtime_error when the
// tool fails. The embedded engine holds the file for one process: detach before calling.
inline double IsqlWorkMilliseconds(const QString &file, const QString &script)
{
    const double run = IsqlMilliseconds(file, script);
    const double start
        = IsqlMilliseconds(file, QStringLiteral("select 1 from rdb$database;\n"));
    if (run < 0 || start < 0)
        throw std::runtime_error("isql-fb failed");
    return run - start;
}

// What isql-fb's own statistics report for running statements one after the other in one
// process (one engine, one attachment, as the program sends them) and writing their rows to a
// file, summed over the statements: the elapsed milliseconds and the CPU seconds of the tool
// (the engine runs in it); the tool's start and the attach are not part of them. The first
// rowLimit rows of each statement when rowLimit > 0. With blobsOff the rows show blob ids, not
// the blobs' contents ("set blob off"). For work too short to be told apart from the noise of
// starting the tool. Raises std::runtime_error when the tool fails or prints no figure.
inline benchreport::Timing IsqlStatementsTiming(
    const QString &file, const QStringList &statements, int rowLimit, bool blobsOff = false)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("bench.sql"));
    const QString out = dir.filePath(QStringLiteral("bench.out"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly))
        throw std::runtime_error("isql-fb script cannot be written");
    QString script = QStringLiteral("set stats on;\n");
    if (blobsOff)
        script += QStringLiteral("set blob off;\n");
    if (rowLimit > 0)
        script += QStringLiteral("set rowcount %1;\n").arg(rowLimit);
    for (const QString &statement : statements)
        script += statement + QStringLiteral(";\n");
    f.write(script.toUtf8());
    f.close();
    QProcess isql;
    isql.setStandardOutputFile(out);
    isql.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
            QStringLiteral("-i"), path, file });
    if (!isql.waitForFinished(1800000) || isql.exitCode() != 0)
        throw std::runtime_error("isql-fb failed");
    // Each statement's figures stand on lines of their own after its rows.
    QFile result(out);
    if (!result.open(QIODevice::ReadOnly))
        throw std::runtime_error("isql-fb output cannot be read");
    const auto figure = [](const QByteArray &line, const QByteArray &key) {
        bool ok = false;
        const double seconds = line.mid(key.size()).replace("sec", "").trimmed().toDouble(&ok);
        if (!ok)
            throw std::runtime_error("isql-fb statistics not understood");
        return seconds;
    };
    static const QByteArray elapsedKey("Elapsed time=");
    static const QByteArray cpuKey("Cpu =");
    benchreport::Timing total;
    int figures = 0;
    while (!result.atEnd()) {
        const QByteArray line = result.readLine();
        if (line.startsWith(elapsedKey)) {
            total.ms += figure(line, elapsedKey) * 1000.0;
            ++figures;
        } else if (line.startsWith(cpuKey)) {
            total.cpuSeconds += figure(line, cpuKey);
        }
    }
    if (figures < statements.size())
        throw std::runtime_error("isql-fb printed no statistics");
    return total;
}

// The milliseconds of IsqlStatementsTiming.
inline double IsqlStatementsMilliseconds(
    const QString &file, const QStringList &statements, int rowLimit, bool blobsOff = false)
{
    return IsqlStatementsTiming(file, statements, rowLimit, blobsOff).ms;
}

inline double IsqlStatementMilliseconds(const QString &file, const QString &select, int rowLimit)
{
    return IsqlStatementsMilliseconds(file, { select }, rowLimit);
}

// Milliseconds and CPU seconds from opening a dataset over select on file until work is done
// with it: the attach and the engine's start are left out (the program is attached when it
// opens a mode). The connection is closed again before returning, so that isql-fb can open the
// file.
inline benchreport::Timing DatasetTiming(
    const QString &file, const QString &select, const std::function<void(db::Dataset &)> &work)
{
    Attachment session(file);
    benchreport::Timing t;
    const double cpu = benchreport::CpuSeconds();
    QElapsedTimer timer;
    timer.start();
    {
        db::Dataset ds(&session.conn);
        ds.setSelectSql({ select });
        ds.open();
        work(ds);
    }
    t.ms = double(timer.nsecsElapsed()) / 1e6;
    t.cpuSeconds = benchreport::CpuSeconds() - cpu;
    session.tra.commit();
    return t;
}

inline double DatasetMilliseconds(
    const QString &file, const QString &select, const std::function<void(db::Dataset &)> &work)
{
    return DatasetTiming(file, select, work).ms;
}

// A statement of the program with the session's visibility values of SYSDBA (every right)
// written in, for isql-fb.
inline QString LiteralStatement(const QStringList &lines)
{
    QString sql = lines.join(QLatin1Char('\n'));
    sql.replace(QStringLiteral(":Access"), QStringLiteral("'Y'"));
    sql.replace(QStringLiteral(":UserID"), QStringLiteral("-1"));
    sql.replace(QStringLiteral(":User"), QStringLiteral("'SYSDBA'"));
    return sql;
}

// Writes the rows of ds from the current one on (rowLimit of them when rowLimit > 0) as text
// lines to out, every column, as isql-fb writes its rows with "set blob off": a blob column
// shows whether it holds a blob, not its contents. Returns the number of rows written.
inline int WriteRowsAsText(db::Dataset &ds, QIODevice &out, int rowLimit = 0)
{
    std::vector<db::Field> fields;
    for (int i = 0; i < ds.fieldCount(); ++i)
        fields.push_back(ds.field(i));
    int rows = 0;
    QByteArray line;
    for (; !ds.eof() && (rowLimit <= 0 || rows < rowLimit); ds.next(), ++rows) {
        line.clear();
        for (const db::Field &field : fields) {
            if (field.isNull())
                line += "<null>";
            else if (field.isBlob())
                line += "blob";
            else
                line += field.asString().toUtf8();
            line += ' ';
        }
        line += '\n';
        out.write(line);
    }
    return rows;
}

// The client library on its own, as a floor uses it: one attachment to a catalogue file through
// the embedded engine (user SYSDBA) and transactions as the program starts them (read
// committed, record versions, no wait). Errors raise std::runtime_error with the library's text.
class ClientAttachment
{
public:
    explicit ClientAttachment(const QString &file)
        : m_master(Firebird::fb_get_master_interface())
        , m_statusObject(m_master->getStatus())
        , m_status(m_statusObject)
    {
        using namespace Firebird;
        run([&] {
            m_provider = m_master->getDispatcher();
            IXpbBuilder *dpb = m_master->getUtilInterface()->getXpbBuilder(
                &m_status, IXpbBuilder::DPB, nullptr, 0);
            dpb->insertString(&m_status, isc_dpb_user_name, "SYSDBA");
            dpb->insertString(&m_status, isc_dpb_config, "Providers=Engine12");
            const QByteArray name = file.toLocal8Bit();
            try {
                m_attachment = m_provider->attachDatabase(&m_status, name.constData(),
                    dpb->getBufferLength(&m_status), dpb->getBuffer(&m_status));
            } catch (...) {
                dpb->dispose();
                throw;
            }
            dpb->dispose();
        });
    }
    ~ClientAttachment()
    {
        try {
            if (m_attachment)
                m_attachment->detach(&m_status);
        } catch (const Firebird::FbException &) {
            m_attachment->release();
        }
        if (m_provider)
            m_provider->release();
        m_statusObject->dispose();
    }
    ClientAttachment(const ClientAttachment &) = delete;
    ClientAttachment &operator=(const ClientAttachment &) = delete;

    Firebird::ITransaction *startTransaction()
    {
        static const unsigned char tpb[] = { isc_tpb_version3, isc_tpb_write,
            isc_tpb_read_committed, isc_tpb_rec_version, isc_tpb_nowait };
        Firebird::ITransaction *t = nullptr;
        run([&] { t = m_attachment->startTransaction(&m_status, sizeof tpb, tpb); });
        return t;
    }

    // Calls f, the library's errors turned into std::runtime_error.
    template<class F>
    void run(F &&f)
    {
        try {
            f();
        } catch (const Firebird::FbException &e) {
            char text[1024];
            m_master->getUtilInterface()->formatStatus(text, sizeof text, e.getStatus());
            throw std::runtime_error(std::string("client library: ") + text);
        }
    }

    Firebird::IMaster *master() const { return m_master; }
    Firebird::IAttachment *attachment() const { return m_attachment; }
    Firebird::ThrowStatusWrapper *status() { return &m_status; }

private:
    Firebird::IMaster *m_master;
    Firebird::IStatus *m_statusObject;
    Firebird::ThrowStatusWrapper m_status;
    Firebird::IProvider *m_provider = nullptr;
    Firebird::IAttachment *m_attachment = nullptr;
};

// A statement prepared once through the client library, its parameters passed as text (the
// engine turns each into its column's type) or, for blob columns, as the blob's bytes.
class ClientStatement
{
public:
    ClientStatement(ClientAttachment &client, const QString &sql)
        : m_client(client)
    {
        using namespace Firebird;
        ThrowStatusWrapper *st = client.status();
        client.run([&] {
            ITransaction *tra = client.startTransaction();
            const QByteArray text = sql.toUtf8();
            m_statement = client.attachment()->prepare(
                st, tra, 0, text.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
            tra->commit(st);
            IMessageMetadata *meta = m_statement->getInputMetadata(st);
            const unsigned count = meta->getCount(st);
            m_blob.resize(count);
            IMetadataBuilder *builder = meta->getBuilder(st);
            for (unsigned i = 0; i < count; ++i) {
                const unsigned type = meta->getType(st, i) & ~1u;
                m_blob[i] = type == SQL_BLOB;
                builder->setType(st, i, (m_blob[i] ? SQL_BLOB : SQL_VARYING) | 1);
                if (!m_blob[i] && type != SQL_TEXT && type != SQL_VARYING) {
                    builder->setLength(st, i, 64);
                    builder->setScale(st, i, 0);
                    builder->setSubType(st, i, 0);
                    builder->setCharSet(st, i, 0);
                }
            }
            m_meta = builder->getMetadata(st);
            builder->release();
            meta->release();
            m_buffer.resize(m_meta->getMessageLength(st));
        });
    }
    ~ClientStatement()
    {
        try {
            if (m_statement)
                m_statement->free(m_client.status());
        } catch (const Firebird::FbException &) {
            m_statement->release();
        }
        if (m_meta)
            m_meta->release();
    }
    ClientStatement(const ClientStatement &) = delete;
    ClientStatement &operator=(const ClientStatement &) = delete;

    // Runs the statement in tra with one value per parameter (a null QByteArray for null).
    void execute(Firebird::ITransaction *tra, const std::vector<QByteArray> &values)
    {
        using namespace Firebird;
        ThrowStatusWrapper *st = m_client.status();
        m_client.run([&] {
            if (values.size() != m_blob.size())
                throw std::runtime_error("wrong number of parameters");
            unsigned char *const message = m_buffer.data();
            for (unsigned i = 0; i < values.size(); ++i) {
                const QByteArray &value = values[i];
                *reinterpret_cast<short *>(message + m_meta->getNullOffset(st, i))
                    = value.isNull() ? -1 : 0;
                if (value.isNull())
                    continue;
                unsigned char *const at = message + m_meta->getOffset(st, i);
                if (m_blob[i]) {
                    ISC_QUAD id {};
                    IBlob *blob = m_client.attachment()->createBlob(st, tra, &id, 0, nullptr);
                    for (qsizetype done = 0; done < value.size(); done += 32768)
                        blob->putSegment(st, unsigned(std::min<qsizetype>(32768, value.size() - done)),
                            value.constData() + done);
                    blob->close(st);
                    std::memcpy(at, &id, sizeof id);
                } else {
                    const unsigned short length = static_cast<unsigned short>(
                        std::min<qsizetype>(value.size(), m_meta->getLength(st, i)));
                    std::memcpy(at, &length, sizeof length);
                    std::memcpy(at + sizeof length, value.constData(), length);
                }
            }
            m_statement->execute(st, tra, m_meta, message, nullptr, nullptr);
        });
    }

private:
    ClientAttachment &m_client;
    Firebird::IStatement *m_statement = nullptr;
    Firebird::IMessageMetadata *m_meta = nullptr;
    std::vector<bool> m_blob;
    std::vector<unsigned char> m_buffer;
};

// The client library fetching every row of select with every column as text (the engine turns
// each value into text; blobs stay blob ids) and writing each row as a text line to out, as
// WriteRowsAsText does: a null as "<null>", a blob column as "blob", the columns each followed by
// a blank. One transaction, committed at the end. Returns the number of rows.
inline int ClientRowsAsText(ClientAttachment &client, const QString &select, QIODevice &out)
{
    using namespace Firebird;
    ThrowStatusWrapper *st = client.status();
    int rows = 0;
    client.run([&] {
        ITransaction *tra = client.startTransaction();
        const QByteArray sql = select.toUtf8();
        IStatement *stmt = client.attachment()->prepare(
            st, tra, 0, sql.constData(), SQL_DIALECT_V6, IStatement::PREPARE_PREFETCH_METADATA);
        IMessageMetadata *meta = stmt->getOutputMetadata(st);
        const unsigned count = meta->getCount(st);
        std::vector<bool> blob(count), fixed(count);
        IMetadataBuilder *builder = meta->getBuilder(st);
        for (unsigned i = 0; i < count; ++i) {
            const unsigned type = meta->getType(st, i) & ~1u;
            blob[i] = type == SQL_BLOB;
            fixed[i] = type == SQL_TEXT;
            if (blob[i])
                continue;
            builder->setType(st, i, SQL_VARYING | 1);
            if (type != SQL_TEXT && type != SQL_VARYING) {
                // Numbers and dates: as long as their longest text.
                builder->setLength(st, i, 64);
                builder->setScale(st, i, 0);
                builder->setSubType(st, i, 0);
                builder->setCharSet(st, i, 0);
            }
        }
        IMessageMetadata *text = builder->getMetadata(st);
        builder->release();
        meta->release();
        std::vector<unsigned> offset(count), nullOffset(count);
        for (unsigned i = 0; i < count; ++i) {
            offset[i] = text->getOffset(st, i);
            nullOffset[i] = text->getNullOffset(st, i);
        }
        std::vector<unsigned char> buffer(text->getMessageLength(st));
        unsigned char *const row = buffer.data();
        IResultSet *cursor = stmt->openCursor(st, tra, nullptr, nullptr, text, 0);
        QByteArray lines;
        while (cursor->fetchNext(st, row) == IStatus::RESULT_OK) {
            for (unsigned i = 0; i < count; ++i) {
                if (*reinterpret_cast<const short *>(row + nullOffset[i]))
                    lines += "<null>";
                else if (blob[i])
                    lines += "blob";
                else {
                    const char *value = reinterpret_cast<const char *>(row + offset[i] + 2);
                    unsigned length = *reinterpret_cast<const unsigned short *>(row + offset[i]);
                    // A CHAR column's padding is no part of its text.
                    while (fixed[i] && length > 0 && value[length - 1] == ' ')
                        --length;
                    lines.append(value, length);
                }
                lines += ' ';
            }
            lines += '\n';
            ++rows;
            if (lines.size() >= (1 << 20)) {
                out.write(lines);
                lines.clear();
            }
        }
        out.write(lines);
        cursor->close(st);
        stmt->free(st);
        text->release();
        tra->commit(st);
    });
    return rows;
}

// A dataset over select on the default catalogue against isql-fb running the same statement
// (its first rowLimit rows when rowLimit > 0) in its own process, rows written to a file with
// "set blob off": one untimed run of each side, then five alternating rounds; prints the
// medians and their ratio and returns whether it stays within target.
inline bool DatasetAgainstIsql(const char *what, const QString &select, int rowLimit,
    double target, const std::function<void(db::Dataset &)> &work)
{
    const QString file = FilledCatalogue();
    const auto ours = [&] { return DatasetMilliseconds(file, select, work); };
    const auto floor = [&] { return IsqlStatementsMilliseconds(file, { select }, rowLimit, true); };
    const benchreport::Medians m = benchreport::CompareMedians(5, ours, floor);
    return Report(what, m.ours, m.floor, target, "ms");
}

} // namespace picturecatalogue
