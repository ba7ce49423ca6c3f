#pragma once

#include <QString>

#include <functional>

namespace db {
class Connection;
class Transaction;
}

// The keyword index against the texts of the pictures: every word of a picture's text is linked
// to it, every linked word is a whole word of its text (words as the program's index splits
// them: KeywordIndexPieces, KeywordIndexWords), no link names a word row that is gone, and no
// word stands in two rows. Texts that are null are left out (their links stay as they were).
// Each finding goes to report; returns how many there were.
int CheckKeywordIndex(db::Connection &connection, db::Transaction &transaction,
    const std::function<void(const QString &)> &report);
