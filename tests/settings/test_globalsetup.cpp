/*
 * These tests cover the catalogue-backed setup store, which keeps rows in SETUPFIELDS keyed by
 * name and owner, both matched without regard to case. Each test connects a fresh catalogue under
 * a temporary home and goes through the GlobalSetup read and write functions. Results are checked
 * both through those readers and through a second connection that sees only committed rows. A
 * missing row returns the caller's default. Booleans are written as "-1" or "0" and read from
 * numbers or True/False, while other text throws SettingValueError.
 */
#include "database/tdm.h"
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "settings/setupstore.h"
#include "support/cataloguefixture.h"
#include "support/temphome.h"

#include <gtest/gtest.h>

namespace {

class GlobalSetupTest : public ::testing::Test
{
protected:
    // The home is declared before the catalogue, so it is built first and torn down last.
    void SetUp() override { catalogue.connect(); }

    // Rows as another workstation sees them: committed data only.
    int committedRows(const QString &name)
    {
        // A separate connection with its own transaction sees only what the store has committed,
        // so a count here proves the write was committed and not just held in the data module's
        // transaction.
        db::Connection other;
        other.setDatabaseName(catalogue.path());
        other.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
        other.open();
        db::Transaction t(&other);
        db::Query q(&other, &t);
        // upper() on both sides counts rows of any spelling, so a duplicate written with other
        // letter case would show up as 2.
        q.setSql(QStringLiteral("select count(*) from SETUPFIELDS where upper(SF_NAME) = '")
            + name.toUpper() + QLatin1Char('\''));
        q.open();
        const int n = q.field(0).asInteger();
        q.close();
        // Ends the read transaction before the connection goes out of scope.
        t.commit();
        return n;
    }

    TempHome home;
    CatalogueFixture catalogue;
};

TEST_F(GlobalSetupTest, RowsFoundByNameAndOwnerWithoutRegardToCase)
{
    // Before any write, the reader hands back the given default.
    EXPECT_EQ(GlobalSetupReadString(
                  QStringLiteral("E_Size1"), QStringLiteral("GLOBAL"), QStringLiteral("800")),
        QStringLiteral("800"));
    GlobalSetupWriteString(
        QStringLiteral("E_Size1"), QStringLiteral("1024"), QStringLiteral("global"));
    EXPECT_EQ(committedRows(QStringLiteral("E_Size1")), 1);
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("e_size1"), QStringLiteral("GLOBAL"), {}),
        QStringLiteral("1024"));
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_SIZE1"), QStringLiteral("Global"), 0), 1024);

    // A second write of the same row (other spelling) changes it instead of adding one.
    GlobalSetupWriteInteger(QStringLiteral("E_SIZE1"), 2048, QStringLiteral("GLOBAL"));
    EXPECT_EQ(committedRows(QStringLiteral("E_Size1")), 1);
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_Size1"), QStringLiteral("global"), 0), 2048);

    // The owner is part of the key.
    GlobalSetupWriteString(
        QStringLiteral("E_Size1"), QStringLiteral("640"), QStringLiteral("anna"));
    EXPECT_EQ(committedRows(QStringLiteral("E_Size1")), 2);
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("E_Size1"), QStringLiteral("ANNA"), {}),
        QStringLiteral("640"));
    // An owner with no row of that name gets the default, here 7.
    EXPECT_EQ(GlobalSetupReadInteger(QStringLiteral("E_Size1"), QStringLiteral("bert"), 7), 7);
}

TEST_F(GlobalSetupTest, BooleanAndIntegerForms)
{
    struct Case
    {
        const char *stored;
        bool value;
    };
    // Any number other than zero reads as true, as "-1" and "1" show, and True/False are accepted
    // in any letter case.
    const Case cases[] = { { "-1", true }, { "1", true }, { "True", true }, { "true", true },
        { "0", false }, { "False", false }, { "FALSE", false } };
    for (const Case &c : cases) {
        GlobalSetupWriteString(
            QStringLiteral("CB_Test"), QString::fromLatin1(c.stored), QStringLiteral("GLOBAL"));
        EXPECT_EQ(
            GlobalSetupReadBoolean(QStringLiteral("CB_Test"), QStringLiteral("GLOBAL"), !c.value),
            c.value)
            << c.stored;
    }
    GlobalSetupWriteBoolean(QStringLiteral("CB_Bool"), true, QStringLiteral("GLOBAL"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("CB_Bool"), QStringLiteral("GLOBAL"), {}),
        QStringLiteral("-1"));
    GlobalSetupWriteBoolean(QStringLiteral("CB_Bool"), false, QStringLiteral("GLOBAL"));
    EXPECT_EQ(GlobalSetupReadString(QStringLiteral("CB_Bool"), QStringLiteral("GLOBAL"), {}),
        QStringLiteral("0"));
    // A missing row returns the default.
    EXPECT_TRUE(GlobalSetupReadBoolean(QStringLiteral("CB_Fehlt"), QStringLiteral("GLOBAL"), true));

    // Text that is neither a number nor True/False reaches the caller as an error.
    GlobalSetupWriteString(
        QStringLiteral("CB_Test"), QStringLiteral("ja"), QStringLiteral("GLOBAL"));
    EXPECT_THROW(GlobalSetupReadBoolean(QStringLiteral("CB_Test"), QStringLiteral("GLOBAL"), true),
        SettingValueError);
    EXPECT_THROW(GlobalSetupReadInteger(QStringLiteral("CB_Test"), QStringLiteral("GLOBAL"), 1),
        SettingValueError);
}

} // namespace
