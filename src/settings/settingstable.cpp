/*
 * Describes every stored setting in one fixed table: the store it lives in (machine, machine
 * written only without a catalogue, shared "GLOBAL" rows, or not stored at all), its key, the
 * window and control that show it, its kind, a read default, an optional design value, flags and
 * an after-read step. Lookups walk the table linearly, so row order is the order callers see,
 * which the shared rows' comment ties to the order the session opening reads them. The remaining
 * functions convert between stored text and values: table defaults, booleans in two spellings
 * chosen by kind, and line lists stored as text with line breaks.
 */
#include "settings/settingstable.h"

#include "settings/setupstore.h"

#include <QRegularExpression>

namespace setuptable {

namespace {

using enum Store;
using enum Kind;
using enum Owner;

// Default texts for boolean rows; readDefaultBool compares only against "0", so kFalse is the only
// one of these two texts that reads as false.
constexpr const char *kTrue = "1";
constexpr const char *kFalse = "0";

// clang-format off
const Setting kTable[] = {
    // Machine settings. "VirtualRootPath" is read last and only written while connected.
    {Machine, "Datenbank",                      Setup, "E_Datenbank",                 String,  "Pixelhorst.gdb", "E_Datenbank"},
    {Machine, "Pixelhorstpfad",                 Setup, "E_Archivpfad",                String,  "./Archiv", ""},
    {Machine, "DatenArchivpfad",                Setup, "E_Archivpfad2",               String,  "./Archiv", ""},
    {Machine, "Hotfolder",                      Setup, "E_Hotfolder",                 String,  "", nullptr},
    {Machine, "Poll Intervall",                 Setup, "E_Intervall",                 Integer, "10", nullptr},
    {Machine, "BackupDirectory",                Setup, "E_Backup",                    String,  "", nullptr},
    {Machine, "RestoreDirectory",               Setup, "E_Restore",                   String,  "", nullptr},
    {Machine, "ExportDirectory",                Setup, "E_Export",                    String,  "", nullptr},
    {Machine, "HiRes BildInfos",                Setup, "CB_ShowHiResBildInfo",        Bool,    kFalse, nullptr},
    {Machine, "First View Not New",             Setup, "CB_FirstViewNotNew",          Bool,    kFalse, nullptr},
    {Machine, "Galerie after Export",           Setup, "CB_GalerieAfterSearch",       Bool,    kFalse, nullptr},
    {Machine, "UsePictureQualityMarker",        Setup, "CB_UseQuality",               Bool,    kFalse, nullptr},
    {Machine, "PictureQualityDefault",          Setup, "E_Quality",                   Integer, "5", nullptr},
    {Machine, "Logs active",                    Setup, "CB_DoLogs",                   Bool,    kTrue, nullptr},
    {Machine, "Logs VerboseLevel",              Setup, "RG_VerboseLevel",             Integer, "0", nullptr},
    {Machine, "Logs Keep Days",                 Setup, "E_DeleteLogs",                Integer, "7", nullptr},
    {Machine, "ShowHints",                      Main,  "A_HinweiseZeigen",            Bool,    kTrue, nullptr},
    {Machine, "Scan DateiName",                 Setup, "E_ScanFileName",              String,  "Scan", nullptr},
    {Machine, "Scan DateiNummer",               Setup, "E_ScanFileNumber",            Integer, "1", nullptr},
    {Machine, "Import sofort zeigen",           Setup, "CB_ShowImportDirect",         Bool,    kTrue, nullptr},
    {Machine, "Unterverzeichnisse einschliessen", Setup, "CB_IncludeSubDirs",         Bool,    kFalse, nullptr},
    {Machine, "Unterverzeichnisse löschen",     Setup, "CB_EraseSubDirs",             Bool,    kFalse, nullptr},
    {Machine, "Strukturiete Stichworte",        Setup, "CB_StrukturierteStichworte",  Bool,    kFalse, nullptr},
    {Machine, "XSD ID",                         Setup, "E_XSDID",                     Integer, "0", nullptr},
    {Machine, "Doubletten testen",              Setup, "CB_Doubletten",               Bool,    kFalse, nullptr},
    {Machine, "Doublettenpfad",                 Setup, "E_Doublettenpfad",            String,  "Doubletten", "", DefaultInAppData},
    {Machine, "Doubletten User Notice",         Setup, "CB_DoublettenNotice",         Bool,    kTrue, nullptr},
    {Machine, "NeueBilderLoRes drehen",         Setup, "CB_LoResEXIF",                Bool,    kTrue, nullptr},
    {Machine, "NeueBilderHiRes drehen",         Setup, "CB_HiResEXIF",                Bool,    kTrue, nullptr},
    {Machine, "LoRes mit HiRes drehen",         Setup, "CB_ManuellesDrehen",          Bool,    kTrue, nullptr},
    {Machine, "Max LoResPicSize",               Setup, "SE_MaxPicSize",               Integer, "300", nullptr},
    {Machine, "LoRes JPEGQuality",              Setup, "S_JPEGQuality",               Integer, "50", nullptr},
    {Machine, "TXT als Metadaten",              Setup, "CB_TXTforMeta",               Bool,    kFalse, nullptr},
    {Machine, "XML als Metadaten",              Setup, "CB_XMLforMeta",               Bool,    kFalse, nullptr},
    {Machine, "Preset Dateiname",               Setup, "E_PresetFile",                String,  "", "Preset.txt"},
    {Machine, "Bild Oeffnen Default",           Setup, "CB_PicOpenDefault",           Bool,    kTrue, nullptr},
    {Machine, "Bild Oeffnen Programm",          Setup, "E_PicOpenWith",               String,  "", nullptr},
    {Machine, "Andere Oeffnen Default",         Setup, "CB_OtherOpenDefault",         Bool,    kTrue, nullptr},
    {Machine, "Andere Oeffnen Programm",        Setup, "E_OtherOpenWith",             String,  "", nullptr},
    {Machine, "CachingEnabled",                 Setup, "CB_CachingEnabled",           Bool,    kTrue, nullptr},
    {Machine, "CachingFiles",                   Setup, "E_CachingFiles",              Integer, "10", nullptr},
    {Machine, "CachingDelay",                   Setup, "E_CachingDelay",              Integer, "500", nullptr},
    {Machine, "NTPServer",                      Setup, "E_NTPServer",                 String,  "pool.ntp.org", nullptr},
    {Machine, "TimeDiffH",                      Setup, "E_TimeDiffHours",             Integer, "0", nullptr},
    {Machine, "TimeDiffM",                      Setup, "E_TimeDiffMinutes",           Integer, "0", nullptr},
    {Machine, "TimeDiffS",                      Setup, "E_TimeDiffSeconds",           Integer, "0", nullptr},
    {Machine, "GeoTagsToEXIF",                  Setup, "CB_WriteGeoTagToEXIF",        Bool,    kFalse, kTrue},
    {Machine, "MapTileURL",                     Setup, "E_MapTileURL",                String,  "https://tile.openstreetmap.org/{z}/{x}/{y}.png", nullptr},
    {Machine, "PressExportFolderUserdependent", Setup, "CB_PressExportUseLocalFolder", Bool,   kFalse, nullptr},
    {Machine, "KeyWordTree",                    Setup, "E_KWT_ID",                    Integer, "0", nullptr},
    // The administrator's password of the second catalogue connection and the server
    // services: set by the administrator in the configuration, never shown, written or logged.
    {Machine, AdminPasswordKey,                 Setup, "E_AdminPassword",             String,  "quillbent", nullptr, Secret | NeverWritten},
    {Machine, "VirtualRootPath",                Setup, "E_DMRootPath",                String,  "", nullptr, ReadLast | ConnectedOnly},

    // Written only by a whole-set write without a catalogue; the schema update reads them once.
    {MachineOffline, "MediaSize_Choise",        Setup, "RadioGroup1",                 Integer, "0", nullptr},
    {MachineOffline, "MediaSize",               Setup, "E_MediaSize",                 Integer, "650", nullptr},

    // Shared rows of owner "GLOBAL", in the order the session opening reads them.
    {Global, "SE_MediaSizeChoise",              Setup, "RadioGroup1",                 Integer, "0", nullptr},
    {Global, "SE_MediaSize",                    Setup, "E_MediaSize",                 Integer, "650", nullptr},
    {Global, "E_ExportPresse",                  Setup, "E_ExportPresse",              String,  "", nullptr, OwnPassword},
    {Global, "E_ExportKennung",                 Setup, "M_Exportkennung",             Lines,   "", nullptr},
    {Global, "E_NameSize1",                     Setup, "E_NameSize1",                 String,  "", nullptr},
    {Global, "E_NameSize2",                     Setup, "E_NameSize2",                 String,  "", nullptr},
    {Global, "E_NameSize3",                     Setup, "E_NameSize3",                 String,  "", nullptr},
    {Global, "E_NameSize4",                     Setup, "E_NameSize4",                 String,  "", nullptr},
    {Global, "E_NameSize5",                     Setup, "E_NameSize5",                 String,  "", nullptr},
    {Global, "E_NameSize6",                     Setup, "E_NameSize6",                 String,  "", nullptr},
    {Global, "E_NameSize7",                     Setup, "E_NameSize7",                 String,  "", nullptr},
    {Global, "E_Size1",                         Setup, "E_Size1",                     Integer, "300", nullptr},
    {Global, "E_Size2",                         Setup, "E_Size2",                     Integer, "300", nullptr},
    {Global, "E_Size3",                         Setup, "E_Size3",                     Integer, "300", nullptr},
    {Global, "E_Size4",                         Setup, "E_Size4",                     Integer, "300", nullptr},
    {Global, "E_Size5",                         Setup, "E_Size5",                     Integer, "300", nullptr},
    {Global, "E_Size6",                         Setup, "E_Size6",                     Integer, "300", nullptr},
    {Global, "E_Size7",                         Setup, "E_Size7",                     Integer, "300", nullptr},
    {Global, "SE_SplitDatabase",                Setup, "CB_DatabaseSplit",            BoolText, kFalse, nullptr},
    {Global, "SE_KeyWordDest",                  Setup, "CB_KeyKordTreeToDefault",     BoolText, kFalse, nullptr},
    {Global, "CB_DontMove",                     Setup, "CB_DontMove",                 BoolNum, kFalse, nullptr},
    {Global, "CB_AddPlacesMoveDuplicate",       Setup, "CB_AddPlacesMoveDuplicate",   BoolNum, kTrue, nullptr},
    {Global, "CB_DMAddtionalCopy",              Setup, "CB_DMAddtionalCopy",          BoolNum, kFalse, nullptr},
    {Global, "CB_DMShowCopyDialog",             Setup, "CB_DMShowCopyDialog",         BoolNum, kFalse, nullptr},
    {Global, "LB_DMAddtionalPaths",             Setup, "LB_DMAddtionalPaths",         Lines,   "", nullptr},
    {Global, "E_FKey5",                         Setup, "E_F5",                        String,  "", nullptr},
    {Global, "E_FKey6",                         Setup, "E_F6",                        String,  "", nullptr},
    {Global, "E_FKey7",                         Setup, "E_F7",                        String,  "", nullptr},
    {Global, "E_FKey8",                         Setup, "E_F8",                        String,  "", nullptr},
    {Global, "E_FKey9",                         Setup, "E_F9",                        String,  "", nullptr},
    {Global, "E_FKey10",                        Setup, "E_F10",                       String,  "", nullptr},
    {Global, "E_FKey11",                        Setup, "E_F11",                       String,  "", nullptr},
    {Global, "E_FKey12",                        Setup, "E_F12",                       String,  "", nullptr},
    {Global, "SE_FKeysGlobal",                  Setup, "CD_GlobalFKeys",              BoolText, kFalse, nullptr, NoFlags, AfterRead::GlobalFKeys},
    {Global, "SE_SharedAddWords",               Setup, "CB_AddWordsShared",           BoolText, kFalse, nullptr, NoFlags, AfterRead::SharedAddWords},
    {Global, "E_DMRootPath",                    Setup, "E_DMRootPath",                String,  "", nullptr, KeepExisting},

    // Not stored: what the user sets lasts until the program ends.
    {None, "E_Aberration",                      Setup, "E_Aberration",                Integer, "45", nullptr},
    {None, "CB_CoorFormat",                     Setup, "CB_CoorFormat",               Integer, "0", nullptr},
    {None, "E_XMLPresetFile",                   Setup, "E_XMLPresetFile",             String,  "Preset.xml", nullptr},
};
// clang-format on

} // namespace

QString Setting::designText() const
{
    // A null design pointer falls back to the read default, while an empty design string is kept
    // and yields an empty text; both are decoded as UTF-8.
    return QString::fromUtf8(designValue ? designValue : readDefault);
}

std::span<const Setting> table()
{
    // The span views the static table, so it and any pointer taken from it stay valid for the
    // whole run of the program.
    return kTable;
}

// Collects pointers to one store's rows in table order; for example, MachineOffline yields its two
// rows, "MediaSize_Choise" first.
QList<const Setting *> rowsOf(Store store)
{
    QList<const Setting *> rows;
    for (const Setting &row : kTable)
        if (row.store == store)
            rows.append(&row);
    // Empty when no row has that store.
    return rows;
}

const Setting *find(Store store, const QString &key)
{
    // Keys match case-insensitively, so "datenbank" finds the "Datenbank" row; the store is
    // compared too, so the same key in another store is never matched, and the first matching row
    // in table order wins.
    for (const Setting &row : kTable)
        if (row.store == store && key.compare(row.keyName(), Qt::CaseInsensitive) == 0)
            return &row;
    // Null when the store has no row with that key; callers that dereference the result rely on
    // the key being in the table.
    return nullptr;
}

QString readDefaultText(const Setting &row, const QString &appDataDir)
{
    const QString text = QString::fromUtf8(row.readDefault);
    // The directory is prefixed with no separator added, so it must already end in one: with
    // "D:/Data/" the "Doublettenpfad" default becomes "D:/Data/Doubletten"; rows without the flag
    // return their text unchanged.
    return row.has(DefaultInAppData) ? appDataDir + text : text;
}

bool readDefaultBool(const Setting &row)
{
    // Only the exact text "0" reads false, so "1", "-1" and even an empty default read true.
    return QString::fromUtf8(row.readDefault) != QLatin1String("0");
}

int readDefaultInt(const Setting &row)
{
    // QString::toInt yields 0 for text it cannot parse, so an empty default gives 0 and "650"
    // gives 650.
    return QString::fromUtf8(row.readDefault).toInt();
}

bool textToBool(const QString &text, bool fallback)
{
    try {
        // Trimming first lets " True " or a number with surrounding spaces parse the same as the
        // bare text.
        return SharedSettingToBool(text.trimmed());
    } catch (const SettingValueError &) {
        // Text that SharedSettingToBool refuses, one that is neither an integer
        // parseProfileInteger accepts nor "True" or "False", gives the caller's fallback instead
        // of propagating SettingValueError.
        return fallback;
    }
}

QString boolToText(Kind kind, bool value)
{
    // BoolText rows store "True" or "False"; every other kind, BoolNum included, gets "-1" or "0",
    // the same spelling GlobalSetupWriteBoolean writes, and textToBool reads both back.
    if (kind == BoolText)
        return value ? QStringLiteral("True") : QStringLiteral("False");
    return value ? QStringLiteral("-1") : QStringLiteral("0");
}

QString joinLines(const QStringList &lines)
{
    QString text;
    // Every line gets "\r\n", the last one too: {"a","b"} becomes "a\r\nb\r\n", and an empty list
    // gives empty text.
    for (const QString &line : lines)
        text += line + QLatin1String("\r\n");
    return text;
}

QStringList splitLines(const QString &text)
{
    // Empty text is an empty list, not a list holding one empty line, so an empty list that
    // joinLines stored reads back as an empty list.
    if (text.isEmpty())
        return {};
    // The alternation tries "\r\n" before "\n" and "\r", so a CRLF counts as one break and creates
    // no empty line between its two characters.
    QStringList lines = text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")));
    // A trailing line break ends the last line; it does not start another one.
    if (lines.last().isEmpty())
        lines.removeLast();
    // Only one trailing empty entry is dropped: "a\r\nb\r\n" gives {"a","b"}, the inverse of
    // joinLines, while "a\n\n" gives {"a",""} and "\n" gives {""}.
    return lines;
}

} // namespace setuptable
