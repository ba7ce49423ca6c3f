#pragma once

#include "geo/georeference.h"
#include "platform/datetime.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"

#include <QDialog>
#include <QString>

#include <memory>
#include <vector>

namespace Ui {
class TF_GeoreferenceSingle;
}
namespace db {
class DataSetTableModel;
}
class QHideEvent;
class QLabel;
class QPushButton;
class QSpinBox;
class QTableView;
class QTextEdit;
class TClock;
class QShowEvent;

// One picture to be placed on a track: its id, its date (local camera time) and its original.
struct TBildRefItem
{
    int BildID = 0;
    TDateTime BildTime = 0;
    QString FileName;
};
using PBildRefItem = TBildRefItem *;

// The pictures the caller hands to the georeferencing dialog; owns its items.
class TBildRefList
{
public:
    TBildRefList() = default;
    ~TBildRefList() { Clear(); }
    TBildRefList(const TBildRefList &) = delete;
    TBildRefList &operator=(const TBildRefList &) = delete;

    int AddPicture(int ID, TDateTime Zeit, const QString &FileName);
    void Clear();
    void Delete(int Index);
    int Count() const { return int(m_items.size()); }
    PBildRefItem GetBildCache(int Index) const { return m_items.at(std::size_t(Index)).get(); }
    void SetBildCache(int Index, const TBildRefItem &Item);
    // The earliest and latest picture time; the list must not be empty.
    TDateTime GetMinTime() const;
    TDateTime GetMaxTime() const;

private:
    std::vector<std::unique_ptr<TBildRefItem>> m_items;
};

// "Georeferenz erzeugen": gives the listed pictures the position of the chosen GPS track at the
// time they were taken (camera clock corrected by an offset), in the catalogue and, when the
// settings say so, in the EXIF data of JPEG originals.
class TF_GeoreferenceSingle : public QDialog
{
    Q_OBJECT

public:
    explicit TF_GeoreferenceSingle(QWidget *parent = nullptr);
    ~TF_GeoreferenceSingle() override;

    void FormShow();
    void FormHide();
    void B_StartClick();
    // The camera clock offset from the three spin edits.
    void E_TimeDiffChange();

    // A position of track RouteID for the local time Zeitpunkt within maxDelay seconds.
    bool GetWaypointByTime(qint64 RouteID, TDateTime Zeitpunkt, int maxDelay,
        TGPSLocateOptions Options, double &lat, double &lon, double &elev);
    // Whole degrees, minutes and rounded seconds of |Dec| (a half to the even neighbour).
    static bool CoorDecToDMS(double Dec, int &Degrees, int &Minutes, int &Seconds);

    TBildRefList BildRefList;
    db::Dataset IBDS_Routen;
    db::DataSource DS_Routen;

    TClock *C_CamTime;
    QSpinBox *E_TimeDiffHours;
    QSpinBox *E_TimeDiffMinutes;
    QSpinBox *E_TimeDiffSeconds;
    QSpinBox *E_Aberration;
    QPushButton *B_Start;
    QTableView *DBGrid1;
    QTextEdit *RE_Log;

protected:
    void showEvent(QShowEvent *event) override;
    void hideEvent(QHideEvent *event) override;

private:
    // Loads the points of a track between two UTC instants (ms) into m_points.
    void loadTrack(qint64 RouteID, qint64 minUtc, qint64 maxUtc);
    void log(const QString &line);
    void showTrackCount();

    std::unique_ptr<Ui::TF_GeoreferenceSingle> ui;
    db::DataSetTableModel *m_model = nullptr;
    QLabel *m_noTracks = nullptr;
    bool FFirstTime = true;
    // The track points loaded for the current run and what they cover.
    TrackPoints m_points;
    qint64 m_loadedRoute = -1;
    qint64 m_loadedFrom = 0;
    qint64 m_loadedTo = -1;
    LocalToUtcTable m_table;
    TDateTime m_tableFrom = 1;
    TDateTime m_tableTo = 0;
};

// The one instance (null before it is created and after it is destroyed).
extern TF_GeoreferenceSingle *F_GeoreferenceSingle;
