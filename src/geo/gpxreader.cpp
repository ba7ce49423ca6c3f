#include "geo/gpxreader.h"

#include "geo/timezones.h"

#include <QLocale>
#include <QXmlStreamReader>

#include <memory>
#include <vector>

namespace {

// The little of the document the import needs: element names (without namespace prefix),
// attributes, text and children in order.
struct Node
{
    QString name;
    QXmlStreamAttributes attributes;
    QString text; // character data of the element and its descendants
    qint64 line = 0;
    std::vector<std::unique_ptr<Node>> children;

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

std::unique_ptr<Node> parseDocument(const QByteArray &data)
{
    QXmlStreamReader reader(data);
    std::unique_ptr<Node> root;
    std::vector<Node *> open;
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
            auto node = std::make_unique<Node>();
            node->name = reader.name().toString();
            node->attributes = reader.attributes();
            node->line = reader.lineNumber();
            Node *raw = node.get();
            if (open.empty())
                root = std::move(node);
            else
                open.back()->children.push_back(std::move(node));
            open.push_back(raw);
            break;
        }
        case QXmlStreamReader::EndElement:
            if (open.size() > 1)
                open[open.size() - 2]->text += open.back()->text;
            open.pop_back();
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty())
                open.back()->text += reader.text();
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
    const QString where
        = QStringLiteral(" (Element \"%1\", Zeile %2)").arg(node.name).arg(node.line);
    GpxPoint p;
    p.lat = GpxNumber(
        node.attributes.value(QStringLiteral("lat")).toString(), QStringLiteral("Breite") + where);
    p.lon = GpxNumber(
        node.attributes.value(QStringLiteral("lon")).toString(), QStringLiteral("Länge") + where);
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
    if (!ok)
        throw GpxError(QStringLiteral("\"%1\" ist keine gültige Zahl für %2.").arg(text, what));
    return value;
}

GpxDocument ReadGpx(const QByteArray &data, const QString &fileName)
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
