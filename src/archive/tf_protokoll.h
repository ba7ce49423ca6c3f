#pragma once

#include "ui_tf_protokoll.h"

#include <QDialog>

// The protocol of a backup: one line per picture, saved to the protocol file after each one.
// Stays open beside the other windows until the user closes it.
class TF_Protokoll
    : public QDialog
    , public Ui::TF_Protokoll
{
    Q_OBJECT

public:
    explicit TF_Protokoll(QWidget *parent = nullptr);
    ~TF_Protokoll() override;

    // Appends a line and writes the whole text to the file named in Label1; 0 when written,
    // else the system's error number of the write.
    int AddLine(const QString &line);
};

extern TF_Protokoll *F_Protokoll;
