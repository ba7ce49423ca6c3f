// A machine between the two ends of a relocation that does not know the pairing code: it passes
// the datagrams on between them, proxies TCP connections and records every byte it sees.
//   relocation-relay --listen 127.0.0.2:P --to 127.0.0.1:R [--tcp F] --capture FILE --seconds N
// Datagrams from anyone but R's port go to R; R's go back to the last other sender (R may answer
// from another of its addresses). What it records is in FILE as it comes, so it may be stopped
// at any time. A TCP connection to
// the listening address on port F goes on to the same port of R's address; an extended passive
// answer ("229 ... (|||p|)") seen in such a connection opens the same proxy for port p.
#include "../support/toolusage.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QFile>
#include <QNetworkDatagram>
#include <QRegularExpression>
#include <QSet>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTimer>
#include <QUdpSocket>

#include <cstdio>

namespace {

struct Relay
{
    QHostAddress listen;
    QHostAddress to;
    quint16 toPort = 0;
    QUdpSocket udp;
    QHostAddress client;
    quint16 clientPort = 0;
    QFile captured;
    QSet<quint16> proxied;

    void record(const QByteArray &bytes)
    {
        captured.write(bytes);
        captured.flush();
    }

    void onDatagrams()
    {
        while (udp.hasPendingDatagrams()) {
            const QNetworkDatagram d = udp.receiveDatagram(65536);
            record(d.data());
            if (d.senderPort() == toPort) {
                if (!client.isNull())
                    udp.writeDatagram(d.data(), client, clientPort);
            } else {
                client = d.senderAddress();
                clientPort = quint16(d.senderPort());
                udp.writeDatagram(d.data(), to, toPort);
            }
        }
    }

    void proxy(quint16 port)
    {
        if (proxied.contains(port))
            return;
        proxied.insert(port);
        auto *server = new QTcpServer;
        if (!server->listen(listen, port)) {
            std::fprintf(stderr, "cannot listen on %u\n", port);
            return;
        }
        QObject::connect(server, &QTcpServer::newConnection, [this, server, port] {
            while (QTcpSocket *in = server->nextPendingConnection()) {
                auto *out = new QTcpSocket;
                out->connectToHost(to, port);
                QObject::connect(in, &QTcpSocket::readyRead, [this, in, out] {
                    const QByteArray b = in->readAll();
                    record(b);
                    out->write(b);
                });
                QObject::connect(out, &QTcpSocket::readyRead, [this, in, out] {
                    const QByteArray b = out->readAll();
                    record(b);
                    static const QRegularExpression passive(QStringLiteral("229 [^\\n]*\\|\\|\\|(\\d+)\\|"));
                    const QRegularExpressionMatch m = passive.match(QString::fromLatin1(b));
                    if (m.hasMatch())
                        proxy(quint16(m.captured(1).toUInt()));
                    in->write(b);
                });
                QObject::connect(in, &QTcpSocket::disconnected, out, &QTcpSocket::disconnectFromHost);
                QObject::connect(out, &QTcpSocket::disconnected, in, &QTcpSocket::disconnectFromHost);
            }
        });
    }
};

constexpr const char *kUsage = "usage: relocation-relay --listen HOST:PORT --to HOST:PORT"
                               " [--tcp PORT] --capture FILE --seconds N\n";
} // namespace

int main(int argc, char **argv)
{
    ExitOnHelp(argc, argv, kUsage);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    for (const char *o : { "listen", "to", "tcp", "capture", "seconds" })
        parser.addOption(QCommandLineOption(QString::fromLatin1(o), QString(), QStringLiteral("v")));
    parser.process(app);
    Relay relay;
    const QString listen = parser.value(QStringLiteral("listen"));
    const QString to = parser.value(QStringLiteral("to"));
    relay.listen = QHostAddress(listen.section(QLatin1Char(':'), 0, 0));
    relay.to = QHostAddress(to.section(QLatin1Char(':'), 0, 0));
    relay.toPort = quint16(to.section(QLatin1Char(':'), 1, 1).toUInt());
    if (!relay.udp.bind(relay.listen, quint16(listen.section(QLatin1Char(':'), 1, 1).toUInt()))) {
        std::fprintf(stderr, "cannot bind %s\n", qPrintable(listen));
        return 1;
    }
    QObject::connect(&relay.udp, &QUdpSocket::readyRead, [&relay] { relay.onDatagrams(); });
    if (parser.isSet(QStringLiteral("tcp")))
        relay.proxy(quint16(parser.value(QStringLiteral("tcp")).toUInt()));
    relay.captured.setFileName(parser.value(QStringLiteral("capture")));
    if (!relay.captured.open(QIODevice::WriteOnly)) {
        std::fprintf(stderr, "cannot write the capture\n");
        return 1;
    }
    QTimer::singleShot(parser.value(QStringLiteral("seconds")).toInt() * 1000, &app, &QCoreApplication::quit);
    std::fprintf(stdout, "bereit\n");
    std::fflush(stdout);
    return app.exec();
}
