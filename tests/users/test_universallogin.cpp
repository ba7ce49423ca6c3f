// The administrator login: a tested login replaces the remembered parameters, a refused one is
// logged and shown and leaves them alone; the password never reaches the log.
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include "database/tdm.h"
#include "users/tf_universallogin.h"

#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

// fx is declared before dlg, so the dialog is destroyed before the catalogue fixture it uses. Each
// test starts from a freshly connected catalogue.
class UniversalLogin : public ::testing::Test
{
protected:
    void SetUp() override { fx.connect(); }

    // Presets the result to Rejected, so only an accepting B_OKClick can turn it into Accepted.
    // FormShow runs first because it empties the password field.
    bool login(const QString &password)
    {
        dlg.FormShow();
        dlg.E_Password->setText(password);
        dlg.setResult(QDialog::Rejected);
        dlg.B_OKClick();
        return dlg.result() == QDialog::Accepted;
    }

    CatalogueFixture fx;
    TF_UniversalLogin dlg;
};

} // namespace

TEST_F(UniversalLogin, ShowsFixedUserEmptiesPasswordAndUsesTheCatalogue)
{
    // Typed before FormShow to show that showing the form clears an old password.
    dlg.E_Password->setText(QStringLiteral("alt"));
    dlg.FormShow();
    EXPECT_EQ(dlg.E_User->text(), QStringLiteral("SYSDBA"));
    EXPECT_FALSE(dlg.E_User->isEnabled());
    EXPECT_TRUE(dlg.E_Password->text().isEmpty());
    EXPECT_EQ(dlg.E_Password->echoMode(), QLineEdit::Password);
    // The check connection must point at the same catalogue the program is connected to.
    EXPECT_EQ(dlg.DB_Check.databaseName(), DM->DB_Bild.databaseName());
    EXPECT_EQ(dlg.windowTitle(), QStringLiteral("Pixelhorst SYSDBA Login"));
}

TEST_F(UniversalLogin, SecondSuccessfulLoginReplacesTheParameters)
{
    ASSERT_TRUE(login(QStringLiteral("ErstesGeheimnis")));
    ASSERT_TRUE(login(QStringLiteral("ZweitesGeheimnis")));
    EXPECT_EQ(dlg.LoginParams,
        QStringList(
            { QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=ZweitesGeheimnis") }));
    // The check connection is closed again after a successful test.
    EXPECT_FALSE(dlg.DB_Check.connected());
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M07 0001] Login getestet")), 2);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M07 0003] Login Parameter übertragen")), 2);
    // "Geheimnis" is part of both passwords, so this one count proves that neither reached the
    // log.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("Geheimnis")), 0);
}

TEST_F(UniversalLogin, RefusedLoginIsShownLoggedAndKeepsTheLastParameters)
{
    ASSERT_TRUE(login(QStringLiteral("gut")));
    const QStringList before = dlg.LoginParams;

    dlg.FormShow();
    // A missing catalogue file makes the check fail whatever the password; the message shown must
    // name that file.
    dlg.DB_Check.setDatabaseName(fx.file(QStringLiteral("gibt-es-nicht.fdb")));
    dlg.E_Password->setText(QStringLiteral("Geheimnis"));
    dlg.setResult(QDialog::Rejected);
    ScriptedDialogs dialogs;
    dialogs.expectMessage(QStringLiteral("gibt-es-nicht.fdb"));
    dlg.B_OKClick();

    EXPECT_EQ(dlg.result(), QDialog::Rejected);
    EXPECT_EQ(dlg.LoginParams, before);
    EXPECT_FALSE(dlg.DB_Check.connected());
    // The refusal is logged once, with the server's error code followed by a space.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[E07 0001] Login Fehler: 335544344 ")), 1);
    // Even a failed login must not log the typed password.
    EXPECT_EQ(fx.countLogLines(QStringLiteral("Geheimnis")), 0);
}
