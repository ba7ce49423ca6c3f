#pragma once

#include <QDialog>

#include <memory>

namespace Ui {
class TF_GPXImport;
}
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QToolButton;

// The GPX import dialog: one file's waypoints, routes and tracks into the catalogue, with a
// progress memo. It lives for the whole run; each showing starts a new import (empty file field
// and memo, the chooser in the folder of the file before).
class TF_GPXImport : public QDialog
{
    Q_OBJECT

public:
    explicit TF_GPXImport(QWidget *parent = nullptr);
    ~TF_GPXImport() override;

    // Imports the file named in JvFilenameEdit2. A file that cannot be read, or that the
    // catalogue refuses, is reported to the user and leaves the catalogue as it was.
    void B_OKClick();
    void B_BrowseClick();
    void FormShow();

    QLineEdit *JvFilenameEdit2;
    QPlainTextEdit *Memo1;
    QPushButton *B_OK;
    QPushButton *B_Cancel;
    QToolButton *B_Browse;

protected:
    void showEvent(QShowEvent *event) override;

private:
    std::unique_ptr<Ui::TF_GPXImport> ui;
    QString m_lastFolder; // of the file imported (or named) before
};

// The one instance (null before it is created and after it is destroyed).
extern TF_GPXImport *F_GPXImport;
