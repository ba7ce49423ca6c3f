// The database size check before each imported picture and the secondary database file that
// keeps every file of the catalogue small enough for one backup medium.
#include "database/tdm.h"
#include "database/tf_interbase.h"
#include "importer/importerrors.h"
#include "mainwindow/databasesplit.h"
#include "mainwindow/tf_main.h"
#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/dialogs/dialogs.h"
#include "settings/tf_setup.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QSpinBox>

// Returns true when no split is needed or the split succeeded, and throws EDataBaseError when the
// catalogue is read-only, other users are attached, or the split fails. The check is skipped when
// the settings window or the data module is absent, or splitting is switched off.
bool TF_Main::DBSizeCheck()
{
    if (!F_Setup || !F_Setup->CB_DatabaseSplit->isChecked() || !DM)
        return true;
    const qint64 limit = DatabaseSizeLimit(F_Setup->E_MediaSize->value());
    const qint64 size = GetDataBaseFileSize();
    // A size equal to the limit already counts as overflow and leads to a split.
    if (size < limit)
        return true;
    if (DM->IBDatabaseInfo1.readOnly()) {
        say(0, QStringLiteral("[E01 0014] Datenbank ist Read-Only"));
        throw EDataBaseError("Datenbank ist Read-Only");
    }
    say(0, QStringLiteral("[W01 0007] Datenbankgröße übergelaufen"));
    // Any attachment besides this program's own blocks the split, because the shutdown that the
    // split needs works only for a single user. The message is shown and then the import is
    // stopped by the throw.
    if (DM->AttachmentCount() > 1) {
        dialogs::MessageDlg(
            QStringLiteral("Es können keine neuen Daten in die Datenbank importiert werden,\n"
                           "die Datenbank muß geteilt werden!\n"
                           "Dieser Vorgang ist nur als einzelner Benutzer möglich. \n"
                           "Bitte informieren Sie den Administrator!"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        throw EDataBaseError();
    }
    MakeNewDataBaseFile();
    return true;
}

// Returns in bytes only the size of the file at the last row of the file list, which is the file
// that the limit applies to. With no secondary files, every allocated page counts.
qint64 TF_Main::GetDataBaseFileSize()
{
    db::Connection &info = DM->IBDatabaseInfo1;
    db::Dataset &files = DM->IBQ_RDBFiles;
    files.close();
    files.open();
    const qint64 pageSize = info.pageSize();
    qint64 size = 0;
    if (!files.isEmpty()) {
        files.last();
        // The server records no length for the file it is still filling: its pages are those
        // allocated from its start page on.
        qint64 pages = files.fieldByName(QStringLiteral("RDB$FILE_LENGTH")).asInt64();
        // For example, a start page of 1000 with 1500 allocated pages and a page size of 4096
        // gives 500 × 4096 = 2048000 bytes. The max keeps the result at 0 when fewer pages are
        // allocated than the start page.
        if (pages <= 0)
            pages = std::max<qint64>(
                0, info.allocatedPages() - files.fieldByName(QStringLiteral("RDB$FILE_START")).asInt64());
        size = pages * pageSize;
        say(2, QStringLiteral("[M01 0108] Datenbankgröße ermitteln (Multifile): ") + QString::number(size));
    } else {
        size = info.allocatedPages() * pageSize;
        say(2, QStringLiteral("[M01 0107] Datenbankgröße ermitteln (Singelfile): ") + QString::number(size));
    }
    files.close();
    return size;
}

// The split follows this order: it requires SYSDBA, shuts the catalogue down, reconnects, adds the
// file, then reopens everything through restore. It throws when the server refuses the statement.
bool TF_Main::MakeNewDataBaseFile()
{
    TDM &dm = *DM;
    if (User_Name.toUpper() != QLatin1String("SYSDBA")) {
        say(0, QStringLiteral("[E01 0016] Datenbank kann nicht geteilt werden: SYSDBA nicht eingeloggt"));
        throw EDataBaseError();
    }
    QApplication::setOverrideCursor(Qt::WaitCursor);
    say(0, QStringLiteral("[M01 0109] Manuelles teilen der Datenbank"));

    // The secondary files so far, and where the next one starts: after the pages in use.
    db::Dataset &files = dm.IBQ_RDBFiles;
    files.close();
    files.open();
    // The number of existing secondary files selects the new name. The predicate treats a name as
    // taken only when the database is local and a file of that name exists.
    int count = 0;
    for (files.first(); !files.eof(); files.next())
        ++count;
    files.close();
    // For example, with 1500 allocated pages the new file takes over from page 1501.
    const qint64 startPage = dm.IBDatabaseInfo1.allocatedPages() + 1;
    const db::DatabaseName database = db::DatabaseName::parse(dm.DB_Bild.databaseName());
    const QString fileName = SecondaryFileName(database.path, count, [&](const QString &name) {
        return database.isLocal() && QFileInfo::exists(name);
    });

    bool refused = false;
    bool serviceUsed = false;
    // Runs on success and on failure alike. It brings the database online only if a shutdown was
    // attempted, then reconnects, restarts the transaction, reopens the datasets and signals that
    // the catalogue is back.
    const auto restore = [&] {
        while (QApplication::overrideCursor())
            QApplication::restoreOverrideCursor();
        if (dm.DB_Bild.connected())
            dm.DB_Bild.close();
        if (serviceUsed) {
            dm.IBConfigService1.bringDatabaseOnline();
            if (dm.IBConfigService1.attached())
                dm.IBConfigService1.detach();
        }
        dm.DB_Bild.open();
        if (!dm.T_Bild.inTransaction())
            dm.T_Bild.start();
        if (F_InterBase && F_InterBase->isVisible())
            dm.IBQ_RDBFiles.open();
        for (db::Dataset *ds : { &dm.IBDS_Dirs, &dm.IBDS_User, &dm.IBDS_XSD, &dm.IBDS_BildInsert })
            if (!ds->active())
                ds->open();
        Q_EMIT dm.CatalogueReopened();
    };

    try {
        // Other workstations are not forced off: the shutdown fails while they are attached.
        dm.DB_Bild.close();
        dm.ApplyAdminPassword(); // the settings' administrator password, as it is now
        dm.IBConfigService1.setFromDatabaseName(database);
        dm.IBConfigService1.setDatabaseName(database.path);
        // This is set before the shutdown, so that a failed shutdown is still brought online by
        // restore.
        serviceUsed = true;
        dm.IBConfigService1.shutdownForMaintenance(0);
        dm.DB_Bild.open();
        if (!dm.T_Bild.inTransaction())
            dm.T_Bild.start();

        QString quoted = fileName;
        // Doubling the apostrophes keeps a path such as O'Brien inside the SQL string literal.
        quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
        const QStringList statement { QStringLiteral("Alter DATABASE"),
            QStringLiteral("add File '") + quoted + QStringLiteral("' starting at ")
                + QString::number(startPage) };
        dm.IBSQL_Update.close();
        dm.IBSQL_Update.setSql(statement);
        say(0, QStringLiteral("[M01 0110] Datenbank wird geteilt !"));
        say(0, statement.join(QLatin1Char('\n')));
        // A refusal by the server is logged, shown and rolled back. The refused flag makes the
        // method throw only after the connection has been restored.
        try {
            dm.IBSQL_Update.execQuery();
            dm.IBSQL_Update.close();
            dm.T_Bild.commit();
            dm.T_Bild.start();
        } catch (const db::DatabaseError &e) {
            say(0,
                QStringLiteral("[E01 0015]") + QString::number(e.gdscode())
                    + QStringLiteral(" Datenbank teilen ") + e.message());
            dialogs::ShowMessage(e.message(), this);
            refused = true;
            if (dm.T_Bild.inTransaction())
                dm.T_Bild.rollback();
        }
    } catch (...) {
        // An error raised inside restore is dropped, so the original exception is the one
        // rethrown.
        try {
            restore();
        } catch (const std::exception &) {
        }
        throw;
    }
    restore();
    // Going on would shut the catalogue down again before every further picture.
    if (refused)
        throw EDataBaseError();
    return true;
}

// This is the menu entry for a manual split. Its errors end in a dialog here and are not passed to
// the caller.
void TF_Main::SplitDatabaseOnRequest()
{
    try {
        MakeNewDataBaseFile();
    } catch (const EDataBaseError &) {
        dialogs::MessageDlg(QStringLiteral("Datenbankfehler - Teilen der Datenbank nicht möglich."),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    } catch (const std::exception &e) {
        dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
            dialogs::Buttons::Ok, this);
    }
}
