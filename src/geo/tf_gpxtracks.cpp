#include "geo/tf_gpxtracks.h"

#include "database/tdm.h"
#include "geo/gpxtracks.h"
#include "geo/tf_gpximport.h"
#include "platform/db/datasettablemodel.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "settings/tf_setup.h"
#include "users/datasetactions.h"
#include "controls/formplacement.h"

#include "ui_tf_gpxtracks.h"

#include <QAction>
#include <QHeaderView>
#include <QHideEvent>
#include <QMetaObject>
#include <QShowEvent>
#include <QTableView>
#include <QTimer>

TF_GPXTracks *F_GPXTracks = nullptr;

namespace {

const QString kPlacementSection = QStringLiteral("TF_GPXTracks");

} // namespace

TF_GPXTracks::TF_GPXTracks(QWidget *parent)
    : QMainWindow(parent)
    , ui(std::make_unique<Ui::TF_GPXTracks>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_GPXTracks"));
    DBGrid1 = ui->DBGrid1;
    A_GPXImport = ui->A_GPXImport;
    A_Close = ui->A_Close;
    A_BilderOeffnen = ui->A_BilderOeffnen;
    connect(A_GPXImport, &QAction::triggered, this, &TF_GPXTracks::A_GPXImportExecute);
    connect(A_Close, &QAction::triggered, this, &TF_GPXTracks::A_CloseExecute);
    connect(A_BilderOeffnen, &QAction::triggered, this, &TF_GPXTracks::A_BilderOeffnenExecute);
    if (DM) {
        m_model = new db::DataSetTableModel(&DM->DS_GPXTracks, this);
        m_model->setColumns({ QStringLiteral("GPST_NAME"), QStringLiteral("GPST_DATE"),
                                QStringLiteral("MinTimeLocal"), QStringLiteral("MaxTimeLocal"),
                                QStringLiteral("WEGPUNKTE") },
            { QStringLiteral("Track Name"), QStringLiteral("Trackdatum"),
                QStringLiteral("MinTimeLocal"), QStringLiteral("MaxTimeLocal"),
                QStringLiteral("WEGPUNKTE") });
        LinkGridToDataset(DBGrid1, m_model);
        DBGrid1->setItemDelegateForColumn(1, new TrackDateDelegate(DBGrid1));
        // The dates, times and the point count are as wide as what they show; a long track
        // name takes what they leave and wraps onto further lines of its row, so that every
        // column is read whole without scrolling. The grid's own fit to the contents (on every
        // reading of rows) sizes each column to its text: the modes are applied anew after it.
        // (The header has its sections once the list is open.)
        DBGrid1->setWordWrap(true);
        DBGrid1->setTextElideMode(Qt::ElideNone);
        const auto layoutColumns = [this] {
            QHeaderView *header = DBGrid1->horizontalHeader();
            if (header->count() == 0)
                return;
            header->setSectionResizeMode(QHeaderView::ResizeToContents);
            header->setSectionResizeMode(0, QHeaderView::Stretch);
            QMetaObject::invokeMethod(header, "resizeSections");
            DBGrid1->resizeRowsToContents();
        };
        connect(m_model, &QAbstractItemModel::modelReset, DBGrid1, layoutColumns);
        connect(m_model, &QAbstractItemModel::rowsInserted, DBGrid1, layoutColumns);
        // A wider or narrower name column wraps the names anew.
        connect(DBGrid1->horizontalHeader(), &QHeaderView::sectionResized, DBGrid1,
            [this](int column) {
                if (column == 0)
                    DBGrid1->resizeRowsToContents();
            });
    }
    if (DM) {
        // The import closes the list's dataset when it has stored a file, wherever it was
        // started from: a list on the screen reads the tracks again, the new ones with them.
        connect(&DM->IBDS_GPSTracks, &db::Dataset::afterClose, this, [this] {
            if (isVisible())
                QTimer::singleShot(0, this, [this] {
                    if (isVisible())
                        readTrackList(false);
                });
        });
        connect(DM, &TDM::CatalogueReopened, this, [this] {
            if (isVisible())
                readTrackList(false);
        });
    }
    if (!F_GPXTracks)
        F_GPXTracks = this;
}

void TF_GPXTracks::readTrackList(bool Again)
{
    // Without a catalogue the list stays empty: a show event has no one to report a failure to.
    if (!DM || !DM->DB_Bild.connected())
        return;
    db::Dataset &tracks = DM->IBDS_GPSTracks;
    if (Again)
        tracks.close();
    if (!tracks.active())
        OpenTrackList(tracks);
}

TF_GPXTracks::~TF_GPXTracks()
{
    if (F_GPXTracks == this)
        F_GPXTracks = nullptr;
}

void TF_GPXTracks::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    if (!event->spontaneous())
        FormShow();
}

void TF_GPXTracks::hideEvent(QHideEvent *event)
{
    QMainWindow::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_GPXTracks::FormShow()
{
    RestoreFormPlacement(this, kPlacementSection);
    // Storing a track writes into the catalogue: the insert right's business.
    A_GPXImport->setEnabled(CurrentSession && CurrentSession->User_Allow_Insert);
    // Read anew on every showing: tracks stored meanwhile are listed.
    readTrackList(true);
}

void TF_GPXTracks::FormHide()
{
    SaveFormPlacement(this, kPlacementSection);
}

void TF_GPXTracks::A_GPXImportExecute()
{
    if (!F_GPXImport)
        return;
    dialogs::ExecModal(F_GPXImport);
}

void TF_GPXTracks::A_CloseExecute()
{
    close();
}

void TF_GPXTracks::A_BilderOeffnenExecute()
{
    if (!DM)
        return;
    db::Dataset &tracks = DM->IBDS_GPSTracks;
    if (!tracks.active() || tracks.isEmpty())
        return;
    const TDateTime first
        = TrackLocalTime(toTDateTime(tracks.fieldByName(QStringLiteral("MINTIME")).asDateTime()));
    const TDateTime last
        = TrackLocalTime(toTDateTime(tracks.fieldByName(QStringLiteral("MAXTIME")).asDateTime()));
    OpenTrackPictures(first, last, F_Setup ? F_Setup->C_CamTime->offset() : 0.0);
}
