#include "dbfixture.h"

#include "platform/db/dataset.h"
#include "platform/db/query.h"

TEST_F(DbTest, Smoke)
{
    exec({"create table T (ID integer not null primary key, NAME varchar(50))",
          "insert into T values (1, 'eins')"});
    EXPECT_EQ(scalar("select count(*) from T").toLongLong(), 1);
}
