/*
 * A window for editing the user's default XML values of a chosen schema in an inspector. Choosing
 * a schema loads its skeleton and the stored defaults through XMLDefaultsLoadValues. Hiding the
 * window stores every filled value and commits, and clearing a value deletes its stored entry at
 * once. On activation and deactivation the window swaps schema and document with the session's own
 * inspector, so both show the same defaults.
 */
#include "metadata/tf_xmldefaults.h"

#include "controls/formplacement.h"
#include "database/columntext.h"
#include "database/tdm.h"
#include "metadata/schemachoice.h"
#include "metadata/txmlinspector.h"
#include "metadata/xmlschema.h"
#include "session/session.h"
#include "settings/setupstore.h"

#include <QHideEvent>
#include <QShowEvent>

TF_XMLDefaults *F_XMLDefaults = nullptr;

namespace {
const QString kSection = QStringLiteral("TF_XMLDefaults");
}

bool XMLDefaultsLoadValues(TXMLInspector *Inspector, int ID, const QString &UserName)
{
    // An unknown schema id returns false and leaves the inspector as it was.
    if (!LocateSchemaRow(ID))
        return false;
    Inspector->setSchemaNode(SchemaTopDeclaration(CurrentSchemaText()));
    QDomDocument document = Inspector->skeleton();
    LoadXMLDefaultsFromSetup(document, UserName);
    Inspector->setDocument(document);
    Inspector->moveRowDownAndBack();
    return true;
}

void XMLDefaultsSaveValues(const QDomDocument &Document, const QString &UserName)
{
    // A value too long for its row keeps the others from nothing: they are stored, and the
    // refused ones are named together afterwards.
    QStringList refused;
    // Each filled element is tried on its own, so one refused value does not stop the rest; the
    // refusals are thrown together once all were tried.
    ForEachFilledText(Document, [&](const QString &element, const QString &text) {
        try {
            GlobalSetupWriteString(element, text, UserName);
        } catch (const ColumnTextTooLong &e) {
            refused << e.message();
        }
    });
    if (!refused.isEmpty())
        throw ColumnTextTooLong(refused.join(QLatin1Char('\n')));
}

void ForgetClearedValue(const QString &Element, const QString &Text, const QString &Owner)
{
    // A value that is empty or only whitespace deletes the owner's stored entry instead of keeping
    // an old one.
    if (Text.trimmed().isEmpty())
        GlobalSetupDelete(Element, Owner);
}

// Qt::Window makes this widget a top-level window of its own.
TF_XMLDefaults::TF_XMLDefaults(QWidget *parent)
    : QWidget(parent, Qt::Window)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_XMLDefaults"));
    FormCreate();
    if (!F_XMLDefaults)
        F_XMLDefaults = this;
}

TF_XMLDefaults::~TF_XMLDefaults()
{
    if (F_XMLDefaults == this)
        F_XMLDefaults = nullptr;
}

void TF_XMLDefaults::FormCreate()
{
    connect(JvDBSearchComboBox1, &QComboBox::currentIndexChanged, this,
        [this] { guardedAction([this] { JvDBSearchComboBox1Change(); }); });
    connect(XI_XMLDefaults, &TXMLInspector::changing, this, &TF_XMLDefaults::XI_XMLDefaultsChanging);
    connect(XI_XMLDefaults, &TXMLInspector::changed, this,
        [](const QDomElement &element, const QString &text) {
            if (CurrentSession)
                guardedAction([&] {
                    ForgetClearedValue(element.tagName(), text, CurrentSession->User_Name);
                });
        });
    connect(B_Close, &QPushButton::clicked, this, &TF_XMLDefaults::B_CloseClick);
}

void TF_XMLDefaults::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_XMLDefaults::hideEvent(QHideEvent *event)
{
    QWidget::hideEvent(event);
    // FormHide may throw when values are refused, so it runs inside guardedAction.
    if (!event->spontaneous())
        guardedAction([this] { FormHide(); });
}

void TF_XMLDefaults::changeEvent(QEvent *event)
{
    QWidget::changeEvent(event);
    // Gaining focus loads the session's defaults; losing it hands this window's defaults back.
    if (event->type() == QEvent::ActivationChange) {
        if (isActiveWindow())
            FormActivate();
        else
            FormDeactivate();
    }
}

void TF_XMLDefaults::FormShow()
{
    RestoreFormPlacement(this, kSection);
    FillSchemaChoice(JvDBSearchComboBox1, CurrentSession ? CurrentSession->XSDDefaultID : 0);
    // Also called directly, so the inspector loads even when filling the choice leaves its index
    // unchanged and no change signal fires.
    guardedAction([this] { JvDBSearchComboBox1Change(); });
}

void TF_XMLDefaults::FormHide()
{
    SaveFormPlacement(this, kSection);
    // With no schema to choose from, nothing is saved or committed.
    if (JvDBSearchComboBox1->count() > 0 && CurrentSession && DM) {
        try {
            XMLDefaultsSaveValues(XI_XMLDefaults->document(), CurrentSession->User_Name);
        } catch (const ColumnTextTooLong &) {
            // The values that fit are kept all the same; the user hears of the others.
            DM->T_Bild.commitRetaining();
            // The commit above keeps the values that fit before the refusal is passed on.
            throw;
        }
        DM->T_Bild.commitRetaining();
    }
}

void TF_XMLDefaults::FormActivate()
{
    // Before the main window has loaded any defaults this window keeps its own.
    if (!CurrentSession || !CurrentSession->XI_XMLDefaults
        || CurrentSession->XI_XMLDefaults->document().documentElement().isNull())
        return;
    XI_XMLDefaults->setSchemaNode(CurrentSession->XI_XMLDefaults->schemaNode());
    XI_XMLDefaults->setDocument(CurrentSession->XI_XMLDefaults->document());
}

void TF_XMLDefaults::FormDeactivate()
{
    if (!CurrentSession || !CurrentSession->XI_XMLDefaults
        || XI_XMLDefaults->document().documentElement().isNull())
        return;
    // An edit still open in the inspector is committed first so it is part of the document handed
    // back.
    XI_XMLDefaults->commitOpenEditor();
    CurrentSession->XI_XMLDefaults->setSchemaNode(XI_XMLDefaults->schemaNode());
    CurrentSession->XI_XMLDefaults->setDocument(XI_XMLDefaults->document());
}

void TF_XMLDefaults::JvDBSearchComboBox1Change()
{
    if (JvDBSearchComboBox1->count() == 0 || !CurrentSession)
        return;
    const int id = ChosenSchemaID(JvDBSearchComboBox1);
    // The session remembers the schema only when its row was found and loaded.
    if (XMLDefaultsLoadValues(XI_XMLDefaults, id, CurrentSession->User_Name))
        CurrentSession->XSDDefaultID = id;
}

void TF_XMLDefaults::XI_XMLDefaultsChanging()
{
    if (CurrentSession)
        CurrentSession->XMLDefaultChanged = true;
}

void TF_XMLDefaults::B_CloseClick()
{
    close();
}
