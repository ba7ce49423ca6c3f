// Every row of the all-pictures statement of a 100,000-picture catalogue through db::Dataset,
// against the Firebird object interface fetching the same rows into one buffer without
// decoding them. Both sides attach, prepare, open and fetch in the same process on a warm
// engine; rounds alternate, the medians are compared. Target: at most 1.3 times the floor.
#include "picturecatalogue.h"

#include "platform/db/dataset.h"
#include "platform/db/param.h"

#include <QApplication>

namespace {

const int kRounds = 5;

struct Statement
{
    QString sql; // with :Name parameters
    QStringList names;
};

// The statement of mode "Alle Bilder" as the data module holds it.
Statement allPictures()
{
    TDM dm;
    const QString sql = dm.IBDS_AlleBilder.selectSql().join(QLatin1Char('\n'));
    const db::ParsedSql parsed = db::parseParams(sql);
    return { sql, parsed.positions };
}

QString paramValue(const QString &name)
{
    if (name.compare(QLatin1String("Access"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("Y");
    if (name.compare(QLatin1String("User"), Qt::CaseInsensitive) == 0)
        return QStringLiteral("SYSDBA");
    return QStringLiteral("-1");
}

// The floor: attach, prepare, bind the parameters as text, fetch every row into one buffer.
qint64 floorRun(const QString &file, const Statement &st, double &ms)
{
    using namespace Firebird;
    QElapsedTimer timer;
    timer.start();
    IMaster *master = fb_get_master_interface();
    ThrowStatusWrapper s(master->getStatus());
    IProvider *prov = master->getDispatcher();
    IXpbBuilder *dpb = master->getUtilInterface()->getXpbBuilder(&s, IXpbBuilder::DPB, nullptr, 0);
    dpb->insertString(&s, isc_dpb_user_name, "SYSDBA");
    dpb->insertString(&s, isc_dpb_config, "Providers=Engine12");
    const QByteArray name = file.toLocal8Bit();
    IAttachment *att
        = prov->attachDatabase(&s, name.constData(), dpb->getBufferLength(&s), dpb->getBuffer(&s));
    IXpbBuilder *tpb = master->getUtilInterface()->getXpbBuilder(&s, IXpbBuilder::TPB, nullptr, 0);
    tpb->insertTag(&s, isc_tpb_read_committed);
    tpb->insertTag(&s, isc_tpb_rec_version);
    tpb->insertTag(&s, isc_tpb_nowait);
    ITransaction *tra = att->startTransaction(&s, tpb->getBufferLength(&s), tpb->getBuffer(&s));
    const QByteArray sql = db::parseParams(st.sql).sql.toLatin1();
    IStatement *stmt = att->prepare(&s, tra, 0, sql.constData(), 3, 0);
    IMessageMetadata *inMeta = stmt->getInputMetadata(&s);
    IMetadataBuilder *builder = inMeta->getBuilder(&s);
    std::vector<QByteArray> values;
    for (const QString &n : st.names)
        values.push_back(paramValue(n).toLatin1());
    for (unsigned i = 0; i < unsigned(values.size()); ++i) {
        builder->setType(&s, i, SQL_VARYING | 1);
        builder->setLength(&s, i, unsigned(values[i].size()));
        builder->setCharSet(&s, i, 0);
    }
    IMessageMetadata *bound = builder->getMetadata(&s);
    QByteArray in(int(bound->getMessageLength(&s)), '\0');
    for (unsigned i = 0; i < unsigned(values.size()); ++i) {
        char *p = in.data() + bound->getOffset(&s, i);
        const unsigned short len = static_cast<unsigned short>(values[i].size());
        std::memcpy(p, &len, sizeof len);
        std::memcpy(p + sizeof len, values[i].constData(), len);
        std::memset(in.data() + bound->getNullOffset(&s, i), 0, sizeof(short));
    }
    IMessageMetadata *outMeta = stmt->getOutputMetadata(&s);
    std::vector<char> buffer(outMeta->getMessageLength(&s));
    IResultSet *rs = stmt->openCursor(&s, tra, bound, in.data(), outMeta, 0);
    qint64 rows = 0;
    while (rs->fetchNext(&s, buffer.data()) == IStatus::RESULT_OK)
        ++rows;
    rs->close(&s);
    stmt->free(&s);
    tra->commit(&s);
    att->detach(&s);
    ms = double(timer.nsecsElapsed()) / 1e6;
    outMeta->release();
    bound->release();
    builder->release();
    inMeta->release();
    tpb->dispose();
    dpb->dispose();
    prov->release();
    s.dispose();
    return rows;
}

// Ours: the same through the data layer, reading one field of every row.
qint64 oursRun(const QString &file, const Statement &st, double &ms)
{
    QElapsedTimer timer;
    timer.start();
    picturecatalogue::Attachment session(file);
    qint64 rows = 0;
    {
        db::Dataset ds(&session.conn);
        ds.setSelectSql({ st.sql });
        for (const QString &n : st.names)
            ds.paramByName(n).setString(paramValue(n));
        ds.open();
        const db::Field id = ds.fieldByName(QStringLiteral("B_ID"));
        qint64 sum = 0;
        while (!ds.eof()) {
            sum += id.asInt64();
            ds.next();
        }
        rows = ds.recordCount();
        if (sum == 0)
            rows = -1;
    }
    session.tra.commit();
    session.conn.close();
    ms = double(timer.nsecsElapsed()) / 1e6;
    return rows;
}

} // namespace

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    QApplication app(argc, argv);
    try {
        const QString file = picturecatalogue::FilledCatalogue();
        const Statement st = allPictures();
        if (qEnvironmentVariable("PIXELHORST_BENCH_SIDE") == QLatin1String("ours")) {
            // For a profiler: our side alone, three times.
            for (int i = 0; i < 3; ++i) {
                double ms = 0;
                oursRun(file, st, ms);
                std::printf("ours %.1f ms\n", ms);
            }
            return 0;
        }
        double warm = 0;
        floorRun(file, st, warm); // engine start and first read of the file, on neither side
        std::vector<double> ours, floor;
        qint64 oursRows = 0, floorRows = 0;
        for (int round = 0; round < kRounds; ++round) {
            double a = 0, b = 0;
            if (round % 2 == 0) {
                floorRows = floorRun(file, st, a);
                oursRows = oursRun(file, st, b);
            } else {
                oursRows = oursRun(file, st, b);
                floorRows = floorRun(file, st, a);
            }
            floor.push_back(a);
            ours.push_back(b);
        }
        std::printf("rows: data layer %lld, object interface %lld\n",
            static_cast<long long>(oursRows), static_cast<long long>(floorRows));
        if (oursRows != floorRows)
            return 1;
        const bool met = picturecatalogue::Report("fetch all (median of 5 rounds)",
            picturecatalogue::Median(ours), picturecatalogue::Median(floor), 1.3, "ms");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "fetch_all: %s\n", e.what());
        return 2;
    }
}
