#pragma once

#include "ui_tf_exportresample.h"

#include <QDialog>

// The dialog of one resampled copy of the current picture: new size (quick buttons, the aspect
// coupled on request), JPEG quality, encryption with a password and the file name. The main
// window fills it, shows it modally and turns its values into one export job.
class TF_ExportResample
    : public QDialog
    , public Ui::TF_ExportResample
{
    Q_OBJECT

public:
    explicit TF_ExportResample(QWidget *parent = nullptr);
    ~TF_ExportResample() override;

    // Width / height of the picture; set by the caller before showing.
    double AspectRatio = 1.0;

    // Coupling of width and height while "Seitenverhältnis beibehalten" is ticked; the caller
    // switches it off while it fills the fields.
    void SetCoupling(bool On);
    // A quick button's preset.
    void QuickSize(int w, int h);

    // The fields after a confirmed dialog (checked whole numbers).
    int NewWidth() const;
    int NewHeight() const;
    // "Verschlüsseln" as it counts: ticked and not switched off by a 0 x 0 size.
    bool Encrypt() const;

    void accept() override;

private:
    void E_NewWidthChange();
    void E_NewHeightChange();
    void UpdateEncryptVisibility();
    bool m_coupled = false;
    bool m_suspended = false;
};

extern TF_ExportResample *F_ExportResample;
