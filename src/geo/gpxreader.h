#pragma once

#include "platform/datetime.h"

#include <QByteArray>
#include <QList>
#include <QString>

#include <stdexcept>

// What the catalogue keeps of a GPX file: one waypoint set, the routes and the tracks, each with
// its points in document order and their times in UTC. The file is read completely before the
// catalogue is touched, so a document that cannot be read leaves no half-imported track.

struct GpxPoint
{
    double lat = 0.0;
    double lon = 0.0;
    double elev = 0.0; // metres, 0 without an elevation
    TDateTime time = 0.0; // UTC, 0 without a time
};

struct GpxRoute
{
    enum Kind { Waypoints, Route, Track };
    Kind kind = Waypoints;
    QString name;
    // The point lists of a track's segments (one list for a waypoint set or a route). A track's
    // segments all belong to its one row; they are kept apart for the progress lines.
    QList<QList<GpxPoint>> segments;

    int pointCount() const;
};

struct GpxDocument
{
    TDateTime date = 0.0; // metadata/time, 0 when the file has none
    // The waypoint set first (when the file has waypoints), then the routes, then the tracks.
    QList<GpxRoute> routes;
};

// A document that is not well-formed XML, declares a document type (entity definitions are not
// expanded from outside input) or holds a coordinate or elevation that is no number. The text is
// the German message for the user.
class GpxError : public std::runtime_error
{
public:
    explicit GpxError(const QString &message);
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Reads a GPX document (its encoding is taken from the document itself). fileName is the file's
// name without its folder: the name of an unnamed waypoint set, route or track. Only the root
// element's direct children are examined; the root's own name is not checked.
GpxDocument ReadGpx(const QByteArray &data, const QString &fileName);

// A coordinate or elevation as the file writes it: double quotes removed, "." as decimal
// separator. Throws GpxError when the text is no number.
double GpxNumber(const QString &text, const QString &what);
