// The main window's part of the keyword text: reading the plain keywords of a picture and
// toggling one word in the current picture's keywords.
#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "metadata/keywordtext.h"
#include "metadata/schemachoice.h"
#include "metadata/txmlinspector.h"
#include "platform/dialogs/dialogs.h"

#include <QAction>
#include <QKeySequence>
#include <QLineEdit>

#include <array>

namespace {

// The current picture of the shared picture data source. A missing or empty picture list is an
// error: editing an empty dataset would start a new, empty picture row instead.
db::Dataset &currentPicture()
{
    db::Dataset *pictures = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    if (!pictures || !pictures->active() || pictures->isEmpty())
        throw db::DatabaseError(0, QStringLiteral("Kein aktuelles Bild"));
    return *pictures;
}

// Positions the schema list on a schema (the windows bound to DS_XSD follow it). False when the
// catalogue has no such schema.
bool locateSchema(int ID)
{
    return LocateSchemaRow(ID);
}

// XS_STICHWORTTAG of the current picture's schema row; empty when the picture has no schema.
QString currentKeywordTag()
{
    // A conversion or a schema change gives the row its new schema before the next move; the
    // schema row that follows the cursor still shows the one stored. The row's own value counts.
    if (db::Dataset *picture = DM->DS_AlleBilder.dataset();
        picture && picture->active() && !picture->isEmpty()) {
        const int rowSchema = picture->fieldByName(QStringLiteral("B_XS_ID")).asInteger();
        db::Dataset &shown = DM->IBDS_CurrentXSD;
        const bool followsRow = shown.active() && !shown.isEmpty()
            && shown.fieldByName(QStringLiteral("XS_ID")).asInteger() == rowSchema;
        if (rowSchema != 0 && !followsRow)
            return LocateSchemaRow(rowSchema) ? CurrentSchemaKeywordTag() : QString();
    }
    db::Dataset &schema = DM->IBDS_CurrentXSD;
    if (!schema.active()) {
        db::DataSource *master = schema.dataSource();
        if (!master || !master->dataset() || !master->dataset()->active())
            return {};
        schema.open(); // from now on it follows the current picture
    }
    if (schema.isEmpty())
        return {};
    return schema.fieldByName(QStringLiteral("XS_STICHWORTTAG")).asString().trimmed();
}

} // namespace

bool TF_Main::CheckXML(const QString &XML, int ID)
{
    if (!StartsLikeXml(XML))
        return false;
    if (ID != 0)
        locateSchema(ID);
    return ParsesAsXml(XML);
}

QString TF_Main::GetPlainKeyWords(const QString &AText, int AID)
{
    if (!CheckXML(AText, AID))
        return AText;
    QString keywordTag;
    if (locateSchema(AID))
        keywordTag
            = DM->IBDS_XSD.fieldByName(QStringLiteral("XS_STICHWORTTAG")).asString().trimmed();
    return PlainKeywordsOf(AText, keywordTag);
}

QString TF_Main::GetCurrentPlainKeyWords()
{
    db::Dataset &picture = currentPicture();
    const QString text = picture.fieldByName(QStringLiteral("B_KEYWORDS")).asString();
    if (!CheckXML(text, picture.fieldByName(QStringLiteral("B_XS_ID")).asInteger()))
        return text;
    return PlainKeywordsOf(text, currentKeywordTag());
}

void TF_Main::togglekeyword(const QString &newtext, bool Refresh)
{
    // A blank word (an empty function key) has nothing to add and nothing to remove.
    if (newtext.trimmed().isEmpty())
        return;
    if (const QString problem = KeywordWordProblem(newtext); !problem.isEmpty()) {
        dialogs::MessageDlg(problem, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    db::Dataset &picture = currentPicture();
    if (picture.state() != db::Dataset::Edit && picture.state() != db::Dataset::Insert)
        picture.edit();

    db::Field keywords = picture.fieldByName(QStringLiteral("B_KEYWORDS"));
    const QString text = keywords.asString();
    KeywordToggle done = KeywordToggle::None;
    // What the window shows decides, not the stored text: right after a conversion to XML the
    // row still holds the plain list while the inspector shows the document, and the document
    // is what the data module writes back before the next move.
    if (!XMLVisible) {
        keywords.setString(ToggleKeywordInList(text, newtext, &done));
    } else if (DocumentTextShown()) {
        // The text view edits the row's text itself (the shown document is in it): the word
        // goes there, into the document, or into the list when the typed text is no document.
        if (IsXmlKeywordText(text)) {
            const std::optional<QString> document
                = ToggleKeywordInXml(text, currentKeywordTag(), newtext, &done);
            if (!document)
                return; // no keyword element: nothing changes, nothing is logged
            keywords.setString(*document);
        } else {
            keywords.setString(ToggleKeywordInList(text, newtext, &done));
        }
    } else {
        // The shown document is edited in the inspector; XMLChanged makes the data module
        // write it into B_KEYWORDS before the next move.
        if (ToggleInShownDocument(newtext, currentKeywordTag(), done)) {
            if (done == KeywordToggle::None)
                return;
            if (Refresh) {
                XMLInspector1->repaintTree();
                XMLInspector1->moveRowDownAndBack();
            }
        } else {
            const std::optional<QString> document
                = ToggleKeywordInXml(text, currentKeywordTag(), newtext, &done);
            if (!document)
                return; // no keyword element: nothing changes, nothing is logged
            keywords.setString(*document);
            XMLChanged = true;
        }
    }

    const QString bildId = picture.fieldByName(QStringLiteral("B_ID")).asString();
    switch (done) {
    case KeywordToggle::FirstWord:
        say(2, QStringLiteral("[M01 0071] Stichwort eingefügt BildID: ") + bildId);
        break;
    case KeywordToggle::Appended:
        say(2, QStringLiteral("[M01 0070] Stichwort eingefügt BildID: ") + bildId);
        break;
    case KeywordToggle::Removed:
        say(2, QStringLiteral("[M01 0069] Stichwort entfernt BildID: ") + bildId);
        break;
    case KeywordToggle::None:
        break;
    }
}

namespace {

void functionKey(TF_Main &main, const QLineEdit *edit)
{
    if (!edit || edit->text().trimmed().isEmpty())
        return; // an empty key does nothing, not even clear the new mark
    main.togglekeyword(edit->text(), true);
    main.SetNotNew();
}

} // namespace

void TF_Main::A_F5Execute()
{
    functionKey(*this, E_F5);
}

void TF_Main::A_F6Execute()
{
    functionKey(*this, E_F6);
}

void TF_Main::A_F7Execute()
{
    functionKey(*this, E_F7);
}

void TF_Main::A_F8Execute()
{
    functionKey(*this, E_F8);
}

void TF_Main::A_F9Execute()
{
    functionKey(*this, E_F9);
}

void TF_Main::A_F10Execute()
{
    functionKey(*this, E_F10);
}

void TF_Main::A_F11Execute()
{
    functionKey(*this, E_F11);
}

void TF_Main::A_F12Execute()
{
    functionKey(*this, E_F12);
}

void TF_Main::CreateFunctionKeyActions()
{
    struct Key
    {
        QAction **action;
        void (TF_Main::*execute)();
    };
    const std::array<Key, 8> keys = { {
        { &A_F5, &TF_Main::A_F5Execute },
        { &A_F6, &TF_Main::A_F6Execute },
        { &A_F7, &TF_Main::A_F7Execute },
        { &A_F8, &TF_Main::A_F8Execute },
        { &A_F9, &TF_Main::A_F9Execute },
        { &A_F10, &TF_Main::A_F10Execute },
        { &A_F11, &TF_Main::A_F11Execute },
        { &A_F12, &TF_Main::A_F12Execute },
    } };
    for (std::size_t i = 0; i < keys.size(); ++i) {
        const QString name = QStringLiteral("F%1").arg(i + 5);
        QAction *action = new QAction(name, this);
        action->setObjectName(QStringLiteral("A_") + name);
        action->setShortcut(QKeySequence(name));
        connect(action, &QAction::triggered, this, keys[i].execute);
        addAction(action);
        *keys[i].action = action;
    }
}
