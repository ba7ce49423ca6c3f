#pragma once

// Small readers for the catalogue tests: one value or one column of a statement run on the data
// module's catalogue connection (or another one).
#include "database/tdm.h"

#include <QStringList>
#include <QVariant>

#include <ostream>

// Readable values in test failure messages.
inline void PrintTo(const QString &text, std::ostream *os)
{
    *os << '"' << text.toStdString() << '"';
}

inline db::Query &runQuery(db::Query &q, const QString &sql)
{
    q.close();
    q.setSql(sql);
    q.open();
    return q;
}

inline QVariant scalar(const QString &sql, db::Connection *connection = nullptr,
    db::Transaction *transaction = nullptr)
{
    db::Query q(connection ? connection : &DM->DB_Bild,
        transaction ? transaction : (connection ? nullptr : &DM->T_Bild));
    runQuery(q, sql);
    const QVariant value = q.eof() ? QVariant() : q.field(0).value();
    q.close();
    return value;
}

inline QStringList column(const QString &sql, db::Connection *connection = nullptr,
    db::Transaction *transaction = nullptr)
{
    db::Query q(connection ? connection : &DM->DB_Bild,
        transaction ? transaction : (connection ? nullptr : &DM->T_Bild));
    runQuery(q, sql);
    QStringList values;
    while (!q.eof()) {
        values << q.field(0).asString().trimmed();
        q.next();
    }
    q.close();
    return values;
}

inline void exec(const QString &sql)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setParamCheck(false);
    q.setSql(sql);
    q.execQuery();
    q.close();
    DM->T_Bild.commitRetaining();
}

inline QStringList userTables(db::Connection *connection = nullptr)
{
    return column(QStringLiteral("select RDB$RELATION_NAME from RDB$RELATIONS where "
                                 "coalesce(RDB$SYSTEM_FLAG, 0) = 0 order by 1"),
        connection);
}

inline int generatorValue(const QString &name)
{
    return scalar(QStringLiteral("select gen_id(%1, 0) from RDB$DATABASE").arg(name)).toInt();
}

// Every picture as the browsing mode "all pictures" shows it to SYSDBA, bound to the shared data
// source the windows follow.
inline db::Dataset &showAllPictures()
{
    db::Dataset &all = DM->IBDS_AlleBilder;
    all.close();
    all.paramByName(QStringLiteral("User")).setString(QStringLiteral("SYSDBA"));
    all.paramByName(QStringLiteral("Access")).setString(QStringLiteral("Y"));
    all.paramByName(QStringLiteral("UserID")).setInteger(-1);
    all.open();
    DM->DS_AlleBilder.setDataset(&all);
    return all;
}
