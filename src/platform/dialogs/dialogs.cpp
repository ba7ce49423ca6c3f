/*
 * Routes the program's message boxes, file choosers, text prompts, print dialogs and modal runs
 * through DialogService::instance(): a service a test installed, else a QtDialogService made on
 * first use. The Qt service builds message boxes with German button texts and runs Qt's own file
 * dialogs from makeFileDialog, with FileListDelegate writing sizes and dates; it maps each result
 * to an Answer, string or list. Before a dialog runs, PlaceAboveProgramWindows sets or clears its
 * stay-on-top flag and transient parent from the program's visible windows. ShowWindow applies the
 * same rule to modeless windows and marks a flag it set with a property.
 */
#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QDir>
#include <QFileDialog>
#include <QFileSystemModel>
#include <QHeaderView>
#include <QInputDialog>
#include <QLineEdit>
#include <QLocale>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrinter>
#include <QPushButton>
#include <QTreeView>
#include <QWindow>

#include <algorithm>

namespace dialogs {

namespace {
DialogService *g_installed = nullptr;

QtDialogService &realService()
{
    static QtDialogService service;
    return service;
}
} // namespace

DialogService &DialogService::instance()
{
    return g_installed ? *g_installed : realService();
}

DialogService *DialogService::install(DialogService *service)
{
    // The previous service is handed back so a test can restore it when done; nothing here deletes
    // either one.
    DialogService *previous = g_installed;
    g_installed = service;
    return previous;
}

Answer QtDialogService::message(MsgType type, const QString &text, Buttons buttons,
                                QWidget *parent)
{
    // Without a parent, the box is owned by whichever window is active, or by none when no window
    // is active.
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setText(text);
    // Each typed case replaces this title, so only a Plain message is titled with the
    // application's name.
    box.setWindowTitle(QApplication::applicationName());
    switch (type) {
    case MsgType::Warning:
        box.setIcon(QMessageBox::Warning);
        box.setWindowTitle(QStringLiteral("Warnung"));
        break;
    case MsgType::Error:
        box.setIcon(QMessageBox::Critical);
        box.setWindowTitle(QStringLiteral("Fehler"));
        break;
    case MsgType::Information:
        box.setIcon(QMessageBox::Information);
        box.setWindowTitle(QStringLiteral("Information"));
        break;
    case MsgType::Confirmation:
        box.setIcon(QMessageBox::Question);
        box.setWindowTitle(QStringLiteral("Bestätigung"));
        break;
    case MsgType::Plain:
        break;
    }
    QPushButton *yesToAll = nullptr;
    switch (buttons) {
    case Buttons::Ok:
        box.setStandardButtons(QMessageBox::Ok);
        break;
    case Buttons::OkCancel:
        box.setStandardButtons(QMessageBox::Ok | QMessageBox::Cancel);
        break;
    case Buttons::YesNo:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No);
        break;
    case Buttons::YesNoCancel:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        break;
    case Buttons::YesNoCancelYesToAll:
        box.setStandardButtons(QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
        yesToAll = box.addButton(QStringLiteral("Ja, alle"), QMessageBox::YesRole);
        break;
    case Buttons::IgnoreCancel:
        box.setStandardButtons(QMessageBox::Ignore | QMessageBox::Cancel);
        box.setDefaultButton(QMessageBox::Cancel);
        break;
    }
    if (auto *b = box.button(QMessageBox::Ignore))
        b->setText(QStringLiteral("&Ignorieren"));
    if (auto *b = box.button(QMessageBox::Yes))
        b->setText(QStringLiteral("&Ja"));
    if (auto *b = box.button(QMessageBox::No))
        b->setText(QStringLiteral("&Nein"));
    if (auto *b = box.button(QMessageBox::Cancel))
        b->setText(QStringLiteral("Abbrechen"));
    PlaceAboveProgramWindows(&box);
    box.exec();
    // Tested before the mapping below: the added button is no standard button, so the switch would
    // read it as Cancel.
    if (yesToAll && box.clickedButton() == yesToAll)
        return Answer::YesToAll;
    // Any button not listed here, or none at all, falls to the default case and counts as Cancel.
    switch (box.standardButton(box.clickedButton())) {
    case QMessageBox::Ok:
        return Answer::Ok;
    case QMessageBox::Yes:
        return Answer::Yes;
    case QMessageBox::No:
        return Answer::No;
    case QMessageBox::Ignore:
        return Answer::Ignore;
    default:
        return Answer::Cancel;
    }
}

namespace {

// The names typed into the dialog's name field, as the dialog reads them: several names each in
// double quotes, else the text as one name; relative names lie in the dialog's folder.
QStringList typedNames(const QFileDialog &dialog)
{
    // The field is found by the object name Qt's own dialog gives it; without it, no typed names
    // are added.
    const auto *edit = dialog.findChild<QLineEdit *>(QStringLiteral("fileNameEdit"));
    const QString text = edit ? edit->text().trimmed() : QString();
    if (text.isEmpty())
        return {};
    QStringList names;
    // For instance "a.jpg" "b.jpg" splits on the quotes into "", a.jpg, " ", b.jpg, "", so the odd
    // indices 1 and 3 hold the names; blank quoted names are skipped.
    if (text.contains(QLatin1Char('"'))) {
        const QStringList tokens = text.split(QLatin1Char('"'));
        for (qsizetype i = 1; i < tokens.size(); i += 2)
            if (!tokens[i].trimmed().isEmpty())
                names << tokens[i];
    } else {
        names << text;
    }
    // With the dialog in /pics, a.jpg becomes /pics/a.jpg; an absolute name stays as typed, and
    // cleanPath drops . and .. parts so the names can be compared with the dialog's selection.
    const QDir folder = dialog.directory();
    for (QString &name : names)
        name = QDir::cleanPath(folder.absoluteFilePath(name));
    return names;
}

QStringList runChooser(
    Chooser kind, const QString &title, const QString &dir, const QString &filter, QWidget *parent)
{
    const std::unique_ptr<QFileDialog> dialog = makeFileDialog(kind, title, dir, filter, parent);
    PlaceAboveProgramWindows(dialog.get());
    // A cancelled chooser returns an empty list, the value the callers read as cancelled.
    if (dialog->exec() != QDialog::Accepted)
        return {};
    QStringList chosen = dialog->selectedFiles();
    // Only the several-files chooser gains typed names; a name already selected is not added
    // twice, and folder names are left out.
    if (kind == Chooser::OpenFiles) {
        // The dialog's choice holds only the files it lists: a typed name of a file its filter
        // hides, or of no file at all, is left out without a word. It is passed on, so that the
        // caller takes it or names it as refused.
        for (const QString &name : typedNames(*dialog))
            if (!chosen.contains(name) && !QFileInfo(name).isDir())
                chosen << name;
    }
    return chosen;
}

QString firstOf(const QStringList &chosen)
{
    return chosen.isEmpty() ? QString() : chosen.first();
}

} // namespace

QString FileListDelegate::text(const QModelIndex &index)
{
    const auto *files = qobject_cast<const QFileSystemModel *>(index.model());
    // Any other model, or an invalid index, keeps the model's own display text.
    if (!files || !index.isValid())
        return index.data().toString();
    // Folders keep Qt's size text; a file's byte count is written by the default QLocale, which
    // the program can set.
    if (index.column() == SizeColumn && !files->isDir(index))
        return QLocale().formattedDataSize(files->size(index));
    if (index.column() == DateColumn)
        return QLocale().toString(files->lastModified(index), QLocale::ShortFormat);
    return index.data().toString();
}

void FileListDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // The base class fills the option first, so only the size and date columns are rewritten; the
    // other columns keep the model's text.
    if (index.column() == SizeColumn || index.column() == DateColumn)
        option->text = text(index);
}

std::unique_ptr<QFileDialog> makeFileDialog(
    Chooser kind, const QString &title, const QString &dir, const QString &filter, QWidget *parent)
{
    auto dialog = std::make_unique<QFileDialog>(parent, title, dir, filter);
    // Qt's own widget dialog is needed for the lookups by object name, here and in typedNames.
    dialog->setOption(QFileDialog::DontUseNativeDialog);
    // Qt's sizes cut the list's size and type columns ("82,...KiB", "PDF...ent").
    dialog->resize(dialog->sizeHint().expandedTo(QSize(860, 520)));
    if (auto *list = dialog->findChild<QTreeView *>(QStringLiteral("treeView"))) {
        // A delegate, not a proxy model: with a proxy model the dialog mixes up the rows of the
        // proxy and of its own model, and names typed into the name field select another set
        // of files than the one named.
        list->setItemDelegate(new FileListDelegate(list));
        // These are minimum widths per column. Index 0 is unused because the name column is left
        // as Qt sizes it. A wider section keeps its width: a size column at 70 becomes 90, one at
        // 110 stays 110.
        const int widths[] = { 0, 90, 190, 120 };
        for (int column = 1; column < 4; ++column)
            list->header()->resizeSection(
                column, std::max(list->header()->sectionSize(column), widths[column]));
    }
    switch (kind) {
    case Chooser::OpenFile:
        dialog->setFileMode(QFileDialog::ExistingFile);
        break;
    case Chooser::OpenFiles:
        dialog->setFileMode(QFileDialog::ExistingFiles);
        break;
    case Chooser::SaveFile:
        dialog->setAcceptMode(QFileDialog::AcceptSave);
        dialog->setFileMode(QFileDialog::AnyFile);
        break;
    case Chooser::Folder:
        dialog->setFileMode(QFileDialog::Directory);
        dialog->setOption(QFileDialog::ShowDirsOnly);
        break;
    }
    return dialog;
}

QString QtDialogService::openFile(const QString &title, const QString &dir,
                                  const QString &filter, QWidget *parent)
{
    return firstOf(runChooser(Chooser::OpenFile, title, dir, filter, parent));
}

QStringList QtDialogService::openFiles(const QString &title, const QString &dir,
                                       const QString &filter, QWidget *parent)
{
    return runChooser(Chooser::OpenFiles, title, dir, filter, parent);
}

QString QtDialogService::saveFile(const QString &title, const QString &dir,
                                  const QString &filter, QWidget *parent)
{
    return firstOf(runChooser(Chooser::SaveFile, title, dir, filter, parent));
}

QString QtDialogService::chooseFolder(const QString &title, const QString &dir, QWidget *parent)
{
    return firstOf(runChooser(Chooser::Folder, title, dir, QString(), parent));
}

std::optional<QString> QtDialogService::inputText(const QString &title, const QString &label,
                                                  const QString &value, bool password,
                                                  QWidget *parent)
{
    QInputDialog dialog(parent);
    dialog.setWindowTitle(title);
    dialog.setLabelText(label);
    dialog.setTextValue(value);
    dialog.setTextEchoMode(password ? QLineEdit::Password : QLineEdit::Normal);
    PlaceAboveProgramWindows(&dialog);
    // Only a cancel gives nullopt, so an accepted empty field still returns an empty string.
    if (dialog.exec() != QDialog::Accepted)
        return std::nullopt;
    return dialog.textValue();
}

int QtDialogService::execModal(QDialog *dialog)
{
    return dialog->exec();
}

bool DialogService::choosePrinter(QPrinter *printer, QWidget *parent)
{
    // Defined on the base class, so every service that does not override it shows this real print
    // dialog.
    QPrintDialog dialog(printer, parent ? parent : QApplication::activeWindow());
    dialog.setWindowTitle(QStringLiteral("Drucken"));
    PlaceAboveProgramWindows(&dialog);
    return dialog.exec() == QDialog::Accepted;
}

Answer CautiousAnswer(Buttons buttons)
{
    // OkCancel, YesNoCancel, YesNoCancelYesToAll and IgnoreCancel all fall to Cancel; YesNo has no
    // Cancel and so gives No.
    switch (buttons) {
    case Buttons::Ok:
        return Answer::Ok;
    case Buttons::YesNo:
        return Answer::No;
    default:
        return Answer::Cancel;
    }
}

Answer UnansweredDialogs::message(MsgType type, const QString &text, Buttons buttons, QWidget *)
{
    noted(type, text);
    return CautiousAnswer(buttons);
}

int UnansweredDialogs::execModal(QDialog *)
{
    // The window is never shown, and the result reads as if the user dismissed it.
    return QDialog::Rejected;
}

Answer MessageDlg(const QString &text, MsgType type, Buttons buttons, QWidget *parent)
{
    return DialogService::instance().message(type, text, buttons, parent);
}

void ShowMessage(const QString &text, QWidget *parent)
{
    DialogService::instance().message(MsgType::Plain, text, Buttons::Ok, parent);
}

namespace {

// A window that covers the program's ordinary windows: one that stays on top, or one that fills
// the screen (the viewer), which the window manager stacks above the others while it is active.
bool coversOthers(const QWidget *window)
{
    return window->windowFlags().testFlag(Qt::WindowStaysOnTopHint) || window->isFullScreen();
}

} // namespace

void PlaceAboveProgramWindows(QWidget *dialog, QWidget *caller)
{
    if (!dialog)
        return;
    QWidget *owner = caller ? caller->window() : nullptr;
    // An explicit caller's top-level window is the owner. Only a parentless dialog without a
    // caller borrows the active window, and never itself. A dialog with a parent and no caller
    // gets no transient parent here.
    if (!owner && !dialog->parentWidget()) {
        owner = QApplication::activeWindow();
        if (owner == dialog)
            owner = nullptr;
    }
    // An owner that covers others is enough. Otherwise, any other visible top-level window that
    // covers others sets the flag, such as the viewer filling the screen while a dialog opens from
    // the main window.
    bool onTop = owner && coversOthers(owner);
    for (QWidget *window : QApplication::topLevelWidgets()) {
        if (onTop)
            break;
        if (window != dialog && window->isVisible() && coversOthers(window))
            onTop = true;
    }
    // The flag is written only when it changes, because setting window flags on a visible widget
    // hides it.
    if (dialog->windowFlags().testFlag(Qt::WindowStaysOnTopHint) != onTop)
        dialog->setWindowFlag(Qt::WindowStaysOnTopHint, onTop);
    if (owner && owner != dialog) {
        // Forcing native windows makes windowHandle() non-null before the first show, and setting
        // the transient parent needs that.
        owner->winId();
        dialog->winId();
        if (QWindow *window = dialog->windowHandle())
            window->setTransientParent(owner->windowHandle());
    }
}

namespace {

// Marks a window that has the stay-on-top flag from the placement rule, not from its design.
const char *const kPlacedOnTop = "placedAboveProgramWindows";

} // namespace

void ShowWindow(QWidget *window, QWidget *caller)
{
    if (!window)
        return;
    // The property tells a flag this code set apart from one the window was built with; a designed
    // window never gets the property and so is never changed here.
    const bool designedOnTop = window->windowFlags().testFlag(Qt::WindowStaysOnTopHint)
        && !window->property(kPlacedOnTop).toBool();
    if (!designedOnTop) {
        PlaceAboveProgramWindows(window, caller);
        // Records whether the flag now comes from placement, for example true after opening over
        // the full-screen viewer, so the next show re-checks it and can drop it.
        window->setProperty(
            kPlacedOnTop, window->windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    }
    window->show();
    window->raise();
}

void ToggleWindow(QWidget *window, QWidget *caller)
{
    if (!window)
        return;
    if (window->isVisible())
        window->hide();
    else
        ShowWindow(window, caller);
}

int ExecModal(QDialog *dialog)
{
    // Placement runs before the service, so an installed test service also gets the dialog with
    // its flags already set.
    PlaceAboveProgramWindows(dialog);
    return DialogService::instance().execModal(dialog);
}

int ExecModal(QDialog *dialog, QWidget *caller)
{
    PlaceAboveProgramWindows(dialog, caller);
    return DialogService::instance().execModal(dialog);
}

bool PrintDialog(QPrinter *printer, QWidget *parent)
{
    return DialogService::instance().choosePrinter(printer, parent);
}

void LetScreenCatchUp()
{
    // Handles only the events pending now and returns; it does not wait for more.
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
}

} // namespace dialogs
