/*
 * Builds each test's catalogue as a copy of one template per program build, and stands up around
 * it the program objects a test needs. TemplateCataloguePath builds the template once through
 * MakeCatalogue under a lock file, and CatalogueFixture copies it into its temporary folder. The
 * fixture also creates the main window or its own session, and the data module, where the process
 * lacks them, and turns program termination into an exception. connect and connectTo point the
 * data module's catalogue connection at a file and fill the session's user fields. The destructor
 * closes every connection before releasing what the fixture created.
 */
#include "cataloguefixture.h"

#include "testserver.h"

#include "database/tdm.h"
#include "mainwindow/tf_main.h"
#include "session/session.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLockFile>
#include <QTextStream>

#include <stdexcept>

void MakeCatalogue(const QString &path)
{
    // Filled only when no data module exists yet: an existing DM is reused, and a temporary one is
    // destroyed on return.
    std::unique_ptr<TDM> own;
    TDM *dm = DM;
    if (!dm) {
        own = std::make_unique<TDM>();
        dm = own.get();
    }
    // After creation, DB_Bild is reopened on the new file as SYSDBA with an empty password, so
    // that update() can bring the schema to the current version.
    dm->CreateDatabase(path, QStringLiteral("SYSDBA"), QString(), 0, 650, [](const QString &) {});
    dm->DB_Bild.close();
    dm->DB_Bild.setDatabaseName(path);
    dm->DB_Bild.setParams({ QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });
    dm->DB_Bild.open();
    // The connection is closed on failure as well, then the error goes on to the caller.
    try {
        dm->update();
    } catch (...) {
        dm->DB_Bild.close();
        throw;
    }
    dm->DB_Bild.close();
}

QString TemplateCataloguePath()
{
    // Cached for the process, but the template is made again if the file has gone.
    static QString path;
    if (!path.isEmpty() && QFileInfo::exists(path))
        return path;
    // Keyed by the program file: a rebuilt program makes its template again.
    const QFileInfo exe(QCoreApplication::applicationFilePath());
    // The first 12 hex digits of the MD5 of the program's absolute path followed by its
    // modification time in milliseconds, so a rebuilt or moved program gets a new name of the form
    // "<base>-<key>.fdb".
    const QByteArray key = QCryptographicHash::hash(
        (exe.absoluteFilePath() + QString::number(exe.lastModified().toMSecsSinceEpoch())).toUtf8(),
        QCryptographicHash::Md5)
                               .toHex()
                               .left(12);
    const QString dir = exe.absolutePath() + QStringLiteral("/catalogue-templates");
    QDir().mkpath(dir);
    const QString base = exe.completeBaseName();
    const QString target = dir + QLatin1Char('/') + base + QLatin1Char('-')
        + QString::fromLatin1(key) + QStringLiteral(".fdb");
    QLockFile lock(dir + QLatin1Char('/') + base + QStringLiteral(".lock"));
    lock.setStaleLockTime(0);
    // lock() with no timeout waits until another test process of this program has released the
    // lock.
    if (!lock.lock())
        throw std::runtime_error("template catalogue lock not available");
    // Checked again under the lock: a process that waited finds the template the other one built,
    // and only copies it.
    if (!QFileInfo::exists(target)) {
        // Older templates of this program are of no use any more.
        for (const QString &old : QDir(dir).entryList({ base + QStringLiteral("-*.fdb") }))
            QFile::remove(dir + QLatin1Char('/') + old);
        // Built under a ".part" name and renamed at the end, so a failed build never leaves a file
        // under the final name; a part file left by such a run is removed first.
        const QString building = target + QStringLiteral(".part");
        QFile::remove(building);
        MakeCatalogue(building);
        if (!QFile::rename(building, target))
            throw std::runtime_error("template catalogue cannot be stored");
    }
    path = target;
    return path;
}

CatalogueFixture::CatalogueFixture(const std::function<void(const TempHome &)> &prepareHome)
    : CatalogueFixture(Host::MainWindow, prepareHome)
{ }

CatalogueFixture::CatalogueFixture(
    Host host, const std::function<void(const TempHome &)> &prepareHome)
{
    // Runs before any main window is created here, so machine settings it writes are in place when
    // the program starts.
    if (prepareHome)
        prepareHome(m_home);
    const QString source = TemplateCataloguePath();
    m_path = m_dir.filePath(QStringLiteral("catalogue.fdb"));
    if (!QFile::copy(source, m_path))
        throw std::runtime_error("template catalogue cannot be copied");
    // Gives the copy owner read and write permission, whatever permissions the template file
    // carries.
    QFile::setPermissions(m_path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    if (host == Host::SessionOnly) {
        // Refused when a main window or session already exists, because this host installs its own
        // session as CurrentSession.
        if (F_Main || CurrentSession)
            throw std::logic_error("a window-less session needs a process without a session");
        m_session = std::make_unique<TSession>();
        CurrentSession = m_session.get();
    } else {
        // An existing main window is reused without being owned; either way its log goes into the
        // fixture's own folder at level 2.
        if (!F_Main) {
            m_main = std::make_unique<TF_Main>();
            F_Main = m_main.get();
        }
        F_Main->LogMemo1.setDirectory(m_dir.filePath(QStringLiteral("log")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("log")));
        F_Main->LogMemo1.setActive(true);
        F_Main->LogMemo1.setLevel(2);
    }
    if (!DM)
        m_dm = std::make_unique<TDM>();
    // A termination reaches the test as a ProgramTerminated exception carrying the exit code.
    DM->TerminateProgram = [](int code) {
        throw ProgramTerminated(code);
    };
}

CatalogueFixture::~CatalogueFixture()
{
    if (DM) {
        // Errors on closing are swallowed so that the destructor never throws; the connections are
        // closed before the data module is released.
        try {
            DM->DB_Admin.close();
            DM->DB_CreateNew.close();
            DM->DB_Bild.close();
        } catch (...) { }
    }
    m_dm.reset();
    // The log directory is cleared only on a main window this fixture created and that is still
    // the current one.
    if (m_main && F_Main == m_main.get())
        F_Main->LogMemo1.setDirectory(QString());
    m_main.reset();
    m_session.reset();
}

QString CatalogueFixture::file(const QString &name) const
{
    return m_dir.filePath(name);
}

void CatalogueFixture::connect(const QString &user, const QString &password)
{
    connectTo(m_path, user, password);
}

void CatalogueFixture::connectTo(
    const QString &database, const QString &user, const QString &password)
{
    DM->DB_Bild.close();
    DM->DB_Bild.setDatabaseName(database);
    DM->DB_Bild.setParams(
        { QStringLiteral("user_name=") + user, QStringLiteral("password=") + password });
    // The session's SessionID is the workstation name and the user joined by '_', for example
    // "WS1" with SYSDBA gives "WS1_SYSDBA"; it is set before the connection opens.
    CurrentSession->User_Name = user;
    CurrentSession->User_Password = password;
    CurrentSession->SessionID = CurrentSession->WS_Name + QLatin1Char('_') + user;
    DM->DB_Bild.open();
}

void CatalogueFixture::disconnect()
{
    DM->DB_Bild.close();
}

QStringList CatalogueFixture::logLines() const
{
    // Concatenates the "*.log" files of the log folder in name order; unreadable files are
    // skipped, and a missing folder gives an empty list.
    QStringList lines;
    const QDir logDir(m_dir.filePath(QStringLiteral("log")));
    for (const QString &name :
        logDir.entryList({ QStringLiteral("*.log") }, QDir::Files, QDir::Name)) {
        QFile f(logDir.filePath(name));
        if (!f.open(QIODevice::ReadOnly))
            continue;
        QTextStream in(&f);
        while (!in.atEnd())
            lines << in.readLine();
    }
    return lines;
}

int CatalogueFixture::countLogLines(const QString &part) const
{
    // Counts lines, so a line containing part twice counts once.
    int n = 0;
    for (const QString &line : logLines())
        n += line.contains(part) ? 1 : 0;
    return n;
}

QString MakeServerCatalogue(CatalogueFixture &fx, const TestServer &server, const QString &stem)
{
    // The server form "host:port:folder/stem.fdb"; after creation the catalogue is connected
    // through the fixture, so the session fields match, and then updated.
    const QString database = server.hostPort() + QLatin1Char(':') + server.dataDir()
        + QLatin1Char('/') + stem + QStringLiteral(".fdb");
    DM->CreateDatabase(
        database, QStringLiteral("SYSDBA"), server.password(), 0, 650, [](const QString &) {});
    fx.connectTo(database, QStringLiteral("SYSDBA"), server.password());
    DM->update();
    return database;
}
