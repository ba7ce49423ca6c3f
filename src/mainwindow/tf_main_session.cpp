// The session opening: login, schema update, shared settings, rights and the datasets every
// browsing mode needs. It runs at the first showing of the main window and again, called
// directly, after a switch of configuration, a change of database and a relocation.
#include "mainwindow/tf_main.h"
#include "metadata/txmlinspector.h"

#include "app/commandline.h"
#include "archive/archivejournal.h"
#include "controls/formplacement.h"
#include "database/columntext.h"
#include "database/tdm.h"
#include "importer/archivedirectory.h"
#include "platform/db/connection.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "platform/settings/inifile.h"
#include "platform/settings/registry.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"
#include "users/tf_login.h"
#include "users/userrights.h"
#include "viewer/tf_hires.h"

#include <QAbstractSpinBox>
#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTextEdit>

#include <exception>
#include <optional>
#include <utility>

namespace {

const char *const kFormShowHook = "FormShowHook";

// A new account's archive: the program makes the archive root when it lies in the application
// data folder (the default "./Archiv" does) and the catalogue has no archive directory yet, as
// the first start makes the catalogue there. A root that goes missing once the archive has
// directories (an unplugged disk, a changed setting) is not made again behind the user's back:
// the import and the archive structure window report it.
void makeArchiveRootOnFirstUse()
{
    const QString root = archive::ArchiveRoot();
    if (root.isEmpty() || QFileInfo(root).exists() || !root.startsWith(paths::appDataDir()))
        return;
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(QStringLiteral("select count(*) from DIRECTORIES"));
    q.execQuery();
    const int directories = q.field(0).asInteger();
    q.close();
    if (directories != 0)
        return;
    if (archive::MakeArchiveRoot(root))
        say(0, QStringLiteral("[M01 0170] Archivordner angelegt: ") + root);
    else
        say(0, QStringLiteral("[E01 0037] Archivordner konnte nicht angelegt werden: ") + root);
}

// Runs the session opening once, after the first showing, from the event loop: a login that is
// cancelled closes the main window, and that can only end a running loop.
class FormShowHook : public QObject
{
public:
    explicit FormShowHook(TF_Main *main)
        : QObject(main)
        , m_main(main)
    {
        setObjectName(QLatin1String(kFormShowHook));
        main->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override
    {
        if (watched == m_main && event->type() == QEvent::Show && !m_queued) {
            m_queued = true;
            QMetaObject::invokeMethod(m_main, [main = m_main] { main->FormShow(); },
                Qt::QueuedConnection);
        }
        return false;
    }

private:
    TF_Main *m_main;
    bool m_queued = false;
};

// The settings window may not exist (a tool or a test without it): then the read default holds.
QString settingText(QLineEdit *TF_Setup::*edit, const QString &fallback)
{
    return F_Setup ? (F_Setup->*edit)->text() : fallback;
}

bool settingChecked(QCheckBox *TF_Setup::*box, bool fallback)
{
    return F_Setup ? (F_Setup->*box)->isChecked() : fallback;
}

// Read-only for every kind of edit control; anything else is disabled instead. A control bound
// to a field is switched through its link, which would otherwise undo it at the next row.
void setEditable(QWidget *w, bool editable)
{
    if (!w)
        return;
    if (auto *link = w->findChild<db::FieldLink *>(QString(), Qt::FindDirectChildrenOnly))
        link->setReadOnly(!editable);
    else if (auto *inspector = qobject_cast<TXMLInspector *>(w))
        inspector->setReadOnly(!editable);
    else if (auto *e = qobject_cast<QLineEdit *>(w))
        e->setReadOnly(!editable);
    else if (auto *e = qobject_cast<QTextEdit *>(w))
        e->setReadOnly(!editable);
    else if (auto *e = qobject_cast<QPlainTextEdit *>(w))
        e->setReadOnly(!editable);
    else if (auto *e = qobject_cast<QAbstractSpinBox *>(w))
        e->setReadOnly(!editable);
    else
        w->setEnabled(editable);
}

std::optional<UserRow> userRowOf(db::Dataset &users, const QString &userName)
{
    if (!users.locate(QStringLiteral("UT_USERNAME"), userName, db::Dataset::CaseInsensitive))
        return std::nullopt;
    UserRow row;
    row.UT_ID = users.fieldByName(QStringLiteral("UT_ID")).asInteger();
    const db::Field group = users.fieldByName(QStringLiteral("UT_UGMAIN_ID"));
    if (!group.isNull())
        row.UT_UGMAIN_ID = group.asInteger();
    row.UT_A_SETUP = users.fieldByName(QStringLiteral("UT_A_SETUP")).asString();
    row.UT_A_VIEWALL = users.fieldByName(QStringLiteral("UT_A_VIEWALL")).asString();
    row.UT_A_ERASE = users.fieldByName(QStringLiteral("UT_A_ERASE")).asString();
    row.UT_A_ERASEALL = users.fieldByName(QStringLiteral("UT_A_ERASEALL")).asString();
    row.UT_A_ARCHIVSTRUKTUR = users.fieldByName(QStringLiteral("UT_A_ARCHIVSTRUKTUR")).asString();
    row.UT_A_INSERT = users.fieldByName(QStringLiteral("UT_A_INSERT")).asString();
    row.UT_A_USERADMIN = users.fieldByName(QStringLiteral("UT_A_USERADMIN")).asString();
    return row;
}

// Whether the machine hive's base key can be opened with full access (it is not created here).
bool machineKeyWritable()
{
    try {
        return registry::Key::open(registry::Root::LocalMachine,
                   QStringLiteral("\\Software\\Pixelhorst"), registry::Access::Write, false)
            .has_value();
    } catch (const std::exception &) {
        return false;
    }
}

// --- Call sites of main-window parts that are built separately ------------------------------

// The schema choice of the main window and of the XML-defaults window follow IBDS_XSD
// (JvDBSearchComboBox1Change of both).
void refreshSchemaChoices(TF_Main &main)
{
    main.RefreshSchemaChoices();
}

// First opening: the scanner sources (InsertTwainDevices, when the user may insert), no scanned
// picture pending, JPEG quality 100 of the off-screen image object.
void firstOpeningScannerAndImage(TF_Main &main)
{
    if (main.User_Allow_Insert)
        main.InsertTwainDevices();
    main.New_TwainPicture = false;
}

// The image library's optional format plug-ins, the frame grabber counting in frames and the
// EXIF orientation of the main preview and the thumbnail view.
void prepareImageViews() { }

// The look of the thumbnail view (flat, black, no borders, gaps of 2) and the full-size
// viewer's EXIF orientation by CB_HiResEXIF.
void prepareThumbnailView(bool viewerFollowsExif)
{
    if (F_HiRes)
        F_HiRes->EXIFAutoOrientation = viewerFollowsExif;
}

} // namespace

QString TF_Main::SessionDatabaseName() const
{
    return settings::settingPath(settings::PathSetting::Catalogue);
}

void TF_Main::SetSessionActionEnabled(const QString &Name, bool Enabled)
{
    if (auto *action = findChild<QAction *>(Name))
        action->setEnabled(Enabled);
    // The viewer's turns follow the same rights as the main window's.
    else if (auto *viewerAction = F_HiRes ? F_HiRes->findChild<QAction *>(Name) : nullptr)
        viewerAction->setEnabled(Enabled);
}

void TF_Main::HookFormShow()
{
    if (!findChild<QObject *>(QLatin1String(kFormShowHook), Qt::FindDirectChildrenOnly))
        new FormShowHook(this);
}

void TF_Main::FormShow()
{
    say(2, QStringLiteral("[M01 0151] TF_Main.FormShow: Start"));
    // Later showings of the window do not open a session again.
    if (QObject *hook = findChild<QObject *>(QLatin1String(kFormShowHook))) {
        removeEventFilter(hook);
        hook->deleteLater();
    }
    say(0, QStringLiteral("[M01 0138] Hauptformular anzeigen"));
    if (DM->DB_Bild.connected()) {
        // A re-opening keeps what the user changed in the current picture.
        PostPictureEdits(true);
        DM->DB_Bild.close();
    }
    DM->DB_Bild.setDatabaseName(SessionDatabaseName());
    for (const char *name : { "A_Userverwaltung", "A_Usergroups", "A_Password" })
        if (auto *action = findChild<QAction *>(QLatin1String(name)))
            action->setVisible(true);

    // Login: the remembered one at a re-opening, the switches -u and -p at the first one.
    bool loginCancelled = false;
    {
        TF_Login login(this);
        QString user;
        QString password;
        if (gestartet) {
            user = User_Name;
            password = User_Password;
        } else {
            const QString cmdLine = ProcessCommandLine();
            user = CmdLineSwitchValue(cmdLine, QStringLiteral("-u"));
            if (!user.isEmpty())
                password = CmdLineSwitchValue(cmdLine, QStringLiteral("-p"));
        }
        if (user.isEmpty() || !login.Login(user, password, true))
            dialogs::ExecModal(&login);
        loginCancelled = login.result() != QDialog::Accepted;
    }
    // A session without catalogue has the settings right alone, whatever the one before had;
    // a cancelled login (a user the catalogue refused, for one) has no right at all.
    if (!DM->DB_Bild.connected()) {
        if (loginCancelled)
            ApplyNoRights();
        else
            ApplySettingsOnlyRights();
    }

    std::exception_ptr failure;
    if (DM->DB_Bild.connected()) {
        try {
            say(0, QStringLiteral("[M01 0136] Test auf Datenbankupdates"));
            DM->update();
            say(0, QStringLiteral("[M01 0137] Globales Setup lesen"));
            DM->ReadGlobalSetup();

            // The picture controls and the thumbnail view follow DS_AlleBilder; bound before
            // the rights, which make some of them read-only through their links.
            BindPictureDataSource();
            DM->IBDS_User.close();
            DM->IBDS_User.open();
            ApplyUserRights();

            DM->IBDS_BildInsert.close();
            DM->IBDS_BildInsert.open();
            // The panel's picture name is the series of the pictures it names.
            LimitEditToColumns(
                E_PicName, { { QStringLiteral("BILDER"), QStringLiteral("B_BILDSERIE") } });
            DM->IBDS_Dirs.close();
            DM->IBDS_Dirs.open();
            SettlePendingImports();
            archive::SettleInterruptedArchiveWork();
            DM->IBDS_XSD.close();
            DM->IBDS_XSD.open();
            if (!DM->IBDS_XSD.eof()) {
                DM->IBDS_XSD.locate(QStringLiteral("XS_ID"),
                    settingText(&TF_Setup::E_XSDID, QStringLiteral("0")).toInt());
                LayOutImportDefaults(
                    settingChecked(&TF_Setup::CB_StrukturierteStichworte, false));
                refreshSchemaChoices(*this);
            }

            DM->IBDS_NeueBilder.paramByName(QStringLiteral("User")).setValue(User_Name.toUpper());
            DM->IBDS_NeueBilder.paramByName(QStringLiteral("Access"))
                .setValue(User_Allow_ViewAll ? QStringLiteral("Y") : QStringLiteral("N"));
            DM->IBDS_NeueBilder.paramByName(QStringLiteral("UserID")).setValue(User_ID);
            say(2, QStringLiteral("[M01 0086] Neue Bilder zählen: Start"));
            neueBilder = DM->QueryCountRecords(DM->IBDS_NeueBilder);
            say(2, QStringLiteral("[M01 0086] Neue Bilder zählen: Beendet"));

            makeArchiveRootOnFirstUse();
            Active_Directory = GetActiveDirectory();
            ShowNewPicturesCount();
            SetStatusText(2, DM->DB_Bild.userName().toUpper());
            // The catalogue's name, also after a session that had none.
            SetStatusText(5, SessionDatabaseName());
            if (!gestartet)
                firstOpeningScannerAndImage(*this);
        } catch (...) {
            failure = std::current_exception();
        }
    }

    // These steps run whether or not the catalogue could be opened.
    // The window goes where it was last time when the program starts; a re-opening leaves it
    // where and as large as the user has it now.
    if (!std::exchange(gestartet, true))
        RestoreFormPlacement(this, QStringLiteral("TF_Main"));
    say(1, QStringLiteral("[M01 0087] Programm gestartet"));
    SessionID = WS_Name + QLatin1Char('_') + User_Name;
    say(2, QStringLiteral("[M01 0072] Session ID erzeugt:") + SessionID);
    prepareImageViews();
    if (noregistry)
        SetSessionActionEnabled(QStringLiteral("A_SetupNeu"), false);
    A_HinweiseZeigenExecute();
    if (failure)
        std::rethrow_exception(failure);

    // The keyword tree and the thumbnail view need the catalogue; a session without one (setup
    // only, or a login cancelled while the program closes) leaves them alone.
    if (DM->DB_Bild.connected()) {
        if (!DM->IBDS_AddWordsTree.active())
            DM->IBDS_AddWordsTree.open();
        DM->IBDS_AddWordsTree.locate(
            QStringLiteral("KWT_ID"), settingText(&TF_Setup::E_KWT_ID, QStringLiteral("0")).toInt());
        KeyWordTreeChanged = false;
        prepareThumbnailView(settingChecked(&TF_Setup::CB_HiResEXIF, true));
        Q_EMIT DM->CatalogueReopened();
    }
    say(2, QStringLiteral("[M01 0152] TF_Main.FormShow: Ende"));
}

void TF_Main::ApplyUserRights()
{
    User_Allow_ViewArchiv = false;
    User_Allow_Setup = false;
    const std::optional<UserRow> row = userRowOf(DM->IBDS_User, User_Name);
    ApplyRights(*this, RightsOf(User_Name, row, ODS_Version));
    if (User_Name.toUpper() == QLatin1String("SYSDBA"))
        say(2, QStringLiteral("[M01 0075] Benutzerrechte einstellen: SYSDBA"));
    else if (row)
        say(2, QStringLiteral("[M01 0076] Benutzerrechte einstellen: ") + User_Name);
    else
        say(2, QStringLiteral("[M01 0077] Benutzerrechte einstellen: GAST"));
    say(2, QStringLiteral("[M01 0078] Benutzerrechte zugewiesen"));
    EnableSessionActions(true);
}

void TF_Main::ApplyNoRights()
{
    ApplyRights(*this, UserRights {});
    EnableSessionActions(false);
}

void TF_Main::ApplySettingsOnlyRights()
{
    UserRights setupOnly;
    setupOnly.Setup = true;
    ApplyRights(*this, setupOnly);
    EnableSessionActions(false);
}

void TF_Main::EnableSessionActions(bool Connected)
{
    // Set both ways: after a re-opening as another user, or without a catalogue, an action must
    // not keep the right of the session before.
    SetSessionActionEnabled(QStringLiteral("A_Programmeinstellungen"), User_Allow_Setup);
    SetSessionActionEnabled(QStringLiteral("A_XSDShow"), User_Allow_Setup && Connected);
    SetSessionActionEnabled(QStringLiteral("A_Userverwaltung"), User_Allow_UserAdmin);
    SetSessionActionEnabled(QStringLiteral("A_Usergroups"), User_Allow_UserAdmin);
    SetSessionActionEnabled(QStringLiteral("A_Password"), Connected);
    // Without a catalogue there is nothing to browse.
    for (const char *name : { "A_ModeAllPics", "A_ModeNewPics", "A_ModeSearchPic", "A_GPXTracks" })
        SetSessionActionEnabled(QLatin1String(name), Connected);
    // Storing a track, or a picture's position from one, writes into the catalogue.
    for (const char *name : { "A_ImportGPX", "A_GeoreferenceSinglePicture" })
        SetSessionActionEnabled(QLatin1String(name), Connected && User_Allow_Insert);
    SetSessionActionEnabled(QStringLiteral("A_SetupNeu"), User_Allow_Setup && machineKeyWritable());
    // A relocation sends the whole installation or replaces it.
    SetSessionActionEnabled(QStringLiteral("A_Relocate"), User_Allow_Setup);
    SetSessionActionEnabled(QStringLiteral("A_Struktur"), User_Allow_ViewArchiv);
    SetSessionActionEnabled(QStringLiteral("A_Datenbank"), User_Allow_ViewArchiv);

    const bool insert = User_Allow_Insert;
    for (const char *name : { "A_Datei_CDImport", "A_import", "A_Open", "A_Stichworte", "A_F5",
             "A_F6", "A_F7", "A_F8", "A_F9", "A_F10", "A_F11", "A_F12", "A_RotateLeft",
             "A_RotateRight", "A_DrehenLinks", "A_DrehenRechts" })
        SetSessionActionEnabled(QLatin1String(name), insert);
    if (auto *pollen = findChild<QWidget *>(QStringLiteral("TB_Pollen")))
        pollen->setEnabled(insert);
    for (const char *name : { "DBM_KeyWord", "XMLInspector1", "DBEdit2", "DBEdit3" })
        setEditable(findChild<QWidget *>(QLatin1String(name)), insert);
    if (auto *vorgaben = findChild<QWidget *>(QStringLiteral("P_Vorgaben")))
        vorgaben->setVisible(insert);
    say(2,
        insert ? QStringLiteral("[M01 0079] Bildschirm und Menue einrichten - Einfügen erlaubt")
               : QStringLiteral(
                   "[M01 0080] Bildschirm und Menue einrichten - Einfügen nicht erlaubt"));

    if (auto *own = findChild<QCheckBox *>(QStringLiteral("CB_EigeneBilderSchnell")))
        own->setChecked(!User_Allow_ViewAll);
}
