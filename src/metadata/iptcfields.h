#pragma once

#include <QString>
#include <QStringList>

#include <array>

// The IPTC fields the program knows: all of record 2, with the program's own labels. The import
// builds keyword text from them in this order; the schema editor and the exports map XML
// elements to them by label.
struct TIPTCFields
{
    int RecordNumber;
    int DataSet;
    const char *FieldName;
};

extern const std::array<TIPTCFields, 31> IPTCFields;

// The dataset number of the field with exactly this label (case counts); -1 when none.
int IPTCDataSetOfName(const QString &FieldName);
// The 31 labels in table order.
QStringList IPTCFieldNameList();
