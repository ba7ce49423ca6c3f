#pragma once

#include <QMainWindow>

#include <memory>

namespace Ui {
class TF_GPXTracks;
}
namespace db {
class DataSetTableModel;
}
class QAction;
class QHideEvent;
class QShowEvent;
class QTableView;

// The track list: every track the user may see with its first and last point time in local
// time; opens the pictures taken while the selected track was recorded as search result.
class TF_GPXTracks : public QMainWindow
{
    Q_OBJECT

public:
    explicit TF_GPXTracks(QWidget *parent = nullptr);
    ~TF_GPXTracks() override;

    void FormShow();
    void FormHide();
    // Opens the import dialog; the list shows the new tracks afterwards.
    void A_GPXImportExecute();
    void A_CloseExecute();
    // The pictures of the selected track, shifted by the camera clock offset of the settings.
    void A_BilderOeffnenExecute();

    QTableView *DBGrid1;
    QAction *A_GPXImport;
    QAction *A_Close;
    QAction *A_BilderOeffnen;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Opens the track list when it is closed (Again: reads it anew anyway), while the catalogue
    // is connected.
    void readTrackList(bool Again);

    std::unique_ptr<Ui::TF_GPXTracks> ui;
    db::DataSetTableModel *m_model = nullptr;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_GPXTracks *F_GPXTracks;
