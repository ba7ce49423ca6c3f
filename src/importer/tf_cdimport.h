#pragma once

#include "ui_tf_cdimport.h"

#include <QDialog>

// The window of the CD and directory import: source folder, medium name, whether the originals
// are copied into the archive, and the progress of the running import.
class TF_CDImport
    : public QDialog
    , public Ui::TF_CDImport
{
    Q_OBJECT

public:
    // Heights of the window without and with the progress panel.
    static constexpr int ClosedHeight = 293;
    static constexpr int ProgressHeight = 383;

    explicit TF_CDImport(QWidget *parent = nullptr);
    ~TF_CDImport() override;

    // Hides the progress panel and clears its labels (the window is ClosedHeight high).
    void ResetProgress();
    // Names the folder being read in L_Directory: its start and its end around "…" when the
    // whole path does not fit, so that a deep folder does not widen the window; the tool tip
    // holds the whole path.
    void ShowDirectory(const QString &Dir);

    void Button2Click(); // "Start"
    void Button1Click(); // "Abbruch"
    void FormShow();
    void FormHide();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;

private:
    void elideDirectory();
    QString m_directory;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_CDImport *F_CDImport;
