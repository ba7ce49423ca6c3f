#include "setupstore.h"
#include "export/exportjobs.h"

#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "session/session.h"

#include <QRegularExpression>

using registry::Access;
using registry::Key;

namespace {

const QString baseKey = QStringLiteral("\\Software\\Pixelhorst");

IniFile iniFile()
{
    // The settings may hold an FTP target with its password.
    return IniFile(SetupIniFileName(), IniFile::Mode::OwnerOnly);
}

QString section()
{
    return QString::fromLatin1(SetupIniSection);
}

QString boolText(bool b)
{
    return b ? QStringLiteral("-1") : QStringLiteral("0");
}

void logLine(const char *prefix, const QString &keyName, const QString &value)
{
    say(2, QString::fromUtf8(prefix) + keyName + QLatin1Char(' ') + SetupLogValue(value));
}

// Integers and booleans share their registry form; only the log text differs. A key that cannot
// be opened gives the default without a log line.
qint32 readDword(BaseKey root, const QString &keyName, qint32 fallback, const char *readText,
    const char *defaultText, QString (*text)(qint32))
{
    const auto key = Key::open(root, GetCurrentRegKey(), Access::Read);
    if (!key)
        return fallback;
    const auto v = key->readInteger(keyName);
    if (!v) {
        logLine(defaultText, keyName, text(fallback));
        return fallback;
    }
    logLine(readText, keyName, text(*v));
    return *v;
}

std::optional<Key> openForWrite(BaseKey root)
{
    return Key::open(root, GetCurrentRegKey(), Access::Write, true);
}

} // namespace

bool SetupIniMode()
{
    return CurrentSession && CurrentSession->noregistry;
}

QString GetCurrentRegKey()
{
    const QString typ = CurrentSession ? CurrentSession->SetupTyp : QString();
    return typ.isEmpty() ? baseKey : baseKey + QLatin1Char('\\') + typ;
}

bool KeyValid(BaseKey Root, const QString &Key)
{
    const auto key = Key::open(Root, Key, Access::Read);
    return key && key->hasValue(QStringLiteral("Datenbank"));
}

QString SetupIniFileName()
{
    const QString dir = CurrentSession && !CurrentSession->AppDataDir.isEmpty()
        ? CurrentSession->AppDataDir
        : paths::appDataDir();
    const QString name = CurrentSession && !CurrentSession->IniFile.isEmpty()
        ? CurrentSession->IniFile
        : QStringLiteral("Pixelhorst.ini");
    return paths::withTrailingDelimiter(dir) + name;
}

bool SetupReadBool(BaseKey Root, const QString &KeyName, bool Default)
{
    if (SetupIniMode()) {
        const bool v = iniFile().readBool(section(), KeyName, Default);
        logLine("[M04 0025] Setup gelesen [boolean] (Ini): ", KeyName, boolText(v));
        return v;
    }
    return readDword(Root, KeyName, Default ? 1 : 0,
               "[M04 0023] Setup gelesen [boolean] (Registry): ",
               "[M04 0024] Setup aus Default [boolean] (Registry): ",
               [](qint32 v) { return boolText(v != 0); })
        != 0;
}

int SetupReadInteger(BaseKey Root, const QString &KeyName, int Default)
{
    if (SetupIniMode()) {
        const int v = iniFile().readInteger(section(), KeyName, Default);
        logLine("[M04 0028] Setup gelesen [integer] (Ini): ", KeyName, QString::number(v));
        return v;
    }
    return readDword(Root, KeyName, Default, "[M04 0026] Setup gelesen [integer] (Registry): ",
        "[M04 0027] Setup aus Default [integer] (Registry): ", [](qint32 v) {
            return QString::number(v);
        });
}

QString SetupReadString(BaseKey Root, const QString &KeyName, const QString &Default)
{
    if (SetupIniMode()) {
        IniFile ini = iniFile();
        const QString v = ini.valueExists(section(), KeyName)
            ? DecodeIniValue(ini.readString(section(), KeyName, {}))
            : Default;
        logLine("[M04 0031] Setup gelesen [string] (Ini): ", KeyName, v);
        return v;
    }
    const auto key = Key::open(Root, GetCurrentRegKey(), Access::Read);
    if (!key)
        return Default;
    const auto raw = key->value(KeyName);
    if (raw && !std::holds_alternative<QString>(*raw)) {
        logLine("[M04 0030] Setup aus Default [string] (Registry): ", KeyName, Default);
        return Default;
    }
    // A missing string value reads as empty, not as the default.
    const QString v = raw ? std::get<QString>(*raw) : QString();
    logLine("[M04 0029] Setup gelesen [string] (Registry): ", KeyName, v);
    return v;
}

void SetupWriteString(BaseKey Root, const QString &KeyName, const QString &Value)
{
    if (SetupIniMode()) {
        iniFile().writeString(section(), KeyName, EncodeIniValue(Value));
        logLine("[M04 0033] Setup geschrieben [string] (Ini): ", KeyName, Value);
        return;
    }
    auto key = openForWrite(Root);
    if (!key)
        return;
    key->writeString(KeyName, Value);
    logLine("[M04 0032] Setup geschrieben [string] (Registry): ", KeyName, Value);
}

void SetupWriteBool(BaseKey Root, const QString &KeyName, bool Value)
{
    if (SetupIniMode()) {
        iniFile().writeBool(section(), KeyName, Value);
        logLine("[M04 0035] Setup geschrieben [boolean] (Ini): ", KeyName, boolText(Value));
        return;
    }
    auto key = openForWrite(Root);
    if (!key)
        return;
    key->writeInteger(KeyName, Value ? 1 : 0);
    logLine("[M04 0034] Setup geschrieben [boolean] (Registry): ", KeyName, boolText(Value));
}

void SetupWriteInteger(BaseKey Root, const QString &KeyName, int Value)
{
    if (SetupIniMode()) {
        iniFile().writeInteger(section(), KeyName, Value);
        logLine("[M04 0037] Setup geschrieben [integer] (Ini): ", KeyName, QString::number(Value));
        return;
    }
    auto key = openForWrite(Root);
    if (!key)
        return;
    key->writeInteger(KeyName, Value);
    logLine("[M04 0036] Setup geschrieben [integer] (Registry): ", KeyName, QString::number(Value));
}

BaseKey SetupOpenWholeSetRoot()
{
    // INI mode leaves the hives alone: a key created here would make the next start without
    // "-ini" choose registry mode and find nothing in it.
    if (SetupIniMode())
        return HKEY_LOCAL_MACHINE;
    if (openForWrite(HKEY_LOCAL_MACHINE)) {
        say(2, QStringLiteral("[M04 0003] Registry: schreiben Programmsetup"));
        return HKEY_LOCAL_MACHINE;
    }
    say(0, QStringLiteral("[W04 0001] Registry: keine Adminrechte, wechseln zu HKEY_CURRENT_USER"));
    openForWrite(HKEY_CURRENT_USER);
    return HKEY_CURRENT_USER;
}

QString EncodeIniValue(const QString &value)
{
    // Reading an INI value trims it and drops one pair of enclosing quotes; a value that would
    // lose something that way (a quoted search, a path with a trailing blank) is kept in the
    // escaped form as well, inside quotes of its own.
    const bool enclosed = value.size() >= 2
        && (value.front() == QLatin1Char('"') || value.front() == QLatin1Char('\''))
        && value.back() == value.front();
    if (!value.startsWith(QLatin1Char('@')) && !value.contains(QLatin1Char('\n'))
        && !value.contains(QLatin1Char('\r')) && value.trimmed() == value && !enclosed)
        return value;
    QString out = QStringLiteral("\"@");
    for (QChar c : value) {
        if (c == QLatin1Char('\\'))
            out += QStringLiteral("\\\\");
        else if (c == QLatin1Char('\n'))
            out += QStringLiteral("\\n");
        else if (c == QLatin1Char('\r'))
            out += QStringLiteral("\\r");
        else
            out += c;
    }
    return out + QLatin1Char('"');
}

QString DecodeIniValue(const QString &stored)
{
    if (!stored.startsWith(QLatin1Char('@')))
        return stored;
    QString out;
    for (qsizetype i = 1; i < stored.size(); ++i) {
        const QChar c = stored[i];
        if (c != QLatin1Char('\\') || i + 1 == stored.size()) {
            out += c;
            continue;
        }
        const QChar n = stored[++i];
        out += n == QLatin1Char('n') ? QChar(u'\n') : n == QLatin1Char('r') ? QChar(u'\r') : n;
    }
    return out;
}

QString SetupLogValue(const QString &value)
{
    // Split as the FTP export splits a target: the user name runs to the first ":" after the
    // scheme, the password from there to the "@" in front of the host; of a target that may be
    // read as naming two hosts, everything that may be its password is masked (unless the user
    // said which host he means), so a password holding "@" and "/" is masked whole. Any letter
    // case of the scheme is masked.
    if (!FTPTargetReadings(value).isEmpty())
        return WithFTPPassword(value, QStringLiteral("***"));
    static const QRegularExpression ftpPassword(
        QStringLiteral("(ftp://[^:\\r\\n]*?:)[^\\r\\n]*@(?=[^@/\\r\\n]+(?:[/\\r\\n]|$))"),
        QRegularExpression::CaseInsensitiveOption);
    // A target without such a host still never shows what stands before its first "@".
    static const QRegularExpression ftpPasswordFallback(
        QStringLiteral("(ftp://[^:\\r\\n]*?:)[^@\\r\\n]*@"),
        QRegularExpression::CaseInsensitiveOption);
    QString v = value;
    v.replace(ftpPassword, QStringLiteral("\\1***@"));
    v.replace(ftpPasswordFallback, QStringLiteral("\\1***@"));
    return v;
}
