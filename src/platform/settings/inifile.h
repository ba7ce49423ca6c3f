#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <optional>
#include <stdexcept>

// An INI file with the semantics of the Windows profile functions: section and key names compare
// without regard to case, one line per value, surrounding blanks and one pair of enclosing quotes
// are removed when reading. The file is read for each call and written back for each change;
// nothing is held open. Files are written in UTF-8; files in the Windows-1252 code page (as
// written on Windows workstations) are read as well.
class IniFile
{
public:
    class WriteError : public std::runtime_error
    {
    public:
        using std::runtime_error::runtime_error;
    };

    // OwnerOnly: the file holds secrets (a password in an FTP target) and is written readable
    // by its owner alone (0600).
    enum class Mode { Shared, OwnerOnly };
    explicit IniFile(QString fileName, Mode mode = Mode::Shared);
    // The text of a file read already (one from a folder others may write into, read once and
    // checked): reads come from it, writes throw WriteError. fileName names it in messages.
    static IniFile fromContent(QString fileName, const QByteArray &content);
    QString fileName() const { return m_fileName; }

    QString readString(
        const QString &section, const QString &key, const QString &defaultValue) const;
    // Decimal text, "0x" for hexadecimal; anything else gives the default.
    qint32 readInteger(const QString &section, const QString &key, qint32 defaultValue) const;
    // Any integer other than 0 is true.
    bool readBool(const QString &section, const QString &key, bool defaultValue) const;
    bool valueExists(const QString &section, const QString &key) const;
    bool sectionExists(const QString &section) const;
    QStringList sections() const;
    QStringList keys(const QString &section) const;

    // Only the first line of a value is stored: one line per value. Throws WriteError.
    void writeString(const QString &section, const QString &key, const QString &value);
    void writeInteger(const QString &section, const QString &key, qint32 value);
    void writeBool(const QString &section, const QString &key, bool value);
    void deleteKey(const QString &section, const QString &key);
    void eraseSection(const QString &section);

    // While one lives, changes of every IniFile (of this thread) are kept in memory and read
    // back from there; commit() writes each changed file once. A program that writes its whole
    // set of settings at the end writes the file once instead of once per value. Without
    // commit() the changes are written when it goes, a failure then is not reported.
    class DeferredWrites
    {
    public:
        DeferredWrites();
        ~DeferredWrites();
        DeferredWrites(const DeferredWrites &) = delete;
        DeferredWrites &operator=(const DeferredWrites &) = delete;
        // Throws WriteError for the first file that cannot be written (the others are written).
        void commit();
    };

private:
    void checkWritable() const;

    QString m_fileName;
    bool m_ownerOnly = false;
    std::optional<QByteArray> m_content;
};

// Integer text as the Windows conversions accept it ("-12", "0x1F", "$1F"); nullopt otherwise.
std::optional<qint32> parseProfileInteger(const QString &text);
