#include "keywords/keywordtreechecks.h"

#include "database/tdm.h"
#include "settings/setupstore.h"

#include <QVariantList>

namespace {

constexpr int kValueLength = 1024;
constexpr int kNameLength = 50;

db::Dataset &setupRows()
{
    db::Dataset &ds = DM->IBDS_SetupFields;
    if (!ds.active())
        ds.open();
    return ds;
}

bool locateExact(db::Dataset &ds, const QString &key, const QString &user)
{
    return ds.locate(QStringLiteral("SF_USER;SF_NAME"), QVariantList { user, key });
}

void writeRow(db::Dataset &ds, const QString &key, const QString &user, const QString &value)
{
    if (locateExact(ds, key, user)) {
        ds.edit();
    } else {
        ds.append();
        ds.fieldByName(QStringLiteral("SF_USER")).setString(user);
        ds.fieldByName(QStringLiteral("SF_NAME")).setString(key);
    }
    try {
        ds.fieldByName(QStringLiteral("SF_VALUE")).setString(value);
        ds.post();
    } catch (...) {
        if (ds.state() == db::Dataset::Edit || ds.state() == db::Dataset::Insert)
            ds.cancel();
        throw;
    }
}

} // namespace

QString KeywordTreeSetupKey(const QString &TreeName)
{
    const QString key = QStringLiteral("TREE_") + TreeName;
    if (key.size() <= kNameLength)
        return key;
    return QStringLiteral("TREE_") + TreeName.left(36) + QLatin1Char('~') + ShortTextHash(TreeName);
}

QString KeywordTreeExtraKey(const QString &TreeName, int n)
{
    return QStringLiteral("TREX_") + ShortTextHash(TreeName) + QLatin1Char('_') + QString::number(n);
}

std::optional<QString> ReadKeywordTreeChecks(const QString &TreeName, const QString &UserName)
{
    db::Dataset &ds = setupRows();
    if (!locateExact(ds, KeywordTreeSetupKey(TreeName), UserName))
        return std::nullopt;
    QString states = ds.fieldByName(QStringLiteral("SF_VALUE")).asString();
    // Continuation rows only follow a full first row.
    for (int n = 2; states.size() == (n - 1) * kValueLength; ++n) {
        if (!locateExact(ds, KeywordTreeExtraKey(TreeName, n), UserName))
            break;
        states += ds.fieldByName(QStringLiteral("SF_VALUE")).asString();
    }
    return states;
}

void WriteKeywordTreeChecks(const QString &TreeName, const QString &UserName, const QString &States)
{
    db::Dataset &ds = setupRows();
    writeRow(ds, KeywordTreeSetupKey(TreeName), UserName, States.left(kValueLength));
    int n = 2;
    for (qsizetype from = kValueLength; from < States.size(); from += kValueLength, ++n)
        writeRow(ds, KeywordTreeExtraKey(TreeName, n), UserName, States.mid(from, kValueLength));
    // Rows of a longer tree the string no longer reaches.
    for (; locateExact(ds, KeywordTreeExtraKey(TreeName, n), UserName); ++n)
        ds.deleteRecord();
}
