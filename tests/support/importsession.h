#pragma once

#include "platform/dialogs/dialogs.h"

#include <QString>
#include <QStringList>

#include <functional>

// Readies the running program objects (main window, settings window, data module connected to
// a catalogue) for importing pictures into the archive below archiveRoot: the archive root is
// set, the insert, directory and schema datasets are open, every import setting is at its plain
// value (no duplicate test, originals copied, previews of 300 pixels at quality 50).
void PrepareImport(const QString &archiveRoot);

// Connects the data module's catalogue connection to a catalogue (a file, or a server
// catalogue "host/port:path" with its connection parameters) as SYSDBA, as the login does, and
// names the session's user.
void ConnectCatalogue(const QString &catalogue,
    const QStringList &params = { QStringLiteral("user_name=SYSDBA"), QStringLiteral("password=") });

// Headless tools keep the program's whole home (settings hives, application data, log,
// pending-placement records) below one folder.
void UseToolHome(const QString &home);
// The files directly in a folder, by name.
QStringList SourceFiles(const QString &folder);
// Writes SOURCES.manifest, whole or not at all: the mode ("move" or "copy"), then path, size and
// MD5 of every file of the folder that Take accepts (all without Take).
bool WriteManifest(const QString &sources, bool move,
    const std::function<bool(const QString &path)> &Take = {});

// The dialog service of unattended runs (tools, benchmarks): every message is written to the
// standard error and answered with OK (or Cancel where OK is not offered); choosers and modal
// windows are cancelled. Installed for its lifetime.
class UnattendedDialogs : public dialogs::UnansweredDialogs
{
public:
    UnattendedDialogs();
    ~UnattendedDialogs() override;
    dialogs::Answer message(dialogs::MsgType type, const QString &text, dialogs::Buttons buttons,
        QWidget *parent) override;

protected:
    void noted(dialogs::MsgType, const QString &) override { }

private:
    dialogs::DialogService *m_previous = nullptr;
};
