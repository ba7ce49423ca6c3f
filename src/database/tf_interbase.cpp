/*
 * Splits and builds catalogue connection names, and runs the database administration window. The
 * window reads everything through the data module DM: its datasets feed the file, shadow and table
 * views, and its services run backup, restore, validation, statistics and the server log. Each
 * service operation first gets administrator parameters into the shared member ParamStrings
 * through AdminLogin. It then points the service at the server and path that ParseConnectionString
 * derives from the open catalogue's name. Showing the window reopens the table queries and loads
 * the current tab; hiding it saves the position and closes every query the pages opened.
 */
#include "database/tf_interbase.h"

#include "controls/formplacement.h"

#include "database/tdm.h"
#include "keywords/tf_stichwortanalyse.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "session/session.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"
#include "users/tf_universallogin.h"

#include "ui_tf_interbase.h"

#include <QCoreApplication>
#include <QDir>
#include <QEvent>
#include <QHeaderView>
#include <QLocale>
#include <QScopeGuard>
#include <QTreeWidgetItem>

#include <cmath>
#include <memory>

TF_InterBase *F_InterBase = nullptr;

// --- Catalogue names -----------------------------------------------------------------------------

ConnectionParts ParseConnectionString(const QString &name)
{
    // Starts out local with an empty server, which is what any name left over after the two checks
    // below keeps.
    ConnectionParts parts;
    // The check looks for two consecutive backslashes; the parsing below takes them to be the
    // first two characters.
    if (name.contains(QStringLiteral("\\\\"))) {
        // The search starts at index 2 to skip the leading pair. For "\\srv\data\cat.gdb" it finds
        // index 5, which gives server "srv" and path "data\cat.gdb".
        const int end = name.indexOf(QLatin1Char('\\'), 2);
        // A name such as "\\srv" has no backslash after the server, so there is no path to split
        // off.
        if (end < 0)
            throw db::DatabaseError(0,
                QStringLiteral("Ungültiger Datenbankname (kein Pfad nach dem Servernamen): ")
                    + name);
        parts.Protocol = db::Service::NamedPipes;
        parts.ServerName = name.mid(2, end - 2);
        parts.DatabasePath = name.mid(end + 1);
        return parts;
    }
    // A colon right after the first character is a drive letter, not the end of a server name.
    const int colon = name.indexOf(QLatin1Char(':'));
    // A colon at index 1 is taken as a drive letter, so "C:\cat.gdb" stays local, while
    // "host:/data/cat.gdb" (colon at 4) gives TCP/IP with server "host".
    if (colon >= 0 && colon != 1) {
        const int at = name.indexOf(QLatin1Char('@'));
        // When the name has an '@', the cut happens there instead of at the colon. For
        // "host@C:\cat.gdb" this gives SPX, server "host" and path "C:\cat.gdb".
        const int cut = at >= 0 ? at : colon;
        parts.Protocol = at >= 0 ? db::Service::Spx : db::Service::TcpIp;
        parts.ServerName = name.left(cut);
        parts.DatabasePath = name.mid(cut + 1);
        return parts;
    }
    parts.DatabasePath = name;
    return parts;
}

QString BuildConnectionString(db::Service::Protocol protocol, const QString &server,
    const QString &folder, const QString &name)
{
    // The separator is added only to a non-empty folder without a trailing '/' or '\'. An empty
    // folder leaves just the name, and "D:\db" with "cat.gdb" becomes "D:\db" plus the native
    // separator plus "cat.gdb".
    QString f = folder;
    if (!f.isEmpty() && !f.endsWith(QLatin1Char('/')) && !f.endsWith(QLatin1Char('\\')))
        f += QDir::separator();
    switch (protocol) {
    case db::Service::TcpIp:
        return server + QLatin1Char(':') + f + name;
    case db::Service::Spx:
        return server + QLatin1Char('@') + f + name;
    case db::Service::NamedPipes:
        // Produces the form that the named-pipes branch of ParseConnectionString splits again: two
        // backslashes, the server, one backslash, then the path.
        return QStringLiteral("\\\\") + server + QLatin1Char('\\') + f + name;
    case db::Service::Local:
        break;
    }
    // Local, and any protocol value the switch does not list, yields the bare path.
    return f + name;
}

QString ProtocolDisplayText(db::Service::Protocol protocol)
{
    switch (protocol) {
    case db::Service::TcpIp:
        return QStringLiteral("TCP / IP");
    case db::Service::NamedPipes:
        return QStringLiteral("NamedPipes (FIFO)");
    case db::Service::Spx:
        return QStringLiteral("SPX / IPX");
    case db::Service::Local:
        break;
    }
    // Local, and any unlisted protocol value, shows as "local".
    return QStringLiteral("local");
}

namespace {

// The main window's byte-count formatter; without a main window the plain byte count. Sizes
// stay 64-bit here: a catalogue of 2 GiB and more must not show a wrapped figure.
QString fileSizeText(qint64 bytes)
{
    // Falls back to the plain number both when there is no data module and when the hook is unset.
    if (DM && DM->Hooks.FilesizeToString)
        return DM->Hooks.FilesizeToString(bytes);
    return QString::number(bytes);
}

// Appends one line to a memo; the service delivers the lines without their line breaks.
void appendLine(QPlainTextEdit *memo, const QString &line)
{
    // A null memo drops the line silently, so callers may pass no memo at all.
    if (memo)
        memo->appendPlainText(line);
}

// The settings section under which the window position is stored and read.
constexpr const char *kSection = "TF_InterBase";

} // namespace

// --- Window --------------------------------------------------------------------------------------

TF_InterBase::TF_InterBase(QWidget *parent)
    : QDialog(parent)
    , ui(std::make_unique<Ui::TF_InterBase>())
{
    // The generated widgets are copied into public members so that the handlers and other windows
    // can reach them by name.
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_InterBase"));
    L_ServerName = ui->L_ServerName;
    L_Protokoll = ui->L_Protokoll;
    L_Pfad = ui->L_Pfad;
    TS_Interbase = ui->TS_Interbase;
    TS_DabaFiles = ui->TS_DabaFiles;
    ts_DatenbankInfos = ui->ts_DatenbankInfos;
    TS_Shadows = ui->TS_Shadows;
    TS_Backup = ui->TS_Backup;
    TS_Diagnose = ui->TS_Diagnose;
    TS_Statistik = ui->TS_Statistik;
    TS_Login = ui->TS_Login;
    TS_Stichwortindex = ui->TS_Stichwortindex;
    TS_CreateDatabase1 = ui->TS_CreateDatabase1;
    E_PagesAll = ui->E_PagesAll;
    E_SizeAll = ui->E_SizeAll;
    E_PrimaryDatabaseFile = ui->E_PrimaryDatabaseFile;
    E_PageSize = ui->E_PageSize;
    E_Pages = ui->E_Pages;
    E_FileSize = ui->E_FileSize;
    E_ODSVersion = ui->E_ODSVersion;
    TV_Tables = ui->TV_Tables;
    lbl_databaseversion = ui->lbl_databaseversion;
    E_Sicherungsdatei = ui->E_Sicherungsdatei;
    M_Protokoll = ui->M_Protokoll;
    Memo2 = ui->Memo2;
    Memo3 = ui->Memo3;
    Memo4 = ui->Memo4;
    L_StichwortCount = ui->L_StichwortCount;
    L_StichwortRelations = ui->L_StichwortRelations;
    L_StichwortAverage = ui->L_StichwortAverage;
    E_CreateDB = ui->E_CreateDB;
    M_CreateDB = ui->M_CreateDB;
    B_NewFile = ui->B_NewFile;
    B_Backup = ui->B_Backup;
    B_Diagnose = ui->B_Diagnose;
    B_Statistik = ui->B_Statistik;
    B_LoginProtokoll = ui->B_LoginProtokoll;
    B_Stichwortanalyse = ui->B_Stichwortanalyse;
    B_CreateDB = ui->B_CreateDB;
    B_OK = ui->B_OK;

    // The grids get models only when the data module exists; without it they stay empty.
    if (DM) {
        m_rdbFiles = new db::DataSetTableModel(&DM->DS_RDBFiles, this);
        // Shows three columns of the file dataset, with German headers in the same order as the
        // field names.
        m_rdbFiles->setColumns({ QStringLiteral("RDB$FILE_NAME"), QStringLiteral("RDB$FILE_START"),
                                   QStringLiteral("RDB$FILE_LENGTH") },
            { QStringLiteral("Dateiname"), QStringLiteral("Start"), QStringLiteral("Länge") });
        ui->G_RDBFiles->setModel(m_rdbFiles);
        m_shadows = new db::DataSetTableModel(&DM->DS_Shadows, this);
        m_shadows->setColumns({ QStringLiteral("RDB$FILE_NAME"), QStringLiteral("RDB$FILE_START"),
                                  QStringLiteral("RDB$FILE_LENGTH") },
            { QStringLiteral("Dateiname"), QStringLiteral("StartPage"), QStringLiteral("Länge") });
        ui->G_Shadows->setModel(m_shadows);
        for (QTableView *grid : { ui->G_RDBFiles, ui->G_Shadows })
            grid->horizontalHeader()->setStretchLastSection(true);
    }
    TV_Tables->header()->setSectionResizeMode(0, QHeaderView::Stretch);

    connect(B_OK, &QPushButton::clicked, this, &QDialog::accept);
    // Switching tabs loads the newly shown page's data through TS_InterbaseChange.
    connect(TS_Interbase, &QTabWidget::currentChanged, this, [this] { TS_InterbaseChange(); });
    connect(B_NewFile, &QPushButton::clicked, this, [this] { B_NewFileClick(); });
    connect(B_Backup, &QPushButton::clicked, this, [this] { B_BackupClick(); });
    connect(B_Diagnose, &QPushButton::clicked, this, [this] { B_DiagnoseClick(); });
    connect(B_Statistik, &QPushButton::clicked, this, [this] { B_StatistikClick(); });
    connect(B_LoginProtokoll, &QPushButton::clicked, this, [this] { B_LoginProtokollClick(); });
    connect(B_Stichwortanalyse, &QPushButton::clicked, this, [this] { B_StichwortanalyseClick(); });
    connect(B_CreateDB, &QPushButton::clicked, this, [this] { B_CreateDBClick(); });
    // The filter turns a double click on the backup-file field into the file dialog; eventFilter
    // handles it.
    E_Sicherungsdatei->installEventFilter(this);

    // FormCreate runs before the window is registered, and only the first instance becomes
    // F_InterBase.
    FormCreate();
    if (!F_InterBase)
        F_InterBase = this;
}

TF_InterBase::~TF_InterBase()
{
    if (F_InterBase == this)
        F_InterBase = nullptr;
}

void TF_InterBase::FormCreate()
{
    // Each new window opens on the first tab and holds no administrator parameters yet.
    TS_Interbase->setCurrentIndex(0);
    ParamStrings.clear();
}

void TF_InterBase::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // The base handler runs first, so the window already counts as visible when FormShow reaches
    // TS_InterbaseChange.
    FormShow();
}

void TF_InterBase::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    FormHide();
}

bool TF_InterBase::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == E_Sicherungsdatei && event->type() == QEvent::MouseButtonDblClick) {
        E_SicherungsdateiDblClick();
        // Returning true consumes the double click, so the line edit does not handle it as well.
        return true;
    }
    return QDialog::eventFilter(watched, event);
}

void TF_InterBase::FormShow()
{
    say(2, QStringLiteral("[M02 0026] Fenster Datenbank geöffnet"));
    // The saved position is restored before the contents are filled.
    restorePlacement();
    const ConnectionParts parts = catalogueParts();
    L_ServerName->setText(parts.ServerName);
    L_Protokoll->setText(ProtocolDisplayText(parts.Protocol));
    L_Pfad->setText(parts.DatabasePath);
    // The field is prefilled from the catalogue path setting only when it is still empty and the
    // setup window exists.
    if (E_CreateDB->text().isEmpty() && F_Setup)
        E_CreateDB->setText(settings::settingPath(settings::PathSetting::Catalogue));
    // Closing before opening reruns both queries, so every showing lists the current tables, row
    // counts and fields.
    DM->IBQ_Tables.close();
    DM->IBQ_TableFields.close();
    DM->IBQ_Tables.open();
    DM->IBQ_TableFields.open();
    fillTables();
    lbl_databaseversion->setText(
        QString::number(CurrentSession ? CurrentSession->DatabaseVersion : 0));
    // Loads the data of whichever tab is current when the window appears.
    TS_InterbaseChange();
}

void TF_InterBase::FormHide()
{
    // Closes every query that FormShow and the pages may have opened; without a data module there
    // is nothing to close.
    savePlacement();
    if (DM) {
        DM->IBQ_RDBFiles.close();
        DM->IBQ_Shadows.close();
        DM->IBQ_Tables.close();
        DM->IBQ_TableFields.close();
    }
    say(2, QStringLiteral("[M02 0027] Fenster Datenbank geschlossen"));
}

void TF_InterBase::TS_InterbaseChange()
{
    // The pages read the catalogue only while the window is on screen.
    if (!isVisible())
        return;
    // Only the files, shadows and keyword-index tabs load data; the other tabs need nothing on
    // switching.
    QWidget *page = TS_Interbase->currentWidget();
    if (page == TS_DabaFiles)
        DabaFilesShow();
    else if (page == TS_Shadows)
        ShadowsShow();
    else if (page == TS_Stichwortindex)
        TS_StichwortindexShow();
}

void TF_InterBase::fillTables()
{
    // Each table with its row count, its fields as child rows.
    TV_Tables->clear();
    // Maps each trimmed table name to its tree row, so that the field rows of the second query can
    // find their parent.
    QHash<QString, QTreeWidgetItem *> tables;
    db::Dataset &t = DM->IBQ_Tables;
    for (t.first(); !t.eof(); t.next()) {
        // The name is trimmed so that it compares equal to the trimmed table name of each field
        // row below.
        const QString name
            = t.fieldByName(QStringLiteral("RDB$RELATION_NAME")).asString().trimmed();
        auto *row = new QTreeWidgetItem(
            TV_Tables, { name, t.fieldByName(QStringLiteral("ANZ")).asString() });
        tables.insert(name, row);
    }
    // Leaves each dataset at its first record after the scan.
    t.first();
    db::Dataset &f = DM->IBQ_TableFields;
    for (f.first(); !f.eof(); f.next()) {
        const QString table
            = f.fieldByName(QStringLiteral("RDB$RELATION_NAME")).asString().trimmed();
        // A field whose table is not in the table query finds no parent and is left out.
        if (QTreeWidgetItem *parent = tables.value(table))
            new QTreeWidgetItem(
                parent, { f.fieldByName(QStringLiteral("RDB$FIELD_NAME")).asString().trimmed() });
    }
    f.first();
}

// --- Files, shadows, secondary file --------------------------------------------------------------

void TF_InterBase::DabaFilesShow()
{
    db::Dataset &files = DM->IBQ_RDBFiles;
    if (!files.active())
        files.open();
    // The allocated pages cover all database files. The primary file's share is what remains after
    // subtracting each secondary file's length. With 10000 pages allocated and secondary files of
    // 3000 and 2000 pages, that leaves 5000 pages.
    const qint64 allocated = DM->IBDatabaseInfo1.allocatedPages();
    qint64 primaryPages = allocated;
    // Controls stay disabled during the scan, and the catch re-enables them before rethrowing, so
    // an error cannot leave the grid frozen.
    files.disableControls();
    try {
        for (files.first(); !files.eof(); files.next())
            primaryPages -= files.fieldByName(QStringLiteral("RDB$FILE_LENGTH")).asInteger();
        files.first();
    } catch (...) {
        files.enableControls();
        throw;
    }
    files.enableControls();

    // Sizes are computed in 64 bits. Continuing the example with a 4096-byte page, the primary
    // file shows 5000 × 4096 = 20480000 bytes.
    const qint64 pageSize = DM->IBDatabaseInfo1.pageSize();
    E_PrimaryDatabaseFile->setText(DM->DB_Bild.databaseName());
    E_PageSize->setText(QString::number(pageSize));
    // The ODS version is formatted for the current locale, for example with a decimal comma.
    E_ODSVersion->setText(QLocale().toString(DM->IBDatabaseInfo1.odsVersion()));
    E_Pages->setText(QString::number(primaryPages));
    E_FileSize->setText(fileSizeText(primaryPages * pageSize));
    E_PagesAll->setText(QString::number(allocated));
    E_SizeAll->setText(fileSizeText(pageSize * allocated));
    say(2, QStringLiteral("[M02 0029] Register Datenbank Dateien + Größe angezeigt"));
}

void TF_InterBase::ShadowsShow()
{
    // The shadow grid shows the dataset through its model, so opening it once is enough; it stays
    // open until the window hides.
    if (!DM->IBQ_Shadows.active())
        DM->IBQ_Shadows.open();
    say(2, QStringLiteral("[M02 0028] Register Shadows angezeigt"));
}

void TF_InterBase::B_NewFileClick()
{
    // The split cannot be undone, so the question offers a way out.
    if (dialogs::MessageDlg(QStringLiteral("Datenbank wirklich teilen? Diese Aktion kann nicht "
                                           "rückgängig gemacht werden!"),
            dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
        != dialogs::Answer::Ok)
        return;
    // The split goes ahead only when the database reports exactly one attached user name.
    if (DM->IBDatabaseInfo1.attachedUserNames().size() == 1) {
        say(1, QStringLiteral("[M02 0030] manuelles Teilen der Datenbank angefordert"));
        // Without a connected function nothing is split, but the file list below is reloaded
        // anyway.
        if (MakeNewDataBaseFile)
            MakeNewDataBaseFile();
        // Closing forces DabaFilesShow to reopen the file query, so a newly added file appears in
        // the list.
        DM->IBQ_RDBFiles.close();
        DabaFilesShow();
    } else {
        say(0,
            QStringLiteral(
                "[E02 0006] Datenbank kann nur im Singelusermode als \"SYSDBA\" geteilt werden"));
        dialogs::MessageDlg(
            QStringLiteral("Datenbank kann nur im Singleusermode als \"SYSDBA\" geteilt werden"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    }
}

// --- Administrator login and services ------------------------------------------------------------

bool TF_InterBase::LoginSYSDBA(QStringList &ParamStrings)
{
    // The user name comes from the session when there is one, otherwise from the connection, and
    // is compared in upper case.
    const QString user = CurrentSession ? CurrentSession->User_Name : DM->DB_Bild.userName();
    if (user.toUpper() == QStringLiteral("SYSDBA")) {
        // A SYSDBA user reuses the open connection's own parameters, so no dialog is shown.
        ParamStrings = DM->DB_Bild.params();
        return true;
    }
    // The shared login window is used when it exists; otherwise a temporary one is created and
    // destroyed on return.
    std::unique_ptr<TF_UniversalLogin> own;
    TF_UniversalLogin *login = F_UniversalLogin;
    if (!login) {
        own = std::make_unique<TF_UniversalLogin>();
        login = own.get();
    }
    // On cancel the output parameter is left unchanged.
    if (dialogs::ExecModal(login) != QDialog::Accepted)
        return false;
    ParamStrings = login->LoginParams;
    return true;
}

bool TF_InterBase::AdminLogin(const QString &code, const QString &failure, bool warn)
{
    // Fills the member ParamStrings, which each service then receives through setParams.
    if (LoginSYSDBA(ParamStrings))
        return true;
    if (warn)
        dialogs::MessageDlg(failure, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
    say(0, code + QLatin1Char(' ') + failure);
    return false;
}

ConnectionParts TF_InterBase::catalogueParts() const
{
    // The name is parsed again on every call; a malformed named-pipes name raises DatabaseError
    // here.
    return ParseConnectionString(DM->DB_Bild.databaseName());
}

void TF_InterBase::aimService(db::Service &service, bool withDatabase) const
{
    const ConnectionParts parts = catalogueParts();
    service.setProtocol(parts.Protocol);
    service.setServerName(parts.ServerName);
    // Without the database the name is set empty, so the caller can set it itself, as the restore
    // does.
    service.setDatabaseName(withDatabase ? parts.DatabasePath : QString());
}

void TF_InterBase::runKeepingInterfaceAlive(
    const std::function<void(const db::Service::LineHandler &)> &run, QPlainTextEdit *logMemo,
    const QString &endLine)
{
    // The user interface runs between the lines; meanwhile no other handler may use the
    // services or take the catalogue connection away from under the running one.
    const QList<QPushButton *> buttons { B_Backup, B_Diagnose, B_Statistik, B_LoginProtokoll,
        B_NewFile };
    // Covers the five buttons that start a service or a split. The scope guard enables them again
    // even when the run throws.
    for (QPushButton *b : buttons)
        b->setEnabled(false);
    const auto enableAgain = qScopeGuard([&buttons] {
        for (QPushButton *b : buttons)
            b->setEnabled(true);
    });
    // Before each line is appended the screen is allowed to catch up, which keeps the window
    // responsive during a long run.
    run([logMemo](const QString &line) {
        dialogs::LetScreenCatchUp();
        appendLine(logMemo, line);
    });
    // The closing lines are written only when the run returns normally; an exception skips them.
    appendLine(logMemo, QStringLiteral("----------------"));
    appendLine(logMemo, endLine);
}

void TF_InterBase::backupdatabase(const QString &destfile, QPlainTextEdit *logMemo)
{
    // A refused login here is only logged; no warning box is shown.
    if (!AdminLogin(QStringLiteral("[E02 0002]"),
            QStringLiteral("Datensicherung: Login als SYSDBA fehlgeschlagen"), false))
        return;
    db::BackupService &service = DM->IBBackupService1;
    // The parameters come from the member that AdminLogin has just filled, and they must be set
    // before the service runs.
    service.setParams(ParamStrings);
    say(0, QStringLiteral("[M02 0018] Datensicherung gestartet -->") + destfile);
    aimService(service, true);
    // Repaints the protocol memo right away, before the long run begins.
    M_Protokoll->repaint();
    service.setVerbose(true);
    // On this workstation's engine a bare file name lies in the application data folder; a
    // server resolves its own names.
    service.setBackupFile(
        catalogueParts().ServerName.isEmpty() ? paths::settingPath(destfile) : destfile);

    runKeepingInterfaceAlive(
        [&service](const db::Service::LineHandler &onLine) { service.run(onLine); }, logMemo,
        QStringLiteral("Backup beendet  "));
    // Logged only when the run ends without an exception.
    say(0, QStringLiteral("[M02 0019] Datensicherung erfolgt"));
}

void TF_InterBase::restoredatabase(
    const QString &sourcefile, const QString &destfile, QPlainTextEdit *logMemo)
{
    if (!AdminLogin(QStringLiteral("[E02 0002]"),
            QStringLiteral("Restore: Login als SYSDBA fehlgeschlagen"), false))
        return;
    db::RestoreService &service = DM->IBRestoreService1;
    service.setParams(ParamStrings);
    say(0, QStringLiteral("[M02 00xx] Restore gestartet -->") + destfile);
    // The service is aimed without a database, because the restore's target is destfile, which is
    // set next.
    aimService(service, false);
    // As with the backup, a local engine resolves both the target and the source file in the
    // application data folder.
    const bool local = catalogueParts().ServerName.isEmpty();
    service.setDatabaseName(local ? paths::settingPath(destfile) : destfile);
    service.setBackupFile(local ? paths::settingPath(sourcefile) : sourcefile);
    service.setVerbose(true);

    runKeepingInterfaceAlive(
        [&service](const db::Service::LineHandler &onLine) { service.run(onLine); }, logMemo,
        QStringLiteral("Restore beendet "));
    say(0, QStringLiteral("[M02 0019] Restore erfolgt"));
}

void TF_InterBase::B_BackupClick()
{
    // Each backup starts with an empty protocol.
    M_Protokoll->clear();
    backupdatabase(E_Sicherungsdatei->text(), M_Protokoll);
}

void TF_InterBase::E_SicherungsdateiDblClick()
{
    // The dialog opens at the current name resolved in the settings folder; cancelling returns an
    // empty string and leaves the field as it was.
    const QString file = dialogs::DialogService::instance().saveFile(QString(),
            paths::settingPath(E_Sicherungsdatei->text()),
            QStringLiteral("Datenbanksicherung (*.gbk);;Alle Dateien (*)"), this);
    if (!file.isEmpty())
        E_Sicherungsdatei->setText(file);
}

void TF_InterBase::B_DiagnoseClick()
{
    if (!AdminLogin(QStringLiteral("[E02 0003]"),
            QStringLiteral("Diagnose: Login als SYSDBA fehlgeschlagen"), false))
        return;
    db::ValidationService &service = DM->IBValidationService1;
    service.setParams(ParamStrings);
    say(0, QStringLiteral("[M02 0020] Datenbankdiagnose gestartet"));
    Memo2->clear();
    const ConnectionParts parts = catalogueParts();
    // The full validation needs the database to itself.
    DM->DB_Bild.close();

    // Reopens the connection, starts a transaction unless one is running, and emits
    // CatalogueReopened so that listeners can reattach. It runs both after success and before an
    // error is rethrown.
    const auto reconnect = [] {
        DM->DB_Bild.open();
        if (!DM->T_Bild.inTransaction())
            DM->T_Bild.start();
        Q_EMIT DM->CatalogueReopened();
    };
    try {
        service.setProtocol(parts.Protocol);
        service.setServerName(parts.ServerName);
        service.setDatabaseName(parts.DatabasePath);
        // A healthy database gives no output at all; a lone empty line means the same.
        bool anyText = false;
        // anyText turns true at the first non-empty line. A run that delivers only "" therefore
        // still ends with "Keine Fehler festgestellt".
        service.run([this, &anyText](const QString &line) {
            anyText = anyText || !line.isEmpty();
            Memo2->appendPlainText(line);
        });
        if (!anyText)
            Memo2->appendPlainText(QStringLiteral("Keine Fehler festgestellt"));
        Memo2->appendPlainText(QStringLiteral("-------------------------"));
        Memo2->appendPlainText(QStringLiteral("Diagnose beendet  "));
        say(0, QStringLiteral("[M02 0021] Datenbankdiagnose beendet"));
    } catch (...) {
        reconnect();
        throw;
    }
    reconnect();
}

void TF_InterBase::B_StatistikClick()
{
    if (!AdminLogin(QStringLiteral("[E02 0004]"),
            QStringLiteral("Datenbank Statistik: Login als SYSDBA fehlgeschlagen"), true))
        return;
    db::StatisticsService &service = DM->IBStatisticalService1;
    service.setParams(ParamStrings);
    say(1, QStringLiteral("[M02 0022] Datenbankstatistik gestartet"));
    Memo3->clear();
    aimService(service, true);
    // Lines go straight into the memo; unlike backup and restore, the buttons stay enabled and no
    // event processing happens between lines.
    service.run([this](const QString &line) { Memo3->appendPlainText(line); });
    Memo3->appendPlainText(QStringLiteral("----------------"));
    Memo3->appendPlainText(QStringLiteral("Statistik beendet  "));
    say(1, QStringLiteral("[M0 0023] Datenbankstatistik beendet"));
}

void TF_InterBase::B_LoginProtokollClick()
{
    if (!AdminLogin(QStringLiteral("[E02 0005]"),
            QStringLiteral("Login Protokoll: Login als SYSDBA fehlgeschlagen"), true))
        return;
    db::LogService &service = DM->IBLogService1;
    service.setParams(ParamStrings);
    say(2, QStringLiteral("[M02 0024] Loginprotokoll start"));
    Memo4->clear();
    // The log service is aimed at the server only, with the database name cleared.
    aimService(service, false);
    service.run([this](const QString &line) { Memo4->appendPlainText(line); });
    say(2, QStringLiteral("[M02 0025] Loginprotokoll beendet"));
}

// --- Keyword index -------------------------------------------------------------------------------

void TF_InterBase::TS_StichwortindexShow()
{
    // Uses the shared simple query and closes it before and after each count, so it is left closed
    // for other users.
    db::Query &q = DM->IBQ_simple;
    const auto count = [&q](const char *table) {
        q.close();
        q.setSql(QStringList { QStringLiteral("Select count(*) from ") + QLatin1String(table) });
        q.open();
        // Reads the count(*) column under the field name COUNT.
        const int n = q.fieldByName(QStringLiteral("COUNT")).asInteger();
        q.close();
        return n;
    };
    const int words = count("Stichwortindex");
    const int pictures = count("Bilder");
    const int links = count("Bild_2_Swi");
    L_StichwortCount->setText(QString::number(words));
    L_StichwortRelations->setText(QString::number(links));
    // Two decimals are all a mean of words per picture says ("10,67", not "10,6666666666667").
    L_StichwortAverage->setText(pictures > 0
            ? QLocale().toString(std::round(100.0 * links / pictures) / 100.0, 'g', 15)
            : QStringLiteral("0"));
}

void TF_InterBase::B_StichwortanalyseClick()
{
    // Uses the shared analysis window when it exists, otherwise a temporary one that lives only
    // for this call.
    std::unique_ptr<TF_StichwortAnalyse> own;
    TF_StichwortAnalyse *analyse = F_StichwortAnalyse;
    if (!analyse) {
        own = std::make_unique<TF_StichwortAnalyse>();
        analyse = own.get();
    }
    analyse->Analyse(this);
    // Refreshes the figures afterwards, since the analysis may have changed the index.
    TS_StichwortindexShow();
}

// --- New catalogue -------------------------------------------------------------------------------

void TF_InterBase::B_CreateDBClick()
{
    M_CreateDB->clear();
    // The data module creates the catalogue named in the field and reports its progress line by
    // line into the memo.
    DM->CreateDatabase(
        E_CreateDB->text(), [this](const QString &line) { M_CreateDB->appendPlainText(line); });
}

// --- Placement (position only) -------------------------------------------------------------------

void TF_InterBase::restorePlacement()
{
    // Only the position is restored, not the size, under the section in kSection.
    RestoreFormPlacement(this, QString::fromLatin1(kSection), Placement::PositionOnly);
}

void TF_InterBase::savePlacement()
{
    SaveFormPlacement(this, QString::fromLatin1(kSection), Placement::PositionOnly);
}
