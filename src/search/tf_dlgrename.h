#pragma once

#include "ui_tf_dlgrename.h"

#include <QDialog>

#include <functional>
#include <stdexcept>

// Renames a picture series ("Bildserie umbenennen"): the new series name, optionally the picture
// names adapted to it, optionally the series renumbered in picture-date order.
class TF_DlgRename
    : public QDialog
    , public Ui::TF_DlgRename
{
    Q_OBJECT

public:
    explicit TF_DlgRename(QWidget *parent = nullptr);
    ~TF_DlgRename() override;

    // Raised when a picture name of the series would pass the column's 100 characters.
    class NameTooLong : public std::runtime_error
    {
    public:
        explicit NameTooLong(const QString &name)
            : std::runtime_error("picture name too long")
            , Name(name)
        { }
        QString Name;
    };

    // The work of OK on the catalogue, all or nothing: renames the visible pictures of series
    // OldName to NewName (adapting their names with ChangeNames) when the names differ, then
    // renumbers series NewName with Renumber. Progress(text) reports each picture. Raises the
    // database error or NameTooLong after every change was taken back.
    static void RenameSeries(const QString &OldName, const QString &NewName, bool ChangeNames,
        bool Renumber, const std::function<void(const QString &)> &Progress = {});

    // OK: runs the rename and closes with OK; a failure is shown and the dialog stays.
    void B_OKClick();
    void B_CancelClick();

protected:
    void showEvent(QShowEvent *event) override;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_DlgRename *F_DlgRename;
