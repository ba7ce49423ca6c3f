// The row path of datasets on the embedded engine: locate on the stored form and the key of a
// caller's own word map, the buffer of a dataset used only to insert, and timestamps decoded
// without the zone rules; the statement observer.
#include "dbfixture.h"

#include "platform/codepage.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/statementtrace.h"

#include <QFile>
#include <QHash>

#include <ctime>
#include <optional>

using db::Dataset;

namespace {

// Resident memory of this process in kB.
long residentKb()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return 0;
    const QList<QByteArray> parts = f.readAll().split(' ');
    return parts.size() > 1 ? parts[1].toLong() * 4 : 0;
}

// Runs the body with the local zone set to Central European time.
template<typename Body>
void inBerlin(Body body)
{
    const QByteArray old = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    body();
    if (old.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", old);
    tzset();
}

} // namespace

TEST_F(DbTest, LocateAndAWordMapFindWhatTextComparisonFinds)
{
    exec({ "create table WORDS (W_ID integer not null, W_WORD varchar(50), W_NOTE blob sub_type 1)" });
    const QStringList words { "Straße", "STRASSE", "straße", "Ärger", "ärger", "Wort ", "Wort",
        "Œuvre", "œuvre", "Ÿpsilon", "ÿpsilon", "µ-Meter", "Café", "CAFÉ", "Ωmega" };
    db::Query ins(m_conn.get());
    ins.setSql("insert into WORDS values (:W_ID, :W_WORD, :W_NOTE)");
    for (int i = 0; i < words.size(); ++i) {
        ins.paramByName("W_ID").setInteger(i + 1);
        ins.paramByName("W_WORD").setString(words[i]);
        ins.paramByName("W_NOTE").setString(words[i]);
        ins.execQuery();
    }
    m_tra->commitRetaining();

    Dataset ds(m_conn.get());
    ds.setSelectSql({ "select * from WORDS order by W_ID" });
    ds.open();
    // What locate found before it compared stored forms: the rows' text against the key's
    // text after both went through the field.
    auto textLocate = [&](const QString &field, const QString &key, int options) {
        if (key.isEmpty())
            return std::optional<int>(); // an empty text is NULL, and no row holds NULL
        const QByteArray stored = codepage::toAnsi(key);
        const QString keyText = codepage::fromAnsi(stored);
        const Qt::CaseSensitivity cs
            = (options & Dataset::CaseInsensitive) ? Qt::CaseInsensitive : Qt::CaseSensitive;
        for (int row = 0; row < ds.recordCount(); ++row) {
            const QString s = ds.stringAt(row, ds.fieldIndex(field));
            if ((options & Dataset::PartialKey) ? s.startsWith(keyText, cs)
                                                : s.compare(keyText, cs) == 0)
                return std::optional<int>(ds.valueAt(row, 0).toInt());
        }
        return std::optional<int>();
    };
    ds.fetchAll();
    const QStringList keys = words
        + QStringList { "strasse", "STRASSE ", "ärger", "ÄRGER", "wort", "WORT ", "ŒUVRE", "ŸPSILON",
              "µ-meter", "café", "Caf", "Ω", "?mega", "Omega", "Stra", "" };
    for (const QString &field : { QStringLiteral("W_WORD"), QStringLiteral("W_NOTE") }) {
        for (const int options : { 0, int(Dataset::CaseInsensitive), int(Dataset::PartialKey),
                 Dataset::CaseInsensitive | Dataset::PartialKey }) {
            // The map a caller builds once: first row wins, as locate finds the first.
            QHash<QByteArray, int> map;
            for (int row = ds.recordCount() - 1; row >= 0; --row)
                map.insert(Dataset::locateKey(ds.stringAt(row, ds.fieldIndex(field)), options),
                    ds.valueAt(row, 0).toInt());
            for (const QString &key : keys) {
                if (key.isEmpty() && field == QLatin1String("W_NOTE"))
                    continue; // an empty blob key is no text key
                const std::optional<int> expected = textLocate(field, key, options);
                ds.first();
                const bool found = ds.locate(field, key, options);
                const QString what = field + " " + key + " " + QString::number(options);
                ASSERT_EQ(found, expected.has_value()) << what.toStdString();
                if (found) {
                    EXPECT_EQ(ds.fieldByName("W_ID").asInteger(), *expected) << what.toStdString();
                }
                if (!(options & Dataset::PartialKey) && !key.isEmpty()) {
                    const auto hit = map.constFind(Dataset::locateKey(key, options));
                    EXPECT_EQ(hit != map.cend() ? std::optional<int>(*hit) : std::nullopt,
                        expected)
                        << what.toStdString();
                }
            }
        }
    }
    // Several fields at once, and a row that is not there leaves the cursor where it was.
    ASSERT_TRUE(ds.locate("W_ID;W_WORD", QVariantList { 3, "straße" }));
    EXPECT_FALSE(ds.locate("W_ID;W_WORD", QVariantList { 3, "Straße" }));
    EXPECT_EQ(ds.fieldByName("W_ID").asInteger(), 3);
}

// Whole numbers of packed rows are compared on the server's bytes: the rows found are those
// a comparison of the values finds, for each integer type, NULL and keys given as text or
// fractions.
TEST_F(DbTest, LocateOnWholeNumbersFindsWhatValueComparisonFinds)
{
    exec({ "create table NUMS (N_ROW integer not null, N_S smallint, N_I integer, N_B bigint,"
           " N_D numeric(9,2))",
        "insert into NUMS values (1, 5, 5, 5, 5)", "insert into NUMS values (2, -7, null, null, -7)",
        "insert into NUMS values (3, null, -7, 9000000000, null)",
        "insert into NUMS values (4, 32767, 2147483647, -9000000000, 1.5)" });
    Dataset ds(m_conn.get());
    ds.setSelectSql({ "select * from NUMS order by N_ROW" });
    ds.open();
    ds.fetchAll();
    const QVariantList keys { 5, QStringLiteral("5"), 5.4, -7, QStringLiteral("-7"), QVariant(),
        qint64(9000000000), qint64(-9000000000), 32767, 2147483647, 1.5, 0 };
    for (const char *field : { "N_S", "N_I", "N_B", "N_D" }) {
        for (const QVariant &key : keys) {
            // The row a walk over the values finds, compared in the field's stored form.
            const int column = ds.fieldIndex(field);
            const db::FieldDef def = ds.fieldDefs().at(column);
            const QVariant wanted = key.isNull() ? QVariant() : db::Field::toStored(def, key);
            int expected = 0;
            for (int row = 0; row < ds.recordCount() && expected == 0; ++row) {
                const QVariant v = ds.valueAt(row, column);
                const QVariant stored = v.isNull() ? QVariant() : db::Field::toStored(def, v);
                if (stored.isValid() == wanted.isValid() && (!wanted.isValid() || stored == wanted))
                    expected = row + 1;
            }
            SCOPED_TRACE(QStringLiteral("%1 = %2").arg(field, key.toString()).toStdString());
            ASSERT_EQ(ds.locate(field, key), expected != 0);
            if (expected) {
                EXPECT_EQ(ds.fieldByName("N_ROW").asInteger(), expected);
            }
        }
    }
}

TEST_F(DbTest, ADatasetUsedOnlyToInsertKeepsItsMemory)
{
    exec({ "create table LINKS (L_A integer not null, L_B integer not null)",
        "insert into LINKS values (0, 0)" });
    auto setUp = [](Dataset &ds) {
        ds.setSelectSql({ "select * from LINKS" });
        ds.setInsertSql({ "insert into LINKS (L_A, L_B) values (:L_A, :L_B)" });
    };
    Dataset links(m_conn.get());
    setUp(links);
    links.setWriteOnly(true);
    links.open();
    const int rows = 20000;
    long before = 0;
    for (int i = 1; i <= rows; ++i) {
        if (i == 2000)
            before = residentKb(); // after the statements and the engine's caches settled
        links.insert();
        links.fieldByName("L_A").setInteger(i);
        links.fieldByName("L_B").setInteger(i % 97);
        links.post();
        // The posted row stays current until the next one is started.
        ASSERT_EQ(links.fieldByName("L_A").asInteger(), i);
    }
    EXPECT_LE(links.recordCount(), 2);
    EXPECT_LT(residentKb() - before, 4096);
    EXPECT_EQ(scalar("select count(*) from LINKS").toInt(), rows + 1);

    // Without the mark, or while a data source shows the rows, every posted row stays.
    Dataset kept(m_conn.get());
    setUp(kept);
    kept.open();
    for (int i = 0; i < 3; ++i) {
        kept.insert();
        kept.fieldByName("L_A").setInteger(-1);
        kept.fieldByName("L_B").setInteger(i);
        kept.post();
    }
    EXPECT_EQ(kept.recordCount(), 4);
    Dataset shown(m_conn.get());
    setUp(shown);
    shown.setWriteOnly(true);
    db::DataSource source;
    source.setDataset(&shown);
    shown.open();
    for (int i = 0; i < 3; ++i) {
        shown.insert();
        shown.fieldByName("L_A").setInteger(-2);
        shown.fieldByName("L_B").setInteger(i);
        shown.post();
    }
    EXPECT_EQ(shown.recordCount(), 4);
}

TEST_F(DbTest, TimestampsReadAsTheLocalClockReadingsTheyStore)
{
    inBerlin([&] {
        exec({ "create table STAMPS (S_ID integer not null, S_AT timestamp)" });
        struct Case
        {
            const char *literal;
            QDate date;
            QTime time;
            const char *text;
        };
        const Case cases[] = {
            // The hour the clocks skip in spring and the one they repeat in autumn.
            { "2024-03-31 02:30:00", { 2024, 3, 31 }, { 2, 30 }, "31.03.2024 02:30:00" },
            { "2024-10-27 02:30:00", { 2024, 10, 27 }, { 2, 30 }, "27.10.2024 02:30:00" },
            { "2024-10-27 01:59:59.999", { 2024, 10, 27 }, { 1, 59, 59, 999 },
                "27.10.2024 01:59:59" },
            { "1969-12-31 23:00:00", { 1969, 12, 31 }, { 23, 0 }, "31.12.1969 23:00:00" },
            { "1899-12-30 00:00:00", { 1899, 12, 30 }, { 0, 0 }, "30.12.1899" },
            { "1858-11-16 12:00:00", { 1858, 11, 16 }, { 12, 0 }, "16.11.1858 12:00:00" },
            { "0100-01-01 06:00:00.1234", { 100, 1, 1 }, { 6, 0, 0, 123 }, "01.01.0100 06:00:00" },
            { "2099-12-31 23:59:59", { 2099, 12, 31 }, { 23, 59, 59 }, "31.12.2099 23:59:59" },
        };
        QStringList inserts;
        int id = 0;
        for (const Case &c : cases)
            inserts << QStringLiteral("insert into STAMPS values (%1, '%2')")
                           .arg(++id)
                           .arg(QLatin1String(c.literal));
        exec(inserts);

        Dataset ds(m_conn.get());
        ds.setSelectSql({ "select * from STAMPS order by S_ID" });
        ds.setModifySql({ "update STAMPS set S_AT = :S_AT where S_ID = :OLD_S_ID" });
        ds.open();
        for (const Case &c : cases) {
            const db::Field at = ds.fieldByName("S_AT");
            // What the row path gave before: a local QDateTime of the stored date and time.
            const QDateTime old(c.date, c.time);
            const QString what = QLatin1String(c.literal);
            EXPECT_EQ(at.asDateTime(), old) << what.toStdString();
            EXPECT_EQ(at.asDateTime().date(), c.date) << what.toStdString();
            EXPECT_EQ(at.asDateTime().time(), c.time) << what.toStdString();
            EXPECT_EQ(at.value().toDateTime(), old) << what.toStdString();
            EXPECT_EQ(at.asDate(), c.date) << what.toStdString();
            EXPECT_EQ(at.asTime(), c.time) << what.toStdString();
            EXPECT_EQ(at.asString(), QLatin1String(c.text)) << what.toStdString();
            EXPECT_DOUBLE_EQ(at.asDouble(),
                QDate(1899, 12, 30).daysTo(c.date) + c.time.msecsSinceStartOfDay() / 86400000.0)
                << what.toStdString();
            ds.next();
        }
        // Keys given as QDateTime find their row; a value read and written back stays the same.
        ASSERT_TRUE(ds.locate("S_AT", QDateTime(QDate(2024, 3, 31), QTime(2, 30))));
        EXPECT_EQ(ds.fieldByName("S_ID").asInteger(), 1);
        ASSERT_TRUE(ds.locate("S_AT", QDateTime(QDate(2024, 10, 27), QTime(2, 30))));
        EXPECT_EQ(ds.fieldByName("S_ID").asInteger(), 2);
        ds.edit();
        ds.fieldByName("S_AT").setDateTime(ds.fieldByName("S_AT").asDateTime());
        ds.post();
        ds.first();
        ds.edit();
        ds.fieldByName("S_AT").setString("31.03.2024 02:45:00");
        ds.post();
        EXPECT_EQ(scalar("select count(*) from STAMPS where S_AT = '2024-10-27 02:30:00'").toInt(), 1);
        EXPECT_EQ(scalar("select count(*) from STAMPS where S_AT = '2024-03-31 02:45:00'").toInt(), 1);
        EXPECT_EQ(scalar("select S_AT from STAMPS where S_ID = 7").toDateTime().time(),
            QTime(6, 0, 0, 123));
    });
}

// The observer sees each statement with its parameters written in, as a text that gives the
// same result when run on its own; a "?" inside a literal stays as it is.
TEST_F(DbTest, ObservedStatementsRunOnTheirOwn)
{
    exec({ "create table NOTES (N_ID integer not null, N_TEXT varchar(50), N_AT timestamp, "
           "N_VALUE double precision)" });
    QStringList seen;
    db::SetStatementObserver([&seen](const QString &s) { seen << s; });
    db::Query ins(m_conn.get());
    ins.setSql("insert into NOTES values (:ID, :TEXT || '?', :AT, :VALUE)");
    ins.paramByName("ID").setInteger(7);
    ins.paramByName("TEXT").setString(QStringLiteral("O'Neill straße"));
    ins.paramByName("AT").setDateTime(QDateTime(QDate(1965, 3, 28), QTime(2, 30, 15, 250)));
    ins.paramByName("VALUE").setDouble(0.1);
    ins.execQuery();
    Dataset ds(m_conn.get());
    ds.setSelectSql({ "select * from NOTES where N_ID = :ID or N_ID = :NOTHING" });
    ds.paramByName("ID").setInteger(7);
    ds.paramByName("NOTHING").setNull();
    ds.open();
    db::SetStatementObserver({});
    ASSERT_EQ(seen.size(), 2);
    EXPECT_EQ(seen[0],
        QStringLiteral("insert into NOTES values (7, 'O''Neill straße' || '?', "
                       "TIMESTAMP '1965-03-28 02:30:15.250', 0.10000000000000001)"));
    EXPECT_EQ(seen[1], QStringLiteral("select * from NOTES where N_ID = 7 or N_ID = NULL"));

    // Run again as they were seen, the row comes back the same.
    Dataset again(m_conn.get());
    again.setSelectSql({ seen[1] });
    again.open();
    ASSERT_FALSE(again.eof());
    EXPECT_EQ(again.fieldByName("N_TEXT").asString(), QStringLiteral("O'Neill straße?"));
    EXPECT_EQ(again.fieldByName("N_AT").asDateTime(), ds.fieldByName("N_AT").asDateTime());
    EXPECT_EQ(again.fieldByName("N_VALUE").asDouble(), 0.1);
}
