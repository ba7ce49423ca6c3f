#pragma once

#include "ui_tf_bilddatenedit.h"

#include <QDialog>

class QHideEvent;
class QShowEvent;
namespace db {
class FieldLink;
}

// "Datenbank Felder": the columns of the current picture's row, edited directly (only by users
// who may insert pictures; for everyone else every control is read-only). Edits are edits of the
// current row, posted by the picture list's own move and post handling.
class TF_BildDatenEdit
    : public QDialog
    , public Ui::TF_BildDatenEdit
{
    Q_OBJECT

public:
    explicit TF_BildDatenEdit(QWidget *parent = nullptr);
    ~TF_BildDatenEdit() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    void BitBtn1Click();
    // Read-only unless the session's user may insert pictures.
    void ApplyRights();
    // The lookups (rotation, user group, schema name, folder) of the current row.
    void ShowLookups();
    // "archiviert?": the current picture is on a backup medium (the main window's media rows).
    void ShowArchived();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    void writeField(const QString &Field, const QVariant &Value);
    QList<db::FieldLink *> m_links;
    bool m_editable = false;
    bool m_showing = false;
};

extern TF_BildDatenEdit *F_BildDatenEdit;
