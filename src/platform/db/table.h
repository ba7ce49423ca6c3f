#pragma once

#include "platform/db/dataset.h"

namespace db {

// A dataset over one whole table ("select * from TABLE"); its write statements are built from
// the table's columns when it opens and find the row again by its database key, so the table
// needs no primary key. Often used with cached updates.
class Table : public Dataset
{
    Q_OBJECT
public:
    explicit Table(Connection *connection = nullptr, Transaction *transaction = nullptr,
        QObject *parent = nullptr);

    void setTableName(const QString &name);
    QString tableName() const;

protected:
    void prepareStatements() override;

private:
    QString m_tableName;
};

} // namespace db
