/*
 * Edits the catalogue's schema rows through field links on DS_XSD, with toolbar buttons driving
 * IBDS_XSD. The current schema text is previewed in XI_IPTCMapping, whose leaves carry the IPTC
 * mapping stored for the owner IPTC. Text the catalogue's code page cannot hold is tracked in
 * m_lossy while the user types, and a beforePost handler refuses it however the row gets posted.
 * Files opened from disk are checked before they reach the memo. Each edit of a mapping value
 * first forgets a cleared value, then stores the whole mapping and commits.
 */
#include "metadata/tf_xsdedit.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "metadata/iptcfields.h"
#include "metadata/tf_xmldefaults.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "platform/codepage.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "settings/setupstore.h"

#include <QFile>
#include <QRegularExpression>
#include <QStringDecoder>
#include <QHideEvent>
#include <QShowEvent>

TF_XSDEdit *F_XSDEdit = nullptr;

namespace {
const QString kSection = QStringLiteral("TF_XSDEdit");
// Owner name under which the IPTC mapping rows are loaded and stored.
const QString kOwner = QStringLiteral("IPTC");
const QString kNotInCodePage = QStringLiteral(
    "Das XML-Schema enthält Zeichen, die in der Datenbank nicht gespeichert werden können.");
} // namespace

void IPTCMappingLoad(QDomDocument &Document)
{
    LoadXMLDefaultsFromSetup(Document, kOwner);
}

void IPTCMappingSave(const QDomDocument &Document)
{
    XMLDefaultsSaveValues(Document, kOwner);
}

bool FitsCodePage(const QString &Text)
{
    // Round trip: a character the code page lacks comes back as another one, so the two strings
    // differ.
    return codepage::fromAnsi(codepage::toAnsi(Text)) == Text;
}

TF_XSDEdit::TF_XSDEdit(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_XSDEdit"));
    FormCreate();
    if (!F_XSDEdit)
        F_XSDEdit = this;
}

TF_XSDEdit::~TF_XSDEdit()
{
    if (F_XSDEdit == this)
        F_XSDEdit = nullptr;
    // The hooks capture this; they are cleared only once no registered dialog remains.
    if (DM && !F_XSDEdit) {
        DM->Hooks.XSDEditVisible = nullptr;
        DM->Hooks.A_XSDRefreshExecute = nullptr;
    }
}

void TF_XSDEdit::FormCreate()
{
    P_IPTCFields->hide();
    const auto typed = [this] {
        // All three controls are judged together, so correcting one field while another still
        // holds such text keeps the flag set.
        m_lossy = !FitsCodePage(DBEdit1->text()) || !FitsCodePage(DBEdit2->text())
            || !FitsCodePage(DBMemo1->toPlainText());
    };
    connect(DBEdit1, &QLineEdit::textEdited, this, typed);
    connect(DBEdit2, &QLineEdit::textEdited, this, typed);
    connect(DBMemo1, &QPlainTextEdit::textChanged, this, [this, typed] {
        // The link's reload of the converted field text is no typing of the user.
        db::Dataset *schemas = DM ? DM->DS_XSD.dataset() : nullptr;
        if (schemas && schemas->active() && !schemas->isEmpty()
            && schemas->fieldByName(QStringLiteral("XS_SCHEMA")).asString() == DBMemo1->toPlainText())
            return;
        typed();
    });
    if (DM) {
        new db::LineEditLink(DBEdit1, &DM->DS_XSD, QStringLiteral("XS_BEZEICHNUNG"));
        new db::LineEditLink(DBEdit2, &DM->DS_XSD, QStringLiteral("XS_STICHWORTTAG"));
        new db::MemoLink(DBMemo1, &DM->DS_XSD, QStringLiteral("XS_SCHEMA"));
        // However the row gets posted (also by moving on), text the catalogue's code page
        // cannot hold is refused instead of being stored with question marks. The fields (and
        // the controls, reloaded from them) hold the converted text at once, so what the user
        // typed is judged before the field links see it.
        connect(&DM->IBDS_XSD, &db::Dataset::beforePost, this, [this](db::Dataset *) {
            // The exception aborts the post; PostSchema catches it and shows its text.
            if (m_lossy)
                throw std::runtime_error(kNotInCodePage.toStdString());
        });
        // Cancelling or moving to another row discards the typed text, so the flag starts over.
        for (auto signal : { &db::Dataset::afterCancel, &db::Dataset::afterScroll })
            connect(&DM->IBDS_XSD, signal, this, [this] { m_lossy = false; });
        // The data module reaches this dialog only through these two hooks; a refresh through them
        // runs under guardedAction.
        DM->Hooks.XSDEditVisible = [this] { return isVisible(); };
        DM->Hooks.A_XSDRefreshExecute = [this] {
            guardedAction([this] { A_XSDRefreshExecute(); });
        };
    }
    // Each button's work is copied into its slot and runs under guardedAction.
    const auto guarded = [this](QAbstractButton *button, auto &&work) {
        connect(
            button, &QAbstractButton::clicked, this, [work] { guardedAction([&] { work(); }); });
    };
    guarded(TB_Close, [this] { TB_CloseClick(); });
    guarded(TB_Open, [this] { TB_OpenClick(); });
    guarded(TB_Refresh, [this] { A_XSDRefreshExecute(); });
    guarded(SpeedButton1, [this] { SpeedButton1Click(); });
    guarded(TB_Post, [this] { PostSchema(); });
    // Each navigation or edit button calls one Dataset member on IBDS_XSD and does nothing while
    // the dataset is closed.
    const auto move = [guarded](QAbstractButton *button, void (db::Dataset::*step)()) {
        guarded(button, [step] {
            if (DM && DM->IBDS_XSD.active())
                (DM->IBDS_XSD.*step)();
        });
    };
    move(TB_First, &db::Dataset::first);
    move(TB_Prior, &db::Dataset::prior);
    move(TB_Next, &db::Dataset::next);
    move(TB_Last, &db::Dataset::last);
    move(TB_Edit, &db::Dataset::edit);
    move(TB_Cancel, &db::Dataset::cancel);
    move(TB_Insert, &db::Dataset::append);
    connect(A_XSDRefresh, &QAction::triggered, this,
        [this] { guardedAction([this] { A_XSDRefreshExecute(); }); });
    connect(XI_IPTCMapping, &TXMLInspector::changed, this,
        [this](const QDomElement &element, const QString &text) {
            guardedAction([&] { XI_IPTCMappingChange(element, text); });
        });
}

void TF_XSDEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_XSDEdit::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_XSDEdit::FormShow()
{
    RestoreFormPlacement(this, kSection);
    // Memo1 lists IPTCFieldNameList, one field name per line, rebuilt at each show.
    Memo1->setPlainText(IPTCFieldNameList().join(QLatin1Char('\n')));
    // The dataset is opened only while the picture database is connected; otherwise it stays
    // closed and the row buttons do nothing.
    if (DM && !DM->IBDS_XSD.active() && DM->DB_Bild.connected())
        DM->IBDS_XSD.open();
    guardedAction([this] { A_XSDRefreshExecute(); });
}

void TF_XSDEdit::FormHide()
{
    SaveFormPlacement(this, kSection);
}

void TF_XSDEdit::TB_CloseClick()
{
    // Closing always reports Accepted; a row still being edited is neither posted nor cancelled
    // here.
    done(QDialog::Accepted);
}

void TF_XSDEdit::TB_OpenClick()
{
    const QString file = dialogs::DialogService::instance().openFile(
        QStringLiteral("XML-Schema öffnen"), QString(),
        QStringLiteral("XML-Schema (*.xsd);;Alle Dateien (*)"), this);
    // An empty name means no file was chosen.
    if (file.isEmpty())
        return;
    QFile in(file);
    if (!in.open(QIODevice::ReadOnly)) {
        dialogs::MessageDlg(QStringLiteral("Die Datei %1 kann nicht gelesen werden.").arg(file),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    const QByteArray bytes = in.readAll();
    // The schema's own declaration names its encoding; without one it is UTF-8.
    static const QRegularExpression declared(
        QStringLiteral("^\\s*<\\?xml[^>]*encoding\\s*=\\s*[\"']([A-Za-z0-9._-]+)[\"']"));
    // Only the first 200 bytes are searched, read as Latin-1 so that each byte is one character;
    // encoding="windows-1252" in the declaration yields windows-1252.
    const QRegularExpressionMatch m = declared.match(QString::fromLatin1(bytes.left(200)));
    const QByteArray encoding = m.hasMatch() ? m.captured(1).toLatin1() : QByteArray("UTF-8");
    QStringDecoder decoder(encoding.constData());
    // An encoding name Qt does not know falls back to UTF-8.
    if (!decoder.isValid())
        decoder = QStringDecoder(QStringDecoder::Utf8);
    const QString text = decoder.decode(bytes);
    // A refused file leaves the memo's previous text in place.
    if (!FitsCodePage(text)) {
        dialogs::MessageDlg(kNotInCodePage, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    // This fires the memo's textChanged handler, which recomputes m_lossy for the loaded text.
    DBMemo1->setPlainText(text);
}

void TF_XSDEdit::PostSchema()
{
    if (!DM || !DM->IBDS_XSD.active())
        return;
    db::Dataset &schemas = DM->IBDS_XSD;
    // A row in browse state has nothing to post.
    if (schemas.state() != db::Dataset::Edit && schemas.state() != db::Dataset::Insert)
        return;
    try {
        // A refusal of the beforePost handler arrives here as std::runtime_error.
        schemas.post();
    } catch (const std::runtime_error &e) {
        dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
            dialogs::Buttons::Ok, this);
        return;
    }
    // The commit happens only after a successful post; commitRetaining keeps the transaction's
    // datasets open.
    DM->T_Bild.commitRetaining();
}

void TF_XSDEdit::A_XSDRefreshExecute()
{
    const QString schema = DBMemo1->toPlainText();
    // Blank text leaves the previous preview in place.
    if (schema.trimmed().isEmpty())
        return;
    XI_IPTCMapping->setSchemaNode(SchemaTopDeclaration(schema));
    QDomDocument preview = XI_IPTCMapping->skeleton();
    // The stored mapping fills the skeleton's leaves before it is shown, so the preview shows
    // saved values, not empty ones.
    IPTCMappingLoad(preview);
    XI_IPTCMapping->setDocument(preview);
    XI_IPTCMapping->moveRowDownAndBack();
}

void TF_XSDEdit::XI_IPTCMappingChange(const QDomElement &Element, const QString &Text)
{
    // Order matters: saving skips blank values and keeps their rows, so the cleared value's row
    // must be deleted first or it would come back.
    ForgetClearedValue(Element.tagName(), Text, kOwner);
    // The whole document is saved, not just the element that changed.
    IPTCMappingSave(XI_IPTCMapping->document());
    if (DM)
        DM->T_Bild.commitRetaining();
}

void TF_XSDEdit::SpeedButton1Click()
{
    P_IPTCFields->setVisible(!P_IPTCFields->isVisible());
}
