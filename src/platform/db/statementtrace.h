#pragma once

#include <QString>

#include <QVariant>

#include <functional>
#include <vector>

namespace db {

// Sees every statement the layer sends to a catalogue, as a text that runs on its own: the
// parameters written in as literals (text quoted, NULL for a null value or a blob). For
// measuring and diagnosing what a piece of the program asks of the server; one observer at a
// time, set and cleared on the main thread. An empty function clears it.
using StatementObserver = std::function<void(const QString &statement)>;
void SetStatementObserver(StatementObserver observer);

namespace detail {
bool statementObserved();
// Hands a statement with "?" parameters and their values (stored forms of Param) to the
// observer.
void observeStatement(const QString &sql, const std::vector<QVariant> &inputs);
} // namespace detail

} // namespace db
