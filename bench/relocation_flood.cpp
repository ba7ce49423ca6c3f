// A relocation between two processes on the loopback address, the receiver slowed to a share of
// one core (pinned there beside busy, memory-bound processes), first quiet, then while forged
// searches (each with a fresh salt and session) arrive at 50 and at 400 a second, from the
// sender's own address and from another one. Prints for each run the time until both ends are
// paired and until the relocation is finished, and the longest the receiver's event loop spent on
// one delivery of its datagram socket that ran none of its steps (a stranger's datagram, a
// repeat, an acknowledgement); the longest delivery that ran a step (restore, check of what
// arrived) and the longest event of any kind are shown besides. Exits non-zero when a flooded run
// takes more than twice the quiet one (medians over the rounds), a delivery without a step took more than 100 ms, or a run
// did not finish with every file arrived unchanged.
//
//   relocation_flood [--cpu N] [--hogs K] [--files N] [--file-kib K] [--rounds R] [--only 1,3]
//
// --cpu: the core the receiver and the busy processes share (default: the last one); --hogs:
// the number of busy processes beside the receiver (default 9: it gets about a tenth of the
// core); --files and --file-kib: the archive (default 200 files of 64 KiB); --only: the flooded
// runs to make besides the quiet one (1, 2: 50 and 400 a second from the sender's address; 3, 4:
// from another one); --rounds: how often each run is made (default 3; the medians are compared,
// the order turned round from round to round).
#include "benchreport.h"

#include "relocation/relocationengine.h"
#include "relocation/relocationprotocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <sched.h>
#include <time.h>
#include <sys/prctl.h>
#include <unistd.h>

using namespace relocation;

namespace {

const QHostAddress Loopback(QHostAddress::LocalHost);

// Milliseconds of the system's monotonic clock: the same in every process.
qint64 nowMs()
{
    timespec t {};
    clock_gettime(CLOCK_MONOTONIC, &t);
    return qint64(t.tv_sec) * 1000 + t.tv_nsec / 1000000;
}

void say(const QString &line)
{
    std::fprintf(stdout, "%s\n", line.toLocal8Bit().constData());
    std::fflush(stdout);
}

void pinTo(int cpu)
{
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(cpu, &set);
    if (sched_setaffinity(0, sizeof set, &set) != 0)
        std::perror("sched_setaffinity");
}

// Walks a buffer larger than the caches, for ever: the kind of neighbour that makes a key
// derivation slow.
[[noreturn]] void hog()
{
    std::vector<unsigned char> buffer(16u << 20);
    for (unsigned step = 1;; ++step)
        for (std::size_t i = 0; i < buffer.size(); i += 64)
            buffer[i] = static_cast<unsigned char>(buffer[i] + step);
}

// The receiver's process: times each event it delivers. A delivery of the datagram socket that
// moved the run on ran one of the receiver's own steps (the restore, the check of what arrived);
// every other one (a stranger's datagram, a repeat, an acknowledgement) is what a datagram costs
// the event loop.
class TimedApplication : public QCoreApplication
{
public:
    using QCoreApplication::QCoreApplication;
    RelocationReceiver *receiver = nullptr;
    qint64 longestUdpNs = 0; // without a step
    qint64 longestStepNs = 0;
    qint64 longestAnyNs = 0;
    qint64 udpDeliveries = 0;

    bool notify(QObject *target, QEvent *event) override
    {
        // (Asked before: the delivery may delete its target.)
        const bool udp = event->type() == QEvent::SockAct && isUdpNotifier(target);
        const int state = receiver ? receiver->RecieveState() : 0;
        QElapsedTimer t;
        t.start();
        const qint64 cpuBefore = threadCpuNs();
        const bool done = QCoreApplication::notify(target, event);
        const qint64 ns = t.nsecsElapsed();
        longestAnyNs = std::max(longestAnyNs, ns);
        if (udp) {
            const bool step = receiver && receiver->RecieveState() != state;
            qint64 &longest = step ? longestStepNs : longestUdpNs;
            longest = std::max(longest, ns);
            if (!step)
                longestUdpCpuNs = std::max(longestUdpCpuNs, threadCpuNs() - cpuBefore);
            ++udpDeliveries;
        }
        return done;
    }
    qint64 longestUdpCpuNs = 0; // the processor time of a delivery without a step

private:
    static qint64 threadCpuNs()
    {
        timespec t {};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
        return qint64(t.tv_sec) * 1000000000 + t.tv_nsec;
    }

public:

private:
    static bool isUdpNotifier(QObject *o)
    {
        // The notifier belongs to the socket's engine, the engine to the socket.
        for (int up = 0; o && up < 3; ++up, o = o->parent())
            if (qobject_cast<QUdpSocket *>(o))
                return true;
        return false;
    }
};

const QString Code = QStringLiteral("ABCDE-FGHJK");

// What an end says goes to the benchmark: when it paired (its step pairedStep done), its
// failure and its protocol lines.
void reportOutput(RelocationPeer &peer, const QString &pairedStep)
{
    QObject::connect(&peer, &RelocationPeer::step,
        [pairedStep](const QString &label, StepLook look, const QString &) {
            if (label == pairedStep && look == StepLook::Done)
                say(QStringLiteral("paired %1").arg(nowMs()));
        });
    QObject::connect(&peer, &RelocationPeer::failed,
        [](const QString &m) { say(QStringLiteral("failed ") + m); });
    QObject::connect(&peer, &RelocationPeer::line,
        [](const QString &l) { say(QStringLiteral("| ") + l); });
}

int runReceiver(int argc, char **argv, int cpu, const QString &into)
{
    if (cpu >= 0)
        pinTo(cpu);
    TimedApplication app(argc, argv);
    QDir().mkpath(into);
    RelocationReceiver::Steps steps;
    steps.databaseName = into + QStringLiteral("/katalog.fdb");
    steps.archiveRoot = into + QStringLiteral("/archiv");
    steps.restore = [](const QString &source, const QString &dest) { QFile::copy(source, dest); };
    steps.recordFolder = into + QStringLiteral("/notizen");
    NetworkSettings net;
    net.bindAddress = Loopback;
    net.udpPort = 0;
    RelocationReceiver receiver(steps, net);
    app.receiver = &receiver;
    reportOutput(receiver, QStringLiteral("L_R01"));
    QObject::connect(&receiver, &RelocationPeer::ended, [&](int state) {
        say(QStringLiteral("ended %1 %2 %3").arg(state).arg(nowMs()).arg(receiver.NewArchivePath()));
        say(QStringLiteral("events %1 %2 %3 %4 %5")
                .arg(app.longestUdpNs)
                .arg(app.longestAnyNs)
                .arg(app.udpDeliveries)
                .arg(app.longestStepNs)
                .arg(app.longestUdpCpuNs));
        app.receiver = nullptr;
        QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    });
    if (!receiver.start(Code))
        return 1;
    say(QStringLiteral("ready %1").arg(receiver.udpPort()));
    return app.exec();
}

int runSender(int argc, char **argv, quint16 port, const QString &archive)
{
    QCoreApplication app(argc, argv);
    RelocationSender::Steps steps;
    steps.archiveRoot = archive;
    steps.backup = [](const QString &dest) {
        QFile f(dest);
        f.open(QIODevice::WriteOnly);
        f.write(QByteArray(1 << 20, 'b'));
    };
    NetworkSettings net;
    net.bindAddress = Loopback;
    net.discoveryAddress = Loopback;
    net.discoveryPort = port;
    RelocationSender sender(steps, net);
    reportOutput(sender, QStringLiteral("L_S01"));
    QObject::connect(&sender, &RelocationPeer::ended, [&app](int state) {
        say(QStringLiteral("ended %1 %2").arg(state).arg(nowMs()));
        QTimer::singleShot(0, &app, [&app] { app.exit(0); });
    });
    say(QStringLiteral("started %1").arg(nowMs()));
    if (!sender.start(Code))
        return 1;
    return app.exec();
}

// Forged searches at a rate, from one address.
class Flood : public QObject
{
public:
    Flood(const QHostAddress &from, int perSecond, quint16 port)
        : m_from(from)
        , m_port(port)
        , m_perTick(std::max(1, perSecond / 100))
    {
        m_socket.bind(from, 0);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            for (int i = 0; i < m_perTick; ++i) {
                const DatagramHeader h { "S01", Role::Sender, crypto::randomBytes(SessionIdBytes), 0,
                    crypto::randomBytes(crypto::SaltBytes) };
                m_socket.writeDatagram(sealDatagram(m_key, h,
                                           { { QStringLiteral("as"), QJsonArray { m_from.toString() } } }),
                    Loopback, m_port);
                ++sent;
            }
        });
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.start(perSecond >= 100 ? 10 : 1000 / perSecond);
    }
    qint64 sent = 0;

private:
    QHostAddress m_from;
    quint16 m_port;
    int m_perTick;
    QUdpSocket m_socket;
    QTimer m_timer;
    crypto::SecretBytes m_key = crypto::SecretBytes::fromBytes(crypto::randomBytes(crypto::KeyBytes));
};

struct Result
{
    bool ok = false;
    QString why;
    double pairedS = 0;
    double finishedS = 0;
    double longestUdpMs = 0;
    double longestStepMs = 0;
    double longestUdpCpuMs = 0;
    double longestAnyMs = 0;
    qint64 udpDeliveries = 0;
    qint64 flooded = 0;
};

// The lines a child printed so far, by their first word.
struct Child
{
    QProcess process;
    std::map<QString, QStringList> seen;
    QString text;
    QStringList all; // every line, for a run that fails

    void take()
    {
        const QString got = QString::fromLocal8Bit(process.readAllStandardOutput());
        all += got.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
        text += got;
        qsizetype end;
        while ((end = text.indexOf(QLatin1Char('\n'))) >= 0) {
            const QStringList words = text.left(end).split(QLatin1Char(' '));
            text.remove(0, end + 1);
            if (!seen.count(words.value(0)))
                seen[words.value(0)] = words.mid(1);
        }
    }
    std::optional<QStringList> word(const char *w)
    {
        take();
        const auto it = seen.find(QString::fromLatin1(w));
        return it == seen.end() ? std::nullopt : std::optional(it->second);
    }
};

bool waitFor(const std::function<bool()> &condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    return condition();
}

QMap<QByteArray, QByteArray> hashes(const QString &root)
{
    QMap<QByteArray, QByteArray> out;
    for (const TreeFile &f : collectTree(root))
        out.insert(f.relativePath, fileSha256Hex(QFile::encodeName(root) + '/' + f.relativePath));
    return out;
}

Result runOnce(const QString &self, const QString &work, const QString &archive, int cpu, int hogs,
    const std::optional<QHostAddress> &floodFrom, int perSecond)
{
    Result r;
    std::vector<std::unique_ptr<QProcess>> busy;
    for (int i = 0; i < hogs; ++i) {
        busy.push_back(std::make_unique<QProcess>());
        busy.back()->start(self, { "--role", "hog", "--cpu", QString::number(cpu) });
    }
    const QString into = QDir(work).filePath(QStringLiteral("in-%1").arg(nowMs()));
    Child receiver;
    receiver.process.start(self, { "--role", "receive", "--cpu", QString::number(cpu), "--into", into });
    std::unique_ptr<Flood> flood;
    Child sender;
    const auto stop = [&] {
        flood.reset();
        for (QProcess *p : { &receiver.process, &sender.process })
            if (p->state() != QProcess::NotRunning) {
                p->kill();
                p->waitForFinished();
            }
        for (auto &p : busy) {
            p->kill();
            p->waitForFinished();
        }
    };
    if (!waitFor([&] { return bool(receiver.word("ready")); }, 120000)) {
        stop();
        r.why = QStringLiteral("Empfänger startet nicht");
        return r;
    }
    const quint16 port = quint16(receiver.word("ready")->value(0).toUInt());
    if (floodFrom) {
        // The flood is there before the sender starts, as a stranger's would be.
        flood = std::make_unique<Flood>(*floodFrom, perSecond, port);
        waitFor([] { return false; }, 1000);
    }
    sender.process.start(self, { "--role", "send", "--port", QString::number(port), "--archive", archive });
    const bool ended = waitFor([&] { return receiver.word("events") && sender.word("ended"); }, 300000);
    r.flooded = flood ? flood->sent : 0;
    stop();
    receiver.take();
    sender.take();
    if (!ended) {
        r.why = QStringLiteral("nicht beendet in 300 s\n  Empfänger:\n    ")
            + receiver.all.mid(std::max<qsizetype>(0, receiver.all.size() - 25)).join(QStringLiteral("\n    "))
            + QStringLiteral("\n  Sender:\n    ")
            + sender.all.mid(std::max<qsizetype>(0, sender.all.size() - 25)).join(QStringLiteral("\n    "));
        return r;
    }
    const qint64 started = sender.word("started")->value(0).toLongLong();
    const qint64 paired = std::max(sender.word("paired").value_or(QStringList()).value(0).toLongLong(),
        receiver.word("paired").value_or(QStringList()).value(0).toLongLong());
    const qint64 finished = std::max(sender.word("ended")->value(1).toLongLong(),
        receiver.word("ended")->value(1).toLongLong());
    r.pairedS = double(paired - started) / 1000;
    r.finishedS = double(finished - started) / 1000;
    const QStringList events = *receiver.word("events");
    r.longestUdpMs = events.value(0).toDouble() / 1e6;
    r.longestAnyMs = events.value(1).toDouble() / 1e6;
    r.udpDeliveries = events.value(2).toLongLong();
    r.longestStepMs = events.value(3).toDouble() / 1e6;
    r.longestUdpCpuMs = events.value(4).toDouble() / 1e6;
    if (sender.word("ended")->value(0) != QLatin1String("6")
        || receiver.word("ended")->value(0) != QLatin1String("6")) {
        r.why = QStringLiteral("abgebrochen: ") + receiver.word("failed").value_or(QStringList()).join(' ')
            + sender.word("failed").value_or(QStringList()).join(' ');
        return r;
    }
    if (hashes(receiver.word("ended")->value(2)) != hashes(archive)) {
        r.why = QStringLiteral("Dateien nicht gleich");
        return r;
    }
    r.ok = true;
    QDir(into).removeRecursively();
    return r;
}

} // namespace

int main(int argc, char **argv)
{
    QString role;
    int cpu = -1;
    int hogs = 9;
    int files = 200;
    int fileKib = 64;
    quint16 port = 0;
    QString into, archive;
    int rounds = 3;
    QStringList only; // the runs to make (0 quiet, 1 to 4 flooded); all when empty
    for (int i = 1; i + 1 < argc; i += 2) {
        const QString o = QString::fromLocal8Bit(argv[i]);
        const QString v = QString::fromLocal8Bit(argv[i + 1]);
        if (o == QLatin1String("--role"))
            role = v;
        else if (o == QLatin1String("--cpu"))
            cpu = v.toInt();
        else if (o == QLatin1String("--hogs"))
            hogs = v.toInt();
        else if (o == QLatin1String("--files"))
            files = v.toInt();
        else if (o == QLatin1String("--file-kib"))
            fileKib = v.toInt();
        else if (o == QLatin1String("--port"))
            port = quint16(v.toUInt());
        else if (o == QLatin1String("--into"))
            into = v;
        else if (o == QLatin1String("--archive"))
            archive = v;
        else if (o == QLatin1String("--rounds"))
            rounds = std::max(1, v.toInt());
        else if (o == QLatin1String("--only"))
            only = v.split(QLatin1Char(','));
    }
    if (role == QLatin1String("hog")) {
        // Ends with the benchmark, however that ends.
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        pinTo(cpu);
        hog();
    }
    if (role == QLatin1String("receive"))
        return runReceiver(argc, argv, cpu, into);
    if (role == QLatin1String("send"))
        return runSender(argc, argv, port, archive);

    QCoreApplication app(argc, argv);
    if (cpu < 0)
        cpu = int(std::thread::hardware_concurrency()) - 1;
    QTemporaryDir work;
    const QString tree = work.filePath(QStringLiteral("archiv"));
    for (int i = 0; i < files; ++i) {
        const QString path = tree + QStringLiteral("/bilder_%1/IMG_%2.JPG").arg(i / 50).arg(i, 4, 10, QLatin1Char('0'));
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(crypto::randomBytes(std::size_t(fileKib) * 1024));
    }
    std::printf("Umzug über die Loopback-Adresse, %d Dateien zu %d KiB; der Empfänger teilt Kern %d mit "
                "%d speicherlastigen Prozessen (%s)\n",
        files, fileKib, cpu, hogs, benchreport::LoadText().c_str());
    const QString self = QCoreApplication::applicationFilePath();
    struct Scenario
    {
        const char *name;
        std::optional<QHostAddress> from;
        int perSecond;
    };
    const Scenario scenarios[] = {
        { "ruhig", std::nullopt, 0 },
        { "50/s von der Adresse des Senders", Loopback, 50 },
        { "400/s von der Adresse des Senders", Loopback, 400 },
        { "50/s von einer anderen Adresse", QHostAddress(QStringLiteral("127.0.0.2")), 50 },
        { "400/s von einer anderen Adresse", QHostAddress(QStringLiteral("127.0.0.2")), 400 },
    };
    // Every scenario runs once per round, the order turned round from round to round so that the
    // quiet run is not always the first; the medians are compared.
    std::vector<int> chosen;
    for (int i = 0; i < int(std::size(scenarios)); ++i) {
        if (i == 0 || only.isEmpty() || only.contains(QString::number(i)))
            chosen.push_back(i);
    }
    std::vector<std::vector<double>> paired(std::size(scenarios)), finished(std::size(scenarios));
    std::vector<double> longestUdp(std::size(scenarios), 0);
    bool ok = true;
    for (int round = 0; round < rounds; ++round) {
        std::vector<int> order = chosen;
        if (round % 2 == 1)
            std::reverse(order.begin(), order.end());
        for (const int i : order) {
            const Scenario &s = scenarios[i];
            const Result r = runOnce(self, work.path(), tree, cpu, hogs, s.from, s.perSecond);
            std::printf("%-34s gekoppelt %6.2f s  fertig %6.2f s  längste Datagramm-Zustellung %7.2f ms "
                        "(Rechenzeit %6.3f ms; %lld Zustellungen, %lld gefälscht; mit Schritt %7.2f ms)  "
                        "längstes Ereignis %7.2f ms  %s\n",
                s.name, r.pairedS, r.finishedS, r.longestUdpMs, r.longestUdpCpuMs,
                static_cast<long long>(r.udpDeliveries), static_cast<long long>(r.flooded),
                r.longestStepMs, r.longestAnyMs,
                r.ok ? "gleich angekommen" : r.why.toLocal8Bit().constData());
            std::fflush(stdout);
            ok = ok && r.ok;
            paired[size_t(i)].push_back(r.pairedS);
            finished[size_t(i)].push_back(r.finishedS);
            longestUdp[size_t(i)] = std::max(longestUdp[size_t(i)], r.longestUdpMs);
        }
    }
    // The floor is the same relocation on the same slowed receiver without the flood.
    const double quietPaired = benchreport::Median(paired[0]);
    const double quietFinished = benchreport::Median(finished[0]);
    for (const int i : chosen) {
        const std::string name = scenarios[i].name;
        // No stranger's datagram may hold the receiver's event loop for 100 ms, in any round.
        ok = benchreport::ReportLimit((name + ": längste Zustellung").c_str(),
                 std::max(longestUdp[size_t(i)], 0.01), 100, "ms")
            && ok;
        if (i == 0)
            continue;
        ok = benchreport::Report((name + ": gekoppelt").c_str(),
                 benchreport::Median(paired[size_t(i)]), quietPaired, 2.0, "s")
            && ok;
        ok = benchreport::Report((name + ": fertig").c_str(),
                 benchreport::Median(finished[size_t(i)]), quietFinished, 2.0, "s")
            && ok;
    }
    std::printf("%s\n", ok ? "ERFÜLLT" : "NICHT ERFÜLLT");
    return ok ? 0 : 1;
}
