#include "geo/gpxreader.h"

#include "geo/timezones.h"
#include "metadata/xmldepth.h"

#include <QHash>
#include <QLocale>
#include <QXmlStreamReader>

#include <cmath>
#include <memory>
#include <vector>

namespace {

// A GPX document's structure is a few levels deep (gpx, trk, trkseg, trkpt, extensions); far
// deeper nesting is no GPX document and is refused before it costs memory.
constexpr int kMaxDepth = 256;
// Only elements this near the root are ever looked at (gpx/trk/trkseg/trkpt/ele); deeper ones
// only lend their text to a text element above them.
constexpr int kKeptDepth = 5;

// The little of the document the import needs: element names (without namespace prefix), the
// coordinates of points, the text of the elements read as text, and children in order.
struct Node
{
    QString name;
    QString lat; // null when the element has no such attribute
    QString lon;
    QString text; // of ele, time and name only: their character data, descendants' included
    qint64 line = 0;
    std::vector<std::unique_ptr<Node>> children;
    // A point is read when its element ends and keeps only the result: a long track would
    // otherwise hold three elements with their texts per point. Its failure is kept for the
    // moment the point is asked for, so that the file's first bad point in reading order is
    // the one reported.
    bool isReadPoint = false;
    GpxPoint point;
    QString pointError;

    const Node *child(const QString &childName) const
    {
        for (const auto &c : children)
            if (c->name == childName)
                return c.get();
        return nullptr;
    }
    QList<const Node *> childrenNamed(const QString &childName) const
    {
        QList<const Node *> out;
        for (const auto &c : children)
            if (c->name == childName)
                out << c.get();
        return out;
    }
};

GpxPoint convertPoint(const Node &node);

bool keepsText(QStringView name)
{
    return name == u"ele" || name == u"time" || name == u"name";
}

bool isPoint(QStringView name)
{
    return name == u"wpt" || name == u"rtept" || name == u"trkpt";
}

std::unique_ptr<Node> parseDocument(const QByteArray &data)
{
    // Qt's reader compares every attribute of an element with every other one: an element with
    // a hundred thousand of them would take most of a minute. An encoding the check cannot read
    // would hide them from it. The nesting and a document type are refused below.
    if (const XmlShapeProblem problem = CheckXmlShape(data, kMaxDepth);
        problem.kind == XmlShapeProblem::Kind::TooManyAttributes
        || problem.kind == XmlShapeProblem::Kind::UnsupportedEncoding)
        throw GpxError(QStringLiteral("Die GPX-Datei wird nicht gelesen: %1.")
                           .arg(problem.reasonWithLine()));
    QXmlStreamReader reader(data);
    std::unique_ptr<Node> root;
    // Per open element: its node (null when not kept) and the node that collects its text (the
    // outermost open text element, null when none).
    std::vector<std::pair<Node *, Node *>> open;
    // Element names repeat a million times in a long track: one shared copy of each.
    QHash<QString, QString> names;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::DTD:
            // Entity definitions of outside documents are never expanded: a GPX file has no
            // reason to declare a document type.
            throw GpxError(QStringLiteral("Die GPX-Datei enthält eine Dokumenttyp-Deklaration "
                                          "(DOCTYPE) und wird aus Sicherheitsgründen nicht "
                                          "gelesen."));
        case QXmlStreamReader::EntityReference:
            throw GpxError(QStringLiteral("Die GPX-Datei enthält die unbekannte Entität \"&%1;\" "
                                          "(Zeile %2).")
                               .arg(reader.name().toString())
                               .arg(reader.lineNumber()));
        case QXmlStreamReader::StartElement: {
            if (open.size() >= size_t(kMaxDepth))
                throw GpxError(QStringLiteral("Die GPX-Datei ist zu tief verschachtelt (mehr als "
                                              "%1 Ebenen, Zeile %2).")
                                   .arg(kMaxDepth)
                                   .arg(reader.lineNumber()));
            Node *parent = open.empty() ? nullptr : open.back().first;
            Node *sink = open.empty() ? nullptr : open.back().second;
            Node *raw = nullptr;
            if (open.empty() || (parent && open.size() < size_t(kKeptDepth))) {
                auto node = std::make_unique<Node>();
                const QStringView name = reader.name();
                auto known = names.constFind(name.toString());
                if (known == names.constEnd())
                    known = names.insert(name.toString(), name.toString());
                node->name = *known;
                if (isPoint(name)) {
                    const QXmlStreamAttributes attributes = reader.attributes();
                    if (attributes.hasAttribute(QStringLiteral("lat")))
                        node->lat = attributes.value(QStringLiteral("lat")).toString();
                    if (attributes.hasAttribute(QStringLiteral("lon")))
                        node->lon = attributes.value(QStringLiteral("lon")).toString();
                }
                node->line = reader.lineNumber();
                raw = node.get();
                if (!parent)
                    root = std::move(node);
                else
                    parent->children.push_back(std::move(node));
                if (!sink && keepsText(name))
                    sink = raw;
            }
            open.emplace_back(raw, sink);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (Node *node = open.back().first; node && isPoint(node->name)) {
                try {
                    node->point = convertPoint(*node);
                } catch (const GpxError &e) {
                    node->pointError = e.message();
                }
                node->isReadPoint = true;
                std::vector<std::unique_ptr<Node>>().swap(node->children);
                node->lat = QString();
                node->lon = QString();
            }
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && open.back().second)
                open.back().second->text += reader.text();
            break;
        default:
            break;
        }
    }
    if (reader.hasError())
        throw GpxError(QStringLiteral("Die GPX-Datei ist kein gültiges XML-Dokument: %1 "
                                      "(Zeile %2, Spalte %3).")
                           .arg(reader.errorString())
                           .arg(reader.lineNumber())
                           .arg(reader.columnNumber()));
    if (!root)
        throw GpxError(QStringLiteral("Die GPX-Datei enthält kein Wurzelelement."));
    return root;
}

GpxPoint readPoint(const Node &node)
{
    if (!node.pointError.isEmpty())
        throw GpxError(node.pointError);
    return node.isReadPoint ? node.point : convertPoint(node);
}

GpxPoint convertPoint(const Node &node)
{
    const QString where
        = QStringLiteral(" (Element \"%1\", Zeile %2)").arg(node.name).arg(node.line);
    GpxPoint p;
    p.lat = GpxNumber(node.lat, QStringLiteral("Breite") + where);
    p.lon = GpxNumber(node.lon, QStringLiteral("Länge") + where);
    // A point off the globe would reach the catalogue and the geotagging as a position.
    if (p.lat < -90.0 || p.lat > 90.0)
        throw GpxError(QStringLiteral("Die Breite \"%1\" liegt nicht zwischen -90 und 90%2.")
                           .arg(node.lat, where));
    if (p.lon < -180.0 || p.lon > 180.0)
        throw GpxError(QStringLiteral("Die Länge \"%1\" liegt nicht zwischen -180 und 180%2.")
                           .arg(node.lon, where));
    if (const Node *ele = node.child(QStringLiteral("ele")))
        p.elev = GpxNumber(ele->text, QStringLiteral("Höhe") + where);
    if (const Node *time = node.child(QStringLiteral("time")))
        p.time = ParseIsoTimestamp(time->text.trimmed());
    return p;
}

QList<GpxPoint> readPoints(const Node &parent, const QString &pointName)
{
    QList<GpxPoint> out;
    for (const Node *n : parent.childrenNamed(pointName))
        out << readPoint(*n);
    return out;
}

QString nameOr(const Node &node, const QString &fallback)
{
    const Node *name = node.child(QStringLiteral("name"));
    return name ? name->text : fallback;
}

GpxDocument readDocument(const QByteArray &data, const QString &fileName);

} // namespace

int GpxRoute::pointCount() const
{
    int n = 0;
    for (const auto &s : segments)
        n += int(s.size());
    return n;
}

GpxError::GpxError(const QString &message)
    : std::runtime_error(message.toStdString())
    , m_message(message)
{ }

double GpxNumber(const QString &text, const QString &what)
{
    QString t = text;
    t.remove(QLatin1Char('"'));
    t = t.trimmed();
    bool ok = false;
    const double value = QLocale::c().toDouble(t, &ok);
    if (!ok || !std::isfinite(value))
        throw GpxError(QStringLiteral("\"%1\" ist keine gültige Zahl für %2.").arg(text, what));
    return value;
}

GpxDocument ReadGpx(const QByteArray &data, const QString &fileName)
{
    try {
        return readDocument(data, fileName);
    } catch (const std::bad_alloc &) {
        // A file too large for this computer is a file that cannot be read, not a program error.
        throw GpxError(QStringLiteral("Die GPX-Datei \"%1\" ist zu groß, um sie im verfügbaren "
                                      "Arbeitsspeicher zu lesen.")
                           .arg(fileName));
    }
}

namespace {

GpxDocument readDocument(const QByteArray &data, const QString &fileName)
{
    const std::unique_ptr<Node> root = parseDocument(data);
    GpxDocument doc;
    const Node *metadata = root->child(QStringLiteral("metadata"));
    if (metadata) {
        if (const Node *time = metadata->child(QStringLiteral("time")))
            doc.date = ParseIsoTimestamp(time->text.trimmed());
    }

    if (root->child(QStringLiteral("wpt"))) {
        GpxRoute set;
        set.kind = GpxRoute::Waypoints;
        const Node *name = metadata ? metadata->child(QStringLiteral("name")) : nullptr;
        set.name = name ? name->text : QStringLiteral("Waypoints: ") + fileName;
        set.segments << readPoints(*root, QStringLiteral("wpt"));
        doc.routes << set;
    }
    for (const Node *rte : root->childrenNamed(QStringLiteral("rte"))) {
        GpxRoute route;
        route.kind = GpxRoute::Route;
        route.name = nameOr(*rte, fileName);
        route.segments << readPoints(*rte, QStringLiteral("rtept"));
        doc.routes << route;
    }
    for (const Node *trk : root->childrenNamed(QStringLiteral("trk"))) {
        GpxRoute track;
        track.kind = GpxRoute::Track;
        track.name = nameOr(*trk, fileName);
        for (const Node *seg : trk->childrenNamed(QStringLiteral("trkseg")))
            track.segments << readPoints(*seg, QStringLiteral("trkpt"));
        doc.routes << track;
    }
    return doc;
}

} // namespace
