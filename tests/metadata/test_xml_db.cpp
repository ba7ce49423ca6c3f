// Structured keywords on a catalogue: the XML default values across restarts, the change of a
// picture's schema and the conversion of plain keywords, the IPTC mapping of the schema editor.
#include "../database/dbhelpers.h"
#include "keywords/keywordindex.h"
#include "mainwindow/tf_main.h"
#include "metadata/keywordtext.h"
#include "metadata/tf_bilddatenedit.h"
#include "metadata/tf_xmldefaults.h"
#include "metadata/tf_xmlselect.h"
#include "metadata/tf_xsdedit.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "settings/setupstore.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QSplitter>

#include <gtest/gtest.h>

namespace {

const QString kSchemaTitelOrt = QStringLiteral(
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Bild\">"
    "<xs:complexType><xs:sequence><xs:element name=\"Titel\"/><xs:element name=\"Ort\"/>"
    "</xs:sequence></xs:complexType></xs:element></xs:schema>");
const QString kSchemaTitelStichworte = QStringLiteral(
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Bild\">"
    "<xs:complexType><xs:sequence><xs:element name=\"Titel\"/><xs:element name=\"Stichworte\"/>"
    "</xs:sequence></xs:complexType></xs:element></xs:schema>");

class XmlDb : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->BindPictureDataSource();
        DM->IBDS_XSD.open();
    }

    // Takes the next id from XS_ID_GEN and binds every value as a parameter, so schema text full
    // of quotes is stored exactly as given. It then commits and reopens IBDS_XSD so that locate by
    // XS_ID and the windows that list schemas see the new row at once.
    int insertSchema(const QString &name, const QString &keywordTag, const QString &schema)
    {
        const int id = scalar("select gen_id(XS_ID_GEN, 1) from RDB$DATABASE").toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral("insert into XML_SCHEMA (XS_ID, XS_BEZEICHNUNG, XS_STICHWORTTAG, "
                                "XS_SCHEMA) values (:ID, :NAME, :TAG, :XSD)"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("NAME")).setString(name);
        q.paramByName(QStringLiteral("TAG")).setString(keywordTag);
        q.paramByName(QStringLiteral("XSD")).setString(schema);
        q.execQuery();
        DM->T_Bild.commitRetaining();
        DM->IBDS_XSD.reopen();
        return id;
    }

    // Passing 0 for schema writes B_XS_ID as NULL rather than 0, which gives a picture with no
    // schema. The picture name "Bild" is the text FieldsWindowIsReadOnlyForAGuest reads back.
    // Keyword text, plain or XML, is bound as a parameter and committed before the id is returned.
    int insertPicture(const QString &keywords, int schema)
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

    // Each call closes the dataset and applies the session visibility parameters before opening it
    // again, so pictures inserted after SetUp are included. The locate is an EXPECT, not an
    // ASSERT, because the helper returns a reference: a picture that is not found is reported
    // while the test goes on. The dataset is returned so the caller can move the cursor itself.
    db::Dataset &showPicture(int id)
    {
        db::Dataset &pictures = DM->IBDS_AlleBilder;
        pictures.close();
        SetSessionVisibilityParams(pictures);
        DM->DS_AlleBilder.setDataset(&pictures);
        pictures.open();
        EXPECT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
        return pictures;
    }

    // What the data module writes before the cursor leaves the picture.
    QString storedKeywords(int id)
    {
        // The before-scroll handler is called directly, as if the cursor were about to leave the
        // picture, so that pending edits are written. The commit comes before the select so the
        // select reads the written text.
        DM->IBDS_AlleBilderBeforeScroll(&DM->IBDS_AlleBilder);
        DM->T_Bild.commitRetaining();
        return scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
            .toString();
    }

    // The defaults are loaded into a fresh inspector, not the main window's tree, so the result
    // shows only what is stored for this schema and user.
    QDomDocument loadDefaults(int schema)
    {
        TXMLInspector inspector;
        EXPECT_TRUE(XMLDefaultsLoadValues(&inspector, schema, F_Main->User_Name));
        return inspector.document();
    }

    // Disconnecting and connecting again means the next load reads the stored defaults, not values
    // held from the previous connection. IBDS_XSD is reopened because SetUp opened it for the same
    // reason.
    void restart()
    {
        fx.disconnect();
        fx.connect();
        DM->IBDS_XSD.open();
    }

    // The leaf row of an inspector showing an element of that name.
    static QTreeWidgetItem *row(TXMLInspector *inspector, const QString &name)
    {
        // The match is exact and searches column 0 of the whole tree, and the first hit wins.
        // Callers that dereference the result at once rely on the schema declaring that element,
        // since a missing name gives nullptr.
        const auto items = inspector->findItems(name, Qt::MatchExactly | Qt::MatchRecursive, 0);
        return items.isEmpty() ? nullptr : items.first();
    }

    CatalogueFixture fx;
};

} // namespace

// The values contain & and < to check that escaping survives storing and loading. After the first
// restart Titel reads back as "Tom & Jerry <1>". The "Alle leeren" action then empties the tree,
// yet storing that tree still leaves Ort at "Köln". Only a value cleared by editing its row is
// gone after storing, while Titel keeps its value.
TEST_F(XmlDb, DefaultValuesSurviveRestartsAndClearingRules)
{
    const int schema = insertSchema("Titel/Ort", "Ort", kSchemaTitelOrt);
    F_Main->CB_XMLStichworte->setChecked(true);
    ASSERT_TRUE(XMLDefaultsLoadValues(F_Main->XI_XMLDefaults, schema, F_Main->User_Name));
    row(F_Main->XI_XMLDefaults, "Titel")->setText(1, QStringLiteral("Tom & Jerry <1>"));
    row(F_Main->XI_XMLDefaults, "Ort")->setText(1, QStringLiteral("Köln"));
    EXPECT_TRUE(F_Main->XMLDefaultChanged);
    F_Main->StoreXMLDefaults(F_Main->XI_XMLDefaults->document());
    restart();
    QDomDocument back = loadDefaults(schema);
    EXPECT_EQ(ElementText(back.documentElement().firstChildElement("Titel")),
        QStringLiteral("Tom & Jerry <1>"));

    // "Alle leeren" alone keeps the stored values.
    F_Main->A_DefaultsClearExecute();
    EXPECT_EQ(ElementText(F_Main->XI_XMLDefaults->document().documentElement().firstChildElement(
                  "Titel")),
        QString());
    F_Main->StoreXMLDefaults(F_Main->XI_XMLDefaults->document());
    restart();
    back = loadDefaults(schema);
    EXPECT_EQ(ElementText(back.documentElement().firstChildElement("Ort")), QStringLiteral("Köln"));

    // A value the user clears by editing is gone.
    ASSERT_TRUE(XMLDefaultsLoadValues(F_Main->XI_XMLDefaults, schema, F_Main->User_Name));
    row(F_Main->XI_XMLDefaults, "Ort")->setText(1, QString());
    F_Main->StoreXMLDefaults(F_Main->XI_XMLDefaults->document());
    restart();
    back = loadDefaults(schema);
    EXPECT_EQ(ElementText(back.documentElement().firstChildElement("Ort")), QString());
    EXPECT_EQ(ElementText(back.documentElement().firstChildElement("Titel")),
        QStringLiteral("Tom & Jerry <1>"));
}

// Each name is 56 characters long and the two differ only in the last one, so any cut to a shorter
// key would merge them. Each must still read back its own value. Deleting A must leave a read of A
// returning the default "-".
TEST_F(XmlDb, LongElementNamesFindTheirRows)
{
    const QString longA = QStringLiteral("Ein_sehr_langer_Elementname_der_nicht_in_SF_NAME_passt_A");
    const QString longB = QStringLiteral("Ein_sehr_langer_Elementname_der_nicht_in_SF_NAME_passt_B");
    GlobalSetupWriteString(longA, QStringLiteral("eins"), QStringLiteral("SYSDBA"));
    GlobalSetupWriteString(longB, QStringLiteral("zwei"), QStringLiteral("SYSDBA"));
    EXPECT_EQ(GlobalSetupReadString(longA, QStringLiteral("SYSDBA"), {}), QStringLiteral("eins"));
    EXPECT_EQ(GlobalSetupReadString(longB, QStringLiteral("SYSDBA"), {}), QStringLiteral("zwei"));
    GlobalSetupDelete(longA, QStringLiteral("SYSDBA"));
    EXPECT_EQ(GlobalSetupReadString(longA, QStringLiteral("SYSDBA"), QStringLiteral("-")),
        QStringLiteral("-"));
}

// The picture holds Titel "Hafen" and Ort "Kiel" under the first schema. The scripted dialog picks
// the second schema by its id and accepts. Titel keeps its value because the target has an element
// of that name. Kiel has no Ort in the target, so it lands in Stichworte, the target's keyword
// tag. B_XS_ID and the default schema both follow the change.
TEST_F(XmlDb, SchemaChangeCarriesValuesOver)
{
    const int from = insertSchema("Titel/Ort", "Ort", kSchemaTitelOrt);
    const int to = insertSchema("Titel/Stichworte", "Stichworte", kSchemaTitelStichworte);
    const int id = insertPicture(
        QStringLiteral("<Bild><Titel>Hafen</Titel><Ort>Kiel</Ort></Bild>"), from);
    showPicture(id);
    ASSERT_TRUE(F_Main->XMLVisible);
    TF_XMLSelect select;
    ScriptedDialogs dialogs;
    // The modal dialog is caught by its object name. The callback selects the combo row whose data
    // is the target schema id, then accepts the dialog.
    dialogs.expectModal(QStringLiteral("F_XMLSelect"), [&](QDialog *) {
        select.JvDBSearchComboBox1->setCurrentIndex(select.JvDBSearchComboBox1->findData(to));
        return int(QDialog::Accepted);
    });
    F_Main->A_XMLSchemaChangeExecute();
    EXPECT_EQ(F_Main->XSDDefaultID, to);
    const QString stored = storedKeywords(id);
    const QDomDocument document = ParseXmlDocument(stored, "XML");
    EXPECT_EQ(ElementText(document.documentElement().firstChildElement("Titel")),
        QStringLiteral("Hafen"));
    EXPECT_EQ(ElementText(document.documentElement().firstChildElement("Stichworte")),
        QStringLiteral("Kiel"));
    EXPECT_EQ(scalar(QStringLiteral("select B_XS_ID from BILDER where B_ID = %1").arg(id)).toInt(),
        to);
}

// The conversion is refused three times. First there is no default schema (id 0). Next the schema
// has an empty keyword tag. Last the tag "Stichworte" names no element of the Titel/Ort schema;
// this gives the same message as the empty tag. After these refusals XMLVisible stays false. Only
// the fourth schema, whose tag exists, converts the text. The leading space in " Alpen, Sommer" is
// part of the expected stored value.
TEST_F(XmlDb, ConversionOfPlainKeywords)
{
    const int id = insertPicture(QStringLiteral("Alpen, Sommer"), 0);
    showPicture(id);
    ScriptedDialogs dialogs;
    F_Main->XSDDefaultID = 0;
    dialogs.expectMessage(QStringLiteral("kein XML-Schema definiert, oder Schema nicht gefunden!"));
    F_Main->A_XMLTransformExecute();
    F_Main->XSDDefaultID = insertSchema("ohne Tag", "", kSchemaTitelOrt);
    dialogs.expectMessage(
        QStringLiteral("Kein Zuordnungsfeld für die Stichworte im XML-Schema definiert!"));
    F_Main->A_XMLTransformExecute();
    F_Main->XSDDefaultID = insertSchema("falscher Tag", "Stichworte", kSchemaTitelOrt);
    dialogs.expectMessage(
        QStringLiteral("Kein Zuordnungsfeld für die Stichworte im XML-Schema definiert!"));
    F_Main->A_XMLTransformExecute();
    EXPECT_FALSE(F_Main->XMLVisible);

    F_Main->XSDDefaultID = insertSchema("Titel/Stichworte", "Stichworte", kSchemaTitelStichworte);
    F_Main->A_XMLTransformExecute();
    EXPECT_TRUE(F_Main->XMLVisible);
    EXPECT_TRUE(dialogs.allAnswered());
    const QDomDocument document = ParseXmlDocument(storedKeywords(id), "XML");
    EXPECT_EQ(ElementText(document.documentElement().firstChildElement("Stichworte")),
        QStringLiteral(" Alpen, Sommer"));
}

// Words toggled between the conversion and the next move land in the document the window
// shows, whatever the order of keys, double clicks and moves; the index links follow the text.
TEST_F(XmlDb, WordsToggledAfterConversionReachTheDocument)
{
    F_Main->XSDDefaultID = insertSchema("Titel/Stichworte", "Stichworte", kSchemaTitelStichworte);
    const int id = insertPicture(QStringLiteral("Alpen, Sommer"), 0);
    const int other = insertPicture(QStringLiteral("Meer"), 0);
    // Setting B_REGISTERED to 'N' lets the test see it turn to 'Y' once the moves have written the
    // picture.
    exec(QStringLiteral("update BILDER set B_REGISTERED = 'N' where B_ID = %1").arg(id));
    DM->T_Bild.commitRetaining();
    db::Dataset &pictures = showPicture(id);
    // "Rom" is the word that A_F5 toggles for the current picture.
    F_Main->E_F5->setText(QStringLiteral("Rom"));

    // Moving to the other picture and back fires the before-scroll write. An ASSERT inside this
    // lambda returns only from the lambda, not from the test.
    const auto moveAwayAndBack = [&] {
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), other));
        ASSERT_TRUE(pictures.locate(QStringLiteral("B_ID"), id));
    };
    const auto keywordElement = [&] {
        const QString stored
            = scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
                  .toString();
        return ElementText(
            ParseXmlDocument(stored, "XML").documentElement().firstChildElement("Stichworte"));
    };
    // The words come back sorted by "order by 1", so the expected lists are alphabetical and not
    // in keyword order.
    const auto linked = [&] {
        return column(QStringLiteral("select SWI_WORT from BILD_2_SWI join STICHWORTINDEX on "
                                     "B2S_SWIID = SWI_ID where B2S_BID = %1 order by 1")
                          .arg(id));
    };

    F_Main->A_XMLTransformExecute();
    ASSERT_TRUE(F_Main->XMLVisible);
    F_Main->A_F5->trigger(); // function key
    F_Main->togglekeyword(QStringLiteral("Pisa"), true); // double click in the word list
    moveAwayAndBack();
    // "Rom" from the key and "Pisa" from the double click are appended in the order they were
    // toggled. The stored text is printed when the check fails.
    EXPECT_EQ(keywordElement(), QStringLiteral(" Alpen, Sommer, Rom, Pisa"))
        << scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
               .toString()
               .toStdString();
    EXPECT_EQ(scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(id))
                  .toString(),
        QStringLiteral("Y"));
    EXPECT_EQ(linked(), (QStringList { "Alpen", "Pisa", "Rom", "Sommer" }));

    // Back on the converted picture the window shows the stored document: a key removes there.
    ASSERT_TRUE(F_Main->XMLVisible);
    // A second press of the same key now removes "Rom". Its index link goes with it, leaving three
    // words.
    F_Main->A_F5->trigger();
    moveAwayAndBack();
    EXPECT_EQ(keywordElement(), QStringLiteral(" Alpen, Sommer, Pisa"));
    EXPECT_EQ(linked(), (QStringList { "Alpen", "Pisa", "Sommer" }));
}

// At its default size the editor gives the room below its fields to the schema and the preview:
// no empty band between the fields and them, none between them and the hint strip.
TEST_F(XmlDb, SchemaEditorGivesItsHeightToSchemaAndPreview)
{
    TF_XSDEdit editor;
    editor.show();
    // Processing events lets the layout apply its geometry to the children after show.
    QCoreApplication::processEvents();
    // Two extra pixels beyond the layout spacing are allowed for each gap.
    const int gap = editor.layout()->spacing() + 2;
    const int fieldsBottom = editor.DBEdit2->geometry().bottom();
    const QRect split = editor.findChild<QSplitter *>(QStringLiteral("Splitter1"))->geometry();
    EXPECT_LE(split.top() - fieldsBottom, gap);
    EXPECT_LE(editor.HintText1->geometry().top() - split.bottom(), gap);
    editor.hide();
}

// Editing column 1 of a mapping row writes the setting "Titel" in the "IPTC" section straight
// away, with no save step. A refresh reads it back into the row. Clearing the text deletes the
// setting, so a read returns the "-" default.
TEST_F(XmlDb, IptcMappingIsSavedAndCleared)
{
    const int schema = insertSchema("Titel/Ort", "Ort", kSchemaTitelOrt);
    TF_XSDEdit editor;
    ASSERT_TRUE(DM->IBDS_XSD.locate(QStringLiteral("XS_ID"), schema));
    editor.A_XSDRefreshExecute();
    QTreeWidgetItem *titel = row(editor.XI_IPTCMapping, "Titel");
    ASSERT_NE(titel, nullptr);
    titel->setText(1, QStringLiteral("Object name"));
    EXPECT_EQ(GlobalSetupReadString("Titel", "IPTC", {}), QStringLiteral("Object name"));
    editor.A_XSDRefreshExecute();
    EXPECT_EQ(row(editor.XI_IPTCMapping, "Titel")->text(1), QStringLiteral("Object name"));
    row(editor.XI_IPTCMapping, "Titel")->setText(1, QString());
    EXPECT_EQ(GlobalSetupReadString("Titel", "IPTC", QStringLiteral("-")), QStringLiteral("-"));
}

TEST_F(XmlDb, FieldsWindowIsReadOnlyForAGuest)
{
    const int id = insertPicture(QStringLiteral("Alpen"), 0);
    showPicture(id);
    // Without insert rights the picture's name is still shown. The name and keyword fields are
    // read-only, and the rotation box is disabled.
    F_Main->User_Allow_Insert = false;
    TF_BildDatenEdit guest;
    guest.FormShow();
    EXPECT_TRUE(guest.DBBildname->isReadOnly());
    EXPECT_TRUE(guest.DBStichworte->isReadOnly());
    EXPECT_FALSE(guest.DBDrehung->isEnabled());
    EXPECT_EQ(guest.DBBildname->text(), QStringLiteral("Bild"));

    F_Main->User_Allow_Insert = true;
    TF_BildDatenEdit editor;
    editor.FormShow();
    EXPECT_FALSE(editor.DBBildname->isReadOnly());
    // The activated signal is emitted directly with the index of the entry whose data is 90, as a
    // user choice would be. The entry writes B_ROTATION into the current row, and 45 is not among
    // the entries offered.
    editor.DBDrehung->activated(editor.DBDrehung->findData(90));
    EXPECT_EQ(DM->IBDS_AlleBilder.fieldByName("B_ROTATION").asInteger(), 90);
    EXPECT_EQ(editor.DBDrehung->findData(45), -1);
}

TEST_F(XmlDb, SchemaTextOutsideTheCodePageIsRefused)
{
    const int schema = insertSchema("Titel/Ort", "Ort", kSchemaTitelOrt);
    TF_XSDEdit editor;
    ASSERT_TRUE(DM->IBDS_XSD.locate(QStringLiteral("XS_ID"), schema));
    DM->IBDS_XSD.edit();
    // The arrow character lies outside the code page of the schema column, so PostSchema must
    // refuse the text with a message. The dataset is cancelled afterwards, and the stored schema
    // must still equal the text inserted.
    editor.DBMemo1->setPlainText(QStringLiteral("<a>Pfeil → Ziel</a>"));
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("nicht gespeichert werden"));
    editor.PostSchema();
    EXPECT_TRUE(dialogs.allAnswered());
    DM->IBDS_XSD.cancel();
    EXPECT_EQ(scalar(QStringLiteral("select XS_SCHEMA from XML_SCHEMA where XS_ID = %1").arg(schema))
                  .toString(),
        kSchemaTitelOrt);

    // A malformed schema gives its line and column.
    editor.DBMemo1->setPlainText(QStringLiteral("<xs:schema>\n<xs:element></xs:schema>"));
    // A try block is used instead of EXPECT_THROW so the message can be checked. The mismatched
    // close tag sits on the second line, so the error must name "Zeile 2".
    try {
        editor.A_XSDRefreshExecute();
        FAIL() << "no error";
    } catch (const XmlParseError &e) {
        EXPECT_TRUE(QString::fromUtf8(e.what()).contains(QStringLiteral("Zeile 2"))) << e.what();
    }
}
