#pragma once

// Shared by the dataset benchmarks: a picture-like table of 200,000 rows on the embedded
// engine, and the time the command-line tool needs for the same select on the same file.

#include "platform/db/connection.h"
#include "platform/db/dataset.h"
#include "platform/db/query.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"

#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <vector>
#include <functional>

namespace dbbench {

inline constexpr int kRows = 200000;
inline const QString kSelect = QStringLiteral("select * from PICS order by P_DATE, P_NAME");

// Creates the database file with kRows rows; returns false (and prints why) on failure.
inline bool createPictures(const QString &file)
{
    try {
        db::Script create;
        create.sql()
            << QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PAGE_SIZE 8192;").arg(file);
        create.execute();
        db::Connection conn;
        conn.setDatabaseName(file);
        conn.setUserName(QStringLiteral("SYSDBA"));
        db::Transaction tra(&conn);
        conn.setDefaultTransaction(&tra);
        conn.open();
        db::Query q(&conn);
        q.setSql({ QStringLiteral("create table PICS (P_ID integer not null primary key,"),
            QStringLiteral("P_NAME varchar(100), P_DATE timestamp, P_SIZE integer,"),
            QStringLiteral("P_PATH varchar(255), P_FLAG char(1), P_LAT double precision,"),
            QStringLiteral("P_TEXT blob sub_type 0)") });
        q.execQuery();
        tra.commit();
        q.setSql({ QStringLiteral("execute block as declare i integer = 0; begin"),
            QStringLiteral("while (i < %1) do begin").arg(kRows),
            QStringLiteral("insert into PICS values (:i, 'Bild_' || :i,"),
            QStringLiteral("dateadd(:i second to timestamp '2020-01-01 00:00:00'),"),
            QStringLiteral(":i * 7, 'Archiv\\2020\\Ordner_' || (:i / 100),"),
            QStringLiteral("'N', 50.0 + :i / 1000000.0, 'Stichwort ' || :i);"),
            QStringLiteral("i = i + 1; end end") });
        q.execQuery();
        tra.commit();
        conn.close();
        return true;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "creating the test database failed: %s\n", e.what());
        return false;
    }
}

// The connection and transaction the catalogue uses, on the benchmark file.
struct Catalogue
{
    explicit Catalogue(const QString &file)
    {
        conn.setDatabaseName(file);
        conn.setUserName(QStringLiteral("SYSDBA"));
        tra.setParams({ QStringLiteral("read_committed"), QStringLiteral("rec_version"),
            QStringLiteral("nowait") });
        conn.setDefaultTransaction(&tra);
        conn.open();
    }
    // The embedded engine keeps the file to one process at a time: close before isql-fb runs.
    ~Catalogue() { conn.close(); }

    db::Connection conn;
    db::Transaction tra { &conn };
};

// Milliseconds isql-fb needs to run the select (rowLimit 0: all rows) with output discarded;
// -1 when the tool is missing or fails.
inline double isqlMilliseconds(const QString &file, const QString &select, int rowLimit)
{
    QTemporaryDir dir;
    const QString script = dir.filePath(QStringLiteral("bench.sql"));
    QFile f(script);
    if (!f.open(QIODevice::WriteOnly))
        return -1;
    if (rowLimit > 0)
        f.write(QStringLiteral("set rowcount %1;\n").arg(rowLimit).toUtf8());
    f.write((select + QStringLiteral(";\n")).toUtf8());
    f.close();
    QProcess isql;
    isql.setStandardOutputFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    isql.start(QStringLiteral("isql-fb"),
        { QStringLiteral("-q"), QStringLiteral("-user"), QStringLiteral("SYSDBA"),
            QStringLiteral("-i"), script, file });
    if (!isql.waitForFinished(600000) || isql.exitCode() != 0)
        return -1;
    return double(timer.nsecsElapsed()) / 1e6;
}

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : (v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2);
}

// Builds the file, then in alternating rounds times the work on a dataset over kSelect (from
// the open of the dataset: the engine runs and the attachment exists, as in the program) and
// isql-fb on the same select (rowLimit 0: all rows) with isql-fb's own start and attach (a
// select from RDB$DATABASE) subtracted. Prints the medians and their ratio under the label;
// returns the exit code.
inline int compare(const char *label, int rowLimit, const std::function<void(db::Dataset &)> &work)
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("bench.fdb"));
    if (!createPictures(file))
        return 1;
    // The first reader of a freshly filled file pays for reading it back from disk; an untimed
    // pass puts both sides on the same footing.
    if (isqlMilliseconds(file, kSelect, 1) < 0) {
        std::fprintf(stderr, "isql-fb cannot read the test database\n");
        return 1;
    }
    auto ours = [&] {
        Catalogue catalogue(file);
        QElapsedTimer timer;
        timer.start();
        db::Dataset ds(&catalogue.conn);
        ds.setSelectSql({ kSelect });
        ds.open();
        work(ds);
        return double(timer.nsecsElapsed()) / 1e6;
    };
    auto floor = [&] {
        const double run = isqlMilliseconds(file, kSelect, rowLimit);
        const double start
            = isqlMilliseconds(file, QStringLiteral("select 1 from rdb$database"), 0);
        return run < 0 || start < 0 ? -1.0 : run - start;
    };
    ours(); // the engine starts in this process, untimed
    std::vector<double> a, b;
    for (int round = 0; round < 5; ++round) {
        if (round % 2 == 0) {
            b.push_back(floor());
            a.push_back(ours());
        } else {
            a.push_back(ours());
            b.push_back(floor());
        }
        if (b.back() < 0)
            return 1;
    }
    const double o = median(a), f = median(b);
    std::printf("%s of %d rows (median of 5 alternating rounds, start and attach left out on "
                "both sides): data layer %.1f ms, isql-fb %.1f ms, ratio %.2f\n",
        label, kRows, o, f, f > 0 ? o / f : 0.0);
    return 0;
}

} // namespace dbbench
