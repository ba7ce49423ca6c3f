#include "export/tf_exportresample.h"

#include "export/exportjobs.h"
#include "export/picturecrypt.h"
#include "platform/dialogs/dialogs.h"

#include <QFileInfo>

TF_ExportResample *F_ExportResample = nullptr;

TF_ExportResample::TF_ExportResample(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    ConnectQuickSizeButtons(
        {
            { B_Q320, 320, 240 },
            { B_Q640, 640, 480 },
            { B_Q800, 800, 600 },
            { B_Q1024, 1024, 768 },
            { B_Q1280, 1280, 960 },
            { B_Q1600, 1600, 1200 },
            { B_H240, 240, 320 },
            { B_H480, 480, 640 },
            { B_H600, 600, 800 },
            { B_H768, 768, 1024 },
            { B_H960, 960, 1280 },
            { B_H1200, 1200, 1600 },
        },
        [this](int w, int h) { QuickSize(w, h); });
    connect(E_NewWidth, &QLineEdit::textEdited, this, [this] { E_NewWidthChange(); });
    connect(E_NewHeight, &QLineEdit::textEdited, this, [this] { E_NewHeightChange(); });
    connect(CB_KeepAspect, &QCheckBox::toggled, this, [this](bool on) { SetCoupling(on); });
    connect(S_JPEGQuality, &QSlider::valueChanged, E_JPEGQuality, &QSpinBox::setValue);
    connect(E_JPEGQuality, &QSpinBox::valueChanged, S_JPEGQuality, &QSlider::setValue);
    connect(CB_Encrypt, &QCheckBox::toggled, this, [this] { UpdateEncryptVisibility(); });
    for (QLineEdit *size : { E_NewWidth, E_NewHeight })
        connect(size, &QLineEdit::textChanged, this, [this] { UpdateEncryptVisibility(); });
    connect(B_OK, &QPushButton::clicked, this, &TF_ExportResample::accept);
    connect(B_Cancel, &QPushButton::clicked, this, &TF_ExportResample::reject);
    connect(B_FileName, &QToolButton::clicked, this, [this] {
        const QString chosen = dialogs::DialogService::instance().saveFile(
            QStringLiteral("Dateiname"), E_FileName->text(), QStringLiteral("JPEG (*.jpg)"), this);
        if (!chosen.isEmpty())
            E_FileName->setText(chosen);
    });
    UpdateEncryptVisibility();
    if (!F_ExportResample)
        F_ExportResample = this;
}

TF_ExportResample::~TF_ExportResample()
{
    if (F_ExportResample == this)
        F_ExportResample = nullptr;
}

void TF_ExportResample::SetCoupling(bool On)
{
    m_coupled = On;
}

void TF_ExportResample::E_NewWidthChange()
{
    if (!m_coupled || m_suspended || AspectRatio <= 0)
        return;
    const std::optional<int> w = SizeFieldValue(E_NewWidth->text());
    if (!w)
        return;
    m_suspended = true;
    // The same fit the copy is made with, so the copy gets the height shown here.
    E_NewHeight->setText(QString::number(*w > 0 ? FitKeepingAspect(AspectRatio, *w, 0).Height : 0));
    m_suspended = false;
}

void TF_ExportResample::E_NewHeightChange()
{
    if (!m_coupled || m_suspended || AspectRatio <= 0)
        return;
    const std::optional<int> h = SizeFieldValue(E_NewHeight->text());
    if (!h)
        return;
    m_suspended = true;
    E_NewWidth->setText(QString::number(*h > 0 ? FitKeepingAspect(AspectRatio, 0, *h).Width : 0));
    m_suspended = false;
}

void TF_ExportResample::QuickSize(int w, int h)
{
    const TPictureDimensions d = QuickButtonSize(AspectRatio, w, h, CB_KeepAspect->isChecked());
    m_suspended = true;
    E_NewWidth->setText(QString::number(d.Width));
    E_NewHeight->setText(QString::number(d.Height));
    m_suspended = false;
    UpdateEncryptVisibility();
}

void TF_ExportResample::UpdateEncryptVisibility()
{
    // The box says so instead of letting a ticked "Verschlüsseln" pass the original in the
    // clear.
    const bool original = SizeFieldsMeanOriginal(E_NewWidth->text(), E_NewHeight->text());
    CB_Encrypt->setEnabled(!original);
    const bool on = CB_Encrypt->isChecked() && !original;
    L_Passwort->setVisible(on);
    E_Passwort->setVisible(on);
}

bool TF_ExportResample::Encrypt() const
{
    return CB_Encrypt->isEnabled() && CB_Encrypt->isChecked();
}

int TF_ExportResample::NewWidth() const
{
    return SizeFieldValue(E_NewWidth->text()).value_or(0);
}

int TF_ExportResample::NewHeight() const
{
    return SizeFieldValue(E_NewHeight->text()).value_or(0);
}

void TF_ExportResample::accept()
{
    if (!SizeFieldValue(E_NewWidth->text()) || !SizeFieldValue(E_NewHeight->text())) {
        dialogs::MessageDlg(QStringLiteral("Bitte für Breite und Höhe ganze Zahlen ab 0 eingeben."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    if (Encrypt() && E_Passwort->text().isEmpty()) {
        dialogs::MessageDlg(picturecrypt::EmptyPasswordText(), dialogs::MsgType::Warning,
            dialogs::Buttons::Ok, this);
        return;
    }
    if (QFileInfo(E_FileName->text().trimmed()).fileName().isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Bitte einen Dateinamen angeben."),
            dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return;
    }
    QDialog::accept();
}
