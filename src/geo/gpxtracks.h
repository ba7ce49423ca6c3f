#pragma once

#include "platform/datetime.h"

#include <QString>
#include <QStringList>
#include <QStyledItemDelegate>

namespace db {
class Dataset;
}

// The track list's data: local first and last point times of each track, and the search for the
// pictures taken while a track was recorded.

// Opens the track list (with its display fields MinTimeLocal and MaxTimeLocal, the local first
// and last point times) for the session's user, unless it is open.
void OpenTrackList(db::Dataset &tracks);

// The local time of a UTC value of the track list, to whole seconds (what the list shows).
TDateTime TrackLocalTime(TDateTime utc);

// The statement of IBDS_SuchBilder for pictures dated From to To (camera time). ownOnly limits
// it to the pictures of user (the main window's "Nur Eigene").
QStringList TrackPictureSql(TDateTime From, TDateTime To, bool ownOnly, const QString &user);

// Opens as search result (browsing mode 3) the pictures taken between the local times
// firstLocal and lastLocal of a track, shifted by the camera clock offset (days; the camera's
// time is the track's local time plus the offset). Returns the number of pictures; with none it
// tells the user so and returns the main window to standby.
int OpenTrackPictures(TDateTime firstLocal, TDateTime lastLocal, double cameraOffset);

// A track date column: a GPX file without times stores the date value 0 (30.12.1899), which
// stands for "no time" and shows as an empty cell.
class TrackDateDelegate : public QStyledItemDelegate
{
public:
    using QStyledItemDelegate::QStyledItemDelegate;

    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;
};

// True for the date value 0 of the platform (30.12.1899 00:00), "no time".
bool IsNoTime(const QDateTime &value);
