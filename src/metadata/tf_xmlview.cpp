/*
 * Shows the current picture's B_KEYWORDS field as raw XML in a memo linked to DS_AlleBilder. OK
 * accepts only text that parses and passes IsXmlKeywordText; otherwise an error naming the line
 * and column keeps the dialog open. Cancel rejects without any check.
 */
#include "metadata/tf_xmlview.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "metadata/keywordtext.h"
#include "metadata/xmlschema.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"

#include <QHideEvent>
#include <QShowEvent>

TF_XMLView *F_XMLView = nullptr;

namespace {
const QString kSection = QStringLiteral("TF_XMLView");
}

TF_XMLView::TF_XMLView(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_XMLView"));
    FormCreate();
    if (!F_XMLView)
        F_XMLView = this;
}

TF_XMLView::~TF_XMLView()
{
    if (F_XMLView == this)
        F_XMLView = nullptr;
}

void TF_XMLView::FormCreate()
{
    // Without a data module the memo stays unbound.
    if (DM)
        new db::MemoLink(DBMemo1, &DM->DS_AlleBilder, QStringLiteral("B_KEYWORDS"));
    connect(ToolButton1, &QPushButton::clicked, this, &TF_XMLView::ToolButton1Click);
    connect(ToolButton4, &QPushButton::clicked, this, &TF_XMLView::ToolButton4Click);
}

void TF_XMLView::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_XMLView::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_XMLView::FormShow()
{
    RestoreFormPlacement(this, kSection);
}

void TF_XMLView::FormHide()
{
    SaveFormPlacement(this, kSection);
}

void TF_XMLView::ToolButton1Click()
{
    try {
        const QString text = DBMemo1->toPlainText();
        // Only the throw matters here; the parsed document is discarded.
        ParseXmlDocument(text, QStringLiteral("XML"));
        // Well-formed, but no keyword document (behind ten blanks, or nested too deep).
        if (!IsXmlKeywordText(text))
            throw XmlParseError("XML (Zeile 1, Spalte 1)");
    } catch (const XmlParseError &error) {
        // The parser's reason is English; the user gets the place only.
        const QString what = QString::fromUtf8(error.what());
        // Keeps only the place, e.g. "... (Zeile 3, Spalte 7)" gives " (Zeile 3, Spalte 7)";
        // without the marker lastIndexOf gives -1, and mid(-1) keeps the whole text.
        const qsizetype at = what.lastIndexOf(QStringLiteral(" (Zeile "));
        dialogs::MessageDlg(QStringLiteral("Der Text ist kein gültiges XML") + what.mid(at)
                + QLatin1Char('.'),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    accept();
}

void TF_XMLView::ToolButton4Click()
{
    reject();
}
