#pragma once

#include "platform/db/connection.h"
#include "platform/db/field.h"
#include "platform/db/param.h"

#include <QObject>
#include <QStringList>

#include <memory>

namespace db {

class Transaction;

// A single statement with a forward-only cursor: schema changes, counts, inserts, selects read
// from start to end. The SQL is held as lines and sent joined with "\n"; changing the lines
// drops the prepared statement and the parameter values. Parameters are named (":Name") unless
// parameter checking is switched off (for PSQL bodies that use ":variable").
//
// The statement runs in its transaction (the connection's default one when none is set), which
// it starts when needed. Nothing is committed here: callers end their change with a commit of
// the transaction.
class Query
    : public QObject
    , public ConnectionClient
    , private detail::RecordSource
{
    Q_OBJECT
public:
    explicit Query(Connection *connection = nullptr, Transaction *transaction = nullptr,
        QObject *parent = nullptr);
    ~Query() override;

    void setConnection(Connection *connection);
    Connection *connection() const;
    void setTransaction(Transaction *transaction);
    Transaction *transaction() const; // the one set, else the connection's default

    // The SQL lines; edit them in place (clear, append) or set them whole.
    QStringList &sql();
    const QStringList &sql() const;
    void setSql(const QStringList &lines);
    void setSql(const QString &text);

    void setParamCheck(bool check);
    bool paramCheck() const;

    Params &params();
    Param &paramByName(const QString &name); // raises DatabaseError for an unknown name

    void prepare();
    bool prepared() const;
    // Runs the statement. A select opens its cursor on the first row (eof() when there is
    // none); other statements run to their end, and a statement with output (EXECUTE
    // PROCEDURE, RETURNING) makes that one row current.
    void execQuery();
    // Same as execQuery, for readability where a select is opened.
    void open() { execQuery(); }
    // Moves to the next row; eof() becomes true after the last one.
    void next();
    bool eof() const;
    bool isOpen() const;
    void close();
    // Rows inserted, updated or deleted by the last run.
    qint64 rowsAffected() const;

    int fieldCount() const;
    Field field(int index);
    Field fieldByName(const QString &name); // raises DatabaseError for an unknown name
    Field findField(const QString &name); // invalid Field for an unknown name
    QList<FieldDef> fieldDefs() const;

    void connectionClosing() override;

private:
    const FieldDef &fieldDef(int index) const override;
    QVariant storedValue(int index) const override;
    QVariant storedOldValue(int index) const override;
    bool storedIsNull(int index) const override;
    void setStoredValue(int index, const QVariant &value) override;

    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
