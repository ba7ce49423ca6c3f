#pragma once

#include "archive/foldercompare.h"
#include "ui_tf_archivcompare.h"

#include <QDialog>

// Compares an archive directory with its backup before its originals are deleted. "Start" runs
// the compare in worker threads; the verdict closes the dialog with OK (compareOK set) or with
// abort (3). Closing the dialog during a compare drops the compare.
class TF_ArchivCompare
    : public QDialog
    , public Ui::TF_ArchivCompare
{
    Q_OBJECT

public:
    static constexpr int Abort = 3;

    explicit TF_ArchivCompare(QWidget *parent = nullptr);
    ~TF_ArchivCompare() override;

    void B_StartClick();
    void CFOnProgress(int FileNo, const QString &FileName);
    void StartFolderScan();
    void ContentCompareDone();

    // The verdict read by the caller after the dialog closed.
    bool compareOK = false;
    bool HtmlOld = false;
    // The files of the archive folder the compare found equal to their backup, with their stamps.
    QList<archive::EqualFile> CommonFiles;
    // File names of the directory's pictures (never tolerated by the verdict).
    QStringList CataloguedNames;

    archive::FolderCompare &Compare() { return m_compare; }

    void done(int result) override;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void fail(const QString &reason);
    archive::FolderCompare m_compare;
};

extern TF_ArchivCompare *F_ArchivCompare;
