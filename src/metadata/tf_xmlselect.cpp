/*
 * Runs the schema choice dialog. PrepareChoice fills the combo box with the schemas, selects
 * StartSchemaID and shows that schema's preview. Each later change of the selection rebuilds the
 * read-only inspector from the chosen schema row: its skeleton, into which the picture's document
 * is merged under the schema's keyword tag when XML_Prewiew is set and PreviewSource is not empty.
 * Each successful change also sets the session's XSDDefaultID, so browsing the list already
 * changes the schema for new pictures.
 */
#include "metadata/tf_xmlselect.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "metadata/schemachoice.h"
#include "metadata/xmlschema.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"

#include <QHideEvent>
#include <QShowEvent>

TF_XMLSelect *F_XMLSelect = nullptr;

namespace {
const QString kSection = QStringLiteral("TF_XMLSelect");
}

TF_XMLSelect::TF_XMLSelect(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_XMLSelect"));
    FormCreate();
    // The first instance becomes the global F_XMLSelect; later instances leave it pointing at the
    // first.
    if (!F_XMLSelect)
        F_XMLSelect = this;
}

TF_XMLSelect::~TF_XMLSelect()
{
    // Only the instance that is the global clears it, so destroying a second dialog leaves the
    // first one reachable.
    if (F_XMLSelect == this)
        F_XMLSelect = nullptr;
}

void TF_XMLSelect::FormCreate()
{
    XML_Prewiew = false;
    XI_XMLDefaults->setReadOnly(true);
    connect(JvDBSearchComboBox1, &QComboBox::currentIndexChanged, this,
        [this] { guardedAction([this] { JvDBSearchComboBox1Change(); }); });
    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void TF_XMLSelect::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_XMLSelect::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        SaveFormPlacement(this, kSection);
}

void TF_XMLSelect::changeEvent(QEvent *event)
{
    QDialog::changeEvent(event);
    if (event->type() == QEvent::ActivationChange && isActiveWindow())
        FormActivate();
}

void TF_XMLSelect::FormShow()
{
    RestoreFormPlacement(this, kSection);
}

void TF_XMLSelect::PrepareChoice()
{
    FillSchemaChoice(JvDBSearchComboBox1, StartSchemaID);
    JvDBSearchComboBox1Change();
}

void TF_XMLSelect::FormActivate()
{
    XI_XMLDefaults->moveRowDownAndBack();
}

void TF_XMLSelect::JvDBSearchComboBox1Change()
{
    // An empty list leaves the preview and the session's schema as they were.
    if (JvDBSearchComboBox1->count() == 0)
        return;
    const int id = ChosenSchemaID(JvDBSearchComboBox1);
    // With no schema row for this ID nothing changes, not even the session's schema.
    if (!LocateSchemaRow(id))
        return;
    const QString keywordTag = CurrentSchemaKeywordTag();
    DBEdit1->setText(keywordTag);
    const QDomElement top = SchemaTopDeclaration(CurrentSchemaText());
    XI_XMLDefaults->setSchemaNode(top);
    QDomDocument preview = XI_XMLDefaults->skeleton();
    // If PreviewSource does not parse, ParseXmlDocument throws before the inspector or the session
    // is touched.
    if (XML_Prewiew && !PreviewSource.isEmpty())
        MergeIntoSchemaSkeleton(
            ParseXmlDocument(PreviewSource, QStringLiteral("Fehlerhaftes XML")), preview, keywordTag);
    XI_XMLDefaults->setDocument(preview);
    XI_XMLDefaults->moveRowDownAndBack();
    if (CurrentSession)
        CurrentSession->XSDDefaultID = id;
}
