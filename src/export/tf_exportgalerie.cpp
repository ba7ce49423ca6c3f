#include "export/tf_exportgalerie.h"

#include "controls/formplacement.h"
#include "export/exportjobs.h"
#include "export/picturecrypt.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/paths.h"
#include "settings/setupstore.h"
#include "settings/settingpaths.h"
#include "settings/tf_setup.h"

#include <QDir>

TF_ExportGalerie *F_ExportGalerie = nullptr;

TF_ExportGalerie::TF_ExportGalerie(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    ConnectQuickSizeButtons(
        {
            { B_Size320, 320, 240 },
            { B_Size640, 640, 480 },
            { B_Size800, 800, 600 },
            { B_Size1024, 1024, 768 },
            { B_Size1280, 1280, 960 },
            { B_Size1600, 1600, 1200 },
            { B_SizeOriginal, 0, 0 },
        },
        [this](int w, int h) { SetSize(w, h); });
    connect(S_JPEGQuality, &QSlider::valueChanged, E_JPEGQuality, &QSpinBox::setValue);
    connect(E_JPEGQuality, &QSpinBox::valueChanged, S_JPEGQuality, &QSlider::setValue);
    connect(CB_Encrypt, &QCheckBox::toggled, this, [this] { UpdateEncrypt(); });
    connect(E_NewWidth, &QLineEdit::textChanged, this, [this] { UpdateEncrypt(); });
    connect(E_NewHeight, &QLineEdit::textChanged, this, [this] { UpdateEncrypt(); });
    connect(B_Save, &QPushButton::clicked, this, &TF_ExportGalerie::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_ExportGalerie::reject);
    connect(B_Zieldirectory, &QToolButton::clicked, this, [this] {
        const QString chosen = dialogs::DialogService::instance().chooseFolder(
            QStringLiteral("Ziel"), DE_Zieldirectory->text(), this);
        if (!chosen.isEmpty())
            DE_Zieldirectory->setText(chosen);
    });
    UpdateEncrypt();
    if (!F_ExportGalerie)
        F_ExportGalerie = this;
}

TF_ExportGalerie::~TF_ExportGalerie()
{
    if (F_ExportGalerie == this)
        F_ExportGalerie = nullptr;
}

void TF_ExportGalerie::Prepare(const QString &Hinweis, const QString &SaveCaption, bool FileInfo)
{
    L_Hinweis->setText(Hinweis);
    // The one dialog serves the export into a folder (or to an FTP server) and the mail: the
    // hint speaks of the task at hand.
    HintText1->setHintText(FileInfo
            ? QStringLiteral("Die Bilder werden in den Zielordner geschrieben, mit Galeriename\n"
                             "in einen Unterordner dieses Namens. Ein Ziel der Form\n"
                             "\"ftp://Benutzer:Kennwort@Server/Pfad\" lädt sie auf einen FTP-Server.\n"
                             "Mit \"Original\" werden die Originaldateien unverändert "
                             "(verlustfrei) exportiert.")
            : QStringLiteral("Die Bilder werden dem E-Mail-Programm als Anhänge einer neuen "
                             "Nachricht übergeben.\n"
                             "Mit \"Original\" werden die Originaldateien unverändert "
                             "(verlustfrei) versandt."));
    B_Save->setText(SaveCaption);
    P_FileInfo->setVisible(FileInfo);
}

void TF_ExportGalerie::SetSize(int w, int h)
{
    Breite = w;
    Hoehe = h;
    E_NewWidth->setText(QString::number(w));
    E_NewHeight->setText(QString::number(h));
}

TBildExportItem TF_ExportGalerie::JobFor(int BildID) const
{
    TBildExportItem job;
    job.BildID = BildID;
    job.Breite = Breite;
    job.Hoehe = Hoehe;
    job.KeepAspect = true;
    job.Crypt = CB_Encrypt->isEnabled() && CB_Encrypt->isChecked();
    job.Password = E_Passwort->text();
    job.JPGCompression = E_JPEGQuality->value();
    return job;
}

QString TF_ExportGalerie::TargetText() const
{
    const QString shown = DE_Zieldirectory->text().trimmed();
    return UnmaskFTPTarget(shown, m_storedTarget).value_or(WithFTPPassword(shown, QString()));
}

QString TF_ExportGalerie::TargetFolder() const
{
    QString folder = paths::withTrailingDelimiter(TargetText());
    const QString name = E_Galeriename->text().trimmed();
    if (!name.isEmpty())
        folder += paths::safeFileName(name) + QLatin1Char('/');
    return folder;
}

void TF_ExportGalerie::UpdateEncrypt()
{
    const bool original = SizeFieldsMeanOriginal(E_NewWidth->text(), E_NewHeight->text());
    CB_Encrypt->setEnabled(!original);
    const bool on = CB_Encrypt->isChecked() && !original;
    L_Passwort->setVisible(on);
    E_Passwort->setVisible(on);
}

void TF_ExportGalerie::ReadSize()
{
    Breite = SizeFieldValue(E_NewWidth->text()).value_or(0);
    Hoehe = SizeFieldValue(E_NewHeight->text()).value_or(0);
}

void TF_ExportGalerie::accept()
{
    if (!SizeFieldValue(E_NewWidth->text()) || !SizeFieldValue(E_NewHeight->text())) {
        dialogs::MessageDlg(QStringLiteral("Bitte für Breite und Höhe ganze Zahlen ab 0 eingeben."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    ReadSize();
    if (CB_Encrypt->isEnabled() && CB_Encrypt->isChecked() && E_Passwort->text().isEmpty()) {
        dialogs::MessageDlg(picturecrypt::EmptyPasswordText(), dialogs::MsgType::Warning,
            dialogs::Buttons::Ok, this);
        return;
    }
    if (P_FileInfo->isVisible() && DE_Zieldirectory->text().trimmed().isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Bitte einen Zielordner angeben."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    if (P_FileInfo->isVisible()) {
        // A masked password typed in front of another user or host is asked for now; a
        // cancel keeps the dialog open.
        const std::optional<QString> target
            = FTPTargetToUse(DE_Zieldirectory->text().trimmed(), m_storedTarget, this);
        if (!target)
            return;
        m_storedTarget = *target;
    }
    QDialog::accept();
}

void TF_ExportGalerie::reject()
{
    ReadSize();
    QDialog::reject();
}

void TF_ExportGalerie::FormShow()
{
    const QString exportDir = settings::settingPath(settings::PathSetting::Export);
    m_storedTarget
        = SetupReadString(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Dir"), exportDir);
    // An FTP target's password is not shown on the screen.
    DE_Zieldirectory->setText(SetupLogValue(m_storedTarget));
    E_Galeriename->setText(
        SetupReadString(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Name"), QString()));
    E_NewWidth->setText(QString::number(
        SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Width"), 1600)));
    E_NewHeight->setText(QString::number(
        SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Height"), 1200)));
    E_JPEGQuality->setValue(
        SetupReadInteger(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_JPGQuality"), 80));
    resize(width(), P_FileInfo->isVisibleTo(this) ? 480 : 415);
    RestoreFormPlacement(this, QStringLiteral("TF_ExportGalerie"), Placement::PositionOnly);
    UpdateEncrypt();
}

void TF_ExportGalerie::FormHide()
{
    m_storedTarget = TargetText();
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Dir"), m_storedTarget);
    SetupWriteString(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Name"), E_Galeriename->text());
    SetupWriteInteger(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Width"),
        SizeFieldValue(E_NewWidth->text()).value_or(1600));
    SetupWriteInteger(HKEY_CURRENT_USER, QStringLiteral("GalerieExport_Height"),
        SizeFieldValue(E_NewHeight->text()).value_or(1200));
    SetupWriteInteger(
        HKEY_CURRENT_USER, QStringLiteral("GalerieExport_JPGQuality"), E_JPEGQuality->value());
    SaveFormPlacement(this, QStringLiteral("TF_ExportGalerie"), Placement::PositionOnly);
}

void TF_ExportGalerie::showEvent(QShowEvent *event)
{
    FormShow();
    QDialog::showEvent(event);
}

void TF_ExportGalerie::hideEvent(QHideEvent *event)
{
    FormHide();
    QDialog::hideEvent(event);
}
