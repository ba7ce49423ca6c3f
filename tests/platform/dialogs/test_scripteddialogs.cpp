/*
 * Tests ScriptedDialogs, a double that answers dialogs shown through the dialogs functions from a
 * queue of expectations taken strictly in order. A message expectation matches when its text is
 * part of the shown text, so "löschen" matches "Bild wirklich löschen?" and "Fertig" matches
 * "Fertig.". A dialog that arrives unexpected or out of order, or an expectation that is never
 * met, each raise a non-fatal gtest failure.
 */
#include "platform/dialogs/dialogs.h"
#include "support/scripteddialogs.h"

#include <QDialog>

#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

using dialogs::Answer;
using dialogs::Buttons;
using dialogs::MsgType;

namespace {

TEST(ScriptedDialogs, AnswersInScriptedOrder)
{
    ScriptedDialogs script;
    script.expectMessage(QStringLiteral("löschen"), Answer::Yes)
        .expectInput(QStringLiteral("Name"), QStringLiteral("Büro"))
        .expectMessage(QStringLiteral("Fertig"));
    EXPECT_EQ(dialogs::MessageDlg(
                  QStringLiteral("Bild wirklich löschen?"), MsgType::Confirmation, Buttons::YesNo),
        Answer::Yes);
    EXPECT_EQ(dialogs::DialogService::instance().inputText(QStringLiteral("Neu"),
                  QStringLiteral("Name der Konfiguration"), {}, false, nullptr),
        QStringLiteral("Büro"));
    dialogs::ShowMessage(QStringLiteral("Fertig."));
    EXPECT_TRUE(script.allAnswered());
    // shownMessages counts the two message dialogs; the input dialog is not among them.
    EXPECT_EQ(script.shownMessages().size(), 2);

    // A modal window is matched by its object name or by its class name.
    QDialog window;
    window.setObjectName(QStringLiteral("F_Konfigurationen"));
    script.expectModal(QStringLiteral("F_Konfigurationen"), [](QDialog *) { return 7; })
        .expectModal(QStringLiteral("QDialog"), nullptr);
    EXPECT_EQ(dialogs::ExecModal(&window), 7);
    EXPECT_EQ(dialogs::ExecModal(&window), int(QDialog::Accepted));
}

TEST(ScriptedDialogs, UnexpectedOrMissingDialogFailsTheTest)
{
    // EXPECT_NONFATAL_FAILURE requires the block to produce exactly one non-fatal failure whose
    // text contains the given phrase.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            // Nothing scripted: the most cautious answer comes back, and the test fails.
            EXPECT_EQ(dialogs::MessageDlg(
                          QStringLiteral("Archiv löschen?"), MsgType::Warning, Buttons::YesNo),
                Answer::No);
        },
        "unexpected message dialog");
    // Only "B" fails here; "A" stays at the head of the queue and answers the following call, so
    // exactly one failure results.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            script.expectMessage(QStringLiteral("A"));
            dialogs::ShowMessage(QStringLiteral("B")); // out of order: fails
            dialogs::ShowMessage(QStringLiteral("A")); // still waiting, answered
        },
        "expected message \"A\"");
    // The failure is raised when script leaves the block with its expectation still pending.
    EXPECT_NONFATAL_FAILURE(
        {
            ScriptedDialogs script;
            script.expectMessage(QStringLiteral("kommt nie"));
        },
        "never came");
}

} // namespace
