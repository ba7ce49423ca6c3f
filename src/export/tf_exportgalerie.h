#pragma once

#include "export/exportjobs.h"
#include "ui_tf_exportgalerie.h"

#include <QDialog>

// Export settings of the gallery export and of both mail actions: target folder and gallery name
// (export only), largest size or "Original", JPEG quality and encryption. The values of the
// fields are kept per user.
class TF_ExportGalerie
    : public QDialog
    , public Ui::TF_ExportGalerie
{
    Q_OBJECT

public:
    explicit TF_ExportGalerie(QWidget *parent = nullptr);
    ~TF_ExportGalerie() override;

    // The chosen largest size; 0 x 0 sends the original files.
    int Breite = 0;
    int Hoehe = 0;

    // Prepares the dialog for one task: the task line, the caption of the OK button and whether
    // target and gallery name are asked.
    void Prepare(const QString &Hinweis, const QString &SaveCaption, bool FileInfo);
    // The quick buttons: the preset into both fields.
    void SetSize(int w, int h);
    // An export job for one picture with the chosen size, quality and encryption (aspect kept).
    TBildExportItem JobFor(int BildID) const;
    // The target folder of an export: DE_Zieldirectory with a delimiter, plus the gallery name
    // and a delimiter when one is given.
    QString TargetFolder() const;

    void FormShow();
    void FormHide();
    void accept() override;
    void reject() override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void ReadSize();
    void UpdateEncrypt();
    // The target as the user means it: the field's text with a masked FTP password put back
    // (for the user and host it was stored with; else without a password).
    QString TargetText() const;

    // The target as stored; the field shows it with the FTP password masked.
    QString m_storedTarget;
};

extern TF_ExportGalerie *F_ExportGalerie;
