#pragma once

#include "geo/gpxreader.h"

#include <QList>
#include <QString>

#include <functional>

// Storing GPX files in the catalogue: one GPSTRACKS row per waypoint set, route and track, their
// points in GPSWAYPOINTS, through prepared inserts, all in T_Bild.

using GpxLine = std::function<void(const QString &)>;

// Imports one file; progress lines go to line. The file is read and checked completely first; an
// unreadable file, or one whose name the catalogue cannot hold, raises GpxError and writes
// nothing. A name of a waypoint set, route or track longer than its column is stored cut, and a
// line says to what. The rows of one file are written under a
// savepoint: when the catalogue refuses one of them, every row of the file is taken back and the
// error is raised again. On success the writes are made durable (retaining commit of T_Bild) and
// the track dataset is closed, so the track list reads the new tracks when it opens next.
void ImportGpxFile(const QString &path, const GpxLine &line);

// Inserts one GPSTRACKS row (group of the session's user, the name cut to what its column holds,
// file name without folder, the whole file as track blob), keyed from GPST_ID_GEN, and returns
// its GPST_ID.
qint64 MakeDataBaseRoute(
    const QString &Name, TDateTime Datum, const QString &FileName, const QByteArray &FileContent);

// Inserts one GPSWAYPOINTS row per point, in order, each keyed from GPSW_ID_GEN: blocks of
// points through one statement each, the rest one by one.
void InsertDatabaseWaypoints(qint64 RouteID, const QList<GpxPoint> &Points);
