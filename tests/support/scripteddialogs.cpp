/*
 * Answers the program's dialog requests from a queue that the test fills beforehand with chained
 * expect calls. Each request records what was shown and then asks take for the front expectation,
 * which must be of the same kind and, when it has a match text, contained in the dialog's text. A
 * mismatch fails the test, leaves the queue unchanged and gives a cancel-like answer. The
 * constructor installs the object as the dialog service, and the destructor puts back the previous
 * one and reports any expectation still queued.
 */
#include "scripteddialogs.h"

#include <QDialog>
#include <QPrinter>

#include <gtest/gtest.h>

namespace {
const char *kindName(int k)
{
    // Indexed by the Kind enum's value, so the order must follow the enum's declaration.
    static const char *names[] = {"message", "open-file", "open-files", "save-file",
                                  "folder", "input", "modal window", "print"};
    return names[k];
}
} // namespace

ScriptedDialogs::ScriptedDialogs()
{
    // The previous service is kept so that the destructor can reinstall it; nested doubles
    // therefore unwind in reverse order.
    m_previous = DialogService::install(this);
}

ScriptedDialogs::~ScriptedDialogs()
{
    DialogService::install(m_previous);
    for (const auto &e : m_queue)
        ADD_FAILURE() << "expected " << kindName(int(e.kind)) << " dialog never came: \""
                      << e.match.toStdString() << "\"";
}

ScriptedDialogs &ScriptedDialogs::expectMessage(const QString &textPart, dialogs::Answer answer)
{
    // Fields in order: kind, match text, answer, files, input, handler.
    m_queue.push_back({Kind::Message, textPart, answer, {}, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectOpenFile(const QString &result)
{
    // File choosers get an empty match, so any title is accepted; only the kind is checked.
    m_queue.push_back({Kind::OpenFile, {}, dialogs::Answer::Ok, {result}, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectOpenFiles(const QStringList &result)
{
    m_queue.push_back({Kind::OpenFiles, {}, dialogs::Answer::Ok, result, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectSaveFile(const QString &result)
{
    m_queue.push_back({Kind::SaveFile, {}, dialogs::Answer::Ok, {result}, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectFolder(const QString &result)
{
    m_queue.push_back({Kind::Folder, {}, dialogs::Answer::Ok, {result}, {}, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectInput(const QString &labelPart,
                                              std::optional<QString> result)
{
    m_queue.push_back({Kind::Input, labelPart, dialogs::Answer::Ok, {}, result, {}});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectModal(const QString &name,
                                              std::function<int(QDialog *)> handler)
{
    m_queue.push_back({Kind::Modal, name, dialogs::Answer::Ok, {}, {}, std::move(handler)});
    return *this;
}

ScriptedDialogs &ScriptedDialogs::expectPrint(const QString &pdfFile)
{
    // An empty match lets the fixed title passed by choosePrinter always pass.
    m_queue.push_back({Kind::Print, QString(), dialogs::Answer::Ok, {pdfFile}, {}, {}});
    return *this;
}

bool ScriptedDialogs::choosePrinter(QPrinter *printer, QWidget *)
{
    auto e = take(Kind::Print, QStringLiteral("Drucken"));
    // An empty file name scripts a cancel, and so does a missing or mismatched expectation.
    if (!e || e->files.isEmpty() || e->files.first().isEmpty())
        return false;
    printer->setOutputFormat(QPrinter::PdfFormat);
    printer->setOutputFileName(e->files.first());
    return true;
}

std::optional<ScriptedDialogs::Expectation> ScriptedDialogs::take(Kind kind, const QString &what)
{
    if (m_queue.empty()) {
        ADD_FAILURE() << "unexpected " << kindName(int(kind)) << " dialog: \""
                      << what.toStdString() << "\"";
        return std::nullopt;
    }
    Expectation e = m_queue.front();
    // Matching is a case-sensitive substring test, so "Delete" matches "Delete 3 pictures?".
    if (e.kind != kind || (!e.match.isEmpty() && !what.contains(e.match, Qt::CaseSensitive))) {
        ADD_FAILURE() << "unexpected " << kindName(int(kind)) << " dialog: \""
                      << what.toStdString() << "\"; expected " << kindName(int(e.kind))
                      << " \"" << e.match.toStdString() << "\"";
        // The front expectation is not popped, so later dialogs also fail against it and the
        // destructor reports it again.
        return std::nullopt;
    }
    m_queue.pop_front();
    return e;
}

dialogs::Answer ScriptedDialogs::message(dialogs::MsgType type, const QString &text,
                                         dialogs::Buttons buttons, QWidget *)
{
    // Recorded before matching, so unexpected messages also appear in shownMessages.
    m_shown << text;
    m_shownTypes.push_back(type);
    auto e = take(Kind::Message, text);
    if (!e) {
        // Answer with the most cautious button so that nothing destructive follows.
        return dialogs::CautiousAnswer(buttons);
    }
    // The scripted answer is returned even when it is not among the buttons offered.
    return e->answer;
}

QString ScriptedDialogs::openFile(
    const QString &title, const QString &dir, const QString &filter, QWidget *)
{
    // Recorded before matching, so openedChoosers also lists choosers the script did not expect.
    m_choosers.push_back({ title, dir, filter });
    auto e = take(Kind::OpenFile, title);
    return e && !e->files.isEmpty() ? e->files.first() : QString();
}

QStringList ScriptedDialogs::openFiles(
    const QString &title, const QString &dir, const QString &filter, QWidget *)
{
    m_choosers.push_back({ title, dir, filter });
    auto e = take(Kind::OpenFiles, title);
    return e ? e->files : QStringList();
}

QString ScriptedDialogs::saveFile(
    const QString &title, const QString &dir, const QString &filter, QWidget *)
{
    m_choosers.push_back({ title, dir, filter });
    auto e = take(Kind::SaveFile, title);
    return e && !e->files.isEmpty() ? e->files.first() : QString();
}

QString ScriptedDialogs::chooseFolder(const QString &title, const QString &dir, QWidget *)
{
    m_choosers.push_back({ title, dir, QString() });
    auto e = take(Kind::Folder, title);
    return e && !e->files.isEmpty() ? e->files.first() : QString();
}

std::optional<QString> ScriptedDialogs::inputText(const QString &, const QString &label,
                                                  const QString &, bool, QWidget *)
{
    auto e = take(Kind::Input, label);
    // A scripted cancel and a failed match both yield nullopt.
    return e ? e->input : std::nullopt;
}

int ScriptedDialogs::execModal(QDialog *dialog)
{
    // Either name may be scripted: the window's object name or its class name.
    const QString className = QString::fromLatin1(dialog->metaObject()->className());
    // A dialog named "exportDialog" of class ExportDialog is matched against "exportDialog
    // ExportDialog", so either name alone is contained in it.
    const QString name = dialog->objectName().isEmpty()
                             ? className
                             : dialog->objectName() + QLatin1Char(' ') + className;
    auto e = take(Kind::Modal, name);
    if (!e)
        return QDialog::Rejected;
    // A modal expected without a handler is accepted as it is; an unmatched one is rejected.
    return e->handler ? e->handler(dialog) : QDialog::Accepted;
}
