#pragma once

#include "ui_tf_alternativeplacesdialog.h"

#include <QDialog>

// Asks, for an original kept in its source folder, whether it stays there, stays and is copied
// into the archive too, or is moved into the archive. The choice stays selected for the next
// showing.
class TF_AlternativePlacesDialog
    : public QDialog
    , public Ui::TF_AlternativePlacesDialog
{
    Q_OBJECT

public:
    // Results besides Accepted ("OK") and Rejected ("Abbruch").
    static constexpr int YesToAll = 10; // "OK für alle"

    explicit TF_AlternativePlacesDialog(QWidget *parent = nullptr);
    ~TF_AlternativePlacesDialog() override;

    // Selected item of cxRadioGroup1: 0 keep, 1 keep and copy, 2 move into the archive.
    int ItemIndex() const;
    void setItemIndex(int index);
};

// The one instance (null before it is created and after it is destroyed).
extern TF_AlternativePlacesDialog *F_AlternativePlacesDialog;
