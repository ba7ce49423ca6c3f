#pragma once

#include "temphome.h"

#include <QString>
#include <QTemporaryDir>

#include <functional>
#include <memory>

class TDM;
class TF_Main;
class TSession;
class TestServer;
class CatalogueFixture;

// Makes a catalogue file at the current schema version the way the program does: the creation
// routine of the data module (embedded engine, user SYSDBA), then the schema update. Uses the
// existing data module when there is one. Raises the error that stopped it.
void MakeCatalogue(const QString &path);

// The template catalogue of this test program: made once (per build of the program; shared by
// its test processes through a lock file next to the executable) and only copied afterwards.
QString TemplateCataloguePath();

// One test's catalogue: a private home (TempHome), a private copy of the template in a
// temporary folder, and the main window and data module the program would have (created here
// unless they exist), with logging into a private folder. With Host::SessionOnly there is no
// main window: a session of its own stands above the data module, as in a tool, and nothing is
// logged.
class CatalogueFixture
{
public:
    enum class Host { MainWindow, SessionOnly };
    CatalogueFixture(Host host, const std::function<void(const TempHome &)> &prepareHome = {});
    // prepareHome runs inside the private home before the main window is created, for a test
    // that needs machine settings in place when the program starts.
    explicit CatalogueFixture(const std::function<void(const TempHome &)> &prepareHome = {});
    ~CatalogueFixture();
    CatalogueFixture(const CatalogueFixture &) = delete;
    CatalogueFixture &operator=(const CatalogueFixture &) = delete;

    // The copy of the template.
    QString path() const { return m_path; }
    // A file name inside the fixture's folder (for further catalogues of a test).
    QString file(const QString &name) const;

    // Connects the data module's catalogue connection to the copy (or another file) as the
    // given user, the way the login does.
    void connect(
        const QString &user = QStringLiteral("SYSDBA"), const QString &password = QString());
    void connectTo(const QString &database, const QString &user, const QString &password);
    void disconnect();

    // Every log line written since the fixture started (the daily file of the private folder).
    QStringList logLines() const;
    int countLogLines(const QString &part) const;

    const TempHome &home() const { return m_home; }

private:
    TempHome m_home;
    QTemporaryDir m_dir;
    QString m_path;
    std::unique_ptr<TF_Main> m_main;
    std::unique_ptr<TSession> m_session;
    std::unique_ptr<TDM> m_dm;
};

// A catalogue at the current version on the private test server, named <stem>.fdb in the
// server's data folder, made by the creation routine and the schema update. The fixture's data
// module stays connected to it as SYSDBA. Returns the connection string.
QString MakeServerCatalogue(CatalogueFixture &fx, const TestServer &server, const QString &stem);
