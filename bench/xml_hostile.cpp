// Reading hostile XML of about one megabyte through every reader of schemas and keyword
// documents: deep nesting (closed and unclosed), deep schemas, wide documents, long names and
// many attributes. Each must be refused or read; the time per megabyte is printed.
// Target: well under a second per megabyte for every input and reader.
#include "metadata/iptcmapping.h"
#include "metadata/keywordtext.h"
#include "metadata/xmlschema.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <cstdio>
#include <functional>

namespace {

QString repeatedTo(const QString &piece, qsizetype size)
{
    return piece.repeated(std::max<qsizetype>(1, size / piece.size()));
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    constexpr qsizetype megabyte = 1024 * 1024;
    const QString schemaOpen = QStringLiteral("<xs:element name=\"E\"><xs:complexType><xs:sequence>");
    const QString schemaClose = QStringLiteral("</xs:sequence></xs:complexType></xs:element>");
    const qsizetype schemaLevels = megabyte / (schemaOpen.size() + schemaClose.size());
    const struct
    {
        const char *name;
        QString text;
    } inputs[] = {
        { "deep, closed", repeatedTo("<a>", megabyte / 2) + repeatedTo("</a>", megabyte / 2) },
        { "deep, never closed", repeatedTo("<a>", megabyte) },
        { "deep schema",
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                + schemaOpen.repeated(schemaLevels) + schemaClose.repeated(schemaLevels)
                + "</xs:schema>" },
        { "wide", "<r>" + repeatedTo("<a>x</a>", megabyte) + "</r>" },
        { "wide, nested 60", QStringLiteral("<b>").repeated(60) + repeatedTo("<a>x</a>", megabyte)
                + QStringLiteral("</b>").repeated(60) },
        { "long name", "<" + QString(megabyte, 'n') + "/>" },
        { "many attributes", "<r " + repeatedTo("a=\"1\" ", megabyte) + "/>" },
    };
    const std::pair<const char *, std::function<void(const QString &)>> readers[] = {
        { "schema skeleton", [](const QString &t) { SchemaInstanceSkeleton(t); } },
        { "schema of a document",
            [](const QString &t) {
                try {
                    XmlToXsd(t);
                } catch (const XmlParseError &) {
                }
            } },
        { "keyword text", [](const QString &t) { PlainKeywordsOf(t, QStringLiteral("a")); } },
        { "IPTC of a document",
            [](const QString &t) {
                QList<imaging::IptcEntry> iptc;
                InjectIPTCFromXMLText(t, iptc, [](const QString &) { return QString(); });
            } },
    };
    double worst = 0;
    for (const auto &input : inputs) {
        const double megabytes = double(input.text.toUtf8().size()) / megabyte;
        for (const auto &[reader, read] : readers) {
            QElapsedTimer clock;
            clock.start();
            read(input.text);
            const double perMegabyte = clock.nsecsElapsed() / 1e9 / megabytes;
            worst = std::max(worst, perMegabyte);
            std::printf("%-18s %-22s %8.3f s/MB\n", input.name, reader, perMegabyte);
        }
    }
    std::printf("worst: %.3f s/MB (target: well under 1)\n", worst);
    return worst < 1.0 ? 0 : 1;
}
