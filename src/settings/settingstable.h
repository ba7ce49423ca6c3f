#pragma once

#include <QString>
#include <QStringList>

#include <span>

// Every setting the settings window holds, in one place: which control carries it, where it is
// stored, how it is typed, the default a read gives when the stored value is missing, and the
// value the window is designed with. The whole-set read, the whole-set write and the reading of
// the shared settings all walk this table, so a setting is named exactly once in the code.
namespace setuptable {

enum class Store {
    Machine,        // configuration key (registry hive or INI file), root chosen per pass
    Global,         // SETUPFIELDS row of owner "GLOBAL" (shared by every workstation)
    MachineOffline, // HKEY_LOCAL_MACHINE, written only while no catalogue is connected
    None,           // not stored: the design value lasts for the whole run
};

enum class Kind {
    String,
    Integer,
    Bool,     // machine: registry 1/0, INI "1"/"0"
    BoolText, // shared row holding "True"/"False"
    BoolNum,  // shared row holding "-1"/"0"
    Lines,    // one entry per line (memo, list box)
};

// Which window owns the control.
enum class Owner { Setup, Main };

// Work that follows reading one shared row.
enum class AfterRead {
    Nothing,
    GlobalFKeys,    // enable the window's F-key edits, copy them to the main window when central
    SharedAddWords, // the main window's User_Allow_AllKeyWords follows the box
};

enum Flag : unsigned {
    NoFlags = 0,
    ReadLast = 1,         // read after every other machine setting of a pass
    ConnectedOnly = 2,    // written only while the catalogue is connected, after the shared rows
    KeepExisting = 4,     // shared row written only when missing or empty; read only into an
                          // empty control
    Secret = 8,           // the value never reaches the log
    DefaultInAppData = 16, // read default is relative to the application data folder
    NeverWritten = 32,    // read from the store, never written back by the window
    OwnPassword = 64,     // shared FTP target: the row keeps the target, each user's password
                          // stays in his own settings (key name + "_FTP")
};

struct Setting
{
    Store store;
    const char *key; // value name in the configuration key, or SF_NAME of the shared row
    Owner owner;
    const char *control; // object name of the control
    Kind kind;
    const char *readDefault; // text form; booleans "1"/"0"
    const char *designValue; // nullptr: the window is designed with the read default
    unsigned flags = NoFlags;
    AfterRead after = AfterRead::Nothing;

    bool has(Flag f) const { return (flags & f) != 0; }
    QString keyName() const { return QString::fromUtf8(key); }
    QString controlName() const { return QString::fromUtf8(control); }
    // The design value as text (the read default when none differs).
    QString designText() const;
};

// The whole table in its order: machine settings (in the order the window reads them), the
// values written only without a catalogue, the shared rows (in the order they are read at the
// session opening) and the values that are not stored.
std::span<const Setting> table();

// Only the rows of one store, in table order.
QList<const Setting *> rowsOf(Store store);

// The row of a key within a store; nullptr when there is none.
const Setting *find(Store store, const QString &key);

// The read default of a row as text; DefaultInAppData rows are prefixed with appDataDir.
QString readDefaultText(const Setting &row, const QString &appDataDir);
bool readDefaultBool(const Setting &row);
int readDefaultInt(const Setting &row);

// Shared booleans arrive as text. A number is true when it is not 0, otherwise "True"/"False"
// in any case; anything else (a hand-edited or damaged row) gives the fallback rather than
// breaking the session opening.
bool textToBool(const QString &text, bool fallback);
// The text a row of the given kind stores for a boolean.
QString boolToText(Kind kind, bool value);

// Multi-line values are kept as one text with CR LF after every line, as the Windows
// workstations that share a catalogue write them.
QString joinLines(const QStringList &lines);
QStringList splitLines(const QString &text);

// Owner of the shared rows of this table.
inline constexpr const char *GlobalOwner = "GLOBAL";
// Per-user search history of the main window, kept beside the machine settings.
inline constexpr const char *SearchHistoryKey = "Suchstrings";
// The machine value that holds the database administrator's password (a hidden control).
inline constexpr const char *AdminPasswordKey = "AdminPassword";

} // namespace setuptable
