// The main window's structured keywords: the inspector of the current picture's XML document,
// its raw view, the change of its schema, the conversion of plain keywords, and the XML default
// values of new pictures.
#include "controls/formplacement.h"
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "metadata/keywordtext.h"
#include "metadata/schemachoice.h"
#include "metadata/tf_xmldefaults.h"
#include "metadata/tf_xmlselect.h"
#include "metadata/tf_xmlview.h"
#include "metadata/tf_xsdedit.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "platform/dialogs/dialogs.h"
#include "platform/settings/inifile.h"
#include "settings/setupstore.h"

#include <QAction>
#include <QDate>
#include <QLayout>
#include <QPlainTextEdit>
#include <QTextCursor>
#include <QVBoxLayout>

#include <algorithm>

namespace {

db::Dataset &pictureRow()
{
    db::Dataset *pictures = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    if (!pictures || !pictures->active() || pictures->isEmpty())
        throw db::DatabaseError(0, QStringLiteral("Kein aktuelles Bild"));
    return *pictures;
}

void editRow(db::Dataset &row)
{
    if (row.state() != db::Dataset::Edit && row.state() != db::Dataset::Insert)
        row.edit();
}

// A document copied through its text, so that it shares nothing with the original.
QDomDocument copyOf(const QDomDocument &document, int indent)
{
    return ParseXmlDocument(document.toString(indent), QStringLiteral("Fehlerhaftes XML"));
}

TXMLInspector *makeInspector(QWidget *parent, const char *name)
{
    auto *inspector = new TXMLInspector(parent);
    inspector->setObjectName(QLatin1String(name));
    if (parent) {
        if (!parent->layout())
            new QVBoxLayout(parent);
        parent->layout()->addWidget(inspector);
    }
    return inspector;
}

} // namespace

void TF_Main::CreateXMLInspectors()
{
    XMLInspector1 = makeInspector(BGB_XML, "XMLInspector1");
    XI_XMLDefaults = makeInspector(P_IPTC, "XI_XMLDefaults");
    XMLInspector2 = makeInspector(nullptr, "XMLInspector2");
    XMLInspector2->setParent(this);
    XMLInspector2->hide();

    connect(XMLInspector1, &TXMLInspector::changing, this, &TF_Main::XMLInspector1Changing);
    connect(XMLInspector1, &TXMLInspector::changed, this,
        [this] { guardedAction([this] { XMLInspector1Change(); }); });
    connect(XI_XMLDefaults, &TXMLInspector::changing, this, &TF_Main::XI_XMLDefaultsChanging);
    connect(XI_XMLDefaults, &TXMLInspector::changed, this,
        [this](const QDomElement &element, const QString &text) {
            guardedAction([&] { ForgetClearedValue(element.tagName(), text, User_Name); });
        });

    const auto on = [this](QAction *action, void (TF_Main::*handler)()) {
        connect(action, &QAction::triggered, this,
            [this, handler] { guardedAction([&] { (this->*handler)(); }); });
    };
    on(A_SwitchTextView, &TF_Main::A_SwitchTextViewExecute);
    on(A_ShowXML, &TF_Main::A_ShowXMLExecute);
    on(A_XSDShow, &TF_Main::A_XSDShowExecute);
    on(A_XMLSchemaChange, &TF_Main::A_XMLSchemaChangeExecute);
    on(A_XMLTransform, &TF_Main::A_XMLTransformExecute);
    on(A_XMLDefaults, &TF_Main::A_XMLDefaultsExecute);
    on(A_DefaultsClear, &TF_Main::A_DefaultsClearExecute);
    on(A_DefaultsRestore, &TF_Main::A_DefaultsRestoreExecute);
    connect(CB_XMLStichworte, &QCheckBox::clicked, this,
        [this] { guardedAction([this] { CB_XMLStichworteClick(); }); });
    // The pop-up menu of the import defaults.
    P_Defaults->setContextMenuPolicy(Qt::ActionsContextMenu);
    P_Defaults->addActions({ A_DefaultsClear, A_DefaultsRestore });
}

void TF_Main::ConnectXMLHooks()
{
    DM->Hooks.XmlToXsd = [](const QString &Document) {
        return XmlToXsd(Document).join(QLatin1Char('\n'));
    };
    DM->Hooks.ShowXMLInspector = [this](const QString &Schema, const QString &Document) {
        QDomElement top;
        try {
            top = SchemaTopDeclaration(Schema);
        } catch (const XmlParseError &error) {
            // The document is shown all the same; only a schema change needs the schema.
            say(0, QStringLiteral("[E02 0010] ") + QString::fromUtf8(error.what()));
        }
        XMLInspector1->setSchemaNode(top);
        XMLInspector1->loadFromText(Document);
        XMLChanged = false;
    };
    DM->Hooks.XMLInspectorModified = [this] { return XMLInspector1->modified(); };
    DM->Hooks.XMLInspectorDocument = [this] {
        const QString text = XMLInspector1->xmlText(2);
        XMLInspector1->setModified(false);
        return text;
    };
}

void TF_Main::XMLInspector1Changing()
{
    XMLChanged = true;
}

void TF_Main::XMLInspector1Change()
{
    // A picture whose document was edited counts as looked at: it is no longer new.
    SetNotNew();
}

void TF_Main::A_SwitchTextViewExecute()
{
    // The text view of a document is the memo on the row's text: going there, the row first
    // takes the document as the inspector shows it; coming back, the inspector takes what was
    // typed. So neither view loses what was done in the other.
    if (!BGB_Stichworte->isHidden()) {
        if (XMLVisible && !TakeOverDocumentText())
            return;
        BGB_Stichworte->hide();
        BGB_XML->show();
    } else {
        if (XMLVisible) {
            if (db::Dataset *shown = DM->DS_AlleBilder.dataset())
                DM->WriteShownDocument(*shown);
            // A document is read from its top; typing behind its end would break it.
            DBM_KeyWord->moveCursor(QTextCursor::Start);
        }
        BGB_Stichworte->show();
        BGB_XML->hide();
    }
}

bool TF_Main::DocumentTextShown() const
{
    return XMLVisible && !BGB_Stichworte->isHidden();
}

bool TF_Main::TakeOverDocumentText()
{
    const QString text = DBM_KeyWord->toPlainText();
    if (!IsXmlKeywordText(text)) {
        // Nothing is thrown away: the text stays in the row and is saved as it stands.
        dialogs::MessageDlg(QStringLiteral("Der Text ist kein gültiges XML-Dokument und kann "
                                           "nicht als strukturierte Stichworte angezeigt "
                                           "werden. Er bleibt in der Textansicht und wird so "
                                           "gespeichert, wie er dasteht."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return false;
    }
    XMLInspector1->loadFromText(text);
    XMLInspector1->setModified(false);
    XMLChanged = false;
    return true;
}

void TF_Main::A_ShowXMLExecute()
{
    if (!F_XMLView)
        return;
    db::Dataset &row = pictureRow();
    db::Field keywords = row.fieldByName(QStringLiteral("B_KEYWORDS"));
    // The raw view edits the stored text: the document as shown, and whatever else the picture
    // holds unsaved, is saved first, so that a cancel there takes back only the raw view's own
    // edits.
    DM->PostPictureRow(row);
    const QString copy = keywords.asString();
    if (dialogs::ExecModal(F_XMLView) == QDialog::Accepted) {
        const QString text = F_XMLView->DBMemo1->toPlainText();
        XMLInspector1->loadFromText(text);
        if (row.state() == db::Dataset::Edit || row.state() == db::Dataset::Insert)
            row.post();
    } else if (row.state() == db::Dataset::Edit || row.state() == db::Dataset::Insert) {
        row.fieldByName(QStringLiteral("B_KEYWORDS")).setString(copy);
        row.cancel();
    }
}

void TF_Main::A_XSDShowExecute()
{
    if (!F_XSDEdit)
        return;
    dialogs::ExecModal(F_XSDEdit);
    RefreshSchemaChoices();
}

void TF_Main::A_XMLSchemaChangeExecute()
{
    if (!F_XMLSelect)
        return;
    db::Dataset &row = pictureRow();
    // The new schema takes the document as the window shows it, typed text included.
    if (DocumentTextShown()) {
        if (!TakeOverDocumentText())
            return;
        BGB_Stichworte->hide();
        BGB_XML->show();
    }
    const int present = row.fieldByName(QStringLiteral("B_XS_ID")).asInteger();
    F_XMLSelect->XML_Prewiew = true;
    F_XMLSelect->PreviewSource = XMLInspector1->xmlText(2);
    F_XMLSelect->StartSchemaID = present;
    LocateSchemaRow(present);
    F_XMLSelect->PrepareChoice();
    if (dialogs::ExecModal(F_XMLSelect) != QDialog::Accepted)
        return;
    const int chosen = ChosenSchemaID(F_XMLSelect->JvDBSearchComboBox1);
    if (!LocateSchemaRow(chosen))
        return;
    const QDomElement top = SchemaTopDeclaration(CurrentSchemaText());
    const QDomDocument document = copyOf(F_XMLSelect->XI_XMLDefaults->document(), 2);
    editRow(row);
    row.fieldByName(QStringLiteral("B_XS_ID")).setInteger(chosen);
    XMLInspector1->setSchemaNode(top);
    XMLInspector1->setDocument(document);
    XMLInspector1->moveRowDownAndBack();
    XMLChanged = true;
}

void TF_Main::A_XMLTransformExecute()
{
    const auto refuse = [this](const QString &text) {
        dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    };
    if (XSDDefaultID <= 0 || !LocateSchemaRow(XSDDefaultID)) {
        refuse(QStringLiteral("kein XML-Schema definiert, oder Schema nicht gefunden!"));
        return;
    }
    const QString keywordTag = CurrentSchemaKeywordTag();
    const QString noTag = QStringLiteral("Kein Zuordnungsfeld für die Stichworte im XML-Schema "
                                         "definiert!");
    if (keywordTag.isEmpty()) {
        refuse(noTag);
        return;
    }
    db::Dataset &row = pictureRow();
    // The defaults window shows the schema with the user's stored values; the picture starts
    // from a copy of them.
    TXMLInspector scratch;
    TXMLInspector *defaults = F_XMLDefaults ? F_XMLDefaults->XI_XMLDefaults : &scratch;
    if (F_XMLDefaults) {
        const QSignalBlocker blocker(F_XMLDefaults->JvDBSearchComboBox1);
        F_XMLDefaults->JvDBSearchComboBox1->setCurrentIndex(
            F_XMLDefaults->JvDBSearchComboBox1->findData(XSDDefaultID));
    }
    if (!XMLDefaultsLoadValues(defaults, XSDDefaultID, User_Name))
        return;
    QDomDocument copy = copyOf(defaults->document(), 1);
    QDomElement element = FindKeywordElement(copy.documentElement(), keywordTag);
    if (element.isNull() || element.tagName() != keywordTag) {
        refuse(noTag);
        return;
    }
    const QString plain = row.fieldByName(QStringLiteral("B_KEYWORDS")).asString();
    SetElementText(element, ElementText(element) + QLatin1Char(' ') + plain);
    const QDomElement top = defaults->schemaNode();
    editRow(row);
    row.fieldByName(QStringLiteral("B_XS_ID")).setInteger(XSDDefaultID);
    XMLInspector1->setSchemaNode(top);
    XMLInspector1->setDocument(copyOf(copy, 2));
    XMLChanged = true;
    ShowXMLKeywords();
}

void TF_Main::A_XMLDefaultsExecute()
{
    dialogs::ToggleWindow(F_XMLDefaults, this);
}

void TF_Main::XI_XMLDefaultsChanging()
{
    XMLDefaultChanged = true;
}

void TF_Main::CB_XMLStichworteClick()
{
    const bool structured = CB_XMLStichworte->isChecked();
    // Leaving the structured keywords keeps the height the user gave their panel for the next
    // time.
    if (!structured && !P_IPTC->isHidden()) {
        ::IniFile placement { FormPlacementFile() };
        placement.writeInteger(
            QStringLiteral("TF_Main"), QStringLiteral("P_IPTCHeight"), P_IPTC->height());
    }
    LayOutImportDefaults(structured);
}

void TF_Main::LayOutImportDefaults(bool Structured)
{
    P_IPTC->setVisible(Structured);
    Splitter3->setVisible(Structured);
    Shape2->setVisible(true);
    E_KeyWord->setVisible(!Structured);
    L_Vorgaben_Suchworte->setVisible(!Structured);
    // The height is what the fields need, never the height the panel has now: that is the one
    // the area was last squeezed to, and taking it shrank the panel at every session opening
    // until its fields could not be read.
    const int spacing = std::max(VL_Defaults->spacing(), 0);
    int height = Shape2->sizeHint().height();
    if (!P_Vorgaben->isHidden())
        height += P_Vorgaben->sizeHint().height() + spacing;
    if (Structured) {
        const ::IniFile placement { FormPlacementFile() };
        const int stored
            = placement.readInteger(QStringLiteral("TF_Main"), QStringLiteral("P_IPTCHeight"), 0);
        height += spacing + (stored > 0 ? stored : 100);
    }
    P_Defaults->setFixedHeight(height);
}

void TF_Main::JvDBSearchComboBox1Change()
{
    int id = 0;
    if (F_XMLDefaults)
        id = ChosenSchemaID(F_XMLDefaults->JvDBSearchComboBox1);
    else if (DM && DM->IBDS_XSD.active() && !DM->IBDS_XSD.isEmpty())
        id = DM->IBDS_XSD.fieldByName(QStringLiteral("XS_ID")).asInteger();
    if (XMLDefaultsLoadValues(XI_XMLDefaults, id, User_Name))
        XSDDefaultID = id;
}

void TF_Main::A_DefaultsClearExecute()
{
    dtpVorgaben->setDate(QDate::currentDate());
    E_PicName->clear();
    E_Counter->setValue(0);
    CB_New->setChecked(true);
    E_KeyWord->clear();
    if (CB_XMLStichworte->isChecked()) {
        QDomDocument defaults = XI_XMLDefaults->document();
        ClearXMLDefaults(defaults);
        XI_XMLDefaults->repaintTree();
    }
}

void TF_Main::A_DefaultsRestoreExecute()
{
    dtpVorgaben->setDate(QDate::currentDate());
    LoadImportDefaults();
    if (CB_XMLStichworte->isChecked())
        JvDBSearchComboBox1Change();
}

void TF_Main::RefreshSchemaChoices()
{
    if (!DM || !DM->IBDS_XSD.active())
        return;
    const int current
        = DM->IBDS_XSD.isEmpty() ? 0 : DM->IBDS_XSD.fieldByName(QStringLiteral("XS_ID")).asInteger();
    if (F_XMLSelect)
        FillSchemaChoice(F_XMLSelect->JvDBSearchComboBox1, current);
    if (F_XMLDefaults)
        FillSchemaChoice(F_XMLDefaults->JvDBSearchComboBox1, current);
    JvDBSearchComboBox1Change();
}

bool TF_Main::ToggleInShownDocument(const QString &Word, const QString &KeywordTag,
    KeywordToggle &Done)
{
    if (!XMLVisible || XMLInspector1->document().documentElement().isNull())
        return false;
    XMLInspector1->commitOpenEditor();
    QDomElement element = XMLInspector1->findElement(KeywordTag);
    if (KeywordTag.isEmpty())
        element = FindKeywordElement(XMLInspector1->document().documentElement(), QString());
    if (element.isNull())
        return true; // no keyword element: nothing changes
    SetElementText(element, ToggleKeywordInList(ElementText(element), Word, &Done));
    if (Done != KeywordToggle::None)
        XMLChanged = true;
    return true;
}
