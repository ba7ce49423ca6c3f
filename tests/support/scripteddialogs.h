#pragma once

#include "platform/dialogs/dialogs.h"

#include <QString>
#include <QStringList>

#include <deque>
#include <functional>
#include <optional>
#include <variant>
#include <vector>

// Test double of the dialog service: a queue of expected dialogs, each matched by (a part of)
// its text and answered as scripted. An unexpected dialog, or one left unanswered when the
// double goes out of scope, fails the current test. Installed for its lifetime.
class ScriptedDialogs : public dialogs::DialogService
{
public:
    ScriptedDialogs();
    ~ScriptedDialogs() override;

    // A message dialog whose text contains textPart; answered with answer.
    ScriptedDialogs &expectMessage(const QString &textPart,
                                   dialogs::Answer answer = dialogs::Answer::Ok);
    // File and folder choosers; an empty result is a cancel.
    ScriptedDialogs &expectOpenFile(const QString &result);
    ScriptedDialogs &expectOpenFiles(const QStringList &result);
    ScriptedDialogs &expectSaveFile(const QString &result);
    ScriptedDialogs &expectFolder(const QString &result);
    // Text input; std::nullopt is a cancel.
    ScriptedDialogs &expectInput(const QString &labelPart, std::optional<QString> result);
    // A modal window (matched by object name or class name); the handler may fill its controls
    // and returns the result code.
    ScriptedDialogs &expectModal(const QString &name, std::function<int(QDialog *)> handler);
    // The print dialog: answered with the printer set to write a PDF file; an empty name is a
    // cancel.
    ScriptedDialogs &expectPrint(const QString &pdfFile);

    // Every message text shown so far, in order.
    const QStringList &shownMessages() const { return m_shown; }
    // The kind (symbol and title) of each of them.
    const std::vector<dialogs::MsgType> &shownTypes() const { return m_shownTypes; }
    // Every file or folder chooser opened so far, in order, as the program asked for it.
    struct Chooser
    {
        QString title;
        QString dir;
        QString filter;
    };
    const std::vector<Chooser> &openedChoosers() const { return m_choosers; }
    bool allAnswered() const { return m_queue.empty(); }

    dialogs::Answer message(dialogs::MsgType type, const QString &text, dialogs::Buttons buttons,
                            QWidget *parent) override;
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
    bool choosePrinter(QPrinter *printer, QWidget *parent) override;

private:
    enum class Kind { Message, OpenFile, OpenFiles, SaveFile, Folder, Input, Modal, Print };
    struct Expectation
    {
        Kind kind;
        QString match;
        dialogs::Answer answer = dialogs::Answer::Ok;
        QStringList files;
        std::optional<QString> input;
        std::function<int(QDialog *)> handler;
    };
    std::optional<Expectation> take(Kind kind, const QString &what);

    std::deque<Expectation> m_queue;
    QStringList m_shown;
    std::vector<dialogs::MsgType> m_shownTypes;
    std::vector<Chooser> m_choosers;
    dialogs::DialogService *m_previous = nullptr;
};
