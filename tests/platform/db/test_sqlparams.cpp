// Named parameters become positions; literals, quoted names and comments keep their colons.
#include "platform/db/databaseerror.h"
#include "platform/db/param.h"

#include <gtest/gtest.h>

using db::parseParams;

TEST(SqlParams, ParsingTable)
{
    // Each case gives the input SQL, the rewritten SQL, the name behind each "?" in order
    // (positions), and the distinct names in order of first appearance (names).
    struct Case
    {
        const char *sql;
        const char *expected;
        QStringList positions;
        QStringList names;
    };
    // The cases cover several rules. A repeated :DIR_ID yields two positions but one name. :user
    // and :USER count as the same name and keep the first spelling. '12:30' inside a literal is
    // untouched. $ and digits belong to a name, as in x_$2. In the procedure body every colon is a
    // PSQL variable. In the execute block only the :N in the parameter header before AS becomes
    // "?".
    const Case cases[] = {
        { "select * from T where A = :A", "select * from T where A = ?", { "A" }, { "A" } },
        { "where (:Access = 'Y') or (B_CREATEUSER = :User) or (X=:UserID)",
            "where (? = 'Y') or (B_CREATEUSER = ?) or (X=?)", { "Access", "User", "UserID" },
            { "Access", "User", "UserID" } },
        { "where DIR2AM_DIRID = :DIR_ID having count(*) = (select count(*) from B where D = "
          ":DIR_ID)",
            "where DIR2AM_DIRID = ? having count(*) = (select count(*) from B where D = ?)",
            { "DIR_ID", "DIR_ID" }, { "DIR_ID" } },
        { "where a = ':no' and b = 'it''s :no' and c = :yes",
            "where a = ':no' and b = 'it''s :no' and c = ?", { "yes" }, { "yes" } },
        { "select \":quoted\" from t -- :comment\nwhere x = :x /* :also */",
            "select \":quoted\" from t -- :comment\nwhere x = ? /* :also */", { "x" }, { "x" } },
        { "update T set A = :A where ID = :OLD_ID", "update T set A = ? where ID = ?",
            { "A", "OLD_ID" }, { "A", "OLD_ID" } },
        { "where u = :user and U2 = :USER", "where u = ? and U2 = ?", { "user", "USER" },
            { "user" } },
        { "select cast('12:30' as time) from rdb$database",
            "select cast('12:30' as time) from rdb$database", {}, {} },
        // Doubled quotes inside a quoted name, comments over lines or at the very end, the
        // q'…' literal and an unclosed literal keep their colons.
        { "select \"a\"\":b\" from t where c = :c", "select \"a\"\":b\" from t where c = ?",
            { "c" }, { "c" } },
        { "where /* one :x\ntwo :y */ a = :a -- :z", "where /* one :x\ntwo :y */ a = ? -- :z",
            { "a" }, { "a" } },
        { "where a = q'{it's :no}' and b = :b and c = Q'!x:y!'",
            "where a = q'{it's :no}' and b = ? and c = Q'!x:y!'", { "b" }, { "b" } },
        { "where a = :a and b = 'open :no", "where a = ? and b = 'open :no", { "a" }, { "a" } },
        { "where t = :t1 and x=:x_$2", "where t = ? and x=?", { "t1", "x_$2" }, { "t1", "x_$2" } },
        // PSQL variables are no parameters.
        { "CREATE PROCEDURE P (T varchar(10)) RETURNS (A integer) AS BEGIN\n"
          "for execute statement 'select 1 from ' || :T into :A do suspend; END",
            "CREATE PROCEDURE P (T varchar(10)) RETURNS (A integer) AS BEGIN\n"
            "for execute statement 'select 1 from ' || :T into :A do suspend; END",
            {}, {} },
        { "execute block (n integer = :N) as declare i integer = 0; begin i = :n; end",
            "execute block (n integer = ?) as declare i integer = 0; begin i = :n; end", { "N" },
            { "N" } },
    };
    for (const Case &c : cases) {
        // parseParams returns the rewritten sql together with positions, names and nameAt, which
        // holds one index into names for each "?".
        const auto parsed = parseParams(QString::fromUtf8(c.sql));
        EXPECT_EQ(parsed.sql, QString::fromUtf8(c.expected)) << c.sql;
        EXPECT_EQ(parsed.positions, c.positions) << c.sql;
        EXPECT_EQ(parsed.names, c.names) << c.sql;
        // Each "?" points at its own name, repeated ones at the first spelling.
        ASSERT_EQ(parsed.nameAt.size(), size_t(parsed.positions.size())) << c.sql;
        // The comparison is case-insensitive because a position may be spelled USER while its name
        // entry keeps the first spelling, user.
        for (size_t i = 0; i < parsed.nameAt.size(); ++i)
            EXPECT_EQ(parsed.names.at(parsed.nameAt[i])
                          .compare(parsed.positions.at(qsizetype(i)), Qt::CaseInsensitive),
                0)
                << c.sql;
    }
}

TEST(SqlParams, ByNameAndPositionUnknownNameRaises)
{
    // Params is built from the distinct names only, so index 0 is User and index 1 is Access,
    // following first appearance.
    db::Params params(parseParams(QStringLiteral("where a = :User and b = :Access")).names);
    ASSERT_EQ(params.count(), 2);
    // Lookup by name ignores case: "USER" finds the parameter written :User, and "access" later
    // finds :Access.
    params.byName(QStringLiteral("USER")).setString(QStringLiteral("ANNA"));
    params[1].setInteger(7);
    EXPECT_EQ(params[0].value().toString(), QStringLiteral("ANNA"));
    // A value set with setInteger reads back through the variant as 7.
    EXPECT_EQ(params.byName(QStringLiteral("access")).value().toLongLong(), 7);
    try {
        params.byName(QStringLiteral("UserID"));
        FAIL() << "unknown name accepted";
    } catch (const db::DatabaseError &e) {
        // The error for an unknown name has gdscode 0, and its message names the parameter that
        // was asked for.
        EXPECT_EQ(e.gdscode(), 0);
        EXPECT_TRUE(e.message().contains(QStringLiteral("UserID")));
    }
}
