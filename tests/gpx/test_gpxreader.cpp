/*
 * Checks ReadGpx against GPX text built in memory. It covers how waypoints, routes and tracks
 * become rows of a GpxDocument, how names and times are filled in, which device quirks are still
 * read, and which inputs throw a GpxError with a German message. Bodies are wrapped by gpx(), so
 * the line numbers expected in messages depend on its header. Times are compared as TDateTime
 * values made by at().
 */
#include "geo/gpxreader.h"

#include <gtest/gtest.h>

namespace {

QByteArray gpx(const char *body)
{
    return QByteArray("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<gpx version=\"1.1\" xmlns=\"http://www.topografix.com/GPX/1/1\">\n")
        + body + "</gpx>\n";
}

// Each attribute gets its own name, a0 up to a(count-1), so the reader meets a count it must
// refuse rather than a duplicate attribute; count 2 gives two attributes, a0 and a1, each with
// value 1.
QByteArray manyAttributes(int count)
{
    QByteArray text;
    for (int i = 0; i < count; ++i)
        text += " a" + QByteArray::number(i) + "=\"1\"";
    return text;
}

// Arguments run year, month, day, hour, minute, second; results are compared with EXPECT_EQ, so a
// stored time must match exactly.
TDateTime at(int y, int mo, int d, int h, int mi, int s)
{
    return EncodeDateTime(y, mo, d, h, mi, s);
}

// Waypoints without metadata: one set named after the file, no date, no elevation, no time.
TEST(GpxReader, WaypointsWithoutMetadataAreNamedAfterTheFile)
{
    const GpxDocument doc = ReadGpx(gpx("<wpt lat=\"50.5\" lon=\"7.25\"/>"
                                        "<wpt lat=\"51\" lon=\"-8\"><ele>12.5</ele></wpt>"),
        QStringLiteral("walk.gpx"));
    // With no metadata time the document date stays 0.0, and the set's name joins the "Waypoints:
    // " prefix with the file name passed as the second argument.
    EXPECT_EQ(doc.date, 0.0);
    ASSERT_EQ(doc.routes.size(), 1);
    const GpxRoute &set = doc.routes[0];
    EXPECT_EQ(set.kind, GpxRoute::Waypoints);
    EXPECT_EQ(set.name, QStringLiteral("Waypoints: walk.gpx"));
    ASSERT_EQ(set.pointCount(), 2);
    EXPECT_DOUBLE_EQ(set.segments[0][0].lat, 50.5);
    EXPECT_DOUBLE_EQ(set.segments[0][0].lon, 7.25);
    // An absent ele or time leaves 0.0 rather than failing; the second point shows a present ele
    // being read.
    EXPECT_EQ(set.segments[0][0].elev, 0.0);
    EXPECT_EQ(set.segments[0][0].time, 0.0);
    EXPECT_DOUBLE_EQ(set.segments[0][1].lon, -8.0);
    EXPECT_DOUBLE_EQ(set.segments[0][1].elev, 12.5);
}

// Order and grouping: waypoint set, then routes, then tracks; metadata name and time apply to
// every row; a track keeps its segments apart; unnamed routes and tracks take the file name.
TEST(GpxReader, WaypointsRoutesAndTracksInTheirOrder)
{
    const GpxDocument doc = ReadGpx(
        gpx("<trk><name>Tour</name>"
            "<trkseg><trkpt lat=\"1\" lon=\"2\"><time>2017-06-01T10:20:30Z</time></trkpt>"
            "<trkpt lat=\"1.1\" lon=\"2.1\"/></trkseg>"
            "<trkseg><trkpt lat=\"1.2\" lon=\"2.2\"><time>2017-06-01T12:20:30.250+02:00</time>"
            "</trkpt></trkseg></trk>"
            "<trk><trkseg><trkpt lat=\"3\" lon=\"4\"/></trkseg></trk>"
            "<metadata><name>Urlaub</name><time>2017-06-02T08:00:00-05:00</time></metadata>"
            "<rte><name>Hinweg</name><rtept lat=\"5\" lon=\"6\"/><rtept lat=\"7\" lon=\"8\"/></rte>"
            "<rte><rtept lat=\"9\" lon=\"10\"/></rte>"
            "<wpt lat=\"11\" lon=\"12\"/>"),
        QStringLiteral("f.gpx"));
    // The metadata time 08:00 at -05:00 is 13:00 UTC, so the offset is applied before the date is
    // stored.
    EXPECT_EQ(doc.date, at(2017, 6, 2, 13, 0, 0));
    ASSERT_EQ(doc.routes.size(), 5);
    const QStringList names { doc.routes[0].name, doc.routes[1].name, doc.routes[2].name,
        doc.routes[3].name, doc.routes[4].name };
    // Rows follow kind, not document order: the waypoint set first, taking the metadata name, then
    // both routes, then both tracks, although the tracks come first in the text; unnamed ones take
    // f.gpx without the prefix of the first test.
    EXPECT_EQ(names, QStringList({ "Urlaub", "Hinweg", "f.gpx", "Tour", "f.gpx" }));
    EXPECT_EQ(doc.routes[0].kind, GpxRoute::Waypoints);
    EXPECT_EQ(doc.routes[1].kind, GpxRoute::Route);
    EXPECT_EQ(doc.routes[1].pointCount(), 2);
    EXPECT_EQ(doc.routes[2].pointCount(), 1);
    const GpxRoute &tour = doc.routes[3];
    EXPECT_EQ(tour.kind, GpxRoute::Track);
    ASSERT_EQ(tour.segments.size(), 2);
    EXPECT_EQ(tour.segments[0].size(), 2);
    EXPECT_EQ(tour.segments[0][0].time, at(2017, 6, 1, 10, 20, 30));
    // 12:20:30.250 at +02:00 is 10:20:30.250 UTC; equality with 10:20:30 means the quarter second
    // is not kept.
    EXPECT_EQ(tour.segments[1][0].time, at(2017, 6, 1, 10, 20, 30));
    EXPECT_EQ(doc.routes[4].pointCount(), 1);
}

// Values the way devices write them: quoted numbers, prefixes, other encodings, unknown
// elements and a root of another name.
TEST(GpxReader, ToleratedVariants)
{
    // The latitude comes wrapped in double quotes inside single-quoted markup, the longitude
    // padded with spaces and the elevation quoted as element text; all three must read as plain
    // numbers, and the unknown extensions child is passed over.
    const GpxDocument quoted = ReadGpx(
        gpx("<wpt lat='\"48.1\"' lon=' 11.5 '><ele>\"520.25\"</ele><extensions><x/></extensions>"
            "</wpt>"),
        QStringLiteral("q.gpx"));
    EXPECT_DOUBLE_EQ(quoted.routes[0].segments[0][0].lat, 48.1);
    EXPECT_DOUBLE_EQ(quoted.routes[0].segments[0][0].lon, 11.5);
    EXPECT_DOUBLE_EQ(quoted.routes[0].segments[0][0].elev, 520.25);

    // Byte 0xFC reads as ü only when the declared ISO-8859-1 encoding is honoured. The root is
    // g:root in a foreign namespace, yet its g:trk is still read as a track, and an unreadable
    // time becomes 0.0 instead of an error, unlike an unreadable elevation.
    QByteArray latin1("<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>"
                      "<g:root xmlns:g=\"urn:x\"><g:trk><g:name>M\xfchle</g:name><g:trkseg>"
                      "<g:trkpt lat=\"1\" lon=\"2\"><g:time>nonsense</g:time></g:trkpt>"
                      "</g:trkseg></g:trk></g:root>");
    const GpxDocument other = ReadGpx(latin1, QStringLiteral("l.gpx"));
    ASSERT_EQ(other.routes.size(), 1);
    EXPECT_EQ(other.routes[0].name, QStringLiteral("Mühle"));
    EXPECT_EQ(other.routes[0].segments[0][0].time, 0.0);

    // The edges of the globe are positions; text inside markup of a name still counts.
    const GpxDocument edges = ReadGpx(
        gpx("<wpt lat=\"-90\" lon=\"180\"><name>a<b>b</b>c</name></wpt>"
            "<wpt lat=\"90\" lon=\"-180\"/>"),
        QStringLiteral("e.gpx"));
    EXPECT_DOUBLE_EQ(edges.routes[0].segments[0][0].lat, -90.0);
    EXPECT_DOUBLE_EQ(edges.routes[0].segments[0][1].lon, -180.0);
    // 200 levels of extensions are deep, but still a document.
    const GpxDocument deep = ReadGpx(gpx((QByteArray("<trk><name>T</name><extensions>")
                                             + QByteArray("<x>").repeated(200) + "y"
                                             + QByteArray("</x>").repeated(200)
                                             + "</extensions></trk>")
                                             .constData()),
        QStringLiteral("d.gpx"));
    // 200 nested levels are read through to the track's name; the refused case below uses 50,000.
    EXPECT_EQ(deep.routes[0].name, QStringLiteral("T"));

    // Points nested deeper than the root's children are not the file's waypoints.
    const GpxDocument nested = ReadGpx(
        gpx("<extensions><wpt lat=\"1\" lon=\"2\"/></extensions>"), QStringLiteral("n.gpx"));
    // With no top-level wpt no waypoint set is made at all, not even an empty one.
    EXPECT_TRUE(nested.routes.isEmpty());
}

// Input that must stop the import before anything is written, each with a German message.
TEST(GpxReader, MalformedInputIsRefused)
{
    struct Case
    {
        const char *what;
        QByteArray data;
        const char *messagePart;
    };
    const QList<Case> cases {
        { "empty file", QByteArray(), "kein gültiges XML" },
        { "not closed", gpx("<wpt lat=\"1\" lon=\"2\">").left(60), "kein gültiges XML" },
        { "not XML", QByteArray("lat;lon\n1;2\n"), "kein gültiges XML" },
        { "latitude no number", gpx("<wpt lat=\"abc\" lon=\"2\"/>"), "\"abc\"" },
        { "comma decimal", gpx("<wpt lat=\"1,5\" lon=\"2\"/>"), "Breite" },
        { "longitude missing", gpx("<rte><rtept lat=\"1\"/></rte>"), "Länge" },
        { "elevation no number",
            gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>x</ele>"
                "</trkpt></trkseg></trk>"),
            "Höhe" },
        { "document type with entities",
            QByteArray("<?xml version=\"1.0\"?><!DOCTYPE gpx [<!ENTITY a \"aaaaaaaaaa\">"
                       "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\">]>"
                       "<gpx><trk><name>&b;</name></trk></gpx>"),
            "DOCTYPE" },
        { "external entity",
            QByteArray("<?xml version=\"1.0\"?><!DOCTYPE gpx SYSTEM \"file:///etc/passwd\">"
                       "<gpx/>"),
            "DOCTYPE" },
        { "undeclared entity", gpx("<trk><name>&secret;</name></trk>"), "" },
        // Positions off the globe, named with their line and value.
        { "latitude nan", gpx("<wpt lat=\"nan\" lon=\"2\"/>"), "\"nan\" ist keine gültige Zahl" },
        { "longitude inf", gpx("\n<wpt lat=\"1\" lon=\"inf\"/>"), "\"inf\" ist keine gültige Zahl für Länge (Element \"wpt\", Zeile 4)" },
        { "elevation -inf",
            gpx("<trk><trkseg><trkpt lat=\"1\" lon=\"2\"><ele>-inf</ele></trkpt></trkseg></trk>"),
            "Höhe" },
        { "latitude 91", gpx("<rte><rtept lat=\"91\" lon=\"2\"/></rte>"),
            "Die Breite \"91\" liegt nicht zwischen -90 und 90 (Element \"rtept\", Zeile 3)" },
        { "latitude 1234.5", gpx("<wpt lat=\"1234.5\" lon=\"2\"/>"), "\"1234.5\"" },
        { "longitude -181",
            gpx("<trk><trkseg>\n\n<trkpt lat=\"1\" lon=\"-181\"/></trkseg></trk>"),
            "Die Länge \"-181\" liegt nicht zwischen -180 und 180 (Element \"trkpt\", Zeile 5)" },
        // Nesting no GPX document has: refused at once, not after gigabytes of text.
        { "50,000 nested elements",
            gpx((QByteArray("<trk><name>") + QByteArray("<x>").repeated(50000) + "t"
                + QByteArray("</x>").repeated(50000) + "</name></trk>")
                    .constData()),
            "zu tief verschachtelt" },
        // One point of 100,000 attributes kept Qt's reader busy for most of a minute.
        { "100,000 attributes", gpx(("<wpt lat=\"1\" lon=\"2\"" + manyAttributes(100000) + "/>").constData()),
            "zu viele Attribute in einem Element (mehr als 256, Zeile 3)" },
    };
    // SCOPED_TRACE tags each failure with the case's name; a case that returns normally is
    // reported as accepted, and any exception other than GpxError fails the test.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        try {
            ReadGpx(c.data, QStringLiteral("bad.gpx"));
            ADD_FAILURE() << "accepted";
        } catch (const GpxError &e) {
            EXPECT_TRUE(e.message().contains(QString::fromUtf8(c.messagePart)))
                << e.message().toStdString();
        }
    }
}

} // namespace
