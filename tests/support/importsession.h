#pragma once

#include "platform/dialogs/dialogs.h"

#include <QString>

// Readies the running program objects (main window, settings window, data module connected to
// a catalogue) for importing pictures into the archive below archiveRoot: the archive root is
// set, the insert, directory and schema datasets are open, every import setting is at its plain
// value (no duplicate test, originals copied, previews of 300 pixels at quality 50).
void PrepareImport(const QString &archiveRoot);

// Connects the data module's catalogue connection to a catalogue file as SYSDBA, as the login
// does, and names the session's user.
void ConnectCatalogue(const QString &catalogue);

// The dialog service of unattended runs (tools, benchmarks): every message is written to the
// standard error and answered with OK (or Cancel where OK is not offered); choosers and modal
// windows are cancelled. Installed for its lifetime.
class UnattendedDialogs : public dialogs::DialogService
{
public:
    UnattendedDialogs();
    ~UnattendedDialogs() override;
    dialogs::Answer message(dialogs::MsgType type, const QString &text, dialogs::Buttons buttons,
        QWidget *parent) override;
    QString openFile(const QString &, const QString &, const QString &, QWidget *) override
    {
        return {};
    }
    QStringList openFiles(const QString &, const QString &, const QString &, QWidget *) override
    {
        return {};
    }
    QString saveFile(const QString &, const QString &, const QString &, QWidget *) override
    {
        return {};
    }
    QString chooseFolder(const QString &, const QString &, QWidget *) override { return {}; }
    std::optional<QString> inputText(
        const QString &, const QString &, const QString &, bool, QWidget *) override
    {
        return std::nullopt;
    }
    int execModal(QDialog *) override { return 0; }

private:
    dialogs::DialogService *m_previous = nullptr;
};
