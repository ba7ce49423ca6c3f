// The keyword index on a catalogue: the index of one posted picture, the full rebuild against
// the per-post result, the word map against locate, and the analysis window's search.
#include "../database/dbhelpers.h"
#include "keywords/keywordindex.h"
#include "keywords/tf_stichwortanalyse.h"
#include "mainwindow/tf_main.h"
#include "support/cataloguefixture.h"

#include <QDomDocument>
#include <QFile>
#include <QItemSelectionModel>
#include <QTableView>

#include <gtest/gtest.h>

#include <algorithm>

namespace {

const QString kLinkedWords = QStringLiteral(
    "select SWI_WORT from BILD_2_SWI join STICHWORTINDEX on B2S_SWIID = SWI_ID where B2S_BID = %1 "
    "order by 1");

class KeywordIndex : public ::testing::Test
{
protected:
    void SetUp() override { fx.connect(); }

    // A picture posted through the import's dataset (a new picture: no old links to look at).
    int addPicture(const QVariant &keywords)
    {
        db::Dataset &insert = DM->IBDS_BildInsert;
        if (!insert.active())
            insert.open();
        insert.append();
        const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
        insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Bild"));
        insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QStringLiteral("bild.jpg"));
        insert.fieldByName(QStringLiteral("B_PICTUREDATE"))
            .setDateTime(QDateTime(QDate(2024, 1, 1).addDays(id), QTime(12, 0)));
        insert.fieldByName(QStringLiteral("B_KEYWORDS")).setValue(keywords);
        insert.post();
        return id;
    }

    // The browsing dataset, shown by the windows and standing on the picture.
    void showPicture(int id)
    {
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        DM->DS_AlleBilder.setDataset(&pictures);
        pictures.open();
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    }

    // A later edit of the picture's text through the browsing dataset.
    void edit(int id, const QString &keywords)
    {
        ASSERT_NO_FATAL_FAILURE(showPicture(id));
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.edit();
        pictures.fieldByName(QStringLiteral("B_KEYWORDS")).setString(keywords);
        pictures.post();
    }

    static QStringList words(int id) { return column(kLinkedWords.arg(id)); }

    // A copy of the catalogue as it stands, taken while nobody is attached; empty when the
    // file could not be copied.
    QString copyOfCatalogue()
    {
        fx.disconnect();
        const QString copy = fx.file(QStringLiteral("copy.fdb"));
        const bool copied = QFile::copy(fx.path(), copy);
        fx.connect();
        return copied ? copy : QString();
    }

    CatalogueFixture fx;
};

TEST_F(KeywordIndex, PostIndexesThePiecesOfTheText)
{
    const QString sixty = QString(60, QLatin1Char('x'));
    struct Case
    {
        const char *name;
        QString first;
        QString second; // null: no edit
        QStringList expected;
    };
    const Case cases[] = {
        { "comma alone", "Rom,Pisa", {}, { "Pisa", "Rom" } },
        { "comma and blank", "Rom, Pisa", {}, { "Pisa", "Rom" } },
        { "cut to 50", sixty, {}, { QString(50, QLatin1Char('x')) } },
        { "xml element text", "<?xml version=\"1.0\"?><Bild><Ort>Siena</Ort></Bild>", {},
            { "Siena" } },
        { "lost word", "Rom Pisa Lucca", "Rom", { "Rom" } },
        { "two stale in a row", "Alpha Beta Gamma Delta", "Alpha Delta", { "Alpha", "Delta" } },
        { "posted twice", "Rom Pisa", "Rom Pisa", { "Pisa", "Rom" } },
        { "begin of a longer word stays", "Baum", "Baumhaus", { "Baum", "Baumhaus" } },
        { "case and umlauts are words", "Bäume bäume BÄUME", {}, { "BÄUME", "Bäume", "bäume" } },
        { "emptied", "Rom", "", {} },
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const int id = addPicture(c.first);
        if (!c.second.isNull())
            edit(id, c.second);
        EXPECT_EQ(words(id), c.expected);
        EXPECT_EQ(scalar(QStringLiteral("select count(*) - count(distinct B2S_SWIID) from "
                                        "BILD_2_SWI where B2S_BID = %1")
                             .arg(id))
                      .toInt(),
            0);
    }
    // A word whose last link went is gone; one another picture still uses stays.
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Lucca'").toInt(), 0);
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Pisa'").toInt(), 1);
    // Windows line ends split words like blanks: no word keeps a carriage return.
    const int cr = addPicture(QStringLiteral("Ende\r\nNeu"));
    EXPECT_EQ(words(cr), (QStringList { "Ende", "Neu" }));
}

// A post that keeps the keyword text (another column edited) leaves the picture's words and
// links as they are; the next post that changes the text brings them in line with it.
TEST_F(KeywordIndex, PostThatKeepsTheTextLeavesTheIndexAlone)
{
    const int id = addPicture(QStringLiteral("Rom Pisa"));
    // One link gone behind the session's back: a rebuild of the index would put it back.
    exec(QStringLiteral("delete from BILD_2_SWI where B2S_BID = %1 and B2S_SWIID in (select "
                        "SWI_ID from STICHWORTINDEX where SWI_WORT = 'Pisa')")
             .arg(id));
    ASSERT_NO_FATAL_FAILURE(showPicture(id));
    db::Dataset &pictures = DM->IBDS_AlleBilder;
    pictures.edit();
    pictures.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Umbenannt"));
    pictures.post();
    EXPECT_EQ(words(id), QStringList { "Rom" });
    EXPECT_EQ(scalar(QStringLiteral("select B_PICTURENAME from BILDER where B_ID = %1").arg(id))
                  .toString(),
        QStringLiteral("Umbenannt"));

    pictures.edit();
    pictures.fieldByName(QStringLiteral("B_KEYWORDS")).setString(QStringLiteral("Rom Pisa Lucca"));
    pictures.post();
    EXPECT_EQ(words(id), (QStringList { "Lucca", "Pisa", "Rom" }));
}

TEST_F(KeywordIndex, WordRemovedWithItsLastLinkIsInsertedAgainWhenUsed)
{
    const int a = addPicture(QStringLiteral("Zebra"));
    edit(a, QStringLiteral("Pferd"));
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Zebra'").toInt(), 0);
    // The session's word list still holds the old row; the new link must name a word that exists.
    const int b = addPicture(QStringLiteral("Zebra"));
    EXPECT_EQ(words(b), QStringList { "Zebra" });
}

// Posts of one picture without moving away: each works from the links the one before left, so
// a word taken out of the text loses its link at once.
TEST_F(KeywordIndex, EachPostWithoutMovingWorksFromTheLinksAsTheyAre)
{
    const int id = addPicture(QStringLiteral("Start"));
    ASSERT_NO_FATAL_FAILURE(showPicture(id));
    db::Dataset &pictures = DM->IBDS_AlleBilder;
    const std::pair<QString, QStringList> posts[] = {
        { "Start Bild20 Neu", { "Bild20", "Neu", "Start" } },
        { "Start Bild20", { "Bild20", "Start" } },
        { "Start Neu", { "Neu", "Start" } },
        { "Neu", { "Neu" } },
    };
    for (const auto &[text, expected] : posts) {
        SCOPED_TRACE(text.toStdString());
        pictures.edit();
        pictures.fieldByName(QStringLiteral("B_KEYWORDS")).setString(text);
        pictures.post();
        EXPECT_EQ(words(id), expected);
    }
}

// A word standing in two rows (two workstations added it at once) is merged by the rebuild:
// one row keeps every picture's link, and no picture is linked twice.
TEST_F(KeywordIndex, RebuildMergesAWordThatStandsTwice)
{
    const int a = addPicture(QStringLiteral("Rom Pisa"));
    const int b = addPicture(QStringLiteral("Rom"));
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT) values (gen_id(SWI_ID_GEN, 1), "
         "'X', 'Rom')");
    const QString second = QStringLiteral("(select max(SWI_ID) from STICHWORTINDEX where SWI_WORT = 'Rom')");
    // b is linked to the second row only, a to both.
    exec(QStringLiteral("update BILD_2_SWI set B2S_SWIID = %1 where B2S_BID = %2").arg(second).arg(b));
    exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %2)").arg(a).arg(second));
    ASSERT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Rom'").toInt(), 2);

    RebuildKeywordIndex();
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Rom'").toInt(), 1);
    EXPECT_EQ(words(a), (QStringList { "Pisa", "Rom" }));
    EXPECT_EQ(words(b), QStringList { "Rom" });
}

// A word another workstation put into the index after this session read its word list is
// found there, not added a second time.
TEST_F(KeywordIndex, AWordAddedAfterTheListWasReadIsFoundNotAddedAgain)
{
    addPicture(QStringLiteral("Rom"));
    SessionKeywordWords(); // the session's list as read now
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_USER, SWI_WORT) values (gen_id(SWI_ID_GEN, 1), "
         "'anderer Arbeitsplatz', 'Lucca')");
    const int id = addPicture(QStringLiteral("Rom Lucca"));
    EXPECT_EQ(words(id), (QStringList { "Lucca", "Rom" }));
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT = 'Lucca'").toInt(), 1);
}

TEST_F(KeywordIndex, OnlyARefusedDuplicateLinkIsIgnored)
{
    const int id = addPicture(QVariant());
    AddStichwortIndex(QStringLiteral("Rom"), id);
    EXPECT_NO_THROW(AddStichwortIndex(QStringLiteral("Rom"), id)); // no master: links unknown
    EXPECT_EQ(words(id), QStringList { "Rom" });

    exec("create exception E_TEST_LINK 'Verknüpfung abgelehnt'");
    exec("create trigger TEST_LINK for BILD_2_SWI before insert as begin if (new.B2S_BID = "
         + QString::number(id) + ") then exception E_TEST_LINK; end");
    EXPECT_THROW(AddStichwortIndex(QStringLiteral("Pisa"), id), db::DatabaseError);
}

// IPTC text taken into a document: its line ends are written as "&#xd;". The index takes the
// words of the decoded text, and a rebuild removes the words an older index took from the code.
TEST_F(KeywordIndex, WordsOfADocumentComeFromItsDecodedText)
{
    QDomDocument document;
    QDomElement root = document.createElement(QStringLiteral("Bild"));
    document.appendChild(root);
    QDomElement keywords = document.createElement(QStringLiteral("Stichworte"));
    root.appendChild(keywords);
    keywords.appendChild(document.createTextNode(
        QStringLiteral("Keywords: Hamburg,Hafen\r\nCity: Stadt\r\nFish&Chips")));
    const QString xml = document.toString(2);
    ASSERT_TRUE(xml.contains(QStringLiteral("Stadt&#xd;"))) << xml.toStdString();
    const QStringList expected { "City:", "Fish&Chips", "Hafen", "Hamburg", "Keywords:", "Stadt" };

    const int id = addPicture(xml);
    EXPECT_EQ(words(id), expected);

    // The index as an older run left it: the pieces of the code linked as words.
    for (const char *word : { "Stadt&#xd", "Hafen&#xd", "Fish&amp" }) {
        exec(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values "
                            "(gen_id(SWI_ID_GEN, 1), '%1')")
                 .arg(QLatin1String(word)));
        exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) select %1, max(SWI_ID) "
                            "from STICHWORTINDEX")
                 .arg(id));
    }
    TF_StichwortAnalyse analyse;
    analyse.Analyse(nullptr);
    EXPECT_EQ(words(id), expected);
    EXPECT_EQ(scalar("select count(*) from STICHWORTINDEX where SWI_WORT containing '&'").toInt(),
        1); // Fish&Chips alone
}

// The words of a catalogue as they come out of an index run, compared between runs.
struct IndexState
{
    QStringList links; // "picture word"
    QStringList words;
    bool operator==(const IndexState &) const = default;
};

IndexState readIndex()
{
    return { column("select B2S_BID || ' ' || coalesce(SWI_WORT, '<null>') from BILD_2_SWI left "
                    "join STICHWORTINDEX on B2S_SWIID = SWI_ID order by 1"),
        column("select coalesce(SWI_WORT, '<null>') || ' ' || coalesce(SWI_USER, '-') from "
               "STICHWORTINDEX order by 1") };
}

void PrintTo(const IndexState &s, std::ostream *os)
{
    *os << "links: " << s.links.join(QStringLiteral(" | ")).toStdString()
        << "\nwords: " << s.words.join(QStringLiteral(" | ")).toStdString();
}

// The index as a post of every picture would leave it: AddStichwortIndex for each picture with
// a text, the links looked at through the parsed picture, then the unused words removed.
void indexEachPicture()
{
    TDM &dm = *DM;
    dm.IBDS_B2Swi_SelectBild.close();
    dm.IBDS_B2Swi_SelectBild.setDataSource(&dm.DS_ParseBilder);
    dm.IBDS_ParseBilder.close();
    dm.IBDS_ParseBilder.open();
    while (!dm.IBDS_ParseBilder.eof()) {
        const db::Field keywords = dm.IBDS_ParseBilder.fieldByName(QStringLiteral("B_KEYWORDS"));
        if (!keywords.isNull())
            AddStichwortIndex(keywords.asString(),
                dm.IBDS_ParseBilder.fieldByName(QStringLiteral("B_ID")).asInteger());
        dm.IBDS_ParseBilder.next();
    }
    dm.IBDS_ParseBilder.close();
    dm.IBDS_B2Swi_SelectBild.close();
    dm.IBDS_B2Swi_SelectBild.setDataSource(&dm.DS_AlleBilder);
    exec("delete from STICHWORTINDEX where (select count(*) from BILD_2_SWI where B2S_SWIID = "
         "SWI_ID) = 0");
}

TEST_F(KeywordIndex, RebuildEqualsThePerPostResult)
{
    const QString sixty = QStringLiteral("Donaudampfschifffahrtsgesellschaftskapitänsmützenband"
                                         "abzeichen");
    const QVariant texts[] = {
        QStringLiteral("Rom, Pisa;Lucca.Siena\nFlorenz Einzeln"),
        QStringLiteral("Rom Rom  rom ROM"),
        QStringLiteral("Bäume Straße €uro"),
        QStringLiteral("<?xml version=\"1.0\"?><Bild><Ort>Wien</Ort><Titel>Prater "
                       "Riesenrad</Titel></Bild>"),
        sixty,
        QStringLiteral("Ende\r\nZeile\tTab"),
        QString(),
        QVariant(), // null: keeps its links
        QStringLiteral("Baumhaus"),
        QStringLiteral("Pisa"),
        QVariant(),
    };
    QList<int> ids;
    for (const QVariant &t : texts) {
        ids << generatorValue(QStringLiteral("B_ID_GEN")) + 1;
        exec(QStringLiteral("insert into BILDER (B_ID, B_PICTURENAME) values (%1, 'Bild')")
                 .arg(ids.last()));
        if (!t.isNull()) {
            db::Query q(&DM->DB_Bild, &DM->T_Bild);
            q.setSql(QStringLiteral("update BILDER set B_KEYWORDS = :K where B_ID = :ID"));
            q.paramByName(QStringLiteral("K")).setString(t.toString());
            q.paramByName(QStringLiteral("ID")).setInteger(ids.last());
            q.execQuery();
        }
        exec(QStringLiteral("set generator B_ID_GEN to %1").arg(ids.last()));
    }
    // An index in some earlier state: stale links, links of null texts, a link to a word that
    // is gone, a word without links, the same word twice.
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9001, 'Alt')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9002, 'Baum')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9003, 'Waise')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9004, 'Pisa')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9005, 'Pisa')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9006, 'Nur')");
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (9007, 'Einzeln')");
    const auto link = [&](int picture, int word) {
        exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %2)")
                 .arg(ids.at(picture))
                 .arg(word));
    };
    link(0, 9001); // stale
    link(0, 9004); // Pisa, stays
    link(7, 9001); // null text keeps it
    link(8, 9002); // "Baum" is part of "Baumhaus": stays
    link(9, 9005);
    link(10, 9006); // the only link of a word, under a null text
    link(1, 9999); // a word row that is gone
    link(2, 9006); // stale: "Nur" loses a link but keeps the null text's
    link(9, 9007); // stale, the only link of a word an earlier picture gets now: the word stays
    exec("set generator SWI_ID_GEN to 10000");

    const QString copy = copyOfCatalogue();
    ASSERT_FALSE(copy.isEmpty());

    indexEachPicture();
    const IndexState perPost = readIndex();

    fx.connectTo(copy, QStringLiteral("SYSDBA"), QString());
    TF_StichwortAnalyse analyse;
    analyse.Analyse(nullptr);
    const IndexState rebuilt = readIndex();

    // The posts leave the word that stands twice as it is; the rebuild merges it into one row,
    // which takes the picture's two links to it as one.
    IndexState merged = perPost;
    EXPECT_TRUE(merged.links.removeOne(QStringLiteral("%1 Pisa").arg(ids.at(9))));
    EXPECT_TRUE(merged.words.removeOne(QStringLiteral("Pisa -")));
    EXPECT_EQ(rebuilt, merged);
    EXPECT_TRUE(rebuilt.links.contains(QStringLiteral("%1 Alt").arg(ids.at(7))));
    EXPECT_TRUE(rebuilt.links.contains(QStringLiteral("%1 Baum").arg(ids.at(8))));
    EXPECT_FALSE(rebuilt.links.contains(QStringLiteral("%1 Alt").arg(ids.at(0))));
    EXPECT_TRUE(rebuilt.links.contains(QStringLiteral("%1 ").arg(ids.at(4)) + sixty.left(50)));
    EXPECT_TRUE(rebuilt.links.contains(QStringLiteral("%1 Einzeln").arg(ids.at(0))));
    EXPECT_EQ(fx.countLogLines("[M05 0011] Stichwortanalyse SQL Ende"), 1);

    // Running it again changes nothing, and the word list shows the rebuilt words.
    analyse.Analyse(nullptr);
    EXPECT_EQ(readIndex(), rebuilt);
    EXPECT_FALSE(DM->IBDS_Stichwortindex.active()); // the next user opens it afresh
    OpenKeywordWordList(false);
    EXPECT_TRUE(DM->IBDS_Stichwortindex.locate(QStringLiteral("SWI_WORT"), QStringLiteral("Wien")));
    EXPECT_EQ(DM->IBDS_B2Swi_SelectBild.dataSource(), &DM->DS_AlleBilder);
}

// Enough pictures for the rebuild to insert its links in batches, one of which meets a link
// another workstation added meanwhile: the refused batch goes in link by link, the existing
// link is kept, and the result is that of an undisturbed rebuild.
TEST_F(KeywordIndex, RebuildInBatchesKeepsALinkAddedMeanwhile)
{
    constexpr int kPictures = 1100;
    exec(QStringLiteral(
        "execute block as declare i integer = 1; begin while (i <= %1) do begin "
        "insert into BILDER (B_ID, B_PICTURENAME, B_KEYWORDS) values (gen_id(B_ID_GEN, 1), "
        "'Bild', iif(:i = 1, 'Eins', 'W' || mod(:i, 37) || ' V' || mod(:i * 7, 53))); "
        "i = i + 1; end end")
             .arg(kPictures));
    const QString copy = copyOfCatalogue();
    ASSERT_FALSE(copy.isEmpty());
    RebuildKeywordIndex();
    const IndexState undisturbed = readIndex();
    ASSERT_EQ(undisturbed.links.size(), 2 * kPictures - 1);

    fx.connectTo(copy, QStringLiteral("SYSDBA"), QString());
    db::Connection other;
    other.setDatabaseName(copy);
    other.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    other.open();
    db::Transaction otherTransaction;
    otherTransaction.setConnection(&other);
    bool added = false;
    RebuildKeywordIndex([&](int done) {
        if (done != KeywordRebuildProgressStep)
            return;
        // A picture shortly before this one: its links wait for the next batch.
        const int picture
            = scalar(QStringLiteral("select max(B_ID) - 24 from (select first %1 B_ID from "
                                    "BILDER order by B_ID)")
                         .arg(done))
                  .toInt();
        const QString text
            = scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(picture))
                  .toString();
        const int word = scalar(QStringLiteral("select SWI_ID from STICHWORTINDEX where "
                                               "SWI_WORT = '%1'")
                                    .arg(text.section(QLatin1Char(' '), 0, 0)))
                             .toInt();
        db::Query insert(&other, &otherTransaction);
        insert.setSql(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, %2)")
                          .arg(picture)
                          .arg(word));
        insert.execQuery();
        otherTransaction.commit();
        added = true;
    });
    other.close();
    EXPECT_TRUE(added);
    EXPECT_EQ(readIndex(), undisturbed);
}

TEST_F(KeywordIndex, WordMapAnswersLikeLocate)
{
    const char *stored[]
        = { "Bäume", "baum", "Baum ", "Straße", "?ód?", "€uro", "Rom", "Rom", "ÄRGER" };
    int id = 500;
    for (const char *w : stored) {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (:I, :W)"));
        q.paramByName(QStringLiteral("I")).setInteger(++id);
        q.paramByName(QStringLiteral("W")).setString(QString::fromUtf8(w));
        q.execQuery();
    }
    DM->T_Bild.commitRetaining();
    OpenKeywordWordList(true);
    const KeywordWordMap &map = SessionKeywordWords();
    db::Dataset &list = DM->IBDS_Stichwortindex;

    const char *keys[] = { "Bäume", "bäume", "BÄUME", "Baum", "baum", "Baum ", "baum ", "Straße",
        "STRASSE", "Łódź", "€uro", "Rom", "Rom ", "ärger", "ÄRGER", "fehlt" };
    for (const char *k : keys) {
        const QString key = QString::fromUtf8(k);
        SCOPED_TRACE(k);
        const bool found = list.locate(QStringLiteral("SWI_WORT"), key);
        const int expected = found ? list.fieldByName(QStringLiteral("SWI_ID")).asInteger() : -1;
        EXPECT_EQ(map.find(key), expected);
    }
    EXPECT_EQ(map.find(QStringLiteral("Łódź")), 505); // stored as "?ód?"
    EXPECT_EQ(map.find(QStringLiteral("Rom")), 507);
}

// The analysis window's search on the word list: chosen rows, the current row, a null word.
TEST_F(KeywordIndex, AnalysisSearchOpensThePicturesOfTheChosenWords)
{
    const int baeume = addPicture(QStringLiteral("Bäume im Wald"));
    const int rom = addPicture(QStringLiteral("Rom"));
    const int pisa = addPicture(QStringLiteral("Pisa, Lucca"));
    const int none = addPicture(QVariant());
    exec("insert into STICHWORTINDEX (SWI_ID, SWI_WORT) values (800, null)");
    exec(QStringLiteral("insert into BILD_2_SWI (B2S_BID, B2S_SWIID) values (%1, 800)").arg(none));

    TF_StichwortAnalyse window;
    window.show();
    db::Dataset &list = DM->IBDS_Stichwortindex;
    ASSERT_TRUE(list.active());
    const auto rowOf = [&](const QVariant &word) {
        if (!list.locate(QStringLiteral("SWI_WORT"), word))
            return -1;
        return list.currentRow();
    };
    const auto found = [] {
        QStringList ids;
        db::Dataset &result = DM->IBDS_SuchBilder;
        for (result.first(); !result.eof(); result.next())
            ids << result.fieldByName(QStringLiteral("B_ID")).asString();
        std::sort(ids.begin(), ids.end());
        return ids;
    };
    const auto select = [&](const QList<QVariant> &chosen) {
        // Finding a row moves the cursor, and the grid selects the current row alone.
        QList<int> rows;
        for (const QVariant &w : chosen)
            rows << rowOf(w);
        QItemSelectionModel *selection = window.cxtv_Stichworte->selectionModel();
        selection->clearSelection();
        for (const int row : rows) {
            ASSERT_GE(row, 0);
            selection->select(window.cxtv_Stichworte->model()->index(row, 0),
                QItemSelectionModel::Select | QItemSelectionModel::Rows);
        }
    };

    // Nothing selected: the current word. Its umlaut and case are passed on as they are.
    window.cxtv_Stichworte->selectionModel()->clearSelection();
    ASSERT_GE(rowOf(QStringLiteral("Bäume")), 0);
    window.cxtv_Stichworte->selectionModel()->clearSelection();
    window.TB_SuchenClick();
    EXPECT_EQ(found(), QStringList { QString::number(baeume) });
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(DM->DS_AlleBilder.dataset(), &DM->IBDS_SuchBilder);
    EXPECT_EQ(F_Main->Ges_Bilder, 1);
    EXPECT_TRUE(F_Main->A_ModeSearchPic->isChecked());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M05 0009] Stichwort Bäume als Suchergebnis")), 1);

    QStringList expected { QString::number(rom), QString::number(pisa) };
    std::sort(expected.begin(), expected.end());
    select({ QStringLiteral("Rom"), QStringLiteral("Pisa") });
    window.TB_SuchenClick();
    EXPECT_EQ(found(), expected);
    EXPECT_EQ(F_Main->Ges_Bilder, 2);

    select({ QVariant() });
    window.TB_SuchenClick();
    EXPECT_EQ(found(), QStringList { QString::number(none) });
}

} // namespace
