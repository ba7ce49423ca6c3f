/*
 * Runs the window of the CD and directory import. Start checks that the source folder exists and
 * that the medium name fits both columns it names. It then shows the progress panel by growing the
 * window and hands over to the session's import; the window closes with Accepted only when that
 * import completed. ShowDirectory keeps the full path in m_directory, and every resize elides it
 * again. Real openings and closings of the window are logged through showEvent and hideEvent.
 */
#include "importer/tf_cdimport.h"

#include "controls/formlookup.h"
#include "database/columntext.h"

#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"

#include <QFileInfo>
#include <QHideEvent>
#include <QResizeEvent>
#include <QShowEvent>

TF_CDImport *F_CDImport = nullptr;

namespace {

// The medium name names the medium's directory row and its medium row.
const CatalogueColumn kDirName { QStringLiteral("DIRECTORIES"), QStringLiteral("DIR_NAME") };

} // namespace

TF_CDImport::TF_CDImport(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(FormObjectName(u"TF_CDImport"));
    // Only the first instance registers itself; the destructor clears the pointer only when it
    // names this object.
    if (!F_CDImport)
        F_CDImport = this;
    CheckBox1->setChecked(false);
    connect(Button1, &QPushButton::clicked, this, &TF_CDImport::Button1Click);
    connect(Button2, &QPushButton::clicked, this, &TF_CDImport::Button2Click);
    connect(B_DirCDImport, &QToolButton::clicked, this, [this] {
        const QString folder = dialogs::DialogService::instance().chooseFolder(
            QStringLiteral("Quelle"), DE_DirCDImport->text(), this);
        if (!folder.isEmpty())
            DE_DirCDImport->setText(folder);
    });
    // The window starts collapsed at ClosedHeight with empty progress labels.
    ResetProgress();
}

TF_CDImport::~TF_CDImport()
{
    if (F_CDImport == this)
        F_CDImport = nullptr;
}

void TF_CDImport::ResetProgress()
{
    // An empty m_directory keeps resizeEvent from eliding a path that no longer applies.
    m_directory.clear();
    L_Directory->clear();
    L_Directory->setToolTip(QString());
    L_CountCurrent->clear();
    L_CountAll->clear();
    Panel1->hide();
    resize(width(), ClosedHeight);
}

void TF_CDImport::ShowDirectory(const QString &Dir)
{
    m_directory = Dir;
    L_Directory->setToolTip(Dir);
    elideDirectory();
}

void TF_CDImport::elideDirectory()
{
    // The text is elided in the middle to the label's content width, so the path's start and end
    // stay visible. m_directory keeps the full text, so each resize can elide it afresh.
    L_Directory->setText(L_Directory->fontMetrics().elidedText(
        m_directory, Qt::ElideMiddle, L_Directory->contentsRect().width()));
}

void TF_CDImport::resizeEvent(QResizeEvent *event)
{
    QDialog::resizeEvent(event);
    if (!m_directory.isEmpty())
        elideDirectory();
}

void TF_CDImport::Button2Click()
{
    const QString source = DE_DirCDImport->text().trimmed();
    // An empty or non-directory source stops before anything is written; the warning is shown and
    // logged.
    if (source.isEmpty() || !QFileInfo(source).isDir()) {
        dialogs::MessageDlg(QStringLiteral("Verzeichnis existiert nicht"),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        say(0, QStringLiteral("[M09 0010] CD-Import: Verzeichnis existiert nicht"));
        return;
    }
    // The name must fit both the directory row and the medium row. The first column it is too long
    // for stops the start with that column's message.
    for (const CatalogueColumn &column : { kDirName, kMediumNameColumn }) {
        const QString tooLong
            = ColumnTooLongText(QStringLiteral("Der Medienname"), E_MediumName->text(), column);
        if (!tooLong.isEmpty()) {
            dialogs::MessageDlg(tooLong, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
            say(0, QStringLiteral("[E09 0001] CD-Import nicht gestartet: ") + tooLong);
            return;
        }
    }
    // The panel is shown and the window grows to ProgressHeight before the import runs, so the
    // labels are visible while it works.
    Panel1->show();
    resize(width(), ProgressHeight);
    // A failure of the import ends it at that file; the window stays open and the rows written
    // so far stay.
    CurrentSession->RunCDImport();
    // Only a completed import closes the window with Accepted; otherwise it stays open at the
    // progress height.
    if (CurrentSession->CDImportCompleted)
        accept();
}

void TF_CDImport::Button1Click()
{
    reject();
    say(2, QStringLiteral("[M09 0011] CD-Import abgebrochen"));
}

void TF_CDImport::FormShow()
{
    // The limit on the medium name edit is set again each time the window opens.
    LimitEditToColumns(E_MediumName, { kDirName, kMediumNameColumn });
    say(2, QStringLiteral("[M09 0012] Fenster CD-Import geöffnet"));
}

void TF_CDImport::FormHide()
{
    say(2, QStringLiteral("[M09 0013] Fenster CD-Import geschlossen"));
}

void TF_CDImport::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show and hide events come from the window system (for example, restoring after
    // minimising), and they are not logged as opening or closing.
    if (!event->spontaneous())
        FormShow();
}

void TF_CDImport::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}
