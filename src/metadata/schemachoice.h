#pragma once

#include <QString>

class QComboBox;

// The schema rows of the catalogue (IBDS_XSD) as the windows offer them: a combo box of the
// schema names carrying their XS_ID, and the row of one schema.

// Refills the combo box with XS_BEZEICHNUNG of every schema row (XS_ID as item data) without
// moving IBDS_XSD, and selects SelectID when it is listed. Signals are blocked meanwhile.
void FillSchemaChoice(QComboBox *Box, int SelectID);
// The XS_ID of the chosen item; 0 when none.
int ChosenSchemaID(const QComboBox *Box);
// Positions IBDS_XSD on the schema (opened when needed); false when there is no such row.
bool LocateSchemaRow(int ID);
// XS_SCHEMA and XS_STICHWORTTAG of IBDS_XSD's current row.
QString CurrentSchemaText();
QString CurrentSchemaKeywordTag();
