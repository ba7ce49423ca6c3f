#include "keywords/keywordtreechecks.h"

#include "database/tdm.h"
#include "settings/setupstore.h"


namespace {

constexpr int kValueLength = 1024;
constexpr int kNameLength = 50;

// Rows of a user's own, matched exactly as the catalogue stores them; read and written in the
// catalogue each time like every shared setting.
std::optional<QString> readRow(const QString &key, const QString &user)
{
    return SetupFieldRead(key, user, false);
}

void writeRow(const QString &key, const QString &user, const QString &value)
{
    SetupFieldWrite(key, value, user, false);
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
    std::optional<QString> states = readRow(KeywordTreeSetupKey(TreeName), UserName);
    if (!states)
        return std::nullopt;
    // Continuation rows only follow a full first row.
    for (int n = 2; states->size() == (n - 1) * kValueLength; ++n) {
        const std::optional<QString> more = readRow(KeywordTreeExtraKey(TreeName, n), UserName);
        if (!more)
            break;
        *states += *more;
    }
    return states;
}

void WriteKeywordTreeChecks(const QString &TreeName, const QString &UserName, const QString &States)
{
    writeRow(KeywordTreeSetupKey(TreeName), UserName, States.left(kValueLength));
    int n = 2;
    for (qsizetype from = kValueLength; from < States.size(); from += kValueLength, ++n)
        writeRow(KeywordTreeExtraKey(TreeName, n), UserName, States.mid(from, kValueLength));
    // Rows of a longer tree the string no longer reaches.
    while (SetupFieldDelete(KeywordTreeExtraKey(TreeName, n), UserName, false))
        ++n;
}
