#pragma once

#include "ui_tf_addkeywords.h"

#include <QDialog>

// Asks for the words the gallery toggles on its selected pictures. It has no behaviour of its
// own: "OK" accepts, "Abbrechen" and Esc reject.
class TF_AddKeywords
    : public QDialog
    , public Ui::TF_AddKeywords
{
    Q_OBJECT

public:
    explicit TF_AddKeywords(QWidget *parent = nullptr);
    ~TF_AddKeywords() override;
};

extern TF_AddKeywords *F_AddKeywords;
