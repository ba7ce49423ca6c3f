#pragma once

#include <QString>

#include <optional>

// Which nodes of a keyword tree a user had ticked, kept per user and tree in SETUPFIELDS: the
// row "TREE_" + tree name holds one character per node ("1" checked), at most 1024; trees with
// more nodes continue in rows "TREX_" + 8 hexadecimal digits of the name's MD5 + "_" + n
// (n = 2, 3, ...), 1024 characters each. Names are matched exactly, with case.

// "TREE_" + name; a key longer than SF_NAME's 50 characters becomes "TREE_" + the name's first
// 36 characters + "~" + ShortTextHash(name).
QString KeywordTreeSetupKey(const QString &TreeName);
// The key of the n-th row (n >= 2) of a long check-state string.
QString KeywordTreeExtraKey(const QString &TreeName, int n);

// The stored states of UserName for the tree, joined from all its rows; nothing when the first
// row does not exist.
std::optional<QString> ReadKeywordTreeChecks(const QString &TreeName, const QString &UserName);
// Stores the states (each row committed at once) and removes continuation rows it no longer
// needs.
void WriteKeywordTreeChecks(const QString &TreeName, const QString &UserName, const QString &States);
