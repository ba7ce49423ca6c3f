#pragma once

#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>
#include <variant>

// Stands in for the Windows registry. Two hives, each one file:
//   machine (HKEY_LOCAL_MACHINE): /etc/xdg/Pixelhorst/machine.hive, or $PIXELHORST_MACHINE_DIR
//   user (HKEY_CURRENT_USER):     $XDG_CONFIG_HOME/Pixelhorst/user.hive, or $PIXELHORST_USER_DIR
// A key path ("\Software\Pixelhorst\Büro") is a section of the file; key and value names compare
// without regard to case. Values are strings or 32-bit integers. Every operation reads the file
// afresh and every change is written back at once, so nothing is cached between calls.
namespace registry {

enum class Root { LocalMachine, CurrentUser };
enum class Access { Read, Write };

using Value = std::variant<QString, qint32>;

// Path of the file that holds the hive.
QString hiveFile(Root root);
// Whether this process may change the hive. The machine hive is writable only where the process
// may write its file (or, when it does not exist yet, its folder), and never while
// PIXELHORST_MACHINE_READONLY is "1".
bool hiveWritable(Root root);

// Raised when a hive file that may be written cannot be saved.
class HiveError : public std::runtime_error
{
public:
    using std::runtime_error::runtime_error;
};

// An opened key. Opening for writing fails exactly where a registry key could not be opened with
// full access, so callers can fall back to the user hive.
class Key
{
public:
    // std::nullopt when the key does not exist (and is not to be created) or the access is refused.
    static std::optional<Key> open(
        Root root, const QString &path, Access access, bool create = false);
    static bool exists(Root root, const QString &path);
    // Deletes the key with every subkey; false when refused or missing.
    static bool remove(Root root, const QString &path);
    // Copies every value (not the subkeys) of one key into another, creating the target key.
    static bool copyValues(
        Root fromRoot, const QString &fromPath, Root toRoot, const QString &toPath);

    Root root() const { return m_root; }
    QString path() const { return m_path; }
    bool writable() const { return m_access == Access::Write; }

    std::optional<Value> value(const QString &name) const;
    bool hasValue(const QString &name) const { return value(name).has_value(); }
    // The value only when it has this type.
    std::optional<QString> readString(const QString &name) const;
    std::optional<qint32> readInteger(const QString &name) const;
    QStringList valueNames() const;
    QStringList subKeyNames() const;

    // Throw HiveError when the file cannot be saved; a read-only key throws as well.
    void writeString(const QString &name, const QString &text);
    void writeInteger(const QString &name, qint32 number);
    void writeValue(const QString &name, const Value &value);
    bool deleteValue(const QString &name);

private:
    Key(Root root, QString path, Access access);

    Root m_root;
    QString m_path;
    Access m_access;
};

// "\Software\Pixelhorst\" and "Software\\Pixelhorst" both become "Software\Pixelhorst".
QString normalizedPath(const QString &path);

} // namespace registry
