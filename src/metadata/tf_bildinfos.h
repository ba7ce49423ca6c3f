#pragma once

#include "ui_tf_bildinfos.h"

#include <QDialog>

#include <memory>

class QHideEvent;
class QShowEvent;
namespace db {
class DataSetTableModel;
}

// "Bildinformationen": the current picture's row (file, place, date, turn, keywords, who made
// and changed it) and the backup media that hold it. It follows the current picture.
class TF_Bildinfos
    : public QDialog
    , public Ui::TF_Bildinfos
{
    Q_OBJECT

public:
    explicit TF_Bildinfos(QWidget *parent = nullptr);
    ~TF_Bildinfos() override;

    void FormCreate();
    void FormShow();
    void FormHide();
    void BitBtn1Click();

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    std::unique_ptr<db::DataSetTableModel> m_media;
};

extern TF_Bildinfos *F_Bildinfos;
