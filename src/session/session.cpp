/*
 * Holds the base session's behaviour: its state lives in plain fields, and every window-facing
 * virtual either does nothing or returns an empty, null, false or fixed default, so a session
 * without a window runs through the same calls. CurrentSession is the process-wide pointer that
 * SessionWindow reads to find a parent for dialogs. guardedAction turns an escaping std::exception
 * into an error message parented on that window.
 */
#include "session/session.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/dialogs/dialogs.h"

#include <exception>

TSession *CurrentSession = nullptr;

TSession::~TSession()
{
    // Only the current session clears the pointer, so destroying some other session leaves a newer
    // current one in place, and SessionWindow never reads a deleted session.
    if (CurrentSession == this)
        CurrentSession = nullptr;
}

QWidget *TSession::HostWindow()
{
    return nullptr;
}

void TSession::SetStatusText(int, const QString &) { }

void TSession::ShowPicturePosition() { }

void TSession::SetPictureCount(db::Dataset &Shown, int Count)
{
    Ges_Bilder = Count;
    // A closed or empty dataset gives position 0 rather than whatever recNo reports there.
    Akt_Bild = Shown.active() && !Shown.isEmpty() ? Shown.recNo() : 0;
    // Called after both fields are set, so a window overriding it shows the new count and position
    // together.
    ShowPicturePosition();
}

void TSession::ShowNewPicturesCount() { }

void TSession::RefreshDisplay() { }

void TSession::ClosePicDatasets(db::Dataset *) { }

void TSession::A_ModeStandByExecute() { }

void TSession::A_ModeAllPicsExecute() { }

void TSession::EnterSearchMode()
{
    DatasetMode = 3;
}

void TSession::ShowGalleryAfterSearch() { }

void TSession::SetGalerieCaption(const QString &) { }

bool TSession::UseQualityMarks() const
{
    return false;
}

int TSession::SearchQuality() const
{
    return 1;
}

bool TSession::OwnPicturesOnly() const
{
    return false;
}

QDate TSession::DefaultPictureDate() const
{
    return {};
}

void TSession::FormShow() { }

void TSession::SetSessionActionEnabled(const QString &, bool) { }

QString TSession::GetTempDirectory()
{
    return {};
}

void TSession::CloseHostWindow() { }

void TSession::A_HelpExecute() { }

void TSession::togglekeyword(const QString &, bool) { }

void TSession::SetNotNew() { }

void TSession::AdditionalWordsShown(bool) { }

void TSession::RunCDImport() { }

QObject *TSession::SettingControl(const QString &)
{
    return nullptr;
}

void TSession::ApplyLogSettings(bool, int, int) { }

void TSession::EnablePictureActions(bool) { }

void TSession::DisablePictureRowActions() { }

void TSession::ShowPictureRow(const PictureRowDisplay &) { }

void TSession::ShowTextCard(const QString &) { }

void TSession::ShowPreview() { }

bool TSession::CheckXML(const QString &, int)
{
    return false;
}

void TSession::ShowXMLKeywords() { }

void TSession::ShowPlainKeywords() { }

QWidget *SessionWindow()
{
    // Null both when no session exists yet and when the session has no window, so a dialog
    // parented on this simply has no parent.
    return CurrentSession ? CurrentSession->HostWindow() : nullptr;
}

void guardedAction(const std::function<void()> &work)
{
    // Catch clauses are tried in order, so db::Abort is matched before the general std::exception
    // handler; anything not derived from std::exception still propagates to the caller.
    try {
        work();
    } catch (const db::Abort &) {
        // A deliberate refusal; whoever refused has told the user why.
    } catch (const std::exception &e) {
        dialogs::MessageDlg(QString::fromUtf8(e.what()), dialogs::MsgType::Error,
            dialogs::Buttons::Ok, SessionWindow());
    }
}
