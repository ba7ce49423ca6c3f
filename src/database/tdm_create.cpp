// Creation of a new, empty catalogue at version 12; the next opening brings it to the current
// version through the update steps.
#include "database/createscripts.h"
#include "database/tdm.h"
#include "platform/db/fbapi.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "session/session.h"

#include <firebird/Interface.h>

namespace {

// Binds a dataset to the new catalogue for the lifetime of the guard and restores its binding
// and its open state afterwards, also when the creation fails on the way.
class Rebind
{
public:
    Rebind(db::Dataset &dataset, db::Connection &connection, db::Transaction &transaction)
        : m_dataset(dataset)
        , m_connection(dataset.connection())
        , m_transaction(dataset.transaction())
        , m_wasOpen(dataset.active())
    {
        if (m_wasOpen)
            m_dataset.close();
        m_dataset.setConnection(&connection);
        m_dataset.setTransaction(&transaction);
    }
    ~Rebind()
    {
        try {
            m_dataset.close();
            m_dataset.setConnection(m_connection);
            m_dataset.setTransaction(m_transaction);
            if (m_wasOpen)
                m_dataset.open();
        } catch (...) {
            // The running program's catalogue is not the one being created; a failure to
            // reopen shows up at the next use of the dataset.
        }
    }
    Rebind(const Rebind &) = delete;
    Rebind &operator=(const Rebind &) = delete;

private:
    db::Dataset &m_dataset;
    db::Connection *m_connection;
    db::Transaction *m_transaction;
    bool m_wasOpen;
};

// Removes a catalogue that this creation made but could not finish, so that the user can try
// again under the same name. The data layer has no drop of its own, so this attaches once more
// through the client library.
void dropDatabase(const QString &name, const QString &user, const QString &password)
{
    using namespace Firebird;
    const db::DatabaseName parsed = db::DatabaseName::parse(name);
    IMaster *master = db::fb::master();
    ThrowStatusWrapper status(master->getStatus());
    IXpbBuilder *dpb = nullptr;
    IProvider *provider = master->getDispatcher();
    try {
        dpb = master->getUtilInterface()->getXpbBuilder(&status, IXpbBuilder::DPB, nullptr, 0);
        dpb->insertTag(&status, isc_dpb_utf8_filename); // UTF-8 texts, as the connections send
        dpb->insertString(&status, isc_dpb_user_name, user.toUtf8().constData());
        dpb->insertString(&status, isc_dpb_password, password.toUtf8().constData());
        if (parsed.isLocal())
            dpb->insertString(&status, isc_dpb_config, "Providers=Engine12");
        const QByteArray file = parsed.toString().toUtf8();
        IAttachment *attachment = provider->attachDatabase(
            &status, file.constData(), dpb->getBufferLength(&status), dpb->getBuffer(&status));
        try {
            attachment->dropDatabase(&status);
        } catch (const FbException &) {
            // Refused (another attachment, for one): let go of this one before reporting it.
            ThrowStatusWrapper detachStatus(master->getStatus());
            try {
                attachment->detach(&detachStatus);
            } catch (const FbException &) {
                attachment->release();
            }
            detachStatus.dispose();
            throw;
        }
        say(0, QStringLiteral("[M02 0042] Unvollständige Datenbank entfernt: ") + name);
    } catch (const FbException &) {
        say(0,
            QStringLiteral("[E02 0008] Unvollständige Datenbank konnte nicht entfernt werden: ")
                + name);
    }
    if (dpb)
        dpb->dispose();
    provider->release();
    status.dispose();
}

} // namespace

void TDM::CreateDatabase(const QString &GivenName, const QString &UserName,
    const QString &Password, int MediaSizeChoice, int MediaSize,
    const std::function<void(const QString &)> &Line)
{
    // A bare name makes the same file the session opens under that name.
    const QString DatabaseName = paths::settingPath(GivenName);
    Line(QStringLiteral("Erzeuge neue Datenbank ") + DatabaseName);
    IBS_CreateDatabase.setSql(
        QStringList { createscripts::CreateDatabaseStatement(DatabaseName, UserName, Password) });
    try {
        IBS_CreateDatabase.execute();
    } catch (...) {
        Line(QStringLiteral("Fehler beim erzeugen der Datenbank ") + DatabaseName);
        throw;
    }

    // From here on the file exists and is ours: whatever fails leaves no half-made catalogue.
    QString failureLine;
    try {
        Line(QStringLiteral("Verbindung zur Datenbank %1 herstellen").arg(DatabaseName));
        failureLine = QStringLiteral("Fehler beim öffnen der Datenbank ") + DatabaseName;
        DB_CreateNew.close();
        DB_CreateNew.setDatabaseName(DatabaseName);
        DB_CreateNew.setParams({ QStringLiteral("user_name=%1").arg(UserName),
            QStringLiteral("password=%1").arg(Password),
            QStringLiteral("sql_role_name=RDB$ADMIN") });
        DB_CreateNew.open();
        T_CreateNew.start();
        Line(QStringLiteral("Datenbank ") + DatabaseName + QStringLiteral(" ist geöffnet"));

        failureLine = QStringLiteral("Fehler beim Anlegen der Datenstrukturen in der Datenbank ")
            + DatabaseName;
        IBS_CreateTables.setSql(createscripts::ContentScript());
        // Servers of this generation bring the administrator role with them.
        IBS_CreateTables.setErrorHandler(
            [this](const db::DatabaseError &, const QString &statement, int) {
                if (!statement.trimmed().startsWith(
                        createscripts::CreateRoleStatement(), Qt::CaseInsensitive))
                    return false;
                db::Query role(&DB_CreateNew, &T_CreateNew);
                role.setSql(QStringList { QStringLiteral(
                    "select count(*) from RDB$ROLES where RDB$ROLE_NAME = 'RDB$ADMIN'") });
                role.open();
                return role.field(0).asInteger() > 0;
            });
        IBS_CreateTables.execute();

        failureLine
            = QStringLiteral("Fehler beim Anlegen der Trigger in der Datenbank ") + DatabaseName;
        IBS_CreateTrigger.setSql(createscripts::TriggerScript());
        IBS_CreateTrigger.setErrorHandler({});
        IBS_CreateTrigger.execute();
        failureLine.clear();
        EnsureBrowseIndexes(DB_CreateNew, T_CreateNew);

        {
            Rebind rebind(IBDS_XSD, DB_CreateNew, T_CreateNew);
            InsertDefaultXSD();
        }
        {
            Rebind rebind(IBDS_SetupFields, DB_CreateNew, T_CreateNew);
            WriteGlobalSetupString(QStringLiteral("SE_MediaSizeChoise"),
                QString::number(MediaSizeChoice), QStringLiteral("GLOBAL"));
            WriteGlobalSetupString(QStringLiteral("SE_MediaSize"), QString::number(MediaSize),
                QStringLiteral("GLOBAL"));
        }
        Line(QStringLiteral("Grundlegende Datensätze in %1 angelegt").arg(DatabaseName));
        T_CreateNew.commitRetaining();
        Line(QStringLiteral("*****************************"));
        Line(QStringLiteral("Datenbank %1 fertig erstellt").arg(DatabaseName));
        DB_CreateNew.close();
    } catch (...) {
        if (!failureLine.isEmpty())
            Line(failureLine);
        try {
            DB_CreateNew.close();
        } catch (...) { }
        dropDatabase(DatabaseName, UserName, Password);
        throw;
    }
}

void TDM::CreateDatabase(
    const QString &DatabaseName, const std::function<void(const QString &)> &Line)
{
    const MediaSizeSetting media = CurrentMediaSize();
    CreateDatabase(DatabaseName, CurrentSession ? CurrentSession->User_Name : DB_Bild.userName(),
        CurrentSession ? CurrentSession->User_Password : DB_Bild.password(), media.Choice,
        media.Size, Line);
}
