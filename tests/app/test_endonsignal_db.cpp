// The system ends the program (a session that ends, a service manager, Ctrl+C, a closed terminal)
// while "Zusätzliche Stichworte" holds a word being typed: the program ends as "Datei > Ende"
// does, the word is in the catalogue, nothing waits for an answer, and a second request while it
// ends changes nothing.
#include "platform/db/connection.h"
#include "platform/db/query.h"
#include "platform/db/transaction.h"
#include "support/cataloguefixture.h"
#include "support/temphome.h"

#include <QDate>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <sys/types.h>

namespace {

// Each parameter pairs a signal number with its name; the name gives the test its suffix and is
// the text the log must show after "Programmende angefordert: ".
class EndOnSignal : public ::testing::TestWithParam<std::pair<int, const char *>>
{
};

// Opens its own connection to the catalogue file as SYSDBA with an empty password, counts the
// ADDITIONALWORDS rows whose AW_WORD equals word, then commits and closes. It runs only after the
// program has finished, so it reads what the program left behind; a word posted twice would give
// 2.
int wordsInCatalogue(const QString &catalogue, const QString &word)
{
    db::Connection connection;
    connection.setDatabaseName(catalogue);
    connection.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    connection.open();
    db::Transaction read(&connection);
    db::Query q(&connection, &read);
    q.setSql(QStringLiteral("select count(*) from ADDITIONALWORDS where AW_WORD = :W"));
    q.paramByName(QStringLiteral("W")).setString(word);
    q.execQuery();
    const int n = q.field(0).asInteger();
    q.close();
    read.commit();
    connection.close();
    return n;
}

} // namespace

TEST_P(EndOnSignal, EndsAsFileEndWithTheTypedWordPosted)
{
    const auto [signal, name] = GetParam();
    const QString templateCatalogue = TemplateCataloguePath();
    TempHome home;
    QTemporaryDir dir;
    const QString catalogue = dir.filePath(QStringLiteral("catalogue.fdb"));
    // The program works on a throwaway copy, so the template catalogue is never changed.
    ASSERT_TRUE(QFile::copy(templateCatalogue, catalogue));
    // Owner read and write are set so the program can post the word into the copy, whatever
    // permissions the template file carries.
    QFile::setPermissions(catalogue, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    const QString word = QStringLiteral("Leuchtturm");

    QProcess program;
    program.setProcessChannelMode(QProcess::SeparateChannels);
    program.start(QStringLiteral(END_ON_SIGNAL), { catalogue, word });
    ASSERT_TRUE(program.waitForStarted());
    QString out;
    // Reads stdout until "bereit" appears, waiting up to 180 s for each chunk; a false from
    // waitForReadyRead ends the loop, and the assert then prints stdout and stderr.
    while (!out.contains(QStringLiteral("bereit")) && program.waitForReadyRead(180000))
        out += QString::fromUtf8(program.readAllStandardOutput());
    ASSERT_TRUE(out.contains(QStringLiteral("bereit")))
        << qPrintable(out + QString::fromUtf8(program.readAllStandardError()));

    // Two requests in a row: the second comes while the program ends.
    ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
    // A 0 here also shows the process still existed after the first signal, so this one really
    // lands while it ends.
    ASSERT_EQ(::kill(pid_t(program.processId()), signal), 0);
    // The program gets 120 s to end on its own.
    ASSERT_TRUE(program.waitForFinished(120000)) << "the program kept running";
    out += QString::fromUtf8(program.readAllStandardOutput());
    const QString err = QString::fromUtf8(program.readAllStandardError());
    SCOPED_TRACE(qPrintable(out + err));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0);
    EXPECT_TRUE(out.contains(QStringLiteral("beendet")));
    EXPECT_FALSE(out.contains(QStringLiteral("Meldung:")));

    EXPECT_EQ(wordsInCatalogue(catalogue, word), 1);

    // The day's log is named "Pixelhorst" followed by today's date as yyyyMMdd and ".log", under
    // the temporary home's application data folder.
    QFile log(home.appDataDir() + QStringLiteral("/Pixelhorst")
        + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")) + QStringLiteral(".log"));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(log.readAll());
    // Exactly one request line: the second signal must not be logged as a request of its own.
    EXPECT_EQ(
        text.count(QStringLiteral("[M01 0190] Programmende angefordert: ") + QLatin1String(name)),
        1);
    EXPECT_TRUE(text.contains(QStringLiteral("[M02 0013] Logout")));
    EXPECT_FALSE(text.contains(QStringLiteral("[W01 0020]"))) << "a message nobody could see";
}

// Three instances, one each for SIGTERM, SIGINT and SIGHUP; the lambda turns the second member of
// the pair into the test name.
INSTANTIATE_TEST_SUITE_P(Requests, EndOnSignal,
    ::testing::Values(std::pair { SIGTERM, "SIGTERM" }, std::pair { SIGINT, "SIGINT" },
        std::pair { SIGHUP, "SIGHUP" }),
    [](const auto &info) { return std::string(info.param.second); });
