/*
 * Renames a picture series as one all-or-nothing unit under a savepoint. RenameSeries first saves
 * the shown picture's pending edit, then runs renamePass once to move the visible pictures of the
 * old series to the new name, optionally adapting their picture names, and once more to renumber
 * the new series. renamePass reads the series through the shared IBDS_SerienRename dataset and
 * checks every computed name against the picture-name column before it edits any row. B_OKClick
 * turns NameTooLong, db::Abort and database errors into messages and keeps the dialog open; only
 * success accepts it.
 */
#include "search/tf_dlgrename.h"

#include "database/columntext.h"
#include "database/tdm.h"
#include "keywords/keywordindex.h"
#include "platform/db/savepoint.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "search/searchstatement.h"
#include "session/session.h"

#include <QShowEvent>

TF_DlgRename *F_DlgRename = nullptr;

namespace {

const CatalogueColumn kPictureName { QStringLiteral("BILDER"), QStringLiteral("B_PICTURENAME") };
const CatalogueColumn kSeriesName { QStringLiteral("BILDER"), QStringLiteral("B_BILDSERIE") };

// One pass over the visible pictures of a series in picture-date order: every new name is
// worked out and checked before the first row changes.
void renamePass(const QString &series, const std::function<void(db::Dataset &, int n)> &change,
    const std::function<QString(const QString &name, int n)> &newName,
    const std::function<void(int n)> &progress, QList<int> &changed)
{
    // The shared dataset is closed before its parameters change, so the series and the session's
    // visibility parameters both apply on the next open.
    db::Dataset &rows = DM->IBDS_SerienRename;
    rows.close();
    rows.paramByName(QStringLiteral("Bildserie")).setString(series);
    SetSessionVisibilityParams(rows);
    rows.open();
    // This loop only checks names: a name that is too long throws before any row is edited.
    if (newName) {
        int n = 0;
        for (rows.first(); !rows.eof(); rows.next()) {
            // The pre-increment gives the same n as the writing loop below, so the names checked
            // are the names written; the third row gets n = 3 in both loops.
            const QString name = newName(
                rows.fieldByName(QStringLiteral("B_PICTURENAME")).asString(), ++n);
            if (!FitsColumn(name, kPictureName))
                throw TF_DlgRename::NameTooLong(name);
        }
    }
    int n = 0;
    for (rows.first(); !rows.eof(); rows.next()) {
        ++n;
        rows.edit();
        change(rows, n);
        if (newName) {
            db::Field name = rows.fieldByName(QStringLiteral("B_PICTURENAME"));
            name.setString(newName(name.asString(), n));
        }
        rows.post();
        // IDs gather across both passes, so a picture that is renamed and then renumbered is
        // listed twice.
        changed << rows.fieldByName(QStringLiteral("B_ID")).asInteger();
        if (progress)
            progress(n);
    }
    rows.close();
}

} // namespace

TF_DlgRename::TF_DlgRename(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_DlgRename"));
    connect(B_OK, &QPushButton::clicked, this, &TF_DlgRename::B_OKClick);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_DlgRename::B_CancelClick);
    // A series needs a name.
    connect(E_NewName, &QLineEdit::textChanged, this,
        [this](const QString &text) { B_OK->setEnabled(!text.trimmed().isEmpty()); });
    // Only the first instance becomes the global one.
    if (!F_DlgRename)
        F_DlgRename = this;
}

TF_DlgRename::~TF_DlgRename()
{
    if (F_DlgRename == this)
        F_DlgRename = nullptr;
}

void TF_DlgRename::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    LimitEditToColumns(E_NewName, { kSeriesName });
    L_Meldung->clear();
    B_OK->setEnabled(!E_NewName->text().trimmed().isEmpty());
}

void TF_DlgRename::RenameSeries(const QString &OldName, const QString &NewName, bool ChangeNames,
    bool Renumber, const std::function<void(const QString &)> &Progress)
{
    // DM must be set here; B_OKClick returns early when it is null.
    TDM &dm = *DM;
    // What the user changed in the picture on show is saved first, as leaving it would save it:
    // a name typed there and the new names then do not meet as an edit of another workstation.
    if (db::Dataset *shown = dm.DS_AlleBilder.dataset(); shown && shown->active())
        dm.PostPictureRow(*shown);
    // One OK is one unit: a failure takes back every row changed before it.
    db::Savepoint unit(dm.DB_Bild, dm.T_Bild, QStringLiteral("SERIES_RENAME"));
    QList<int> changed;
    try {
        // Equal names skip the rename pass, and the renumber pass then reads the series under that
        // same name.
        if (NewName != OldName) {
            renamePass(
                OldName,
                [&NewName](db::Dataset &rows, int) {
                    rows.fieldByName(QStringLiteral("B_BILDSERIE")).setString(NewName);
                },
                ChangeNames ? std::function<QString(const QString &, int)>(
                    [&NewName](const QString &name, int n) {
                        return RenamedPictureName(name, NewName, n);
                    })
                            : std::function<QString(const QString &, int)>(),
                [&Progress](int n) {
                    if (Progress)
                        Progress(QString::asprintf("Bild %d wird bearbeitet", n));
                },
                changed);
        }
        // The renumber pass runs after the rename pass, so it sees the rows that were just moved
        // to NewName; its change is empty and only the picture names are rewritten.
        if (Renumber) {
            renamePass(
                NewName, [](db::Dataset &, int) {},
                [&NewName](const QString &name, int n) {
                    return RenumberedPictureName(name, NewName, n);
                },
                [&Progress](int n) {
                    if (Progress)
                        Progress(QString::asprintf("Bild %d wurde neu nummeriert", n));
                },
                changed);
        }
    } catch (...) {
        // A failure can leave the shared dataset in edit state; it is cancelled and closed so that
        // the next use starts from a closed dataset.
        if (dm.IBDS_SerienRename.active()) {
            if (dm.IBDS_SerienRename.state() != db::Dataset::Browse)
                dm.IBDS_SerienRename.cancel();
            dm.IBDS_SerienRename.close();
        }
        unit.rollback();
        throw;
    }
    // Releasing the savepoint and then calling commitRetaining makes the unit permanent while the
    // transaction stays open; listeners then learn of every changed ID.
    unit.release();
    dm.T_Bild.commitRetaining();
    dm.PictureRowsStored(changed, nullptr);
}

void TF_DlgRename::B_OKClick()
{
    // Only the new name is trimmed; the old name is passed exactly as the field shows it.
    const QString newName = E_NewName->text().trimmed();
    if (newName.isEmpty() || !DM)
        return;
    try {
        RenameSeries(E_OldName->text(), newName, CB_ChangePictureName->isChecked(),
            CB_ChangeNumbers->isChecked(), [this](const QString &text) {
                L_Meldung->setText(text);
                L_Meldung->repaint();
            });
    } catch (const NameTooLong &e) {
        dialogs::MessageDlg(
            ColumnTooLongText(QStringLiteral("Der neue Bildname"), e.Name, kPictureName),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    } catch (const db::Abort &) {
        // A picture changed or deleted at another workstation: the data module has said so,
        // and the rename was taken back as a whole.
        return;
    } catch (const db::DatabaseError &e) {
        // The server's error code and text go to the log, and the user gets the message that
        // db::UserMessage builds.
        say(0, QStringLiteral("[E01 0005] Datenbankfehler: ") + QString::number(e.gdscode())
                + QLatin1Char(' ') + e.message());
        dialogs::MessageDlg(db::UserMessage(e), dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        return;
    }
    accept();
}

void TF_DlgRename::B_CancelClick()
{
    say(1, QStringLiteral("[M05 0018] Bildserie umbenennen abgebrochen"));
    reject();
}
