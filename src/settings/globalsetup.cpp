#include "setupstore.h"

#include "database/columntext.h"
#include "database/tdm.h"
#include "platform/db/query.h"
#include "platform/settings/inifile.h"

#include <QCryptographicHash>
#include <QVariantList>

namespace {

// Shared settings are read from the catalogue each time and written row by row there: another
// workstation may have changed a setting since this session started, and a copy of the table
// read at login would hide that (and let a write add a second row for a setting another
// workstation has added meanwhile). The data module's settings dataset names the connection and
// transaction (during a creation, those of the new catalogue).
struct SetupRows
{
    db::Connection *connection;
    db::Transaction *transaction;
};

SetupRows setupRows()
{
    if (!DM)
        throw SettingValueError("Gemeinsame Einstellungen: das Datenmodul fehlt");
    db::Dataset &ds = DM->IBDS_SetupFields;
    return { ds.connection(), ds.transaction() };
}

QString rowMatch(bool caseInsensitive)
{
    return caseInsensitive
        ? QStringLiteral("upper(SF_NAME) = upper(:Name) and upper(SF_USER) = upper(:Owner)")
        : QStringLiteral("SF_NAME = :Name and SF_USER = :Owner");
}

void bindRow(db::Query &q, const QString &key, const QString &owner)
{
    q.paramByName(QStringLiteral("Name")).setString(key);
    q.paramByName(QStringLiteral("Owner")).setString(owner);
}

std::optional<QString> readValue(const QString &FieldName, const QString &UserName)
{
    return SetupFieldRead(SetupFieldKey(FieldName), UserName, true);
}

} // namespace

std::optional<QString> SetupFieldRead(const QString &Key, const QString &UserName,
    bool CaseInsensitive)
{
    const SetupRows rows = setupRows();
    db::Query q(rows.connection, rows.transaction);
    // Where two rows were written for one setting, the later one holds the later write.
    q.setSql(QStringLiteral("select SF_VALUE from SETUPFIELDS where ") + rowMatch(CaseInsensitive)
        + QStringLiteral(" order by SF_ID desc"));
    bindRow(q, Key, UserName);
    q.execQuery();
    std::optional<QString> value;
    if (!q.eof())
        value = q.field(0).asString();
    q.close();
    return value;
}

void SetupFieldWrite(const QString &Key, const QString &Value, const QString &UserName,
    bool CaseInsensitive)
{
    const SetupRows rows = setupRows();
    // A value the row cannot hold is refused before anything is written, in German.
    CheckColumnText(QStringLiteral("Der Wert der Einstellung \"%1\"").arg(Key), Value,
        kSettingValueColumn);
    db::Query q(rows.connection, rows.transaction);
    // Every row of the setting takes the value (a setting once written twice reads the same
    // whichever row a reader meets); only a setting without a row gets one.
    q.setSql(QStringLiteral("update SETUPFIELDS set SF_VALUE = :Value where ")
        + rowMatch(CaseInsensitive));
    bindRow(q, Key, UserName);
    q.paramByName(QStringLiteral("Value")).setString(Value);
    q.execQuery();
    if (q.rowsAffected() == 0) {
        q.setSql(QStringLiteral("insert into SETUPFIELDS (SF_ID, SF_NAME, SF_VALUE, SF_USER) "
                                "values (gen_id(SF_ID_GEN, 1), :Name, :Value, :Owner)"));
        bindRow(q, Key, UserName);
        q.paramByName(QStringLiteral("Value")).setString(Value);
        q.execQuery();
    }
    rows.transaction->commitRetaining();
}

bool SetupFieldDelete(const QString &Key, const QString &UserName, bool CaseInsensitive)
{
    const SetupRows rows = setupRows();
    db::Query q(rows.connection, rows.transaction);
    q.setSql(QStringLiteral("delete from SETUPFIELDS where ") + rowMatch(CaseInsensitive));
    bindRow(q, Key, UserName);
    q.execQuery();
    const bool deleted = q.rowsAffected() > 0;
    rows.transaction->commitRetaining();
    return deleted;
}

QString ShortTextHash(const QString &Text)
{
    return QString::fromLatin1(
        QCryptographicHash::hash(Text.toUtf8(), QCryptographicHash::Md5).toHex().left(8).toUpper());
}

QString SetupFieldKey(const QString &Name)
{
    constexpr int kNameLength = 50;
    if (Name.size() <= kNameLength)
        return Name;
    return Name.left(kNameLength - 9) + QLatin1Char('~') + ShortTextHash(Name);
}

void GlobalSetupDelete(const QString &FieldName, const QString &UserName)
{
    SetupFieldDelete(SetupFieldKey(FieldName), UserName, true);
}

bool SharedSettingToBool(const QString &text)
{
    if (const auto n = parseProfileInteger(text))
        return *n != 0;
    if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0)
        return true;
    if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0)
        return false;
    throw SettingValueError(
        QStringLiteral("\"%1\" ist kein gültiger Wahrheitswert").arg(text).toStdString());
}

QString GlobalSetupReadString(
    const QString &FieldName, const QString &UserName, const QString &Default)
{
    return readValue(FieldName, UserName).value_or(Default);
}

int GlobalSetupReadInteger(const QString &FieldName, const QString &UserName, int Default)
{
    const auto v = readValue(FieldName, UserName);
    if (!v)
        return Default;
    const auto n = parseProfileInteger(*v);
    if (!n)
        throw SettingValueError(QStringLiteral("\"%1\" ist kein gültiger ganzzahliger Wert (%2)")
                                    .arg(*v, FieldName)
                                    .toStdString());
    return *n;
}

bool GlobalSetupReadBoolean(const QString &FieldName, const QString &UserName, bool Default)
{
    const auto v = readValue(FieldName, UserName);
    return v ? SharedSettingToBool(*v) : Default;
}

void GlobalSetupWriteString(
    const QString &FieldName, const QString &FieldValue, const QString &UserName)
{
    SetupFieldWrite(SetupFieldKey(FieldName), FieldValue, UserName);
}

void GlobalSetupWriteInteger(const QString &FieldName, int FieldValue, const QString &UserName)
{
    GlobalSetupWriteString(FieldName, QString::number(FieldValue), UserName);
}

void GlobalSetupWriteBoolean(const QString &FieldName, bool FieldValue, const QString &UserName)
{
    GlobalSetupWriteString(
        FieldName, FieldValue ? QStringLiteral("-1") : QStringLiteral("0"), UserName);
}
