/*
 * Helpers for tests and headless tools that import pictures: connecting the data module to a
 * catalogue, setting the settings window's import options to plain values, moving the program's
 * home and machine folders through environment variables, and writing a manifest of a source
 * folder. UnattendedDialogs installs itself as the dialog service when constructed and puts back
 * the previous one when destroyed, so nested instances have to end in reverse order. PrepareImport
 * works on the global main window, settings window and data module, which must already exist.
 */
#include "support/importsession.h"

#include "database/tdm.h"
#include "platform/imaging/imaging.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <cstdio>
#include <stdexcept>

// Unlike the fixture's connect, the user fields are set on F_Main, and SessionID is WS_Name
// followed by "_SYSDBA"; all are set before the connection opens.
void ConnectCatalogue(const QString &catalogue, const QStringList &params)
{
    DM->DB_Bild.close();
    DM->DB_Bild.setDatabaseName(catalogue);
    DM->DB_Bild.setParams(params);
    F_Main->User_Name = QStringLiteral("SYSDBA");
    F_Main->User_Allow_ViewAll = true;
    F_Main->SessionID = F_Main->WS_Name + QStringLiteral("_SYSDBA");
    DM->DB_Bild.open();
}

void PrepareImport(const QString &archiveRoot)
{
    if (!F_Main || !F_Setup || !DM)
        throw std::logic_error("PrepareImport needs the main window, settings and data module");
    // The archive root folder is created before it is handed to the settings window.
    QDir().mkpath(archiveRoot);
    TF_Setup &s = *F_Setup;
    s.setSettingPath(settings::PathSetting::ArchiveRoot, archiveRoot);
    s.CB_Doubletten->setChecked(false);
    s.CB_DoublettenNotice->setChecked(false);
    s.CB_AddPlacesMoveDuplicate->setChecked(false);
    s.CB_DontMove->setChecked(false);
    s.CB_DMAddtionalCopy->setChecked(false);
    s.CB_DMShowCopyDialog->setChecked(false);
    s.CB_LoResEXIF->setChecked(false);
    s.CB_TXTforMeta->setChecked(false);
    s.CB_XMLforMeta->setChecked(false);
    s.setSettingPath(settings::PathSetting::HotFolder, QString());
    s.SE_MaxPicSize->setValue(300);
    s.S_JPEGQuality->setValue(50);
    F_Main->ShowImportDirect = false;
    F_Main->CB_XMLStichworte->setChecked(false);
    // Each dataset is closed and reopened, so it is open afresh on the current connection whether
    // or not it was open before.
    for (db::Dataset *dataset : { &DM->IBDS_BildInsert, &DM->IBDS_Dirs, &DM->IBDS_XSD }) {
        dataset->close();
        dataset->open();
    }
}

UnattendedDialogs::UnattendedDialogs()
    : m_previous(dialogs::DialogService::install(this))
{ }

UnattendedDialogs::~UnattendedDialogs() { dialogs::DialogService::install(m_previous); }

dialogs::Answer UnattendedDialogs::message(
    dialogs::MsgType, const QString &text, dialogs::Buttons buttons, QWidget *)
{
    std::fprintf(stderr, "Meldung: %s\n", qPrintable(text));
    // Every question offering Yes and No is answered No; any other set of buttons gets Ok.
    switch (buttons) {
    case dialogs::Buttons::YesNo:
    case dialogs::Buttons::YesNoCancel:
    case dialogs::Buttons::YesNoCancelYesToAll:
        return dialogs::Answer::No;
    default:
        return dialogs::Answer::Ok;
    }
}

void UseToolHome(const QString &home)
{
    const auto set = [](const char *name, const QString &value) {
        // Each folder is created before its variable points at it; QFile::encodeName converts the
        // path to the local 8-bit encoding the environment expects.
        QDir().mkpath(value);
        qputenv(name, QFile::encodeName(value));
    };
    set("HOME", home);
    set("XDG_CONFIG_HOME", home + QStringLiteral("/config"));
    set("XDG_DATA_HOME", home + QStringLiteral("/data"));
    set("XDG_RUNTIME_DIR", home + QStringLiteral("/runtime"));
    // Owner-only access, as the XDG base directory rules demand of the runtime folder.
    QFile::setPermissions(home + QStringLiteral("/runtime"),
        QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    set("PIXELHORST_MACHINE_DIR", home + QStringLiteral("/machine"));
    set("PIXELHORST_USER_DIR", home + QStringLiteral("/config/Pixelhorst"));
}

QStringList SourceFiles(const QString &folder)
{
    QStringList files;
    // Only regular files directly in the folder, as absolute paths in name order; a missing folder
    // gives an empty list.
    for (const QFileInfo &info : QDir(folder).entryInfoList(QDir::Files, QDir::Name))
        files << info.absoluteFilePath();
    return files;
}

bool WriteManifest(
    const QString &sources, bool move, const std::function<bool(const QString &path)> &Take)
{
    // Written whole or not at all: a run killed while writing it leaves no half list.
    QSaveFile file(QDir::cleanPath(sources) + QStringLiteral(".manifest"));
    if (!file.open(QIODevice::WriteOnly))
        return false;
    QByteArray text = "#mode " + QByteArray(move ? "move" : "copy") + "\n";
    for (const QString &path : SourceFiles(sources)) {
        if (Take && !Take(path))
            continue;
        // One line per accepted file: path, size in bytes and MD5 in hex, separated by tabs.
        text += path.toUtf8() + '\t' + QByteArray::number(QFileInfo(path).size()) + '\t'
            + imaging::md5HexOfFile(path).toLatin1() + '\n';
    }
    // False when the write is short or the commit fails; without a commit QSaveFile leaves any
    // earlier manifest untouched.
    return file.write(text) == text.size() && file.commit();
}
