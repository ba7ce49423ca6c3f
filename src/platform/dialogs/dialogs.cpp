#include "dialogs.h"

#include <QApplication>
#include <QDialog>
#include <QFileDialog>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>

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
    DialogService *previous = g_installed;
    g_installed = service;
    return previous;
}

Answer QtDialogService::message(MsgType type, const QString &text, Buttons buttons,
                                QWidget *parent)
{
    QMessageBox box(parent ? parent : QApplication::activeWindow());
    box.setText(text);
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
    box.exec();
    if (yesToAll && box.clickedButton() == yesToAll)
        return Answer::YesToAll;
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

QString QtDialogService::openFile(const QString &title, const QString &dir,
                                  const QString &filter, QWidget *parent)
{
    return QFileDialog::getOpenFileName(parent, title, dir, filter);
}

QStringList QtDialogService::openFiles(const QString &title, const QString &dir,
                                       const QString &filter, QWidget *parent)
{
    return QFileDialog::getOpenFileNames(parent, title, dir, filter);
}

QString QtDialogService::saveFile(const QString &title, const QString &dir,
                                  const QString &filter, QWidget *parent)
{
    return QFileDialog::getSaveFileName(parent, title, dir, filter);
}

QString QtDialogService::chooseFolder(const QString &title, const QString &dir, QWidget *parent)
{
    return QFileDialog::getExistingDirectory(parent, title, dir);
}

std::optional<QString> QtDialogService::inputText(const QString &title, const QString &label,
                                                  const QString &value, bool password,
                                                  QWidget *parent)
{
    bool ok = false;
    QString text = QInputDialog::getText(parent, title, label,
                                         password ? QLineEdit::Password : QLineEdit::Normal,
                                         value, &ok);
    if (!ok)
        return std::nullopt;
    return text;
}

int QtDialogService::execModal(QDialog *dialog)
{
    return dialog->exec();
}

Answer MessageDlg(const QString &text, MsgType type, Buttons buttons, QWidget *parent)
{
    return DialogService::instance().message(type, text, buttons, parent);
}

void ShowMessage(const QString &text, QWidget *parent)
{
    DialogService::instance().message(MsgType::Plain, text, Buttons::Ok, parent);
}

int ExecModal(QDialog *dialog)
{
    return DialogService::instance().execModal(dialog);
}

} // namespace dialogs
