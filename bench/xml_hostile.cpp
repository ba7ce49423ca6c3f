// Reading hostile XML of about one megabyte through every reader of schemas and keyword
// documents: deep nesting (closed and unclosed), deep schemas, wide documents, long names and
// many attributes. Each must be refused or read; the time per megabyte is printed, beside Qt's
// DOM building the same text unchecked (where it survives the nesting) as the floor.
// Target: well under a second per megabyte for every input and reader.
#include "metadata/iptcmapping.h"
#include "metadata/keywordtext.h"
#include "metadata/xmlschema.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>

#include <cstdio>
#include <cstdlib>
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
    // The size of each input in megabytes (default 1): the time per megabyte must not grow with it.
    const qsizetype megabytesWanted = argc > 1 ? std::max(1, std::atoi(argv[1])) : 1;
    const qsizetype megabyte = 1024 * 1024;
    const qsizetype size = megabyte * megabytesWanted;
    const QString schemaOpen = QStringLiteral("<xs:element name=\"E\"><xs:complexType><xs:sequence>");
    const QString schemaClose = QStringLiteral("</xs:sequence></xs:complexType></xs:element>");
    const qsizetype schemaLevels = size / (schemaOpen.size() + schemaClose.size());
    const struct
    {
        const char *name;
        QString text;
        bool shallow; // Qt's DOM alone can take it
    } inputs[] = {
        { "deep, closed", repeatedTo("<a>", size / 2) + repeatedTo("</a>", size / 2), false },
        { "deep, never closed", repeatedTo("<a>", size), false },
        { "deep schema",
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                + schemaOpen.repeated(schemaLevels) + schemaClose.repeated(schemaLevels)
                + "</xs:schema>",
            false },
        { "wide", "<r>" + repeatedTo("<a>x</a>", size) + "</r>", true },
        { "wide, nested 60", QStringLiteral("<b>").repeated(60) + repeatedTo("<a>x</a>", size)
                + QStringLiteral("</b>").repeated(60),
            true },
        { "long name", "<" + QString(size, 'n') + "/>", true },
        { "many attributes", "<r " + repeatedTo("a=\"1\" ", size) + "/>", true },
    };
    const std::pair<const char *, std::function<void(const QString &)>> readers[] = {
        // The floor: Qt's DOM building the document, without any check (not counted as worst).
        { "(DOM alone)",
            [](const QString &t) {
                QDomDocument document;
                document.setContent(t);
            } },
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
            if (reader[0] == '(' && !input.shallow)
                continue;
            QElapsedTimer clock;
            clock.start();
            read(input.text);
            const double perMegabyte = clock.nsecsElapsed() / 1e9 / megabytes;
            if (reader[0] != '(')
                worst = std::max(worst, perMegabyte);
            std::printf("%-18s %-22s %8.3f s/MB\n", input.name, reader, perMegabyte);
        }
    }
    std::printf("worst: %.3f s/MB (target: well under 1)\n", worst);
    return worst < 1.0 ? 0 : 1;
}
