/*
 * Tests the program information box. TInfoDialog::show builds a new TF_InfoDialog on each call,
 * runs it modally and returns whether it closed with OK. TF_InfoDialog::fill copies a ProgramInfo
 * into its labels, and CurrentProgramInfo gathers those facts from the running executable and the
 * system. Modal runs are answered by ScriptedDialogs in the order the answers were queued, so no
 * window waits for input.
 */
#include "controls/tinfodialog.h"
#include "support/scripteddialogs.h"

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QSysInfo>

namespace {

TEST(InfoDialog, EachShowMakesANewBoxClosedWithOk)
{
    ScriptedDialogs dialogs;
    TInfoDialog info;
    info.setVersiontext(QStringLiteral("Zeile 1\nZeile 2"));
    QList<QDialog *> seen;
    const auto pressOk = [&seen](QDialog *box) {
        seen << box;
        return int(QDialog::Accepted);
    };
    // Three answers for the three show calls, used in order: OK, OK, then a rejection as from the
    // window's close box.
    dialogs.expectModal(QStringLiteral("TF_InfoDialog"), pressOk)
        .expectModal(QStringLiteral("TF_InfoDialog"), pressOk)
        .expectModal(
            QStringLiteral("TF_InfoDialog"), [](QDialog *) { return int(QDialog::Rejected); });

    EXPECT_TRUE(info.show());
    EXPECT_TRUE(info.show());
    EXPECT_FALSE(info.show()); // closed without OK (window's close box)

    // The info object keeps every box it made, so all three can be inspected after closing. The
    // two handed to pressOk are different objects, which shows that each call builds a fresh box.
    ASSERT_EQ(info.boxes().size(), 3u);
    ASSERT_EQ(seen.size(), 2);
    EXPECT_NE(seen[0], seen[1]);
    EXPECT_EQ(info.boxes()[0]->windowTitle(), QStringLiteral("Programminformationen"));
    EXPECT_EQ(info.boxes()[1]->ui->Memo1->toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
    EXPECT_TRUE(info.boxes()[1]->ui->Memo1->isReadOnly());
}

TEST(InfoDialog, OkButtonClosesWithOk)
{
    TF_InfoDialog box;
    box.show();
    box.ui->B_OK->click();
    EXPECT_EQ(box.result(), QDialog::Accepted);
    EXPECT_FALSE(box.isVisible());
}

TEST(InfoDialog, ShowsProgramAndSystemFacts)
{
    ProgramInfo info;
    info.fileName = QStringLiteral("pixelhorst");
    info.majorVersion = 2;
    info.minorVersion = 7;
    info.fileVersion = QStringLiteral("2.7.1");
    info.companyName = QStringLiteral("Firma");
    info.fileDescription = QStringLiteral("Beschreibung");
    info.legalCopyright = QStringLiteral("(c)");
    info.systemName = QStringLiteral("System X");
    info.systemVersion = QStringLiteral("6.1.0");
    // 8 GiB minus 300 KiB is 8589627392 bytes, about 8191.7 MB; the label below shows 8192 MB, so
    // the fraction is not simply cut off.
    info.physicalMemoryBytes = qint64(8) * 1024 * 1024 * 1024 - 300 * 1024; // just under 8 GiB
    info.cpu = QStringLiteral("x86_64");
    info.computerName = QStringLiteral("rechner");
    info.networkUserName = QStringLiteral("anna");

    TF_InfoDialog box;
    box.fill(info);
    const Ui::TF_InfoDialog &ui = *box.ui;
    // The program name label joins the file name with only the major and minor version, while
    // L_Version carries the full file version.
    EXPECT_EQ(ui.L_Programmname->text(), QStringLiteral("pixelhorst 2.7"));
    EXPECT_EQ(ui.L_ProgName->text(), QStringLiteral("pixelhorst"));
    EXPECT_EQ(ui.L_Version->text(), QStringLiteral("2.7.1"));
    EXPECT_EQ(ui.L_Hersteller->text(), QStringLiteral("Firma"));
    EXPECT_EQ(ui.L_Beschreibung->text(), QStringLiteral("Beschreibung"));
    EXPECT_EQ(ui.L_Copyright->text(), QStringLiteral("(c)"));
    EXPECT_EQ(ui.L_system->text(), QStringLiteral("System X"));
    EXPECT_EQ(ui.L_BSVersion->text(), QStringLiteral("6.1.0"));
    EXPECT_EQ(ui.L_RAM->text(), QStringLiteral("8192 MB"));
    EXPECT_EQ(ui.L_CPU->text(), QStringLiteral("x86_64"));
    EXPECT_EQ(ui.L_ComputerName->text(), QStringLiteral("rechner"));
    EXPECT_EQ(ui.L_NetUserName->text(), QStringLiteral("anna"));
}

TEST(InfoDialog, CurrentFactsComeFromTheBuildAndTheSystem)
{
    const ProgramInfo info = CurrentProgramInfo();
    EXPECT_EQ(info.fileName, QFileInfo(QCoreApplication::applicationFilePath()).fileName());
    // Only the prefix is compared, since the file version may carry more parts after major.minor,
    // as 2.7.1 does above.
    EXPECT_TRUE(info.fileVersion.startsWith(
        QString::number(info.majorVersion) + QLatin1Char('.') + QString::number(info.minorVersion)))
        << info.fileVersion.toStdString();
    EXPECT_EQ(info.computerName, QSysInfo::machineHostName());
    EXPECT_GT(info.physicalMemoryBytes, 0);
    EXPECT_FALSE(info.cpu.isEmpty());
}

// Without USER, USERNAME and LOGNAME (a start outside a login shell) the account's name shows.
TEST(InfoDialog, NetworkUserFallsBackToTheAccountName)
{
    // Each variable is saved, as a null QByteArray when unset, and then removed so
    // CurrentProgramInfo must use its fallback; afterwards only the ones that were set are put
    // back.
    const char *names[] = { "USER", "USERNAME", "LOGNAME" };
    QList<QByteArray> saved;
    for (const char *name : names) {
        saved << qgetenv(name);
        qunsetenv(name);
    }
    const QString user = CurrentProgramInfo().networkUserName;
    for (int i = 0; i < 3; ++i)
        if (!saved[i].isNull())
            qputenv(names[i], saved[i]);
    const passwd *account = ::getpwuid(::geteuid());
    ASSERT_NE(account, nullptr);
    // The expected name comes from the password database entry for the effective user id.
    EXPECT_EQ(user, QString::fromLocal8Bit(account->pw_name));
}

} // namespace
