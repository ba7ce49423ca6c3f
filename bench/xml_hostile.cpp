// Reading hostile XML of about one megabyte through every reader of schemas, keyword documents,
// preset files and GPS tracks: deep nesting (closed and unclosed), deep schemas, wide documents,
// long names, one element with 100,000 attributes, a document type giving every element 200
// default attributes, and the XML-select preview merging a million elements into an 11-element
// schema. Each must be refused or read. At the end, the peak memory the attribute defaults add
// in each reader (target: under 100 MB).
//
// Per reader and input it prints our time per megabyte, the floor (Qt's reader alone on the
// same text: the DOM for the readers that build one, the streaming reader for those that
// stream; the streaming reader where the nesting is too deep for the DOM), the ratio and the
// load. Where Qt's reader alone cannot take the text in reasonable time (the attributes attack),
// no floor is measured. Target: every reader under 1 s per megabyte.
#include "../tests/support/toolusage.h"
#include "benchreport.h"
#include "geo/gpxreader.h"
#include "metadata/iptcmapping.h"
#include "metadata/keywordtext.h"
#include "metadata/picturedataxml.h"
#include "metadata/xmlschema.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <cstdio>
#include <cstring>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdlib>
#include <functional>
#include <iterator>
#include <vector>

namespace {

QString repeatedTo(const QString &piece, qsizetype size)
{
    return piece.repeated(std::max<qsizetype>(1, size / piece.size()));
}

QString distinctAttributes(qsizetype size)
{
    QString text = QStringLiteral("<r");
    for (int i = 0; text.size() < size; ++i)
        text += QStringLiteral(" a%1=\"1\"").arg(i);
    return text + QStringLiteral("/>");
}

// A document type giving 200 attributes with default values to every element "a", and as
// many of them as fit.
QString defaultAttributes(qsizetype size)
{
    QString text = QStringLiteral("<!DOCTYPE r [<!ATTLIST a");
    for (int i = 0; i < 200; ++i)
        text += QStringLiteral(" d%1 CDATA \"1\"").arg(i);
    text += QStringLiteral(">]><r>");
    return text + repeatedTo(QStringLiteral("<a/>"), size - text.size()) + QStringLiteral("</r>");
}

// The peak memory one call of run adds, in megabytes: run in a child process of its own, so
// that neither the heap of the runs before nor the inputs count.
double peakMegabytesOf(const std::function<void()> &run)
{
    const auto kilobytes = [](const char *field) {
        QFile status(QStringLiteral("/proc/self/status"));
        if (!status.open(QIODevice::ReadOnly))
            return 0LL;
        for (const QByteArray &line : status.readAll().split('\n'))
            if (line.startsWith(field))
                return line.mid(int(std::strlen(field))).trimmed().split(' ').value(0).toLongLong();
        return 0LL;
    };
    int channel[2];
    if (::pipe(channel) != 0)
        return -1;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(channel[0]);
        const long long before = kilobytes("VmRSS:");
        run();
        const long long grown = kilobytes("VmHWM:") - before;
        (void)!::write(channel[1], &grown, sizeof grown);
        ::_exit(0);
    }
    ::close(channel[1]);
    long long grown = -1024;
    if (child < 0 || ::read(channel[0], &grown, sizeof grown) != sizeof grown)
        grown = -1024;
    ::close(channel[0]);
    if (child > 0)
        ::waitpid(child, nullptr, 0);
    return grown / 1024.0;
}

// The schema of the XML-select preview: eleven elements, one of them the keyword element "a".
const QString kElevenElementSchema = QStringLiteral(
    "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\"><xs:element name=\"Bild\">"
    "<xs:complexType><xs:sequence>"
    "<xs:element name=\"Titel\" type=\"xs:string\"/><xs:element name=\"Ort\" type=\"xs:string\"/>"
    "<xs:element name=\"Land\" type=\"xs:string\"/><xs:element name=\"Fotograf\" type=\"xs:string\"/>"
    "<xs:element name=\"Datum\" type=\"xs:string\"/><xs:element name=\"Anlass\" type=\"xs:string\"/>"
    "<xs:element name=\"Kunde\" type=\"xs:string\"/><xs:element name=\"Rechte\" type=\"xs:string\"/>"
    "<xs:element name=\"Notiz\" type=\"xs:string\"/><xs:element name=\"a\" type=\"xs:string\"/>"
    "</xs:sequence></xs:complexType></xs:element></xs:schema>");

enum class Floor { Dom, Stream };

double secondsOf(const std::function<void()> &run)
{
    // Qt's DOM spends most of its time in malloc, which is slower on a heap the previous run
    // left fragmented: every run starts on a trimmed heap.
    malloc_trim(0);
    QElapsedTimer clock;
    clock.start();
    run();
    return clock.nsecsElapsed() / 1e9;
}

constexpr const char *kUsage = "usage: xml_hostile [MEGABYTES] [ROUNDS]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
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
        bool floorMeasurable; // Qt's reader alone takes it in reasonable time
        bool mergeOnly; // read by the XML-select merge alone
    } inputs[] = {
        { "deep, closed", repeatedTo("<a>", size / 2) + repeatedTo("</a>", size / 2), false, true,
            false },
        { "deep, never closed", repeatedTo("<a>", size), false, true, false },
        { "deep schema",
            "<xs:schema xmlns:xs=\"http://www.w3.org/2001/XMLSchema\">"
                + schemaOpen.repeated(schemaLevels) + schemaClose.repeated(schemaLevels)
                + "</xs:schema>",
            false, true, false },
        { "wide", "<r>" + repeatedTo("<a>x</a>", size) + "</r>", true, true, false },
        { "wide, nested 60",
            QStringLiteral("<b>").repeated(60) + repeatedTo("<a>x</a>", size)
                + QStringLiteral("</b>").repeated(60),
            true, true, false },
        { "long name", "<" + QString(size, 'n') + "/>", true, true, false },
        { "attributes, one name", "<r " + repeatedTo("a=\"1\" ", size) + "/>", true, true, false },
        { "100,000 attributes", distinctAttributes(size), true, false, false },
        { "1 M elements", "<r>" + QStringLiteral("<a>x</a>").repeated(1000000) + "</r>", true,
            true, true },
        // 200 default attributes on every one of the elements: Qt's DOM alone took gigabytes;
        // the streaming reader, which applies no defaults, is the floor.
        { "attribute defaults", defaultAttributes(size), false, true, false },
    };
    QTemporaryDir scratch;
    const QString presetFile = scratch.filePath(QStringLiteral("Preset.xml"));
    const struct
    {
        const char *name;
        Floor floor;
        bool merge;
        std::function<void(const QString &)> read;
    } readers[] = {
        { "schema skeleton", Floor::Dom, false, [](const QString &t) { SchemaInstanceSkeleton(t); } },
        { "schema of a document", Floor::Dom, false,
            [](const QString &t) {
                try {
                    XmlToXsd(t);
                } catch (const XmlParseError &) {
                }
            } },
        { "keyword text", Floor::Dom, false,
            [](const QString &t) { PlainKeywordsOf(t, QStringLiteral("a")); } },
        { "keyword content", Floor::Stream, false,
            [](const QString &t) { XmlKeywordTextContent(t); } },
        { "IPTC of a document", Floor::Dom, false,
            [](const QString &t) {
                QList<imaging::IptcEntry> iptc;
                InjectIPTCFromXMLText(t, iptc, [](const QString &) { return QString(); });
            } },
        { "preset file", Floor::Dom, false,
            [&presetFile](const QString &) {
                try {
                    LoadPictureDataXml(presetFile, QLocale(QLocale::German));
                } catch (const PictureDataXmlError &) {
                }
            } },
        { "GPS track", Floor::Stream, false,
            [](const QString &t) {
                try {
                    ReadGpx(t.toUtf8(), QStringLiteral("hostile.gpx"));
                } catch (const GpxError &) {
                }
            } },
        { "XML-select merge", Floor::Dom, true,
            [](const QString &t) {
                try {
                    QDomDocument preview = SchemaInstanceSkeleton(kElevenElementSchema);
                    MergeIntoSchemaSkeleton(
                        ParseXmlDocument(t, QStringLiteral("Fehlerhaftes XML")), preview,
                        QStringLiteral("a"));
                } catch (const XmlParseError &) {
                }
            } },
    };
    // Every figure is the median of a few rounds; the rounds alternate which side runs first, so
    // that neither always finds the heap the other one grew.
    const int rounds = argc > 2 ? std::max(1, std::atoi(argv[2])) : 3;
    double worst = 0;
    const char *worstAt = "";
    std::printf("%s, median of %d rounds\n", benchreport::LoadText().c_str(), rounds);
    for (const auto &input : inputs) {
        const QByteArray utf8 = input.text.toUtf8();
        const double megabytes = double(utf8.size()) / megabyte;
        {
            QFile file(presetFile);
            if (file.open(QIODevice::WriteOnly))
                file.write(utf8);
        }
        std::vector<double> domFloor, streamFloor;
        std::vector<std::vector<double>> ours(std::size(readers));
        const auto floors = [&] {
            // Qt's readers alone, unchecked, on the same text.
            if (!input.floorMeasurable)
                return;
            streamFloor.push_back(secondsOf([&] {
                QXmlStreamReader reader(input.text);
                while (!reader.atEnd())
                    reader.readNext();
            }) / megabytes);
            if (input.shallow)
                domFloor.push_back(secondsOf([&] {
                    QDomDocument document;
                    document.setContent(input.text);
                }) / megabytes);
        };
        const auto ourReaders = [&] {
            for (size_t r = 0; r < std::size(readers); ++r) {
                if (input.mergeOnly && !readers[r].merge)
                    continue;
                ours[r].push_back(secondsOf([&] { readers[r].read(input.text); }) / megabytes);
            }
        };
        benchreport::AlternatingRounds(rounds, ourReaders, floors);
        for (size_t r = 0; r < std::size(readers); ++r) {
            const auto &reader = readers[r];
            if (ours[r].empty())
                continue;
            const double our = benchreport::Median(ours[r]);
            const bool dom = reader.floor == Floor::Dom && !domFloor.empty();
            const double floor = benchreport::Median(dom ? domFloor : streamFloor);
            if (our > worst) {
                worst = our;
                worstAt = reader.name;
            }
            char what[80];
            std::snprintf(what, sizeof what, "%s: %s (%.1f MB)", input.name, reader.name, megabytes);
            if (floor > 0)
                std::printf("%-50s ours %7.3f s/MB  floor %7.3f s/MB (%-6s)  ratio %6.2f  (%s)\n",
                    what, our, floor, dom ? "DOM" : "stream", our / floor,
                    benchreport::LoadText().c_str());
            else
                std::printf("%-50s ours %7.3f s/MB  floor     n/a (Qt's reader alone takes "
                            "minutes)  (%s)\n",
                    what, our, benchreport::LoadText().c_str());
            std::fflush(stdout);
        }
    }
    std::printf("worst: %.3f s/MB (%s; target: under 1 s/MB)  (%s)\n", worst, worstAt,
        benchreport::LoadText().c_str());

    // A refused document must not cost memory on the way: the document type's defaults once
    // through every reader, the peak it added.
    double worstMemory = 0;
    const QString defaults = defaultAttributes(size);
    {
        QFile file(presetFile);
        if (file.open(QIODevice::WriteOnly | QIODevice::Truncate))
            file.write(defaults.toUtf8());
    }
    // The floor: Qt's streaming reader alone over the same text, once.
    const double floorMemory = peakMegabytesOf([&] {
        QXmlStreamReader reader(defaults);
        while (!reader.atEnd())
            reader.readNext();
    });
    for (const auto &reader : readers) {
        const double megabytes = peakMegabytesOf([&] { reader.read(defaults); });
        worstMemory = std::max(worstMemory, megabytes);
        std::printf("attribute defaults: %-28s peak memory added %7.1f MB  floor %7.1f MB\n",
            reader.name, megabytes, floorMemory);
    }
    std::printf("worst memory: %.1f MB, floor %.1f MB, ratio %.2f (target: under 100 MB)\n",
        worstMemory, floorMemory, floorMemory > 0 ? worstMemory / floorMemory : 0.0);
    return worst < 1.0 && worstMemory < 100 ? 0 : 1;
}
