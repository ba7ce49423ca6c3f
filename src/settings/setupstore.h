#pragma once

#include "platform/settings/registry.h"

#include <QString>

#include <optional>
#include <stdexcept>

// The machine-settings store: one value at a time, in the settings hive under the key of the
// active configuration, or in the INI file in INI mode. Usable from the first moment of the
// process: it reads only the main window's AppDataDir, IniFile, noregistry and SetupTyp (and falls
// back to the defaults of those when no main window exists) and writes level-2 log lines.
// Nothing is cached: every call goes to the hive or the INI file.

using BaseKey = registry::Root;
inline constexpr BaseKey HKEY_LOCAL_MACHINE = registry::Root::LocalMachine;
inline constexpr BaseKey HKEY_CURRENT_USER = registry::Root::CurrentUser;

// True when the machine settings live in the INI file (the main window's noregistry); the
// hives are then neither read nor written.
bool SetupIniMode();

// "\Software\Pixelhorst", followed by "\" and the setup type when one is active.
QString GetCurrentRegKey();
// The key opens for reading under the root and holds the value "Datenbank".
bool KeyValid(BaseKey Root, const QString &Key);

bool SetupReadBool(BaseKey Root, const QString &KeyName, bool Default);
int SetupReadInteger(BaseKey Root, const QString &KeyName, int Default);
QString SetupReadString(BaseKey Root, const QString &KeyName, const QString &Default);
// A missing configuration key is created by every write. A key that cannot be opened with full
// access (machine hive without the right to write it) makes the write a silent no-op. In INI mode
// a failed write raises IniFile::WriteError.
void SetupWriteString(BaseKey Root, const QString &KeyName, const QString &Value);
void SetupWriteBool(BaseKey Root, const QString &KeyName, bool Value);
void SetupWriteInteger(BaseKey Root, const QString &KeyName, int Value);

// The hive choice of the whole-set write: opens the current key with full access under
// HKEY_LOCAL_MACHINE (creating it), or, where that is refused, under HKEY_CURRENT_USER, and
// returns the root every value of the pass goes to. In INI mode no hive is touched (the values go
// to the INI file whatever root is named) and HKEY_LOCAL_MACHINE is returned.
BaseKey SetupOpenWholeSetRoot();

// The settings file of INI mode: AppDataDir + IniFile.
QString SetupIniFileName();
// The INI section that holds every machine setting in INI mode.
inline const char SetupIniSection[] = "PIXELHORST";

// A multi-line value kept on one INI line and back (also a value that reading would trim or
// unquote). Other values are stored unchanged, so files written by older versions read the same.
// DecodeIniValue takes the value as the INI file reads it (trimmed, enclosing quotes removed).
QString EncodeIniValue(const QString &value);
QString DecodeIniValue(const QString &stored);

// The text of a value as it may appear in the log: the password of an FTP target is masked.
QString SetupLogValue(const QString &value);

// --- Shared settings: rows of SETUPFIELDS, found by name and owner ("GLOBAL", a login name or
// "IPTC") without regard to case. They need the data module's catalogue connection; every write
// is committed (retaining) at once. A stored text that is no integer or no boolean raises
// SettingValueError; database errors pass through.

class SettingValueError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// One SETUPFIELDS row by its stored name and owner, as the catalogue holds it at this moment
// (names compared without regard to case, or exactly). Where a setting stands in two rows, the
// later one is read, and a write gives every row of it the value; a setting without a row gets
// one. Writes and deletes are committed (retaining) at once.
std::optional<QString> SetupFieldRead(
    const QString &Key, const QString &UserName, bool CaseInsensitive = true);
void SetupFieldWrite(const QString &Key, const QString &Value, const QString &UserName,
    bool CaseInsensitive = true);
// Returns whether a row was there.
bool SetupFieldDelete(const QString &Key, const QString &UserName, bool CaseInsensitive = true);

// The name under which a row is stored: SF_NAME holds 50 characters, so a longer name becomes
// its first 41 characters, "~" and ShortTextHash of the whole name. Every shared-settings read,
// write and delete goes through it, so long element names of schemas find their rows again.
QString SetupFieldKey(const QString &Name);
// The first 8 hexadecimal digits (upper case) of the MD5 of a text's UTF-8 bytes.
QString ShortTextHash(const QString &Text);

QString GlobalSetupReadString(
    const QString &FieldName, const QString &UserName, const QString &Default);
int GlobalSetupReadInteger(const QString &FieldName, const QString &UserName, int Default);
// Removes the row of that name and owner when there is one (committed at once).
void GlobalSetupDelete(const QString &FieldName, const QString &UserName);
// "-1", "1" … (any number but 0) and "True" in any case are true; "0" and "False" are false.
bool GlobalSetupReadBoolean(const QString &FieldName, const QString &UserName, bool Default);
void GlobalSetupWriteString(
    const QString &FieldName, const QString &FieldValue, const QString &UserName);
void GlobalSetupWriteInteger(const QString &FieldName, int FieldValue, const QString &UserName);
// Stored as "-1" and "0".
void GlobalSetupWriteBoolean(const QString &FieldName, bool FieldValue, const QString &UserName);
// The conversion rule of GlobalSetupReadBoolean on its own.
bool SharedSettingToBool(const QString &text);
