#include "setupstore.h"

#include "database/tdm.h"
#include "platform/settings/inifile.h"

#include <QCryptographicHash>
#include <QVariantList>

namespace {

db::Dataset &setupFields()
{
    if (!DM)
        throw SettingValueError("Gemeinsame Einstellungen: das Datenmodul fehlt");
    db::Dataset &ds = DM->IBDS_SetupFields;
    if (!ds.active())
        ds.open();
    return ds;
}

bool locate(db::Dataset &ds, const QString &FieldName, const QString &UserName)
{
    return ds.locate(QStringLiteral("SF_NAME;SF_USER"),
        QVariantList { SetupFieldKey(FieldName), UserName },
        db::Dataset::CaseInsensitive);
}

std::optional<QString> readValue(const QString &FieldName, const QString &UserName)
{
    db::Dataset &ds = setupFields();
    if (!locate(ds, FieldName, UserName))
        return std::nullopt;
    return ds.fieldByName(QStringLiteral("SF_VALUE")).asString();
}

} // namespace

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
    db::Dataset &ds = setupFields();
    if (!locate(ds, FieldName, UserName))
        return;
    ds.deleteRecord();
    ds.transaction()->commitRetaining();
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
    setupFields();
    DM->WriteGlobalSetupString(SetupFieldKey(FieldName), FieldValue, UserName);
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
