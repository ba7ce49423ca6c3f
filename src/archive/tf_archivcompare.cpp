/*
 * Runs a folder compare between the two folder fields and turns its verdict into how the dialog
 * closes. Start hands the catalogued names to FolderCompare and starts its scan, and the progress
 * signals then drive the bar and the file label. When the compare sends finished,
 * ContentCompareDone either lists the differences and closes with Abort, or confirms and accepts.
 * On accept it leaves compareOK, HtmlOld and CommonFiles for the caller to read. done() abandons
 * any running compare before the dialog closes.
 */
#include "tf_archivcompare.h"

#include "archive/archivewindows.h"
#include "database/tdm.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"

#include <QShowEvent>

// Global instance pointer; the destructor clears it only while it still points at this dialog.
TF_ArchivCompare *F_ArchivCompare = nullptr;

TF_ArchivCompare::TF_ArchivCompare(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    archive::ConnectFolderButton(DE_Ziel_Button, DE_Ziel, this);
    if (DM)
        archive::BindMediaGrid(DBGrid1, L_KeineMedien, &DM->DS_ZeigeMedienCompare);
    connect(B_Start, &QPushButton::clicked, this, &TF_ArchivCompare::B_StartClick);
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(&m_compare, &archive::FolderCompare::progress, this, &TF_ArchivCompare::CFOnProgress);
    connect(&m_compare, &archive::FolderCompare::contentCompareStarted, this, [this](int count) {
        // qMax keeps the maximum at 1 or more: with a count of 0, minimum and maximum would both
        // be 0, which QProgressBar shows as a busy indicator.
        ProgressBar1->setMaximum(qMax(1, count));
        ProgressBar1->setValue(0);
    });
    connect(&m_compare, &archive::FolderCompare::finished, this,
        &TF_ArchivCompare::ContentCompareDone);
}

TF_ArchivCompare::~TF_ArchivCompare()
{
    if (F_ArchivCompare == this)
        F_ArchivCompare = nullptr;
}

void TF_ArchivCompare::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as a minimised window being
    // restored; only a real opening resets the verdict.
    if (event->spontaneous())
        return;
    compareOK = false;
    say(2, QStringLiteral("[M08 0017] Fenster Archivvergleich gesöffnet"));
}

void TF_ArchivCompare::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (event->spontaneous())
        return;
    say(2, QStringLiteral("[M08 0018] Fenster Archivvergleich geschlossen"));
}

void TF_ArchivCompare::done(int result)
{
    // A verdict that arrives after the dialog closed must not count.
    m_compare.Abandon();
    B_Start->setEnabled(true);
    QDialog::done(result);
}

void TF_ArchivCompare::B_StartClick()
{
    // A second click while a compare runs is ignored; the button is also disabled from the moment
    // the scan starts.
    if (m_compare.Running())
        return;
    say(1, QStringLiteral("[M08 0015] Vergleichen des Backupmediums gestartet"));
    StartFolderScan();
    say(1, QStringLiteral("[M08 0016] Vergleichen des Backupmediums beendet"));
}

void TF_ArchivCompare::StartFolderScan()
{
    compareOK = false;
    HtmlOld = false;
    CommonFiles.clear();
    m_compare.CataloguedNames = CataloguedNames;
    // A false result means the scan could not start; the result's error text is shown and the
    // dialog closes with Abort.
    if (!m_compare.StartFolderScan(DE_Quelle->text(), DE_Ziel->text())) {
        fail(m_compare.Result().error);
        return;
    }
    B_Start->setEnabled(false);
    ProgressBar1->setValue(0);
}

void TF_ArchivCompare::CFOnProgress(int FileNo, const QString &FileName)
{
    // FileNo counts from 0, so file 0 shows as 1, and the value never goes past the maximum that
    // contentCompareStarted set.
    ProgressBar1->setValue(qMin(FileNo + 1, ProgressBar1->maximum()));
    Label4->setText(FileName);
}

void TF_ArchivCompare::fail(const QString &reason)
{
    say(1, QStringLiteral("[M08 0014] Backupmedium Vergleich fehlerhaft"));
    QString text = QStringLiteral("Vergleich fehlerhaft - Verzeichnis kann nicht gelöscht werden");
    if (!reason.isEmpty())
        text += QStringLiteral("\n") + reason;
    dialogs::MessageDlg(text, dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
    compareOK = false;
    // Every failure path ends here with Abort (3), so the caller never sees compareOK set after a
    // failure.
    done(Abort);
}

void TF_ArchivCompare::ContentCompareDone()
{
    B_Start->setEnabled(true);
    const archive::FolderCompareResult &r = m_compare.Result();
    if (!r.verdict.ok) {
        QStringList names;
        for (const QString &n : r.verdict.archiveOnly)
            names << QStringLiteral("nur im Archiv: ") + n;
        for (const QString &n : r.verdict.backupOnly)
            names << QStringLiteral("nur im Backup: ") + n;
        for (const QString &n : r.verdict.different)
            names << QStringLiteral("verschieden: ") + n;
        if (!r.complete)
            names.prepend(r.error.isEmpty() ? QStringLiteral("Vergleich unvollständig") : r.error);
        // A long list would make the box taller than the screen.
        if (names.size() > 10)
            names = names.mid(0, 10) << QStringLiteral("…");
        // With 14 entries, for example, the box shows the first 10 and then a line with an
        // ellipsis.
        fail(names.join(QLatin1Char('\n')));
        return;
    }
    say(1, QStringLiteral("[M08 0013] Backupmedium Vergleich ist OK"));
    HtmlOld = r.verdict.htmlOld;
    if (HtmlOld) {
        // The pictures match but the HTML differs: going on needs the user's OK, and Cancel closes
        // with Abort.
        if (dialogs::MessageDlg(QStringLiteral("Bilder sind OK - HTML wurde geändert, Archiv Löschen?"),
                dialogs::MsgType::Warning, dialogs::Buttons::OkCancel, this)
            != dialogs::Answer::Ok) {
            done(Abort);
            return;
        }
    } else {
        dialogs::MessageDlg(QStringLiteral("Vergleich ist OK - das Verzeichnis wird gelöscht"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
    }
    // CommonFiles is filled only on this path, just before the dialog accepts.
    CommonFiles = r.equal;
    compareOK = true;
    done(Accepted);
}
