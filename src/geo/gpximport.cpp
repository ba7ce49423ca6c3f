#include "geo/gpximport.h"

#include "database/columntext.h"
#include "database/tdm.h"
#include "platform/db/savepoint.h"
#include "session/session.h"

#include <QFile>
#include <QFileInfo>

namespace {

const CatalogueColumn kTrackName { QStringLiteral("GPSTRACKS"), QStringLiteral("GPST_NAME") };
const CatalogueColumn kTrackFileName { QStringLiteral("GPSTRACKS"),
    QStringLiteral("GPST_FILENAME") };

QByteArray readFile(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        throw GpxError(QStringLiteral("Die GPX-Datei \"%1\" kann nicht geöffnet werden: %2")
                           .arg(path, file.errorString()));
    return file.readAll();
}

} // namespace

qint64 MakeDataBaseRoute(
    const QString &Name, TDateTime Datum, const QString &FileName, const QByteArray &FileContent)
{
    // A statement of its own rather than the track list's dataset: opening that list would
    // total the points of every track in the catalogue before the first row could be inserted.
    db::Query insert(&DM->DB_Bild, &DM->T_Bild);
    insert.setSql(QStringList {
        QStringLiteral("insert into GPSTRACKS (GPST_ID, GPST_USERGROUP_ID, GPST_NAME, GPST_DATE,"),
        QStringLiteral("GPST_FILENAME, GPST_TRACK) values (gen_id(GPST_ID_GEN, 1), :GROUP_ID,"),
        QStringLiteral(":NAME, :TRACK_DATE, :FILE_NAME, :TRACK) returning GPST_ID") });
    insert.paramByName(QStringLiteral("GROUP_ID"))
        .setInteger(CurrentSession ? CurrentSession->User_GroupID : 0);
    insert.paramByName(QStringLiteral("NAME")).setString(Name);
    insert.paramByName(QStringLiteral("TRACK_DATE")).setDateTime(fromTDateTime(Datum));
    insert.paramByName(QStringLiteral("FILE_NAME")).setString(FileName);
    insert.paramByName(QStringLiteral("TRACK")).setBytes(FileContent);
    insert.execQuery();
    const qint64 id = insert.field(0).asInt64();
    insert.close();
    return id;
}

namespace {

// Points written by one statement. A statement run costs the engine about as much as the insert
// it carries, so a block of inserts with the points as parameters halves the work; 128 points
// keep the statement's text and its message well inside the engine's limits.
constexpr int kPointsPerBlock = 128;

QStringList blockInsertSql()
{
    QString head = QStringLiteral("execute block (r bigint = :r");
    QString body;
    for (int i = 0; i < kPointsPerBlock; ++i) {
        const QString n = QString::number(i);
        head += QStringLiteral(", a%1 double precision = :a%1, o%1 double precision = :o%1, "
                               "e%1 double precision = :e%1, t%1 timestamp = :t%1")
                    .arg(n);
        body += QStringLiteral("insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_LAT, GPSW_LON, "
                               "GPSW_ELEV, GPSW_TIME) values (gen_id(GPSW_ID_GEN, 1), :r, :a%1, "
                               ":o%1, :e%1, :t%1);\n")
                    .arg(n);
    }
    return { head + QStringLiteral(") as begin"), body + QStringLiteral("end") };
}

// The time of a point as the timestamp the column stores (UTC, whole milliseconds): what a
// parameter set from fromTDateTime() sends, without a date-time object per point.
QVariant pointTime(TDateTime time)
{
    const QDateTime value = fromTDateTime(time);
    if (!value.isValid())
        return QVariant();
    return QVariant::fromValue(db::Timestamp::fromDate(value.date(), value.time()));
}

} // namespace

void InsertDatabaseWaypoints(qint64 RouteID, const QList<GpxPoint> &Points)
{
    // Prepared statements, each point's key taken from the generator in the statement: a
    // dataset would buffer each row and read it back by a key no index covers, which makes a
    // long track quadratic. Whole blocks of points go through one statement each, the rest one
    // by one; either way the rows get their keys in document order.
    const qsizetype blocks = Points.size() / kPointsPerBlock;
    qsizetype next = 0;
    if (blocks > 0) {
        db::Query block(&DM->DB_Bild, &DM->T_Bild);
        block.setSql(blockInsertSql());
        db::Params &params = block.params();
        // Parameters in order of first use: the route, then four per point.
        params[0].setInt64(RouteID);
        for (qsizetype b = 0; b < blocks; ++b) {
            for (int i = 0; i < kPointsPerBlock; ++i) {
                const GpxPoint &p = Points[next++];
                params[1 + 4 * i].setDouble(p.lat);
                params[2 + 4 * i].setDouble(p.lon);
                params[3 + 4 * i].setDouble(p.elev);
                params[4 + 4 * i].setValue(pointTime(p.time));
            }
            block.execQuery();
        }
    }
    if (next == Points.size())
        return;
    db::Query insert(&DM->DB_Bild, &DM->T_Bild);
    insert.setSql(QStringList {
        QStringLiteral("insert into GPSWAYPOINTS (GPSW_ID, GPSW_GPSTID, GPSW_LAT, GPSW_LON,"),
        QStringLiteral("GPSW_ELEV, GPSW_TIME) values (gen_id(GPSW_ID_GEN, 1), :GPSW_GPSTID,"),
        QStringLiteral(":GPSW_LAT, :GPSW_LON, :GPSW_ELEV, :GPSW_TIME)") });
    db::Param &route = insert.paramByName(QStringLiteral("GPSW_GPSTID"));
    db::Param &lat = insert.paramByName(QStringLiteral("GPSW_LAT"));
    db::Param &lon = insert.paramByName(QStringLiteral("GPSW_LON"));
    db::Param &elev = insert.paramByName(QStringLiteral("GPSW_ELEV"));
    db::Param &time = insert.paramByName(QStringLiteral("GPSW_TIME"));
    route.setInt64(RouteID);
    for (; next < Points.size(); ++next) {
        const GpxPoint &p = Points[next];
        lat.setDouble(p.lat);
        lon.setDouble(p.lon);
        elev.setDouble(p.elev);
        time.setValue(pointTime(p.time));
        insert.execQuery();
    }
}

void ImportGpxFile(const QString &path, const GpxLine &line)
{
    const QByteArray content = readFile(path);
    const QString fileName = QFileInfo(path).fileName();
    const GpxDocument doc = ReadGpx(content, fileName);
    // Every row of the file carries its name: one the catalogue cannot hold stops the import
    // before the first row.
    const QString tooLong
        = ColumnTooLongText(QStringLiteral("Der Name der GPX-Datei"), fileName, kTrackFileName);
    if (!tooLong.isEmpty())
        throw GpxError(tooLong + QStringLiteral("\nEs wurde nichts gespeichert."));

    TDM &dm = *DM;
    try {
        // Takes back every row of the file when the catalogue refuses one of them, without
        // touching what the session's long-lived transaction held before the import.
        db::Savepoint savepoint(dm.DB_Bild, dm.T_Bild, QStringLiteral("PH_GPX_IMPORT"));
        bool routeHeader = false;
        for (const GpxRoute &route : doc.routes) {
            // A name longer than the column is stored cut; the user hears to what, since two
            // names that differ only at their ends look alike in the track lists.
            const QString name = FitColumnText(route.name, kTrackName);
            qint64 id = 0;
            switch (route.kind) {
            case GpxRoute::Waypoints:
                line(QStringLiteral("Importiere Tracks auf Waypointebene"));
                id = MakeDataBaseRoute(name, doc.date, fileName, content);
                break;
            case GpxRoute::Route:
                if (!routeHeader)
                    line(QStringLiteral("Importiere Track auf Routenebene"));
                routeHeader = true;
                id = MakeDataBaseRoute(name, doc.date, fileName, content);
                break;
            case GpxRoute::Track:
                id = MakeDataBaseRoute(name, doc.date, fileName, content);
                line(QStringLiteral("Importiere Track auf Trackebene mit %1 Segmenten")
                         .arg(route.segments.size()));
                break;
            }
            if (name != route.name)
                line(ColumnCutText(QStringLiteral("Name"), route.name, name));
            for (const QList<GpxPoint> &segment : route.segments) {
                line(QStringLiteral("Importiere Waypoints"));
                InsertDatabaseWaypoints(id, segment);
            }
        }
        savepoint.release();
    } catch (...) {
        dm.IBDS_GPSTracks.close();
        throw;
    }

    // The track list reads the new tracks when it opens next.
    dm.IBDS_GPSTracks.close();
    dm.T_Bild.commitRetaining();
    line(QStringLiteral("Import abgeschlossen"));
    line(QStringLiteral("*****"));
    line(QString());
}
