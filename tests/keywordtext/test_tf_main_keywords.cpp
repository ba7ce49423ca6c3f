// The main window's keyword functions on a catalogue: the toggle of a word in the current
// picture's keywords (plain list and XML document), the function keys, and the plain keywords of
// a picture with its schema.
#include "../database/dbhelpers.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "support/cataloguefixture.h"

#include <QAction>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// Three child elements, the last one empty. Without a keyword element name, the plain keywords are
// the non-empty texts joined by " ,", which gives "Alpen ,Rom" here.
const QString schemaDocument = QStringLiteral("<Bild><Ueberschrift>Alpen</Ueberschrift>"
                                              "<Bildtext>Rom</Bildtext><Fotograf/></Bild>");

// Each test gets a freshly connected catalogue from CatalogueFixture. The helpers write through
// T_Bild, the transaction the tests also commit the main window's edits with.
class MainKeywords : public ::testing::Test
{
protected:
    void SetUp() override { fx.connect(); }

    // Draws the id from XS_ID_GEN, names the schema "Test <id>" and stores keywordTag as its
    // keyword element name. An empty tag stores an empty name.
    int insertSchema(const QString &keywordTag)
    {
        const int id = scalar("select gen_id(XS_ID_GEN, 1) from RDB$DATABASE").toInt();
        exec(QStringLiteral("insert into XML_SCHEMA (XS_ID, XS_BEZEICHNUNG, XS_STICHWORTTAG) "
                            "values (%1, 'Test %1', '%2')")
                 .arg(id)
                 .arg(keywordTag));
        return id;
    }

    // Schema 0 means no schema and stores NULL in B_XS_ID, not 0. The retaining commit makes the
    // row visible to datasets opened afterwards while T_Bild stays open.
    int insertPicture(const QString &keywords, int schema = 0)
    {
        const int id = scalar("select gen_id(B_ID_GEN, 1) from RDB$DATABASE").toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_PICTUREDATE, B_KEYWORDS, "
            "B_XS_ID) values (:ID, 'p.jpg', 'Bild', '2024-01-01', :KW, :XS)"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("KW")).setString(keywords);
        if (schema)
            q.paramByName(QStringLiteral("XS")).setInteger(schema);
        else
            q.paramByName(QStringLiteral("XS")).setNull();
        q.execQuery();
        DM->T_Bild.commitRetaining();
        return id;
    }

    // Opens the all-pictures mode on the one picture with this id, as browsing would.
    db::Dataset &showPicture(int id)
    {
        // Closed and reopened with the session parameters so the new row is in the result. The
        // locate must succeed, or the toggles below would act on another row.
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        pictures.open();
        EXPECT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
        // The keyword functions find the current picture through this shared data source.
        DM->DS_AlleBilder.setDataset(&pictures);
        return pictures;
    }

    // Reads the column with SQL instead of the dataset field, so it reports the stored row and not
    // an unposted edit.
    QString storedKeywords(int id)
    {
        return scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
            .toString();
    }

    void exec(const QString &sql)
    {
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(sql);
        q.execQuery();
    }

    CatalogueFixture fx;
};

TEST_F(MainKeywords, ToggleOnPlainListIsKeptByTheRetainingCommit)
{
    const int id = insertPicture(QStringLiteral("Rom, Pisa, Siena"));
    db::Dataset &picture = showPicture(id);

    // Pisa is already in the list, so the toggle removes it together with its separator. The row
    // is left in Edit state and is not posted.
    F_Main->togglekeyword(QStringLiteral("Pisa"), true);
    EXPECT_EQ(picture.state(), db::Dataset::Edit);
    EXPECT_EQ(picture.fieldByName("B_KEYWORDS").asString(), QStringLiteral("Rom, Siena"));
    // Written as 8-bit text: a word outside ASCII survives the round trip.
    F_Main->togglekeyword(QStringLiteral("Köln"), true);
    // The edit has to be posted first, or the retaining commit would carry none of it.
    picture.post();
    DM->T_Bild.commitRetaining();
    DM->T_Bild.rollback(); // only what was committed is left
    EXPECT_EQ(storedKeywords(id), QStringLiteral("Rom, Siena, Köln"));
    // A plain list is not a document, so the document-changed flag stays unset.
    EXPECT_FALSE(F_Main->XMLChanged);

    // arg(id) fills %1 and leaves %2 for the verb. With id 7 and "entfernt", the line ends "
    // Stichwort entfernt BildID: 7".
    const QString suffix = QStringLiteral(" Stichwort %2 BildID: %1").arg(id);
    EXPECT_EQ(fx.countLogLines("[M01 0069]" + suffix.arg("entfernt")), 1);
    EXPECT_EQ(fx.countLogLines("[M01 0070]" + suffix.arg("eingefügt")), 1);

    // An empty text takes the word alone.
    const int empty = insertPicture(QString());
    showPicture(empty);
    // On an empty text the word becomes the whole list with no separator, and the insertion is
    // logged under 0071 instead of 0070.
    F_Main->togglekeyword(QStringLiteral("Rom"), false);
    DM->IBDS_AlleBilder.post();
    DM->T_Bild.commitRetaining();
    EXPECT_EQ(storedKeywords(empty), QStringLiteral("Rom"));
    EXPECT_EQ(
        fx.countLogLines(QStringLiteral("[M01 0071] Stichwort eingefügt BildID: %1").arg(empty)),
        1);
}

TEST_F(MainKeywords, FunctionKeyOnDocumentWithoutKeywordElementNameChangesFirstChild)
{
    // An empty keyword element name makes the document's first child the target.
    const int schema = insertSchema(QString());
    const int id = insertPicture(schemaDocument, schema);
    db::Dataset &picture = showPicture(id);
    // XMLChanged is cleared first, so the check below shows that the key set it.
    F_Main->XMLVisible = true;
    F_Main->XMLChanged = false;

    F_Main->E_F5->setText(QStringLiteral("Sommer"));
    ASSERT_TRUE(F_Main->A_F5);
    EXPECT_EQ(F_Main->A_F5->shortcut(), QKeySequence(Qt::Key_F5));
    F_Main->A_F5->trigger();

    EXPECT_TRUE(F_Main->XMLChanged);
    picture.post();
    DM->T_Bild.commitRetaining();
    const QString stored = storedKeywords(id);
    // Sommer went into the first child, Ueberschrift, whose text became "Alpen, Sommer". Joined
    // with the Bildtext text through " ,", this gives "Alpen, Sommer ,Rom".
    EXPECT_EQ(F_Main->GetPlainKeyWords(stored, schema), QStringLiteral("Alpen, Sommer ,Rom"));

    // An empty key changes nothing and leaves the row alone.
    F_Main->E_F6->clear();
    // With an empty field the handler opens no edit, so the dataset stays in Browse.
    F_Main->A_F6Execute();
    EXPECT_EQ(picture.state(), db::Dataset::Browse);
}

TEST_F(MainKeywords, ToggleOnDocumentUsesTheSchemasKeywordElement)
{
    // Fotograf is in the document but empty; Stichworte is not in it at all.
    const int named = insertSchema(QStringLiteral("Fotograf"));
    const int missing = insertSchema(QStringLiteral("Stichworte"));

    const int id = insertPicture(schemaDocument, named);
    db::Dataset &picture = showPicture(id);
    // The plain keywords come from the empty Fotograf element only, hence the empty string.
    EXPECT_EQ(F_Main->GetCurrentPlainKeyWords(), QString());
    F_Main->togglekeyword(QStringLiteral("Anna"), true);
    EXPECT_EQ(F_Main->GetCurrentPlainKeyWords(), QStringLiteral("Anna"));
    picture.post();

    // A schema whose keyword element the document lacks: nothing changes, nothing is logged.
    const int other = insertPicture(schemaDocument, missing);
    showPicture(other);
    // Counts every M01 line, so the check below catches a log line under any code.
    const int logged = fx.countLogLines(QStringLiteral("[M01 00"));
    F_Main->togglekeyword(QStringLiteral("Anna"), true);
    EXPECT_EQ(DM->IBDS_AlleBilder.fieldByName("B_KEYWORDS").asString(), schemaDocument);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 00")), logged);
    EXPECT_EQ(F_Main->GetCurrentPlainKeyWords(), QString());
}

TEST_F(MainKeywords, PlainKeywordsAndTheSchemaList)
{
    const int named = insertSchema(QStringLiteral("Bildtext"));
    const int unnamed = insertSchema(QString());

    // A plain list whatever the schema; the schema list is not moved for it.
    EXPECT_EQ(
        F_Main->GetPlainKeyWords(QStringLiteral("Rom, Pisa"), named), QStringLiteral("Rom, Pisa"));
    EXPECT_EQ(F_Main->GetPlainKeyWords(schemaDocument, named), QStringLiteral("Rom"));
    // No name, schema 0 and an id with no schema row all fall back to every non-empty text of the
    // document.
    EXPECT_EQ(F_Main->GetPlainKeyWords(schemaDocument, unnamed), QStringLiteral("Alpen ,Rom"));
    EXPECT_EQ(F_Main->GetPlainKeyWords(schemaDocument, 0), QStringLiteral("Alpen ,Rom"));
    EXPECT_EQ(F_Main->GetPlainKeyWords(schemaDocument, 99999), QStringLiteral("Alpen ,Rom"));

    // CheckXML positions the schema list for the windows bound to it.
    EXPECT_TRUE(F_Main->CheckXML(schemaDocument, named));
    EXPECT_EQ(DM->IBDS_XSD.fieldByName("XS_ID").asInteger(), named);
    // Malformed text returns false, yet the schema list is still moved.
    EXPECT_FALSE(F_Main->CheckXML(QStringLiteral("<Rom, Pisa"), unnamed));
    EXPECT_EQ(DM->IBDS_XSD.fieldByName("XS_ID").asInteger(), unnamed);
}

TEST_F(MainKeywords, ToggleWithoutCurrentPictureRaisesAndAddsNoRow)
{
    db::Dataset &pictures = DM->IBDS_AlleBilder;
    pictures.close();
    SetSessionVisibilityParams(pictures);
    exec(QStringLiteral("delete from BILDER"));
    pictures.open();
    DM->DS_AlleBilder.setDataset(&pictures);
    // With no current row the toggle raises DatabaseError instead of appending a row to edit. The
    // dataset stays in Browse and the table stays empty.
    EXPECT_THROW(F_Main->togglekeyword(QStringLiteral("Rom"), true), db::DatabaseError);
    EXPECT_EQ(pictures.state(), db::Dataset::Browse);
    EXPECT_EQ(scalar("select count(*) from BILDER").toInt(), 0);
}

} // namespace
