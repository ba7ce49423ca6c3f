/*
 * Fills and reads a combo box of schemas from DM->IBDS_XSD, and positions that dataset on one
 * schema whose current row the two text getters read.
 */
#include "metadata/schemachoice.h"

#include "database/tdm.h"

#include <QComboBox>
#include <QSignalBlocker>

void FillSchemaChoice(QComboBox *Box, int SelectID)
{
    if (!Box)
        return;
    // Blocking keeps the clear and refill from firing change handlers. The box is cleared even
    // when there is no catalogue, which leaves it empty.
    const QSignalBlocker blocker(Box);
    Box->clear();
    if (!DM || !DM->IBDS_XSD.active())
        return;
    db::Dataset &schemas = DM->IBDS_XSD;
    schemas.fetchAll();
    const int idField = schemas.fieldIndex(QStringLiteral("XS_ID"));
    const int nameField = schemas.fieldIndex(QStringLiteral("XS_BEZEICHNUNG"));
    for (int row = 0; row < schemas.recordCount(); ++row) {
        const int id = schemas.valueAt(row, idField).toInt();
        Box->addItem(schemas.stringAt(row, nameField), id);
    }
    // findData gives -1 for an ID that is not listed, which selects nothing, so ChosenSchemaID
    // then returns 0.
    Box->setCurrentIndex(Box->findData(SelectID));
}

int ChosenSchemaID(const QComboBox *Box)
{
    return Box && Box->currentIndex() >= 0 ? Box->currentData().toInt() : 0;
}

bool LocateSchemaRow(int ID)
{
    // ID 0 is what ChosenSchemaID returns when nothing is chosen.
    if (!DM || ID == 0)
        return false;
    db::Dataset &schemas = DM->IBDS_XSD;
    if (!schemas.active()) {
        if (!DM->DB_Bild.connected())
            return false;
        schemas.open();
    }
    return schemas.locate(QStringLiteral("XS_ID"), ID);
}

QString CurrentSchemaText()
{
    // Both getters dereference DM and read the current row, so they belong after a LocateSchemaRow
    // that returned true.
    return DM->IBDS_XSD.fieldByName(QStringLiteral("XS_SCHEMA")).asString();
}

QString CurrentSchemaKeywordTag()
{
    // Trimming turns a blank tag into an empty one.
    return DM->IBDS_XSD.fieldByName(QStringLiteral("XS_STICHWORTTAG")).asString().trimmed();
}
