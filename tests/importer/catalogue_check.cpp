// Checks that a catalogue and its archive agree with the originals an import run started from:
//
//   catalogue-check CATALOGUE ARCHIVE MANIFEST [--strict] [--index] [--home=DIR]...
//   catalogue-check --index CATALOGUE
//
// Names every picture row whose archive file is missing or is no copy of an original (size,
// MD5), every original that is lost (gone from its place without a row holding its copy), and
// every picture that is in the catalogue more often than among the originals (two rows of one
// source, as a double import would leave). --strict also names leftovers: files in the archive no
// row names (staging copies included), moved originals still in place although their row exists,
// and pending-placement records and records of archive work of the program's homes (each
// --home, else the catalogue's file path + ".home"). Always named: pictures whose directory was
// merged into another one. --index checks the keyword index against the pictures' texts
// (catalogue_check_index.h): with CATALOGUE alone instead of the rest, with ARCHIVE and MANIFEST
// as well. CATALOGUE is a file or a server catalogue "host/port:path", opened as SYSDBA with the
// password in ISC_PASSWORD. Exits 1 when it names anything.
#include "../support/toolusage.h"
#include "catalogue_check_index.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "platform/imaging/imaging.h"
#include "platform/paths/paths.h"
#include "support/toolcatalogue.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSet>
#include <QTextStream>

#include <algorithm>
#include <cstdio>

namespace {

struct Original
{
    QString path;
    qint64 size = 0;
    QString md5;
};

int problems = 0;

void report(const QString &text)
{
    ++problems;
    std::printf("%s\n", qPrintable(text));
}

// The keyword index check; false (with the reason on the standard error) when the catalogue
// could not be read.
bool checkIndex(const ToolCatalogue &catalogue)
{
    try {
        db::Connection connection;
        connection.setDatabaseName(catalogue.database);
        connection.setParams(catalogue.params());
        connection.open();
        db::Transaction transaction(&connection);
        CheckKeywordIndex(connection, transaction, report);
        transaction.commit();
        connection.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "catalogue-check: %s\n", e.what());
        return false;
    }
    return true;
}

// A picture whose row names a directory merged into another one is out of the tree: the
// re-distribution moves every row before it merges a directory.
void checkMergedDirectories(db::Connection &connection, db::Transaction &transaction)
{
    db::Query rows(&connection, &transaction);
    rows.setSql(QStringList { QStringLiteral("select B_ID, DIR_DIRECTORY from BILDER"),
        QStringLiteral("join DIRECTORIES on B_DIR_ID = DIR_ID"),
        QStringLiteral("where DIR_MOVED_TO is not null order by B_ID") });
    for (rows.execQuery(); !rows.eof(); rows.next())
        report(QStringLiteral("Bild %1 in zusammengeführtem Verzeichnis %2")
                   .arg(rows.field(0).asInteger())
                   .arg(rows.field(1).asString()));
    rows.close();
}

// Records of archive work (re-distribution moves, deletions) that no session opening settled.
void checkArchiveWorkRecords(const QString &home)
{
    const QDir records(home + QStringLiteral("/data/Pixelhorst/Archivpflege"));
    for (const QString &record : records.entryList(QDir::Files))
        report(QStringLiteral("Offene Archivarbeit: %1").arg(records.filePath(record)));
}

constexpr const char *kUsage
    = "usage: catalogue-check CATALOGUE ARCHIVE MANIFEST [--strict] [--index] [--home=DIR]...\n"
      "       catalogue-check --index CATALOGUE\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    QStringList positional;
    bool strict = false;
    QStringList homes;
    bool index = false;
    for (int i = 1; i < argc; ++i) {
        const QString arg = QString::fromLocal8Bit(argv[i]);
        if (arg == QLatin1String("--strict"))
            strict = true;
        else if (arg.startsWith(QLatin1String("--home=")))
            homes << arg.mid(7);
        else if (arg == QLatin1String("--index"))
            index = true;
        else
            positional << arg;
    }
    if (index && positional.size() == 1) {
        if (!checkIndex(ParseToolCatalogue(positional[0])))
            return 2;
        return problems == 0 ? 0 : 1;
    }
    if (positional.size() != 3) {
        return UsageError(kUsage);
    }
    const ToolCatalogue catalogue = ParseToolCatalogue(positional[0]);
    if (index && !checkIndex(catalogue))
        return 2;
    if (homes.isEmpty())
        homes << catalogue.home;
    const QString archive = QDir::cleanPath(QFileInfo(positional[1]).absoluteFilePath());

    bool move = false;
    QList<Original> originals;
    {
        QFile file(positional[2]);
        if (!file.open(QIODevice::ReadOnly)) {
            std::fprintf(stderr, "catalogue-check: cannot read %s\n", qPrintable(positional[2]));
            return 2;
        }
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine();
            if (line.startsWith(QLatin1String("#mode "))) {
                move = line.mid(6).trimmed() == QLatin1String("move");
                continue;
            }
            const QStringList parts = line.split(QLatin1Char('\t'));
            if (parts.size() == 3)
                originals.append({ parts[0], parts[1].toLongLong(), parts[2] });
        }
    }

    // Every row with the archive file it names.
    QSet<QString> namedFiles;
    QMultiHash<QString, int> rowsByMd5;
    try {
        db::Connection connection;
        connection.setDatabaseName(catalogue.database);
        connection.setParams(catalogue.params());
        connection.open();
        db::Transaction transaction(&connection);
        db::Query rows(&connection, &transaction);
        rows.setSql(QStringList { QStringLiteral("select B_ID, B_FILENAME, B_FILESIZE, DIR_DIRECTORY"),
            QStringLiteral("from BILDER left join DIRECTORIES on B_DIR_ID = DIR_ID"),
            QStringLiteral("order by B_ID") });
        rows.execQuery();
        while (!rows.eof()) {
            const int id = rows.fieldByName(QStringLiteral("B_ID")).asInteger();
            const QString file = paths::joinCatalogPath(archive + QLatin1Char('/'),
                rows.fieldByName(QStringLiteral("DIR_DIRECTORY")).asString() + QLatin1Char('\\')
                    + rows.fieldByName(QStringLiteral("B_FILENAME")).asString());
            const qint64 stored = rows.fieldByName(QStringLiteral("B_FILESIZE")).asInt64();
            const QFileInfo info(file);
            namedFiles.insert(QDir::cleanPath(file));
            if (!info.isFile()) {
                report(QStringLiteral("Bild %1 ohne Datei: %2").arg(id).arg(file));
            } else {
                const QString md5 = imaging::md5HexOfFile(file);
                bool copyOfOriginal = false;
                for (const Original &o : originals)
                    copyOfOriginal = copyOfOriginal || (o.md5 == md5 && o.size == info.size());
                if ((stored & 0xffffffffLL) != (info.size() & 0xffffffffLL) || !copyOfOriginal)
                    report(QStringLiteral("Bild %1: Datei %2 ist keine Kopie eines Originals "
                                          "(Größe %3, MD5 %4)")
                               .arg(id)
                               .arg(file)
                               .arg(info.size())
                               .arg(md5));
                rowsByMd5.insert(md5, id);
            }
            rows.next();
        }
        rows.close();
        checkMergedDirectories(connection, transaction);
        transaction.commit();
        connection.close();
    } catch (const std::exception &e) {
        std::fprintf(stderr, "catalogue-check: %s\n", e.what());
        return 2;
    }

    // A picture in the catalogue more often than among the originals went in twice.
    QHash<QString, int> originalsByMd5;
    for (const Original &o : originals)
        ++originalsByMd5[o.md5];
    for (const QString &md5 : rowsByMd5.uniqueKeys()) {
        QList<int> ids = rowsByMd5.values(md5);
        if (ids.size() <= originalsByMd5.value(md5))
            continue;
        std::sort(ids.begin(), ids.end());
        QStringList named;
        for (const int id : ids)
            named << QString::number(id);
        report(QStringLiteral("Bild doppelt im Katalog: Bilder %1 (MD5 %2)")
                   .arg(named.join(QStringLiteral(", ")), md5));
    }

    // Originals of one content: the rows of that content belong to the ones moved away first;
    // only rows beyond those mean an original still in place went in as well. A byte-identical
    // second original that was not imported (yet) is no leftover of the first one's move.
    QList<bool> inPlace;
    QHash<QString, int> goneByMd5;
    QHash<QString, QStringList> inPlaceByMd5;
    for (const Original &o : originals) {
        inPlace << (QFileInfo(o.path).isFile() && imaging::md5HexOfFile(o.path) == o.md5);
        if (inPlace.last())
            inPlaceByMd5[o.md5] << o.path;
        else
            ++goneByMd5[o.md5];
    }
    QSet<QString> namedGroups;
    for (qsizetype i = 0; i < originals.size(); ++i) {
        const Original &o = originals.at(i);
        const int rows = int(rowsByMd5.count(o.md5));
        if (!inPlace.at(i) && rows == 0)
            report(QStringLiteral("Original verloren: %1 (Größe %2, MD5 %3)")
                       .arg(o.path)
                       .arg(o.size)
                       .arg(o.md5));
        if (!strict || !move || !inPlace.at(i))
            continue;
        const int imported = rows - goneByMd5.value(o.md5);
        const QStringList &same = inPlaceByMd5[o.md5];
        if (imported <= 0)
            continue;
        if (same.size() <= imported)
            report(QStringLiteral("Verschobenes Original noch vorhanden: %1").arg(o.path));
        else if (!namedGroups.contains(o.md5)) {
            // Which of the equal files went in cannot be told; one of them did.
            namedGroups.insert(o.md5);
            report(QStringLiteral("Verschobenes Original noch vorhanden, eines von: %1")
                       .arg(same.join(QStringLiteral(", "))));
        }
    }

    if (strict) {
        QDirIterator it(archive, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            const QString file = QDir::cleanPath(it.next());
            const QString name = it.fileName();
            if (name == QLatin1String("Archiv.htm")
                || it.fileInfo().absolutePath().endsWith(QLatin1String("/LoRes")))
                continue;
            if (!namedFiles.contains(file))
                report(QStringLiteral("Datei ohne Bild im Archiv: %1").arg(file));
        }
        for (const QString &home : std::as_const(homes)) {
            const QDir pending(home + QStringLiteral("/data/Pixelhorst/Importe"));
            for (const QString &record : pending.entryList({ QStringLiteral("*.pending") }))
                report(QStringLiteral("Offener Importvermerk: %1").arg(pending.filePath(record)));
            checkArchiveWorkRecords(home);
        }
    }
    return problems == 0 ? 0 : 1;
}
