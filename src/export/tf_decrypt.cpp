#include "export/tf_decrypt.h"

#include "export/picturecrypt.h"
#include "platform/dialogs/dialogs.h"
#include "platform/paths/writefailure.h"

#include <QBuffer>
#include <QFileInfo>
#include <QImageReader>
#include <QImageWriter>

#include <cstring>

TF_Decrypt *F_Decrypt = nullptr;

namespace {

QPixmap fitted(const QImage &image, const QSize &box)
{
    return image.isNull() ? QPixmap()
                          : QPixmap::fromImage(image.scaled(box, Qt::KeepAspectRatio,
                              Qt::SmoothTransformation));
}

QImage imageOf(const picturecrypt::Pixels &p)
{
    QImage image(p.width, p.height, p.bands == 4 ? QImage::Format_RGBA8888 : QImage::Format_RGB888);
    const int row = p.width * p.bands;
    for (int y = 0; y < p.height; ++y)
        std::memcpy(image.scanLine(y), p.data.constData() + qsizetype(y) * row, std::size_t(row));
    return image;
}

} // namespace

TF_Decrypt::TF_Decrypt(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    connect(B_Decrypt, &QPushButton::clicked, this, [this] { B_DecryptClick(); });
    connect(B_SaveACopy, &QPushButton::clicked, this, [this] { B_SaveACopyClick(); });
    connect(B_OK, &QPushButton::clicked, this, [this] { B_OKClick(); });
    connect(B_Cancel, &QPushButton::clicked, this, &QDialog::reject);
    if (!F_Decrypt)
        F_Decrypt = this;
}

TF_Decrypt::~TF_Decrypt()
{
    if (F_Decrypt == this)
        F_Decrypt = nullptr;
}

void TF_Decrypt::SetSource(const QString &FileName)
{
    m_source = FileName;
    m_decrypted = QImage();
    I_Decrypt->clear();
    QImageReader reader(FileName);
    reader.setAutoTransform(false);
    I_Org->setPixmap(fitted(reader.read(), I_Org->minimumSize()));
}

void TF_Decrypt::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    m_decrypted = QImage();
    I_Decrypt->clear();
    Edit1->setFocus();
}

bool TF_Decrypt::B_DecryptClick()
{
    m_decrypted = QImage();
    I_Decrypt->clear();
    QString error;
    const std::optional<picturecrypt::Pixels> pixels
        = picturecrypt::DecryptPng(m_source, Edit1->text(), &error);
    if (!pixels) {
        dialogs::MessageDlg(error, dialogs::MsgType::Warning, dialogs::Buttons::Ok, this);
        return false;
    }
    m_decrypted = imageOf(*pixels);
    I_Decrypt->setPixmap(fitted(m_decrypted, I_Decrypt->minimumSize()));
    return true;
}

void TF_Decrypt::B_SaveACopyClick()
{
    if (m_decrypted.isNull()) {
        dialogs::MessageDlg(QStringLiteral("Bitte das Bild zuerst entschlüsseln."),
            dialogs::MsgType::Information, dialogs::Buttons::Ok, this);
        return;
    }
    const QString chosen = dialogs::DialogService::instance().saveFile(
        QStringLiteral("Kopie speichern"), QString(),
        QStringLiteral("Bilder (*.jpg *.png *.tif *.bmp)"), this);
    if (chosen.isEmpty())
        return;
    // Encoded in memory, then written: a write that fails is told by its cause.
    QByteArray bytes;
    QBuffer out(&bytes);
    out.open(QIODevice::WriteOnly);
    QImageWriter writer(&out, QByteArray());
    writer.setFormat(QFileInfo(chosen).suffix().toLower().toLatin1());
    if (writer.format().isEmpty() || writer.format() == "jpeg")
        writer.setFormat("jpg");
    const bool encoded = writer.write(m_decrypted);
    const int error = encoded ? paths::saveFileAtomically(chosen, bytes) : 0;
    if (!encoded || error != 0)
        dialogs::MessageDlg(QStringLiteral("Die Datei kann nicht geschrieben werden: ") + chosen
                + (error != 0 ? QLatin1Char('\n')
                            + paths::classifyWriteFailure(chosen, error, bytes.size()).text()
                              : QString()),
            dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
}

void TF_Decrypt::B_OKClick()
{
    if (B_DecryptClick())
        accept();
}
