#pragma once

#include "platform/db/query.h"
#include "settings/settingpaths.h"
#include "settings/settingstable.h"
#include "settings/setupstore.h"
#include "settings/sntpclient.h"
#include "ui_tf_setup.h"

#include <QDialog>
#include <QHash>
#include <QPointer>
#include <QString>
#include <QVariant>

#include <optional>

class TGetTimeThread;

// The settings window. Its controls are the program's in-memory copy of every machine and shared
// setting: other windows read a setting from its control. The whole set is read into the controls
// at start and at a configuration switch, and written back when the user confirms the window,
// when the data module closes a connected catalogue, after the archive tree is re-created and by
// the relocation. The single-value store functions are usable before the window exists; the
// methods of the same names here forward to them.
class TF_Setup : public QDialog, public Ui::TF_Setup
{
    Q_OBJECT

public:
    using Root = BaseKey;

    explicit TF_Setup(QWidget *parent = nullptr);
    ~TF_Setup() override;

    // --- Whole set ---
    void readsetup();
    void ReadSetupType(Root BaseKey);
    void writesetup();
    // Loads the shared rows of owner "GLOBAL" into the controls, in table order, with the work
    // that follows some of them; the data module calls this when a catalogue has been opened.
    void ReadGlobalSettings();
    // One shared row into its control.
    void ReadGlobalRow(const setuptable::Setting &row);

    // Builds the main window's menu of named configurations (registry mode only).
    void MakeSetupTypes();
    // Copies the values of one configuration key into a new key, under both roots.
    static void CopyKey(const QString &SourceKey, const QString &DestKey);

    void UseDatabaseElements(bool status);
    void SetStatus4AlternateLocations(bool AStatus);

    // --- Single values (forwarded to the settings store) ---
    QString GetCurrentRegKey() const;
    bool KeyValid(Root BaseKey, const QString &Key) const;
    bool SetupReadBool(Root BaseKey, const QString &KeyName, bool Default) const;
    int SetupReadInteger(Root BaseKey, const QString &KeyName, int Default) const;
    QString SetupReadString(Root BaseKey, const QString &KeyName, const QString &Default) const;
    void SetupWriteString(Root BaseKey, const QString &KeyName, const QString &Value);
    void SetupWriteBool(Root BaseKey, const QString &KeyName, bool Value);
    void SetupWriteInteger(Root BaseKey, const QString &KeyName, int Value);
    QString GlobalSetupReadString(const QString &FieldName, const QString &UserName,
                                  const QString &Default) const;
    int GlobalSetupReadInteger(const QString &FieldName, const QString &UserName,
                               int Default) const;
    bool GlobalSetupReadBoolean(const QString &FieldName, const QString &UserName,
                                bool Default) const;
    void GlobalSetupWriteString(const QString &FieldName, const QString &FieldValue,
                                const QString &UserName);
    void GlobalSetupWriteInteger(const QString &FieldName, int FieldValue,
                                 const QString &UserName);
    void GlobalSetupWriteBoolean(const QString &FieldName, bool FieldValue,
                                 const QString &UserName);

    // --- Path settings (the one way to them; see settings/settingpaths.h) ---
    // The path the setting names: relative text lies in the application data folder.
    QString settingPath(settings::PathSetting which) const;
    // Sets the setting's text as the user would type it.
    void setSettingPath(settings::PathSetting which, const QString &text);

    // --- Generic access to the control of a table row ---
    QObject *controlOf(const setuptable::Setting &row) const;
    // String -> QString, Integer -> int, booleans -> bool, Lines -> QStringList. An invalid
    // QVariant when the control does not exist (a main-window control not built).
    QVariant controlValue(const setuptable::Setting &row) const;
    void setControlValue(const setuptable::Setting &row, const QVariant &value);

    // The administrator's password of the catalogue's second connection and the server
    // services (a machine setting that is never shown, written or logged).
    QString AdminPassword() const { return E_AdminPassword->text(); }

    // Schemas and keyword trees offered by the two combos (bound to the catalogue connection).
    db::Query IBQ_XSD_Setup;
    db::Query IBQ_KeyWordTree;

    // The archive root remembered at the last showing (none before the first).
    std::optional<QString> shownArchiveRoot() const { return m_shownArchiveRoot; }
    QString shownDatabaseName() const { return m_shownDatabase; }

    // The time server client of "Zeit synchronisieren"; the measurement at creation copies its
    // port and time-out.
    SntpClient IdSNTP1;

public Q_SLOTS:
    // Handlers, named as the rest of the program knows them.
    void BitBtn2Click(); // OK: write, check the database name, close with OK
    void CancelClick();  // Abbrechen: controls back to the showing's values, close
    void E_DatenbankExit();
    void E_ArchivPfadExit();
    void RadioGroup1Click();
    void SpeedButton1Click();
    void Preset_INIClick();
    void SB_XMLTemplateClick();
    void CB_PicOpenDefaultClick();
    void CB_OtherOpenDefaultClick();
    void CB_IncludeSubDirsClick();
    void CB_XSD_IDChange();
    void JvDBSearchComboBox1Change();
    void CD_GlobalFKeysClick();
    void B_CreateDefaultSchemaClick();
    void CB_DontMoveClick();
    void B_DMPathInsertClick();
    void B_DMPathDeleteClick();
    void PageControl1Change();
    void cxSpinEdit1PropertiesChange();
    void Button1Click();

    void done(int r) override;

    // The press export reads its sizes, names and markers again on its next showing.
    void invalidatePressExportSizes();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The controls of path settings: the rest of the program reads them resolved through
    // settings::settingPath() (settings/settingpaths.h), never their raw text.
    using Ui::TF_Setup::E_Datenbank;
    using Ui::TF_Setup::E_Archivpfad;
    using Ui::TF_Setup::E_Archivpfad2;
    using Ui::TF_Setup::E_Hotfolder;
    using Ui::TF_Setup::E_Doublettenpfad;
    using Ui::TF_Setup::E_Backup;
    using Ui::TF_Setup::E_Restore;
    using Ui::TF_Setup::E_Export;
    using Ui::TF_Setup::E_ExportPresse;
    using Ui::TF_Setup::E_DMRootPath;
    QLineEdit *pathField(settings::PathSetting which) const;
    // Puts a folder chooser beside each folder setting and, below it, the folder the text
    // resolves to (a relative text lies in the application data folder, not where the program
    // was started).
    void addFolderChoosers();
    void chooseFolderFor(settings::PathSetting which);

    void FormCreate();
    void FormShow();
    void FormHide();
    void FormClose();

    void applyDesignValues();
    void restorePlacement();
    void savePlacement();
    void connectHandlers();
    bool catalogueConnected() const;
    QString readSecretString(Root root, const QString &key, const QString &fallback) const;
    void writeMachineRow(const setuptable::Setting &row, Root root);
    void writeGlobalRow(const setuptable::Setting &row);
    // Shared settings are rows of SETUPFIELDS: a text longer than a row holds is refused
    // (ColumnTextTooLong) before the first setting is written. The edits of shared texts take no
    // more than a row holds.
    void checkSharedTexts() const;
    void limitSharedTextEdits();
    void applyLogSettings();
    void applyMainWindowQuality();
    void takeSnapshot();
    void restoreSnapshot();
    void updateDependentStates();
    QString desktopFile(const QString &name) const;

    // Call sites of windows and modules that connect here once they exist.
    void openSessionAgain();
    void refreshActiveDirectory();
    void showDatabaseInStatusBar();
    void locateDatabaseChoices();
    bool insertDefaultSchema();
    void closeSchemaQuery();
    void applyViewerOrientation();
    void startClockOffsetThread();
    void setClocksRunning(bool on);

    std::optional<QString> m_shownArchiveRoot;
    QString m_shownDatabase;
    QHash<QString, QVariant> m_snapshot; // control name -> value at the last showing
    QPointer<TGetTimeThread> m_clockThread; // the measurement started at creation
};

// The one settings window of the process (created second, right after the main window).
extern TF_Setup *F_Setup;
