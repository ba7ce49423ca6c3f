#include "geo/gpxtracks.h"

#include "controls/formlookup.h"
#include "database/tdm.h"
#include "geo/timezones.h"
#include "keywords/keywordindex.h"
#include "platform/dialogs/dialogs.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QLocale>

#include <cmath>

namespace {

QString sqlLiteral(const QString &text)
{
    QString quoted = text;
    quoted.replace(QLatin1Char('\''), QStringLiteral("''"));
    return QLatin1Char('\'') + quoted + QLatin1Char('\'');
}

// Date and time as a literal the server reads whatever the workstation's regional settings are.
QString sqlTimestamp(TDateTime value)
{
    return sqlLiteral(fromTDateTime(value).toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

// The main window's "Nur Eigene" of the quick search.
bool ownPicturesOnly()
{
    return CurrentSession && CurrentSession->OwnPicturesOnly();
}

// Closes the datasets of every browsing mode (the main window's ClosePicDatasets), so that the
// shared picture data source can be switched to the search result.
void closePictureDatasets(TDM &)
{
    if (CurrentSession)
        CurrentSession->ClosePicDatasets();
}

// Browsing mode "search result" in the main window: its mode action is checked and the gallery's
// caption names the search.
void enterSearchMode()
{
    if (CurrentSession)
        CurrentSession->EnterSearchMode();
}

// Standby: no picture dataset open, mode 0; then the main window's standby action, which
// also resets its views.
void returnToStandby(TDM &dm)
{
    closePictureDatasets(dm);
    if (CurrentSession)
        CurrentSession->DatasetMode = 0;
    if (CurrentSession)
        guardedAction([] { CurrentSession->A_ModeStandByExecute(); });
}

} // namespace

TDateTime TrackLocalTime(TDateTime utc)
{
    const TDateTime local = UtcToLocal(utc);
    // Whole seconds, as the list shows them (the day count may be negative before 1899-12-30).
    return std::round(local * 86400.0) / 86400.0;
}

void OpenTrackList(db::Dataset &tracks)
{
    if (tracks.active())
        return;
    SetSessionVisibilityParams(tracks);
    tracks.open();
}

QStringList TrackPictureSql(TDateTime From, TDateTime To, bool ownOnly, const QString &user)
{
    QStringList sql { QStringLiteral("Select * from Bilder left join usergroups"),
        QStringLiteral("on B_USERGROUP_ID = UG_ID"), QStringLiteral("where") };
    if (ownOnly)
        sql << QStringLiteral("B_CREATEUSER = ") + sqlLiteral(user.toUpper())
            << QStringLiteral("and");
    sql << QStringLiteral("B_PARENT_ID is null and") << QStringLiteral("(")
        << QStringLiteral("(:Access = 'Y') or") << QStringLiteral("(B_CREATEUSER = :User) or")
        << QStringLiteral("(B_USERGROUP_ID in (select U2G_GROUP_ID from USER_2_GROUPS where "
                          "U2G_USER_ID=:UserID))")
        << QStringLiteral(")") << QStringLiteral("and")
        << QStringLiteral("B_PICTUREDATE >=") + sqlTimestamp(From) << QStringLiteral("AND")
        << QStringLiteral("B_PICTUREDATE <=") + sqlTimestamp(To)
        << QStringLiteral("order by B_PICTUREDATE, B_PICTURENAME");
    return sql;
}

int OpenTrackPictures(TDateTime firstLocal, TDateTime lastLocal, double cameraOffset)
{
    TDM &dm = *DM;
    const TDateTime From = firstLocal + cameraOffset;
    const TDateTime To = lastLocal + cameraOffset;

    closePictureDatasets(dm);
    enterSearchMode();

    db::Dataset &result = dm.IBDS_SuchBilder;
    result.setSelectSql(TrackPictureSql(
        From, To, ownPicturesOnly(), CurrentSession ? CurrentSession->User_Name : QString()));
    SetSessionVisibilityParams(result);
    dm.DS_AlleBilder.setDataset(&result);
    result.open();

    if (result.isEmpty()) {
        dialogs::MessageDlg(QStringLiteral("Es wurden keine Dokumente /Bilder gefunden"),
            dialogs::MsgType::Information, dialogs::Buttons::Ok);
        returnToStandby(dm);
        return 0;
    }
    result.first();
    const int count = dm.QueryCountRecords(result);
    if (CurrentSession) {
        CurrentSession->DatasetMode = 3;
        CurrentSession->SetPictureCount(result, count); // "Bild 1 von <count>"
    }
    if (F_Setup && F_Setup->CB_GalerieAfterSearch->isChecked()) {
        dialogs::ShowWindow(FindForm(u"TF_GalerieGrid"), SessionWindow());
    }
    return count;
}

bool IsNoTime(const QDateTime &value)
{
    return value.isValid() && value.date() == QDate(1899, 12, 30) && value.time() == QTime(0, 0);
}

void TrackDateDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    if (IsNoTime(index.data(Qt::UserRole).toDateTime()))
        option->text.clear();
}
