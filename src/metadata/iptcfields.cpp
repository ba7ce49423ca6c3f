/*
 * Holds the table of record-2 IPTC fields and their labels, and looks a field up by label or lists
 * all labels, each by one scan in table order.
 */
#include "metadata/iptcfields.h"

// Each entry is record, dataset and label; the label is what lookups compare and lists return.
const std::array<TIPTCFields, 31> IPTCFields { {
    { 2, 5, "Object name" },
    { 2, 7, "Edit status" },
    { 2, 10, "Urgency" },
    { 2, 12, "Schlagwort" },
    { 2, 15, "Category" },
    { 2, 20, "Supplemental Category" },
    { 2, 22, "Fixture Identifier" },
    { 2, 25, "Keywords" },
    { 2, 30, "Release Date" },
    { 2, 35, "Release Time" },
    { 2, 40, "Special Instructions" },
    { 2, 45, "Reference Service" },
    { 2, 47, "Reference Date" },
    { 2, 50, "Reference Number" },
    { 2, 55, "Date created" },
    { 2, 60, "Time created" },
    { 2, 65, "Originating Program" },
    { 2, 70, "Programm Version" },
    { 2, 75, "Object Cycle" },
    { 2, 80, "By-line" },
    { 2, 85, "By-line Title" },
    { 2, 90, "City" },
    { 2, 95, "Province/State" },
    { 2, 100, "Country/Primary Location Code" },
    { 2, 101, "Country/Primary Location Name" },
    { 2, 103, "Original Transmission Reference" },
    { 2, 110, "Credit" },
    { 2, 115, "Source" },
    { 2, 116, "Copyright Notice" },
    { 2, 120, "Caption" },
    { 2, 122, "Caption Writer" },
} };

int IPTCDataSetOfName(const QString &FieldName)
{
    for (const TIPTCFields &field : IPTCFields) {
        // Returns at the first entry whose label matches exactly.
        if (FieldName == QLatin1String(field.FieldName))
            return field.DataSet;
    }
    return -1;
}

QStringList IPTCFieldNameList()
{
    QStringList names;
    // Labels are converted as Latin-1.
    for (const TIPTCFields &field : IPTCFields)
        names.append(QString::fromLatin1(field.FieldName));
    return names;
}
