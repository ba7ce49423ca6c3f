#pragma once

// Shared by the benchmarks that need a catalogue of many pictures: a catalogue made by the
// program's creation routine and schema update, filled with picture rows whose keyword texts
// look like real ones (words of a fixed vocabulary, some texts XML documents, some null), and
// optionally previews of a given size. Forced writes are off while filling and on again after.

#include "database/tdm.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"

#include <QDateTime>
#include <QDir>
#include <QProcess>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <cstdio>
#include <memory>

namespace cataloguefill {

struct Pictures
{
    int count = 100000;
    int vocabulary = 20000; // distinct keywords
    int minWords = 6; // keywords per picture, inclusive
    int maxWords = 12;
    int xmlPerMille = 100; // texts stored as XML documents
    int nullPerMille = 20; // pictures without any keyword text
    int previewBytes = 0; // size of B_LORES; 0 leaves it empty
    int versionsPerMille = 0; // pictures that are versions of the one before
    quint32 seed = 4711;
};

// Word number i of the vocabulary: syllables, some with umlauts, capitalised like nouns or not.
inline QString VocabularyWord(int i)
{
    static const char *const syllables[] = { "ber", "gar", "ten", "wald", "see", "haus", "berg",
        "tal", "bach", "feld", "dorf", "stadt", "brü", "cke", "mö", "we", "kä", "fer", "sonn",
        "tag", "nacht", "fluss", "ufer", "schloss", "turm", "kir", "che", "hof", "weg", "straße",
        "platz", "markt" };
    constexpr int n = int(std::size(syllables));
    QString word;
    int v = i;
    do {
        word += QString::fromUtf8(syllables[v % n]);
        v /= n;
    } while (v > 0);
    word += QString::number(i % 7 == 0 ? i : i % 10);
    if (i % 3 != 0)
        word[0] = word[0].toUpper();
    return word;
}

// The keyword text of one picture.
inline QString KeywordText(QRandomGenerator &rng, const Pictures &p)
{
    const int words = p.minWords + int(rng.bounded(p.maxWords - p.minWords + 1));
    QStringList list;
    for (int w = 0; w < words; ++w)
        list << VocabularyWord(int(rng.bounded(p.vocabulary)));
    if (int(rng.bounded(1000)) < p.xmlPerMille) {
        QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n<Bild>\n");
        for (int w = 0; w < list.size(); ++w)
            xml += QStringLiteral("<Feld%1>%2</Feld%1>\n").arg(w % 4).arg(list.at(w));
        return xml + QStringLiteral("</Bild>");
    }
    return list.join(rng.bounded(2) ? QStringLiteral(", ") : QStringLiteral(" "));
}

// Forced writes of a catalogue file that no one has attached; false when gfix fails.
inline bool SetForcedWrites(const QString &file, bool on)
{
    QProcess gfix;
    gfix.start(QStringLiteral("gfix"),
        { QStringLiteral("-write"), on ? QStringLiteral("sync") : QStringLiteral("async"),
            QStringLiteral("-user"), QStringLiteral("SYSDBA"), file });
    return gfix.waitForFinished(120000) && gfix.exitCode() == 0;
}

// A catalogue at the current schema version, made as the program makes one (the data module
// must exist; its catalogue connection is left closed).
inline void MakeCatalogue(const QString &file)
{
    DM->CreateDatabase(file, QStringLiteral("SYSDBA"), QString(), 0, 650, [](const QString &) {});
    DM->DB_Bild.close();
    DM->DB_Bild.setDatabaseName(file);
    DM->DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    DM->DB_Bild.open();
    DM->update();
    DM->DB_Bild.close();
}

// Adds the pictures to a catalogue file no one has attached (ids after the highest one).
inline void FillPictures(const QString &file, const Pictures &p)
{
    if (!SetForcedWrites(file, false))
        std::fprintf(stderr, "gfix could not switch forced writes off; filling goes on\n");
    {
        db::Connection conn;
        conn.setDatabaseName(file);
        conn.setParams({ QStringLiteral("user_name=SYSDBA") });
        db::Transaction tra(&conn);
        conn.setDefaultTransaction(&tra);
        conn.open();
        db::Query maxId(&conn, &tra);
        maxId.setSql(QStringLiteral("select coalesce(max(B_ID), 0) from BILDER"));
        maxId.execQuery();
        const int first = maxId.field(0).asInteger() + 1;
        maxId.close();

        db::Query insert(&conn, &tra);
        insert.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_PICTURENAME, B_FILENAME, B_PICTUREDATE, B_KEYWORDS, "
            "B_LORES, B_PARENT_ID, B_REGISTERED) values (:ID, :NAME, :FILE, :DATE, :KEYWORDS, "
            ":LORES, :PARENT, 'Y')"));
        QRandomGenerator rng(p.seed);
        const QDateTime start(QDate(2014, 1, 1), QTime(8, 0));
        QByteArray preview(p.previewBytes, '\0');
        for (int i = 0; i < p.count; ++i) {
            const int id = first + i;
            insert.paramByName(QStringLiteral("ID")).setInteger(id);
            insert.paramByName(QStringLiteral("NAME")).setString(QStringLiteral("Bild_%1").arg(id));
            insert.paramByName(QStringLiteral("FILE"))
                .setString(QStringLiteral("IMG_%1.JPG").arg(id, 6, 10, QLatin1Char('0')));
            // Ten years of dates.
            insert.paramByName(QStringLiteral("DATE"))
                .setValue(start.addSecs(qint64(rng.bounded(10 * 365 * 86400))));
            if (int(rng.bounded(1000)) < p.nullPerMille)
                insert.paramByName(QStringLiteral("KEYWORDS")).setNull();
            else
                insert.paramByName(QStringLiteral("KEYWORDS")).setString(KeywordText(rng, p));
            if (p.previewBytes > 0) {
                for (int b = 0; b < preview.size(); b += 8)
                    preview[b] = char(rng.generate());
                insert.paramByName(QStringLiteral("LORES")).setBytes(preview);
            } else {
                insert.paramByName(QStringLiteral("LORES")).setNull();
            }
            if (i > 0 && int(rng.bounded(1000)) < p.versionsPerMille)
                insert.paramByName(QStringLiteral("PARENT")).setInteger(id - 1);
            else
                insert.paramByName(QStringLiteral("PARENT")).setNull();
            insert.execQuery();
            if ((i + 1) % 5000 == 0)
                tra.commitRetaining();
        }
        tra.commit();
        db::Query gen(&conn, &tra);
        gen.setParamCheck(false);
        gen.setSql(QStringLiteral("set generator B_ID_GEN to %1").arg(first + p.count - 1));
        gen.execQuery();
        tra.commit();
        conn.close();
    }
    if (!SetForcedWrites(file, true))
        std::fprintf(stderr, "gfix could not switch forced writes on again\n");
}

// A private home for a benchmark run, so that the program's settings and logs stay out of the
// user's own.
class BenchHome
{
public:
    BenchHome()
    {
        const QString root = m_dir.path();
        for (const char *sub : { "home/.config", "home/.local/share/Pixelhorst", "machine" })
            QDir().mkpath(root + QLatin1Char('/') + QString::fromLatin1(sub));
        qputenv("HOME", (root + QStringLiteral("/home")).toLocal8Bit());
        qputenv("XDG_CONFIG_HOME", (root + QStringLiteral("/home/.config")).toLocal8Bit());
        qputenv("XDG_DATA_HOME", (root + QStringLiteral("/home/.local/share")).toLocal8Bit());
        qputenv("PIXELHORST_MACHINE_DIR", (root + QStringLiteral("/machine")).toLocal8Bit());
        qputenv("PIXELHORST_USER_DIR",
            (root + QStringLiteral("/home/.config/Pixelhorst")).toLocal8Bit());
    }
    QString file(const QString &name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace cataloguefill
