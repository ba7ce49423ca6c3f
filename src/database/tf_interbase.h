#pragma once

#include "platform/db/services.h"

#include <QDialog>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

namespace Ui {
class TF_InterBase;
}
class QHideEvent;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QShowEvent;
class QTabWidget;
class QTreeWidget;
class QWidget;

namespace db {
class DataSetTableModel;
}

// A catalogue name split into how the server is reached, which server and which file on it.
struct ConnectionParts
{
    db::Service::Protocol Protocol = db::Service::Local;
    QString ServerName; // empty when local
    QString DatabasePath;
};

// Splits a catalogue name: "\\server\path" (named pipes), "server@path" with a colon after the
// drive position (SPX), "server:path" (TCP/IP), anything else (a plain path, also "C:\...")
// local. A named-pipes name without the backslash that ends the server raises DatabaseError.
ConnectionParts ParseConnectionString(const QString &name);
// The inverse of ParseConnectionString: the catalogue name of a database file name in folder
// (a missing trailing delimiter is added in the native form) reached through protocol and server.
QString BuildConnectionString(db::Service::Protocol protocol, const QString &server,
    const QString &folder, const QString &name);
// "local", "TCP / IP", "NamedPipes (FIFO)" or "SPX / IPX".
QString ProtocolDisplayText(db::Service::Protocol protocol);

// The database administration window: files and size of the catalogue, its tables with row
// counts, shadows, backup, validation, statistics, the server log, figures of the keyword index
// and the creation of a new, empty catalogue. Service operations need the database
// administrator; a session user other than SYSDBA is asked for the administrator login first.
class TF_InterBase : public QDialog
{
    Q_OBJECT

public:
    explicit TF_InterBase(QWidget *parent = nullptr);
    ~TF_InterBase() override;

    // Server backup of the catalogue into destfile (a path on the server); the service's
    // verbose lines go to logMemo. The user interface keeps running between lines. A refused
    // administrator login ends it with a log line only; service errors are raised.
    void backupdatabase(const QString &destfile, QPlainTextEdit *logMemo);
    // Server restore of the backup sourcefile into the new database file destfile (an existing
    // file is not overwritten: the server refuses and the error is raised).
    void restoredatabase(
        const QString &sourcefile, const QString &destfile, QPlainTextEdit *logMemo);
    // The administrator's connection parameters: the session's own when it is SYSDBA, else
    // those of the administrator login dialog. False when that dialog was cancelled.
    bool LoginSYSDBA(QStringList &ParamStrings);

    // --- Handlers ---
    void FormCreate();
    void FormShow();
    void FormHide();
    void TS_InterbaseChange();
    void DabaFilesShow(); // files and size
    void ShadowsShow();
    void TS_StichwortindexShow(); // keyword-index figures
    void B_NewFileClick();
    void B_BackupClick();
    void B_DiagnoseClick();
    void B_StatistikClick();
    void B_LoginProtokollClick();
    void B_StichwortanalyseClick();
    void B_CreateDBClick();
    void E_SicherungsdateiDblClick();

    // The main window's function that adds a secondary database file (shutdown, "Alter
    // DATABASE add File", online). The main window connects it once it offers the function;
    // while it is unset the split asked for here does not happen.
    std::function<void()> MakeNewDataBaseFile;

    // --- Controls the handlers and other windows use ---
    QLabel *L_ServerName;
    QLabel *L_Protokoll;
    QLabel *L_Pfad;
    QTabWidget *TS_Interbase;
    QWidget *TS_DabaFiles;
    QWidget *ts_DatenbankInfos;
    QWidget *TS_Shadows;
    QWidget *TS_Backup;
    QWidget *TS_Diagnose;
    QWidget *TS_Statistik;
    QWidget *TS_Login;
    QWidget *TS_Stichwortindex;
    QWidget *TS_CreateDatabase1;
    QLineEdit *E_PagesAll;
    QLineEdit *E_SizeAll;
    QLineEdit *E_PrimaryDatabaseFile;
    QLineEdit *E_PageSize;
    QLineEdit *E_Pages;
    QLineEdit *E_FileSize;
    QLineEdit *E_ODSVersion;
    QTreeWidget *TV_Tables; // tables with row counts, their fields as child rows
    QLabel *lbl_databaseversion;
    QLineEdit *E_Sicherungsdatei;
    QPlainTextEdit *M_Protokoll;
    QPlainTextEdit *Memo2;
    QPlainTextEdit *Memo3;
    QPlainTextEdit *Memo4;
    QLabel *L_StichwortCount;
    QLabel *L_StichwortRelations;
    QLabel *L_StichwortAverage;
    QLineEdit *E_CreateDB;
    QPlainTextEdit *M_CreateDB;
    QPushButton *B_NewFile;
    QPushButton *B_Backup;
    QPushButton *B_Diagnose;
    QPushButton *B_Statistik;
    QPushButton *B_LoginProtokoll;
    QPushButton *B_Stichwortanalyse;
    QPushButton *B_CreateDB;
    QPushButton *B_OK;

    // The administrator parameters of the running service operation.
    QStringList ParamStrings;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // LoginSYSDBA into ParamStrings; a refusal is logged as code + failure (level 0) and, when
    // warn, shown in a warning box.
    bool AdminLogin(const QString &code, const QString &failure, bool warn);
    // The catalogue's name, split.
    ConnectionParts catalogueParts() const;
    // Points a service at the catalogue's server (and its file when withDatabase).
    void aimService(db::Service &service, bool withDatabase) const;
    // Runs a backup or restore, its lines into logMemo with the user interface alive between
    // them, then the closing lines "----------------" and endLine.
    void runKeepingInterfaceAlive(const std::function<void(const db::Service::LineHandler &)> &run,
        QPlainTextEdit *logMemo, const QString &endLine);
    void fillTables();
    void restorePlacement();
    void savePlacement();

    std::unique_ptr<Ui::TF_InterBase> ui;
    db::DataSetTableModel *m_rdbFiles = nullptr;
    db::DataSetTableModel *m_shadows = nullptr;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_InterBase *F_InterBase;
