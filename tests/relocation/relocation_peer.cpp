// One end of a relocation without a window, on an embedded catalogue:
//   relocation-peer receive --code K --port 50001 --into OUT [--timeout S] [--ftp-port F]
//                           [--die-at TEXT] [--silence-ms MS] [--restore-delay-ms MS]
//   relocation-peer send --code K --port 50000 --peer HOST:PORT --archive A --catalogue C.fdb
//                        [--timeout S] [--die-at TEXT] [--silence-ms MS] [--backup-delay-ms MS]
// The receiver restores into OUT and receives the tree into OUT/archiv_<time>. Exits 0 when the
// run finished, 1 when it was aborted, 2 when it did not finish within the time-out (120 s).
// With --die-at the process kills itself (SIGKILL, as a crash or a kill would end it) as soon as
// a protocol line, a step's caption ("Sende Bild 3/9") or a line of the backup's or restore's
// output ("gbak:...") contains TEXT. --silence-ms: how long the end waits for its partner without
// hearing anything of it (default a minute); --backup-delay-ms and --restore-delay-ms: the
// backup or restore first blocks the process that long, as a large catalogue would.
#include "../support/toolusage.h"
#include "platform/db/services.h"
#include "relocation/relocationengine.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <csignal>
#include <cstdio>

using namespace relocation;

namespace {

void print(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

template<typename Service> void aim(Service &service, const QString &database)
{
    service.setProtocol(db::Service::Local);
    service.setUserName(QStringLiteral("SYSDBA"));
    service.setDatabaseName(database);
    service.setVerbose(true);
}

QString dieAt;

void dieIfAt(const QString &text)
{
    if (!dieAt.isEmpty() && text.contains(dieAt))
        ::raise(SIGKILL);
}

// What takes a backup's or restore's output lines (into nothing but --die-at); the step blocks
// this process for delayMs before it starts.
db::Service::LineHandler serviceOutput(int delayMs)
{
    QThread::msleep(ulong(std::max(0, delayMs)));
    return dieIfAt;
}

constexpr const char *kUsage
    = "usage: relocation-peer receive --code K --port 50001 --into OUT [--timeout S]"
      " [--ftp-port F] [--die-at TEXT] [--silence-ms MS] [--restore-delay-ms MS]\n"
      "       relocation-peer send --code K --port 50000 --peer HOST:PORT --archive A"
      " --catalogue C.fdb [--timeout S] [--die-at TEXT] [--silence-ms MS] [--backup-delay-ms MS]\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addPositionalArgument(QStringLiteral("role"), QStringLiteral("send or receive"));
    for (const char *o :
        { "code", "port", "peer", "archive", "catalogue", "into", "timeout", "ftp-port", "die-at",
            "silence-ms", "backup-delay-ms", "restore-delay-ms" })
        parser.addOption(QCommandLineOption(QString::fromLatin1(o), QString(), QStringLiteral("v")));
    parser.process(app);
    const QString role = parser.positionalArguments().value(0);
    const int timeout = parser.isSet(QStringLiteral("timeout"))
        ? parser.value(QStringLiteral("timeout")).toInt()
        : 120;

    NetworkSettings net;
    net.udpPort = quint16(parser.value(QStringLiteral("port")).toUInt());
    net.ftpPort = quint16(parser.value(QStringLiteral("ftp-port")).toUInt());
    if (parser.isSet(QStringLiteral("silence-ms")))
        net.giveUpMs = parser.value(QStringLiteral("silence-ms")).toInt();
    dieAt = parser.value(QStringLiteral("die-at"));
    std::unique_ptr<RelocationPeer> peer;

    if (role == QLatin1String("receive")) {
        const QString into = QDir(parser.value(QStringLiteral("into"))).absolutePath();
        QDir().mkpath(into);
        RelocationReceiver::Steps steps;
        steps.databaseName = into + QStringLiteral("/katalog.fdb");
        steps.archiveRoot = into + QStringLiteral("/archiv");
        const int delay = parser.value(QStringLiteral("restore-delay-ms")).toInt();
        steps.restore = [delay](const QString &source, const QString &dest) {
            db::RestoreService service;
            aim(service, dest);
            service.setBackupFile(source);
            service.run(serviceOutput(delay));
        };
        steps.takeOver = [] { print(QStringLiteral("Daten geprüft und vollständig")); };
        auto receiver = std::make_unique<RelocationReceiver>(steps, net);
        peer = std::move(receiver);
    } else if (role == QLatin1String("send")) {
        const QString target = parser.value(QStringLiteral("peer"));
        const QHostAddress host(target.section(QLatin1Char(':'), 0, 0));
        net.discoveryAddress = host;
        net.discoveryPort = quint16(target.section(QLatin1Char(':'), 1, 1).toUInt());
        if (host.isLoopback())
            net.bindAddress = QHostAddress(QHostAddress::LocalHost);
        RelocationSender::Steps steps;
        steps.archiveRoot = QDir(parser.value(QStringLiteral("archive"))).absolutePath();
        const QString catalogue
            = QDir(parser.value(QStringLiteral("catalogue"))).absolutePath();
        const int delay = parser.value(QStringLiteral("backup-delay-ms")).toInt();
        steps.backup = [catalogue, delay](const QString &dest) {
            db::BackupService service;
            aim(service, catalogue);
            service.setBackupFile(dest);
            service.run(serviceOutput(delay));
        };
        auto sender = std::make_unique<RelocationSender>(steps, net);
        QObject::connect(sender.get(), &RelocationSender::codeShown, print);
        peer = std::move(sender);
    } else {
        print(QStringLiteral("relocation-peer send|receive --code K --port P ..."));
        return 64;
    }
    QObject::connect(peer.get(), &RelocationPeer::line, print);
    QObject::connect(peer.get(), &RelocationPeer::line, dieIfAt);
    QObject::connect(peer.get(), &RelocationPeer::step,
        [](const QString &, relocation::StepLook, const QString &caption) { dieIfAt(caption); });
    QObject::connect(peer.get(), &RelocationPeer::failed,
        [](const QString &m) { print(QStringLiteral("FEHLER: ") + m); });
    QObject::connect(peer.get(), &RelocationPeer::ended, [&app](int s) {
        QTimer::singleShot(0, &app, [&app, s] { app.exit(s == 6 ? 0 : 1); });
    });
    QTimer::singleShot(timeout * 1000, &app, [&] {
        print(QStringLiteral("Zeit abgelaufen"));
        peer->stop();
        app.exit(2);
    });
    const QString code = parser.value(QStringLiteral("code"));
    bool started = false;
    if (auto *s = qobject_cast<RelocationSender *>(peer.get()))
        started = s->start(code);
    else
        started = static_cast<RelocationReceiver *>(peer.get())->start(code);
    if (!started)
        return 1;
    return app.exec();
}
