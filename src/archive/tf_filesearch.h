#pragma once

#include "ui_tf_filesearch.h"

#include <QDialog>

// Asks for the backup medium that holds the original of a picture the archive no longer has,
// and returns the original's full path when it is found in the chosen folder.
class TF_FileSearch
    : public QDialog
    , public Ui::TF_FileSearch
{
    Q_OBJECT

public:
    explicit TF_FileSearch(QWidget *parent = nullptr);
    ~TF_FileSearch() override;

    void B_OKClick();
    void DE_QuelleExit();

    // The full path of the original found, after OK.
    QString BildMitPfad;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
};

extern TF_FileSearch *F_FileSearch;
