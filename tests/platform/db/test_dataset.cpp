// Datasets on the embedded engine: keys from generators, rows read back after post, old-value
// parameters, master-detail, locate, lazy blobs, retaining commits, events and navigation.
#include "dbfixture.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/datasource.h"
#include "platform/db/query.h"
#include "platform/db/statementtrace.h"

using db::Dataset;

namespace {

// A small catalogue-like schema: pictures with audit columns filled by a trigger, a generator
// for their key, and keyword rows that belong to a picture.
class DatasetTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec({ "create table PICS (P_ID integer not null primary key, P_NAME varchar(50),"
               " P_CREATEUSER varchar(50), P_CREATEDATE timestamp, P_FLAG char(1),"
               " P_TEXT blob sub_type 0, P_DATA blob sub_type 0)",
            "create generator P_ID_GEN",
            "create trigger P_INSERT for PICS active before insert position 0 as begin"
            " new.P_CREATEUSER = current_user; new.P_CREATEDATE = 'Now'; end",
            "create table TAGS (T_PID integer, T_WORD varchar(30))" });
        exec({ "insert into PICS (P_ID, P_NAME, P_FLAG) values (1, 'Anna', 'N')",
            "insert into PICS (P_ID, P_NAME, P_FLAG) values (2, 'bert', 'Y')",
            "insert into PICS (P_ID, P_NAME, P_FLAG) values (3, 'Carla', 'N')",
            "insert into TAGS values (1, 'see')", "insert into TAGS values (1, 'boot')",
            "insert into TAGS values (2, 'berg')", "set generator P_ID_GEN to 10" });
    }

    void setUpPictures(Dataset &ds)
    {
        ds.setSelectSql({ "select * from PICS", "order by P_ID" });
        ds.setInsertSql({ "insert into PICS (P_ID, P_NAME, P_FLAG, P_TEXT, P_DATA)",
            "values (:P_ID, :P_NAME, :P_FLAG, :P_TEXT, :P_DATA)" });
        ds.setModifySql({ "update PICS set P_ID = :P_ID, P_NAME = :P_NAME, P_FLAG = :P_FLAG,",
            "P_TEXT = :P_TEXT, P_DATA = :P_DATA", "where P_ID = :OLD_P_ID" });
        ds.setDeleteSql({ "delete from PICS where P_ID = :OLD_P_ID" });
        ds.setRefreshSql({ "select * from PICS where P_ID = :P_ID" });
        ds.setGeneratorField("P_ID", "P_ID_GEN");
    }

    qint64 count(const QString &where = QString())
    {
        return scalar("select count(*) from PICS " + where).toLongLong();
    }

    // A second attachment to the same file, as another workstation would have, with the
    // catalogue's kind of transaction.
    struct OtherAttachment
    {
        explicit OtherAttachment(const QString &file)
        {
            connection.setDatabaseName(file);
            connection.setParams({ QStringLiteral("user_name=SYSDBA") });
            transaction.setParams({ QStringLiteral("read_committed"),
                QStringLiteral("rec_version"), QStringLiteral("nowait") });
            connection.setDefaultTransaction(&transaction);
            connection.open();
        }
        ~OtherAttachment() { connection.close(); }
        // Runs one statement and commits it.
        void run(const QString &sql)
        {
            db::Query q(&connection);
            q.setSql(sql);
            q.execQuery();
            transaction.commit();
        }
        db::Connection connection;
        db::Transaction transaction { &connection };
    };
};

} // namespace

TEST_F(DatasetTest, BookmarksFindTheirRowsAlsoAfterAnInsertBetweenOthers)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ds.last();
    const Dataset::Bookmark carla = ds.bookmark();
    ds.first();
    const Dataset::Bookmark anna = ds.bookmark();
    ds.next();
    ds.insert(); // before "bert"
    ds.fieldByName("P_NAME").setString("Berta");
    ds.post();
    const Dataset::Bookmark berta = ds.bookmark();
    const QList<QPair<Dataset::Bookmark, QString>> cases {
        { carla, "Carla" }, { anna, "Anna" }, { berta, "Berta" }, { carla, "Carla" } };
    for (const auto &[bookmark, name] : cases) {
        ds.gotoBookmark(bookmark);
        EXPECT_EQ(ds.fieldByName("P_NAME").asString(), name);
    }
    ds.gotoBookmark(berta);
    EXPECT_EQ(ds.recNo(), 2);
    ds.deleteRecord();
    EXPECT_FALSE(ds.bookmarkValid(berta));
    EXPECT_THROW(ds.gotoBookmark(berta), db::DatabaseError);
}

TEST_F(DatasetTest, InsertTakesGeneratorKeyAndReadsTriggerColumnsBack)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ds.append();
    EXPECT_EQ(ds.state(), Dataset::Insert);
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 11); // generator stood at 10
    EXPECT_TRUE(ds.fieldByName("p_createuser").isNull());
    ds.fieldByName("P_NAME").setString("Dora");
    ds.post();
    EXPECT_EQ(ds.state(), Dataset::Browse);
    EXPECT_EQ(ds.fieldByName("P_CREATEUSER").asString(), "SYSDBA");
    EXPECT_LE(
        qAbs(ds.fieldByName("P_CREATEDATE").asDateTime().secsTo(QDateTime::currentDateTime())), 60);
    EXPECT_EQ(count("where P_ID = 11 and P_NAME = 'Dora'"), 1);
    // The next row started takes the next value, even when it is cancelled.
    ds.insert();
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 12);
    ds.cancel();
    EXPECT_EQ(ds.recordCount(), 4);
}

TEST_F(DatasetTest, ModifyAndDeleteFindTheRowByItsOldKey)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ASSERT_TRUE(ds.locate("P_ID", 2));
    ds.edit();
    ds.fieldByName("P_ID").setInteger(20); // the key itself changes
    ds.fieldByName("P_NAME").setString("Berta");
    EXPECT_EQ(ds.fieldByName("P_ID").oldValue().toLongLong(), 2);
    ds.post();
    EXPECT_EQ(count("where P_ID = 20 and P_NAME = 'Berta'"), 1);
    EXPECT_EQ(count("where P_ID = 2"), 0);
    ds.deleteRecord();
    EXPECT_EQ(count("where P_ID = 20"), 0);
    EXPECT_EQ(count(), 2);
    EXPECT_EQ(ds.recordCount(), 2);
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 3); // the row after the deleted one
}

TEST_F(DatasetTest, CancelRestoresTheRowAndMovingAwayPostsIt)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ds.edit();
    ds.fieldByName("P_NAME").setString("Xaver");
    ds.cancel();
    EXPECT_EQ(ds.fieldByName("P_NAME").asString(), "Anna");
    ds.edit();
    ds.fieldByName("P_NAME").setString("Anne");
    ds.next(); // leaving the row posts it
    EXPECT_EQ(ds.state(), Dataset::Browse);
    EXPECT_EQ(count("where P_NAME = 'Anne'"), 1);
    // Setting a field outside edit mode is refused.
    EXPECT_THROW(ds.fieldByName("P_NAME").setString("nope"), db::DatabaseError);
}

TEST_F(DatasetTest, NavigationReportsEndsLikeThePlatform)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    EXPECT_TRUE(ds.bof());
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 1);
    EXPECT_EQ(ds.recordCount(), 1); // rows come as they are needed
    ds.next();
    ds.next();
    EXPECT_EQ(ds.recNo(), 3);
    EXPECT_FALSE(ds.eof());
    ds.next(); // past the last row: stays there and reports the end
    EXPECT_TRUE(ds.eof());
    EXPECT_EQ(ds.recNo(), 3);
    ds.prior();
    EXPECT_FALSE(ds.eof());
    EXPECT_EQ(ds.recNo(), 2);
    ds.last();
    EXPECT_TRUE(ds.eof());
    ds.first();
    EXPECT_TRUE(ds.bof());
    ds.prior();
    EXPECT_TRUE(ds.bof());
    EXPECT_EQ(ds.recNo(), 1);
    const Dataset::Bookmark b = ds.bookmark();
    ds.setRecNo(3);
    EXPECT_EQ(ds.fieldByName("P_NAME").asString(), "Carla");
    ds.gotoBookmark(b);
    EXPECT_EQ(ds.fieldByName("P_NAME").asString(), "Anna");

    Dataset empty(m_conn.get());
    empty.setSelectSql({ "select * from PICS where P_ID < 0" });
    empty.open();
    EXPECT_TRUE(empty.isEmpty());
    EXPECT_TRUE(empty.eof());
    EXPECT_TRUE(empty.bof());
    EXPECT_TRUE(empty.fieldByName("P_NAME").isNull());
    EXPECT_THROW(empty.fieldByName("NO_SUCH_FIELD"), db::DatabaseError);
}

TEST_F(DatasetTest, LocateWithAndWithoutCase)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    EXPECT_FALSE(ds.locate("P_NAME", "BERT"));
    EXPECT_EQ(ds.recNo(), 1); // a failed search leaves the cursor
    EXPECT_TRUE(ds.locate("P_NAME", "BERT", Dataset::CaseInsensitive));
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 2);
    EXPECT_TRUE(ds.locate("p_name;P_FLAG", QVariantList { "Carla", "N" }));
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 3);
    EXPECT_FALSE(ds.locate("P_NAME;P_FLAG", QVariantList { "Carla", "Y" }));
    EXPECT_TRUE(ds.locate("P_NAME", "car", Dataset::CaseInsensitive | Dataset::PartialKey));
    EXPECT_TRUE(ds.locate("P_TEXT", QVariant())); // NULL finds NULL
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 1);
    EXPECT_TRUE(ds.locate("P_ID", "3")); // text converted to the field's type
}

TEST_F(DatasetTest, MasterDetailReopensWhenTheMasterScrolls)
{
    Dataset master(m_conn.get());
    setUpPictures(master);
    db::DataSource source(&master);
    Dataset detail(m_conn.get());
    detail.setSelectSql({ "select * from TAGS where T_PID = :P_ID order by T_WORD" });
    detail.setDataSource(&source);
    master.open();
    detail.open();
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "boot");
    detail.fetchAll();
    EXPECT_EQ(detail.recordCount(), 2);
    master.next();
    ASSERT_TRUE(detail.active());
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "berg");
    master.next();
    EXPECT_TRUE(detail.isEmpty());
    master.first();
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "boot");
    master.close();
    EXPECT_FALSE(detail.active());
    // Details opened by the master's after-open handler see the first master row.
    QObject::connect(&master, &Dataset::afterOpen, [&detail](Dataset *) {
        if (!detail.active())
            detail.open();
    });
    master.open();
    ASSERT_TRUE(detail.active());
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "boot");
}

// A detail read on demand runs its select only when its rows are asked for, with the values of
// the master row that was current when it was opened; moves nobody looked at cost no read. A
// handler waiting for its scroll makes it read on open again; a read that fails closes it.
TEST_F(DatasetTest, ADetailReadOnDemandReadsWhenAskedFor)
{
    Dataset master(m_conn.get());
    setUpPictures(master);
    db::DataSource source(&master);
    Dataset detail(m_conn.get());
    detail.setSelectSql({ "select T_WORD, 10 / (3 - T_PID) Q from TAGS where T_PID = :P_ID",
        "order by T_WORD" });
    detail.setDataSource(&source);
    detail.setReadOnDemand(true);
    int reads = 0;
    db::SetStatementObserver([&reads](const QString &s) { reads += s.contains("from TAGS"); });
    master.open();
    detail.open();
    master.next();
    master.prior();
    EXPECT_EQ(reads, 0);
    ASSERT_TRUE(detail.active());
    EXPECT_EQ(detail.fieldCount(), 2);
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "boot");
    EXPECT_EQ(reads, 1);
    EXPECT_FALSE(detail.eof());
    detail.next();
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "see");
    EXPECT_EQ(detail.recordCount(), 2);
    master.next();
    master.next();
    EXPECT_EQ(reads, 1);
    EXPECT_TRUE(detail.isEmpty());
    EXPECT_TRUE(detail.eof());
    EXPECT_EQ(reads, 2);
    master.first();
    EXPECT_TRUE(detail.locate("T_WORD", QStringLiteral("see")));
    EXPECT_EQ(detail.currentRow(), 1);
    EXPECT_EQ(reads, 3);

    // Someone waits for the scroll to the first row: the rows are read on open.
    int scrolls = 0;
    const auto handler = QObject::connect(
        &detail, &Dataset::afterScroll, [&scrolls](Dataset *) { ++scrolls; });
    master.next();
    EXPECT_EQ(reads, 4);
    EXPECT_EQ(scrolls, 1);
    QObject::disconnect(handler);

    // The read of picture 3's tags divides by zero when asked for: the error comes then, and
    // the detail is closed as after a failed open.
    exec({ "insert into TAGS values (3, 'tal')" });
    master.last();
    EXPECT_TRUE(detail.active());
    EXPECT_THROW(detail.first(), db::DatabaseError);
    EXPECT_FALSE(detail.active());
    master.first();
    EXPECT_FALSE(detail.active());
    detail.open();
    EXPECT_EQ(detail.fieldByName("T_WORD").asString(), "boot");
    db::SetStatementObserver({});
}

TEST_F(DatasetTest, DataSourceSwitchesBetweenDatasets)
{
    Dataset a(m_conn.get()), b(m_conn.get());
    setUpPictures(a);
    b.setSelectSql({ "select * from PICS order by P_ID desc" });
    a.open();
    b.open();
    db::DataSource source(&a);
    int changed = 0;
    QObject::connect(&source, &db::DataSource::dataChanged, [&changed] { ++changed; });
    b.next();
    EXPECT_EQ(changed, 0); // not the bound dataset
    a.next();
    EXPECT_EQ(changed, 1);
    source.setDataset(&b);
    changed = 0;
    a.next();
    b.next();
    EXPECT_EQ(changed, 1);
    EXPECT_EQ(source.dataset(), &b);
    // Disabled controls hear nothing until enabled again, then once.
    b.disableControls();
    b.first();
    b.next();
    EXPECT_EQ(changed, 1);
    b.enableControls();
    EXPECT_EQ(changed, 2);
}

TEST_F(DatasetTest, BlobsAreReadOnFirstAccess)
{
    const QByteArray big(2 * 1024 * 1024, 'x');
    {
        db::Query q(m_conn.get());
        q.setSql("update PICS set P_DATA = :D where P_ID = 1");
        q.paramByName("D").setBytes(big);
        q.execQuery();
        m_tra->commitRetaining();
    }
    // Page fetches of this attachment, seen from a transaction of their own (the monitoring
    // tables keep one snapshot per transaction).
    auto fetches = [this] {
        db::Transaction t(m_conn.get());
        db::Query q(m_conn.get(), &t);
        q.setSql({ "select MON$PAGE_FETCHES from MON$IO_STATS s join MON$ATTACHMENTS a",
            "on a.MON$STAT_ID = s.MON$STAT_ID where a.MON$ATTACHMENT_ID = CURRENT_CONNECTION" });
        q.execQuery();
        const qint64 v = q.field(0).asInt64();
        t.commit();
        return v;
    };
    Dataset ds(m_conn.get());
    ds.setSelectSql({ "select P_ID, P_DATA from PICS order by P_ID" });
    const qint64 before = fetches();
    ds.open();
    ds.last();
    const qint64 opened = fetches();
    ds.first();
    // Whether a row has a blob is known without reading it (a list written as text asks so
    // for every row).
    EXPECT_FALSE(ds.fieldByName("P_DATA").isNull());
    const qint64 asked = fetches();
    const QByteArray got = ds.fieldByName("P_DATA").asBytes();
    const qint64 read = fetches();
    EXPECT_EQ(got, big);
    // 2 MB are hundreds of pages; opening and walking three rows are a few dozen at most.
    EXPECT_LT(opened - before, 100);
    EXPECT_LT(asked - opened, 100);
    EXPECT_GT(read - asked, 200);
    ds.next();
    EXPECT_TRUE(ds.fieldByName("P_DATA").isNull());
}

TEST_F(DatasetTest, RetainingCommitKeepsAnOpenCursorUsable)
{
    exec({ "execute block as declare i integer = 100; begin while (i < 1100) do begin"
           " insert into PICS (P_ID, P_NAME, P_TEXT) values (:i, 'n' || :i, 'text ' || :i);"
           " i = i + 1; end end" });
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    for (int i = 0; i < 10; ++i)
        ds.next();
    const db::Dataset::Bookmark early = ds.bookmark();
    // A change through another statement, ended the way every writer ends it.
    exec({ "update PICS set P_NAME = 'changed' where P_ID = 1" });
    m_tra->commitRetaining();
    int rows = ds.recNo();
    while (!ds.eof()) {
        ds.next();
        if (!ds.eof())
            ++rows;
    }
    EXPECT_EQ(rows, 1003);
    ds.gotoBookmark(early);
    EXPECT_EQ(ds.fieldByName("P_TEXT").asString(), "text 107"); // blob id still valid
    // A plain commit ends the transaction and closes what read in it.
    m_tra->commit();
    EXPECT_FALSE(ds.active());
}

TEST_F(DatasetTest, BeforeEventsAbortSilentlyAndHandlersCanBeDetached)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    QObject::connect(&ds, &Dataset::beforeDelete, [](Dataset *d) {
        if (d->fieldByName("P_NAME").asString() == "Anna")
            throw db::Abort();
    });
    int scrolls = 0;
    QObject::connect(&ds, &Dataset::afterScroll, [&scrolls](Dataset *) { ++scrolls; });
    ds.open();
    EXPECT_EQ(scrolls, 1); // open lands on the first row
    EXPECT_THROW(ds.deleteRecord(), db::Abort);
    EXPECT_EQ(count(), 3);
    EXPECT_EQ(ds.state(), Dataset::Browse);
    {
        Dataset::EventBlocker quiet(&ds, { Dataset::AfterScroll, Dataset::BeforeScroll });
        ds.next();
        ds.prior();
    }
    EXPECT_EQ(scrolls, 1);
    ds.next();
    EXPECT_EQ(scrolls, 2);
    ds.deleteRecord();
    EXPECT_EQ(count(), 2);

    QStringList changes;
    QObject::connect(&ds, &Dataset::fieldChanged,
        [&changes](db::Field f) { changes << f.name() + "=" + f.asString(); });
    QObject::connect(&ds, &Dataset::beforePost, [](Dataset *) { throw db::Abort(); });
    ds.edit();
    ds.fieldByName("P_FLAG").setString("Y");
    EXPECT_THROW(ds.post(), db::Abort);
    EXPECT_EQ(ds.state(), Dataset::Edit);
    EXPECT_EQ(changes, QStringList { "P_FLAG=Y" });
    ds.cancel();
}

TEST_F(DatasetTest, DisconnectClosesDatasetsAndTheyCanBeRebound)
{
    const QString other = path("other.fdb");
    createDatabase(other);
    db::Connection second;
    second.setDatabaseName(other);
    second.setUserName("SYSDBA");
    db::Transaction secondTra(&second);
    second.setDefaultTransaction(&secondTra);
    second.open();
    {
        db::Query q(&second);
        q.setSql("create table PICS (P_ID integer, P_NAME varchar(50))");
        q.execQuery();
        secondTra.commit();
        q.setSql("insert into PICS values (7, 'anderswo')");
        q.execQuery();
        secondTra.commit();
    }
    Dataset ds(m_conn.get());
    ds.setSelectSql({ "select * from PICS order by P_ID" });
    ds.open();
    EXPECT_THROW(ds.setConnection(&second), db::DatabaseError); // only when closed
    ds.close();
    ds.setConnection(&second);
    ds.setTransaction(&secondTra);
    ds.open();
    EXPECT_EQ(ds.fieldByName("P_NAME").asString(), "anderswo");
    ds.close();
    ds.setConnection(m_conn.get());
    ds.setTransaction(nullptr);
    ds.open();
    EXPECT_EQ(ds.fieldByName("P_NAME").asString(), "Anna");
    m_conn->close();
    EXPECT_FALSE(ds.active());
    EXPECT_FALSE(m_conn->connected());
    m_conn->open();
    ds.open();
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 1);
}

TEST_F(DatasetTest, TextTravelsAsWindows1252)
{
    const QString umlauts = QStringLiteral("äöüß€");
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ds.append();
    ds.fieldByName("P_NAME").setString(umlauts);
    ds.fieldByName("P_TEXT").setString(umlauts);
    ds.post();
    const int id = ds.fieldByName("P_ID").asInteger();
    db::Query q(m_conn.get());
    q.setSql({ "select cast(P_NAME as varchar(20) character set octets),",
        "cast(substring(P_TEXT from 1 for 20) as varchar(20) character set octets)",
        "from PICS where P_ID = :ID" });
    q.paramByName("ID").setInteger(id);
    q.execQuery();
    const QByteArray expected("\xE4\xF6\xFC\xDF\x80");
    EXPECT_EQ(q.field(0).asBytes(), expected);
    EXPECT_EQ(q.field(1).asBytes(), expected);
    // And back, also as a parameter.
    q.setSql("select P_NAME, P_TEXT from PICS where P_NAME = :NAME");
    q.paramByName("NAME").setString(umlauts);
    q.execQuery();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.field(0).asString(), umlauts);
    EXPECT_EQ(q.fieldByName("P_TEXT").asString(), umlauts);
}

TEST_F(DatasetTest, QueryRunsStatementsAndReadsForward)
{
    db::Query q(m_conn.get());
    q.sql() << "select P_ID, P_NAME, P_CREATEDATE from PICS"
            << "where P_ID >= :FROM order by 1";
    q.paramByName("FROM").setInteger(2);
    q.execQuery();
    QStringList names;
    for (; !q.eof(); q.next())
        names << q.fieldByName("p_name").asString();
    EXPECT_EQ(names, (QStringList { "bert", "Carla" }));
    q.sql().clear();
    q.sql() << "update PICS set P_FLAG = :F where P_FLAG = 'N'";
    q.paramByName("F").setString("J");
    q.execQuery();
    EXPECT_EQ(q.rowsAffected(), 2);
    q.setSql("select count(*) Anzahl from PICS where P_FLAG = 'J'");
    q.execQuery();
    EXPECT_EQ(q.fieldByName("ANZAHL").asInteger(), 2);
    // Parameters of many types reach the server in the type it needs.
    q.setSql("select count(*) from PICS where P_ID = :I and P_NAME = :S and :D > P_CREATEDATE - 1");
    q.paramByName("I").setString("1");
    q.paramByName("S").setString("Anna");
    q.paramByName("D").setDateTime(QDateTime::currentDateTime().addDays(1));
    q.execQuery();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    // The visibility rule of the picture queries: parameters compared with literals, reserved
    // words as names.
    q.setSql(
        { "select count(*) from PICS where", "(", "(:Access = 'Y') or", "(P_CREATEUSER = :User) or",
            "(P_ID in (select T_PID from TAGS where T_WORD = :Word))", ")" });
    q.paramByName("Access").setString("N");
    q.paramByName("User").setString("NIEMAND");
    q.paramByName("Word").setString("see");
    q.execQuery();
    EXPECT_EQ(q.field(0).asInteger(), 1);
    q.paramByName("ACCESS").setString("Y");
    q.execQuery();
    EXPECT_EQ(q.field(0).asInteger(), 3);
    // A statement with one output row makes it current: RETURNING and executable procedures.
    q.setSql("insert into PICS (P_ID, P_NAME) values (50, 'neu') returning P_CREATEUSER");
    q.execQuery();
    ASSERT_FALSE(q.eof());
    EXPECT_EQ(q.fieldByName("P_CREATEUSER").asString(), "SYSDBA");
    exec({ "create procedure GET_KEY returns (NEWKEY integer) as begin"
           " NEWKEY = gen_id(P_ID_GEN, 0); end" });
    q.setSql("execute procedure GET_KEY");
    q.execQuery();
    EXPECT_EQ(q.fieldByName("NEWKEY").asInteger(), 10);
    q.setSql("select * from NO_SUCH_TABLE");
    try {
        q.execQuery();
        FAIL();
    } catch (const db::DatabaseError &e) {
        EXPECT_EQ(e.gdscode(), db::gds::dsql_error);
        EXPECT_TRUE(e.message().contains("NO_SUCH_TABLE"));
    }
}

TEST_F(DatasetTest, AFailedReadBackDoesNotLeaveTheRowToBeWrittenTwice)
{
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.setRefreshSql({ "select NO_SUCH_COLUMN from PICS where P_ID = :P_ID" });
    ds.open();
    ds.append();
    ds.fieldByName("P_NAME").setString("einmal");
    EXPECT_THROW(ds.post(), db::DatabaseError);
    EXPECT_EQ(ds.state(), Dataset::Browse);
    ds.post(); // nothing left to post
    EXPECT_EQ(count("where P_NAME = 'einmal'"), 1);
}

TEST_F(DatasetTest, ServerMessagesShowCatalogueTextAsWindows1252)
{
    // Texts of the catalogue reach error messages as its own 8-bit bytes: an exception's
    // message and a rejected key value.
    exec({ "create exception E_SIZE 'Größe überschritten'",
        "create unique index PICS_NAME on PICS (P_NAME)" });
    db::Query q(m_conn.get());
    q.setSql("execute block as begin exception E_SIZE; end");
    try {
        q.execQuery();
        FAIL() << "exception not raised";
    } catch (const db::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Größe überschritten")))
            << e.message().toStdString();
    }
    q.setSql("insert into PICS (P_ID, P_NAME) values (:ID, :NAME)");
    q.paramByName("NAME").setString(QStringLiteral("Müller"));
    q.paramByName("ID").setInteger(20);
    q.execQuery();
    q.paramByName("ID").setInteger(21);
    try {
        q.execQuery();
        FAIL() << "duplicate accepted";
    } catch (const db::DatabaseError &e) {
        EXPECT_TRUE(e.message().contains(QStringLiteral("Müller"))) << e.message().toStdString();
    }
}

TEST_F(DatasetTest, ALostConnectionEndsTheCursorWithAnErrorAndCanBeClosed)
{
    exec({ "execute block as declare i integer = 100; begin while (i < 3000) do begin"
           " insert into PICS (P_ID, P_NAME) values (:i, 'n' || :i); i = i + 1; end end" });
    exec({ "update PICS set P_TEXT = 'Text ' || P_ID" });
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    db::DataSource source(&ds);
    db::DataSetTableModel model(&source);
    model.setColumns({ "P_NAME", "P_TEXT" }, {});
    ds.open();
    ds.next();
    // Another attachment ends this one, as an administrator or a shutdown would.
    {
        db::Connection admin;
        admin.setDatabaseName(m_file);
        admin.setUserName("SYSDBA");
        db::Transaction t(&admin);
        admin.setDefaultTransaction(&t);
        admin.open();
        db::Query q(&admin);
        q.setSql("delete from MON$ATTACHMENTS where MON$ATTACHMENT_ID <> CURRENT_CONNECTION");
        q.execQuery();
        t.commit();
        admin.close();
    }
    // A view painting or scrolling gets empty cells and no more rows, not an exception.
    EXPECT_EQ(model.data(model.index(1, 1)), QVariant());
    EXPECT_NO_THROW(model.fetchMore(QModelIndex()));
    EXPECT_THROW(ds.last(), db::DatabaseError);
    // Closing what is left raises nothing; the connection opens again and works.
    EXPECT_NO_THROW(ds.close());
    EXPECT_NO_THROW(m_conn->close());
    EXPECT_FALSE(m_conn->connected());
    m_conn->open();
    ds.open();
    ds.last();
    EXPECT_EQ(ds.recordCount(), 3 + 2900);
}

// Edits of rows another attachment writes too: only the changed columns are written, and a
// column changed on both sides since the row was read, or a row deleted there, is refused with
// the typed values at hand; the dataset then shows the stored row or lets go of the gone one.
TEST_F(DatasetTest, AnEditWritesItsOwnColumnsAndRefusesOnesChangedElsewhere)
{
    OtherAttachment other(m_file);
    const auto elsewhere = [&](const QString &sql) { other.run(sql); };
    const QStringList columns { "P_ID", "P_NAME", "P_FLAG", "P_TEXT", "P_DATA" };

    struct Case
    {
        const char *name;
        int row;
        const char *field; // edited here
        const char *value;
        const char *otherSql; // run at the other attachment after the row was read
        int outcome; // -1 written, else RowConflictError::Kind
        const char *shownName; // P_NAME shown afterwards (null: row gone)
        bool binary = false; // a binary blob comes without its text
    };
    const Case cases[] = {
        { "other column", 1, "P_FLAG", "Y", "update PICS set P_NAME = 'Anja' where P_ID = 1", -1,
            "Anja" },
        { "same column", 2, "P_NAME", "Berta",
            "update PICS set P_NAME = 'Bernd' where P_ID = 2", db::RowConflictError::Changed,
            "Bernd" },
        { "same blob", 3, "P_TEXT", "neu", "update PICS set P_TEXT = 'fremd' where P_ID = 3",
            db::RowConflictError::Changed, "Carla", true },
        { "same value written there", 3, "P_FLAG", "Y",
            "update PICS set P_FLAG = 'N' where P_ID = 3", -1, "Carla" },
        { "row deleted", 1, "P_NAME", "Anna", "delete from PICS where P_ID = 1",
            db::RowConflictError::Deleted, nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dataset ds(m_conn.get());
        setUpPictures(ds);
        ds.setModifyChangedOnly("PICS", "P_ID", columns);
        ds.open();
        ds.fetchAll();
        const int rows = ds.recordCount();
        ASSERT_TRUE(ds.locate("P_ID", c.row));
        ds.fieldByName("P_TEXT").asString(); // a blob read before the edit
        ds.edit();
        ds.fieldByName(c.field).setString(c.value);
        elsewhere(c.otherSql);
        if (c.outcome < 0) {
            ds.post();
            EXPECT_EQ(scalar(QStringLiteral("select %1 from PICS where P_ID = %2")
                                 .arg(c.field)
                                 .arg(c.row))
                          .toString(),
                c.value);
        } else {
            try {
                ds.post();
                ADD_FAILURE() << "no conflict";
            } catch (const db::RowConflictError &e) {
                EXPECT_EQ(int(e.kind()), c.outcome);
                ASSERT_EQ(e.entered().size(), 1);
                EXPECT_EQ(e.entered().first().field, c.field);
                EXPECT_EQ(e.entered().first().text, c.binary ? QString() : QString(c.value));
                if (e.kind() == db::RowConflictError::Changed) {
                    EXPECT_EQ(e.changedElsewhere(), QStringList { c.field });
                }
            }
            EXPECT_EQ(ds.state(), Dataset::Browse);
        }
        if (c.shownName) {
            EXPECT_EQ(ds.fieldByName("P_NAME").asString(), c.shownName);
            EXPECT_EQ(ds.recordCount(), rows);
        } else {
            EXPECT_EQ(ds.recordCount(), rows - 1);
            EXPECT_FALSE(ds.locate("P_ID", c.row));
        }
        m_tra->commitRetaining(); // lets go of the row lock
    }

    // With a handler the post leaves silently after it.
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.setModifyChangedOnly("PICS", "P_ID", columns);
    int told = 0;
    ds.setConflictHandler([&](Dataset &, const db::RowConflictError &) { ++told; });
    ds.open();
    ASSERT_TRUE(ds.locate("P_ID", 2));
    ds.edit();
    ds.fieldByName("P_NAME").setString("Berti");
    elsewhere("update PICS set P_NAME = 'Bruno' where P_ID = 2");
    EXPECT_THROW(ds.post(), db::Abort);
    EXPECT_EQ(told, 1);
}

// The check locks the row it reads. An edit that is refused, or whose write fails, leaves the
// row free for everyone else at once, long before the long-lived transaction commits; the
// transaction's earlier work stays in it.
TEST_F(DatasetTest, ARefusedOrFailedEditLeavesTheRowFreeForOthers)
{
    OtherAttachment other(m_file);
    const auto elsewhere = [&](const QString &sql) { other.run(sql); };
    const QStringList columns { "P_ID", "P_NAME", "P_FLAG", "P_TEXT", "P_DATA" };
    struct Case
    {
        const char *name;
        const char *field;
        QString value;
        const char *otherSql; // run at the other attachment before the post, may be null
    };
    const Case cases[] = {
        { "refused", "P_NAME", QStringLiteral("Berta"),
            "update PICS set P_NAME = 'Bernd' where P_ID = 2" },
        { "write fails", "P_NAME", QString(60, QLatin1Char('x')), nullptr },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // Work of the transaction from before the edit, not yet committed.
        db::Query earlier(m_conn.get());
        earlier.setSql(QStringLiteral("update PICS set P_FLAG = 'Y' where P_ID = 3"));
        earlier.execQuery();
        Dataset ds(m_conn.get());
        setUpPictures(ds);
        ds.setModifyChangedOnly("PICS", "P_ID", columns);
        ds.open();
        ASSERT_TRUE(ds.locate("P_ID", 2));
        ds.edit();
        ds.fieldByName(c.field).setString(c.value);
        if (c.otherSql)
            elsewhere(c.otherSql);
        EXPECT_ANY_THROW(ds.post());
        // Another workstation changes the row right away (nowait: a lock would refuse it).
        EXPECT_NO_THROW(elsewhere("update PICS set P_FLAG = 'N' where P_ID = 2"));
        m_tra->commitRetaining();
        EXPECT_EQ(scalar("select P_FLAG from PICS where P_ID = 3").toString(), "Y");
        EXPECT_EQ(scalar("select P_FLAG from PICS where P_ID = 2").toString(), "N");
        exec({ "update PICS set P_FLAG = 'N' where P_ID = 3" });
        m_tra->commitRetaining();
    }
    // A post that goes through keeps its lock until it is committed, as before.
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.setModifyChangedOnly("PICS", "P_ID", columns);
    ds.open();
    ASSERT_TRUE(ds.locate("P_ID", 1));
    ds.edit();
    ds.fieldByName("P_NAME").setString("Antje");
    ds.post();
    EXPECT_ANY_THROW(elsewhere("update PICS set P_FLAG = 'Y' where P_ID = 1"));
    other.transaction.rollback();
    m_tra->commitRetaining();
    EXPECT_NO_THROW(elsewhere("update PICS set P_FLAG = 'Y' where P_ID = 1"));
}

// Rows deleted through another dataset of the same attachment leave a list without a statement:
// the cursor keeps its row or, when that one went, takes the next as after a delete; views reset
// once; an edit of a row that went is handed to the conflict handler with what was typed; rows
// the cursor brings later with such a key are passed over.
TEST_F(DatasetTest, ForgottenRowsLeaveTheBufferWithoutAStatement)
{
    exec({ "insert into PICS (P_ID, P_NAME) values (4, 'Dora')",
        "insert into PICS (P_ID, P_NAME) values (5, 'Emil')" });
    struct Case
    {
        const char *name;
        int current; // P_ID the cursor stands on
        QVariantList forget;
        const char *edit; // typed into P_NAME of the current row first (null: none)
        int gone;
        int nowAt; // P_ID current afterwards (0: empty)
        int recNo;
        int scrolls; // after-scroll events
        bool told; // the conflict handler heard of a given-up edit
    };
    const Case cases[] = {
        { "a row before the current one", 3, { 1 }, nullptr, 1, 3, 2, 0, false },
        { "the current row", 2, { 2 }, nullptr, 1, 3, 2, 1, false },
        { "the current last row", 5, { 5 }, nullptr, 1, 4, 4, 1, false },
        { "several, the current among them", 2, { 1, 2, 4 }, nullptr, 3, 3, 1, 1, false },
        { "every row", 1, { 1, 2, 3, 4, 5 }, nullptr, 5, 0, 0, 1, false },
        { "an unknown key", 2, { 9 }, nullptr, 0, 2, 2, 0, false },
        { "the row being edited", 2, { 2 }, "Berta", 1, 3, 2, 1, true },
        { "another row while one is edited", 3, { 1 }, "Clara", 1, 3, 2, 0, false },
        { "the row being edited, unchanged", 2, { 2 }, "", 1, 3, 2, 1, false },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Dataset ds(m_conn.get());
        setUpPictures(ds);
        QList<db::RowConflictError> heard;
        ds.setConflictHandler(
            [&](Dataset &, const db::RowConflictError &e) { heard.append(e); });
        db::DataSource source(&ds);
        db::DataSetTableModel model(&source);
        ds.open();
        ds.fetchAll();
        ASSERT_TRUE(ds.locate("P_ID", c.current));
        if (c.edit) {
            ds.edit();
            if (*c.edit)
                ds.fieldByName("P_NAME").setString(c.edit);
        }
        int scrolls = 0, layouts = 0, records = 0, resets = 0;
        QObject::connect(&ds, &Dataset::afterScroll, [&] { ++scrolls; });
        QObject::connect(&ds, &Dataset::layoutChanged, [&] { ++layouts; });
        QObject::connect(&ds, &Dataset::recordChanged, [&] { ++records; });
        QObject::connect(&model, &QAbstractItemModel::modelReset, [&] { ++resets; });
        QStringList sent;
        db::SetStatementObserver([&](const QString &sql) { sent << sql; });

        EXPECT_EQ(ds.forgetRows("P_ID", c.forget), c.gone);

        db::SetStatementObserver({});
        EXPECT_TRUE(sent.isEmpty()) << sent.join('\n').toStdString();
        EXPECT_EQ(ds.recordCount(), 5 - c.gone);
        EXPECT_EQ(model.rowCount(), 5 - c.gone);
        EXPECT_EQ(ds.recNo(), c.recNo);
        if (c.nowAt) {
            EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), c.nowAt);
        } else {
            EXPECT_TRUE(ds.isEmpty());
            EXPECT_TRUE(ds.eof() && ds.bof());
        }
        EXPECT_EQ(scrolls, c.scrolls);
        EXPECT_EQ(layouts, c.gone ? 1 : 0);
        EXPECT_EQ(records, c.gone ? 1 : 0);
        EXPECT_EQ(resets, c.gone ? 1 : 0);
        ASSERT_EQ(heard.size(), c.told ? 1 : 0);
        if (c.told) {
            EXPECT_EQ(heard.first().kind(), db::RowConflictError::Forgotten);
            ASSERT_EQ(heard.first().entered().size(), 1);
            EXPECT_EQ(heard.first().entered().first().field, "P_NAME");
            EXPECT_EQ(heard.first().entered().first().text, c.edit);
        }
        const bool editGoes = c.edit && c.forget.contains(c.current);
        EXPECT_EQ(ds.state(), c.edit && !editGoes ? Dataset::Edit : Dataset::Browse);
        if (c.edit && !editGoes) {
            // The edit of a row that stayed is written as it would have been.
            EXPECT_EQ(ds.fieldByName("P_NAME").asString(), c.edit);
            ds.post();
            EXPECT_EQ(scalar(QStringLiteral("select P_NAME from PICS where P_ID = %1")
                                 .arg(c.current))
                          .toString(),
                c.edit);
            exec({ "update PICS set P_NAME = 'Carla' where P_ID = 3" });
        }
        for (const QVariant &key : c.forget)
            EXPECT_FALSE(ds.locate("P_ID", key)) << key.toInt();
    }

    // Scroll handlers stay quiet while they are blocked.
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.open();
    ds.fetchAll();
    int scrolls = 0;
    QObject::connect(&ds, &Dataset::afterScroll, [&] { ++scrolls; });
    {
        const Dataset::EventBlocker quiet(&ds, { Dataset::BeforeScroll, Dataset::AfterScroll });
        EXPECT_EQ(ds.forgetRows("P_ID", { 1 }), 1);
    }
    EXPECT_EQ(scrolls, 0);
    EXPECT_EQ(ds.fieldByName("P_ID").asInteger(), 2);
}

// A row deleted after the list opened but before the cursor brought it does not come later.
TEST_F(DatasetTest, AForgottenRowNotYetFetchedDoesNotComeLater)
{
    exec({ "execute block as declare i integer = 100; begin while (i < 400) do begin"
           " insert into PICS (P_ID, P_NAME) values (:i, 'n' || :i); i = i + 1; end end" });
    Dataset ds(m_conn.get());
    setUpPictures(ds);
    ds.setSelectSql({ "select * from PICS", "order by P_NAME" }); // sorted: read at open
    ds.open();
    ds.fetchRows(5);
    Dataset other(m_conn.get());
    setUpPictures(other);
    other.open();
    ASSERT_TRUE(other.locate("P_ID", 350));
    other.deleteRecord();

    EXPECT_EQ(ds.forgetRows("P_ID", { 350 }), 0);
    ds.fetchAll();
    EXPECT_EQ(ds.recordCount(), 3 + 300 - 1);
    EXPECT_FALSE(ds.locate("P_ID", 350));
}
