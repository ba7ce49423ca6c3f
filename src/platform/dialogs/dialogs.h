#pragma once

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

#include <functional>
#include <memory>
#include <optional>

class QDialog;
class QFileDialog;
class QPrinter;
class QWidget;

// Every message dialog and every modal run of a window goes through one service, so that tests
// can answer them from a script instead of blocking on a real modal loop.
namespace dialogs {

enum class MsgType { Warning, Error, Information, Confirmation, Plain };
// IgnoreCancel: the platform's ignore and cancel buttons, cancel as the default.
enum class Buttons { Ok, OkCancel, YesNo, YesNoCancel, YesNoCancelYesToAll, IgnoreCancel };
enum class Answer { Ok, Cancel, Yes, No, YesToAll, Ignore };

class DialogService
{
public:
    virtual ~DialogService() = default;

    virtual Answer message(MsgType type, const QString &text, Buttons buttons, QWidget *parent) = 0;
    // An empty string (or list) means the user cancelled the chooser.
    virtual QString openFile(const QString &title, const QString &dir, const QString &filter,
                             QWidget *parent)
        = 0;
    virtual QStringList openFiles(const QString &title, const QString &dir, const QString &filter,
                                  QWidget *parent)
        = 0;
    virtual QString saveFile(const QString &title, const QString &dir, const QString &filter,
                             QWidget *parent)
        = 0;
    virtual QString chooseFolder(const QString &title, const QString &dir, QWidget *parent) = 0;
    // std::nullopt when the user cancelled.
    virtual std::optional<QString> inputText(const QString &title, const QString &label,
                                             const QString &value, bool password, QWidget *parent)
        = 0;
    // Runs a window modally and returns its result code (QDialog::Accepted / Rejected).
    virtual int execModal(QDialog *dialog) = 0;
    // The print dialog on printer: false when the user cancelled. Services that do not script
    // printing show the real dialog.
    virtual bool choosePrinter(QPrinter *printer, QWidget *parent);

    // The service in use; the real one unless a test installed another.
    static DialogService &instance();
    // Installs a service (not owned) and returns the previous one; nullptr restores the real one.
    static DialogService *install(DialogService *service);
};

// The real service on Qt's standard dialogs.
class QtDialogService : public DialogService
{
public:
    Answer message(MsgType type, const QString &text, Buttons buttons, QWidget *parent) override;
    QString openFile(const QString &title, const QString &dir, const QString &filter,
                     QWidget *parent) override;
    QStringList openFiles(const QString &title, const QString &dir, const QString &filter,
                          QWidget *parent) override;
    QString saveFile(const QString &title, const QString &dir, const QString &filter,
                     QWidget *parent) override;
    QString chooseFolder(const QString &title, const QString &dir, QWidget *parent) override;
    std::optional<QString> inputText(const QString &title, const QString &label,
                                     const QString &value, bool password,
                                     QWidget *parent) override;
    int execModal(QDialog *dialog) override;
};

// The answer that lets nothing destructive follow: OK where it is the only button, No for a
// plain yes/no question, Cancel otherwise.
Answer CautiousAnswer(Buttons buttons);

// A service for runs in which nobody answers (tools, the program ending at the system's
// request): a message is handed to noted() and takes its cautious answer; choosers, text input,
// printing and modal windows are cancelled.
class UnansweredDialogs : public DialogService
{
public:
    Answer message(MsgType type, const QString &text, Buttons buttons, QWidget *parent) override;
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
    int execModal(QDialog *dialog) override;
    bool choosePrinter(QPrinter *, QWidget *) override { return false; }

protected:
    virtual void noted(MsgType type, const QString &text) = 0;
};

// The kinds of Qt's file dialog the real service shows.
enum class Chooser { OpenFile, OpenFiles, SaveFile, Folder };

// The file dialog the real service runs for a chooser: always Qt's own dialog (a desktop's
// native one would speak the desktop's language, not German), its list showing dates and sizes
// in the program's locale. A dir naming a file opens its folder with the file selected. The
// choice of several files is the dialog's selection; names typed into its name field that it
// does not list (no such file, or one its filter hides) follow it, so that the caller can take
// them or name them as refused.
std::unique_ptr<QFileDialog> makeFileDialog(
    Chooser kind, const QString &title, const QString &dir, const QString &filter, QWidget *parent);

// Writes the sizes and modification dates of a chooser's detailed file list in the program's
// locale; Qt writes them in the environment's ("13 Dec 2026" under C).
class FileListDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;
    // The text a cell of the file list shows.
    static QString text(const QModelIndex &index);

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    static constexpr int SizeColumn = 1;
    static constexpr int DateColumn = 3;
};

// The one rule for every dialog and message box the program opens: it opens above every visible
// window of the program, whoever owns it. Windows that stay on top (or fill the screen) would
// otherwise cover a dialog that belongs to another window, so while one of them is visible the
// dialog stays on top as well (the window manager puts the newest window of that layer
// uppermost); a dialog without a parent stands in the stack of its caller, else of the active
// window. Runs for every dialog the service shows and every window run modally; a window run
// again when no such window is visible loses the flag.
void PlaceAboveProgramWindows(QWidget *dialog, QWidget *caller = nullptr);

// Shows a window that is not run modally (or brings it to the front) by the same rule: while a
// window of the program that stays on top is visible, it opens above that one too. A window
// that stays on top by its own design keeps its flag. Caller is the window it is opened from;
// the focus stays where it is.
void ShowWindow(QWidget *window, QWidget *caller = nullptr);
// Shows a hidden window as ShowWindow does, or hides a visible one (the toggling actions).
void ToggleWindow(QWidget *window, QWidget *caller = nullptr);

// Short forms used throughout the program.
Answer MessageDlg(const QString &text, MsgType type, Buttons buttons, QWidget *parent = nullptr);
void ShowMessage(const QString &text, QWidget *parent = nullptr);
int ExecModal(QDialog *dialog);
// The same for a window opened from another one (caller): it stands in its caller's stack.
int ExecModal(QDialog *dialog, QWidget *caller);
bool PrintDialog(QPrinter *printer, QWidget *parent = nullptr);

// Lets the screen catch up from inside a running handler: paints, resizes, timers and queued
// calls run, while keys, mouse clicks and wheel turns wait until the handler has ended. So what
// the user types is handled in the order it was typed, and never inside another handler.
void LetScreenCatchUp();

} // namespace dialogs
