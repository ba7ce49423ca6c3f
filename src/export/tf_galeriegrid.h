#pragma once

#include "ui_tf_galeriegrid.h"

#include <QList>
#include <QMainWindow>
#include <QPoint>

#include <memory>

class QPrinter;
namespace db {
class DataSetTableModel;
}

// The gallery: the pictures of the current browsing dataset as cards (preview, name, date, file,
// plain keywords). The user selects cards and exports or mails them, toggles keywords on them,
// deletes them, prints the gallery or drags the pictures out as files.
class TF_GalerieGrid
    : public QMainWindow
    , public Ui::TF_GalerieGrid
{
    Q_OBJECT

public:
    explicit TF_GalerieGrid(QWidget *parent = nullptr);
    ~TF_GalerieGrid() override;

    // Toggles every word of NewWords (split at "," and ";") on every selected card.
    void ChangeGridKeywords(const QString &NewWords);
    // B_ID of the selected cards in the card view's order.
    QList<int> SelectedIds() const;
    // Selects the cards of these pictures (and only them).
    void SelectIds(const QList<int> &Ids);

    void A_ExportGalerieExecute();
    void A_MailToGalerieExecute();
    void A_ChangeKeywordsExecute();
    void A_LoeschenExecute();
    void A_PrintGaleryExecute();
    void A_SelGeotaggingExecute();
    void A_ViewSaveExecute();
    void A_ResetViewExecute();
    void A_FKeyExecute(int Key); // 5..12

    // Prints every card of the dataset, four to a row, fitted to the page width; returns the
    // number of pages.
    int PrintGallery(QPrinter *Printer);

    void FormShow();
    void FormHide();

    db::DataSetTableModel *Model() const { return m_model.get(); }

    // Mouse position of the last button press in the card view, and the state of a drag.
    QPoint DragPoint;
    bool AlreadyDragging = false;
    Qt::KeyboardModifiers DragShiftState;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;
    void changeEvent(QEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // The picture cache stays off while the gallery is shown and while it is the active
    // window; each switch-off of the activation is matched by one switch-on.
    void SetActiveCacheOff(bool Off);
    bool m_cacheOffWhileActive = false;
    QList<QAction *> m_fkeys;
    std::unique_ptr<db::DataSetTableModel> m_model;
    void StartFileDrag(bool LoRes);
    QString LayoutFile() const;
};

extern TF_GalerieGrid *F_GalerieGrid;
