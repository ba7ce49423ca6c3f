/*
 * Tests an FTP upload client against the receiving server inside one process. FtpTest starts the
 * server on loopback with one user, a root folder inside a temporary directory, and loopback as
 * the only allowed peer. Tests drive it either with FtpClient through runBeside, because the
 * client blocks while the server needs this thread's event loop, or with Raw, a hand-made control
 * connection that reads one reply line per command. Results are checked on disk with readFile and
 * allEntries, and through the server's fileStored and problem signals.
 */
#include "platform/crypto/secretstream.h"
#include "platform/ftp/ftpclient.h"
#include "platform/ftp/ftpreceiveserver.h"

#include <QBuffer>
#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QDirIterator>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtConcurrent>

#include <gtest/gtest.h>

namespace {

// The address the server listens on, and the only peer it admits.
const QHostAddress Loopback(QHostAddress::LocalHost);

// Runs blocking client work in a worker thread while this thread serves the server's sockets.
template<typename F> void runBeside(F &&work)
{
    // raised is written in the worker and read here only after the future has finished, so an
    // exception thrown by work resurfaces in the calling thread.
    std::exception_ptr raised;
    QFuture<void> f = QtConcurrent::run([&] {
        try {
            work();
        } catch (...) {
            raised = std::current_exception();
        }
    });
    // Polling in 20 ms slices keeps the server's sockets served while the client blocks; merely
    // waiting on the future would leave the client expecting replies that nobody sends.
    while (!f.isFinished())
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    if (raised)
        std::rethrow_exception(raised);
}

// Spins the event loop until the condition holds or about five seconds passed.
template<typename F> bool waitFor(F &&condition)
{
    QElapsedTimer t;
    t.start();
    while (!condition() && t.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    // The condition is checked once more, so the result reflects the final state rather than just
    // the timeout.
    return condition();
}

QString writeFile(const QString &path, const QByteArray &content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    // Returning the path lets a call be nested directly inside upload.
    return path;
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    // The "<missing>" marker makes an absent file compare unequal to an empty one, as with "leer".
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

QStringList allEntries(const QString &root)
{
    QStringList out;
    // Hidden and System entries are included so that .part files and links show up; the sorted
    // relative paths compare directly against fixed lists.
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
        QDirIterator::Subdirectories);
    while (it.hasNext())
        out << QDir(root).relativeFilePath(it.next());
    out.sort();
    return out;
}

class FtpTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // root is a subfolder, so base can hold the upload sources and outside.txt beyond the
        // server's reach.
        root = base.path() + QStringLiteral("/root");
        QDir().mkpath(root);
        server.setRoot(root);
        server.setCredentials(QStringLiteral("u1"), QStringLiteral("geheimesPasswort"));
        server.setAllowedPeer(Loopback);
        ASSERT_TRUE(server.start(Loopback)) << server.errorString().toStdString();
    }

    ftp::Target target(const QString &password = QStringLiteral("geheimesPasswort")) const
    {
        return { QStringLiteral("127.0.0.1"), server.port(), QStringLiteral("u1"), password };
    }

    // A raw control connection: the greeting is read, then each command gets its reply line.
    struct Raw
    {
        QTcpSocket s;
        // Binding to from lets a test choose the source address; open succeeds once the greeting
        // line is readable, within about five seconds.
        bool open(quint16 port, const QHostAddress &from = QHostAddress())
        {
            if (!from.isNull())
                s.bind(from);
            s.connectToHost(Loopback, port);
            return waitFor([&] { return s.canReadLine(); });
        }
        QString line()
        {
            // The wait also ends when the socket leaves the connected state, so a closed
            // connection returns at once instead of after the full wait.
            waitFor([&] { return s.canReadLine() || s.state() != QAbstractSocket::ConnectedState; });
            return QString::fromUtf8(s.readLine()).trimmed();
        }
        QString cmd(const QString &c)
        {
            s.write((c + QStringLiteral("\r\n")).toUtf8());
            return line();
        }
    };

    QTemporaryDir base;
    QString root;
    ftp::FtpReceiveServer server;
};

TEST(FtpPaths, ClientPathRules)
{
    // The refused paths cover parent steps, a drive prefix, empty, dot-leading and "." components,
    // doubled or trailing separators, control characters and DEL.
    const char *refused[] = { "../x", "a/../../x", "a\\..\\x", "/../x", "C:x", "", ".", ".hidden",
        "a/.x/b", "a//b", "a/b/", "x\x01y", "a/./b", "..", "a/b\x7f" };
    for (const char *p : refused)
        EXPECT_FALSE(ftp::parseClientPath(QString::fromUtf8(p))) << p;

    const auto ok = ftp::parseClientPath(QStringLiteral("bilder_17_01_02/LoRes/IMG 1.JPG"));
    ASSERT_TRUE(ok);
    EXPECT_FALSE(ok->absolute);
    EXPECT_EQ(ok->parts,
        QStringList({ "bilder_17_01_02", "LoRes", "IMG 1.JPG" }));
    // A backslash separates like a slash, and a leading separator marks the path as absolute; "/"
    // alone is absolute with no parts.
    const auto abs = ftp::parseClientPath(QStringLiteral("\\bilder_1\\Bild ä.jpg"));
    ASSERT_TRUE(abs);
    EXPECT_TRUE(abs->absolute);
    EXPECT_EQ(abs->parts, QStringList({ "bilder_1", QStringLiteral("Bild ä.jpg") }));
    const auto top = ftp::parseClientPath(QStringLiteral("/"));
    ASSERT_TRUE(top);
    EXPECT_TRUE(top->parts.isEmpty());
}

TEST_F(FtpTest, ClientUploadsIntoFoldersItCreates)
{
    const QString a = writeFile(base.path() + "/src/a.jpg", QByteArray(300000, 'a'));
    const QString b = writeFile(base.path() + "/src/b.txt", "bee");
    const QString empty = writeFile(base.path() + "/src/empty", "");
    int stored = 0;
    QObject::connect(&server, &ftp::FtpReceiveServer::fileStored, [&] { ++stored; });
    qint64 lastProgress = 0;
    runBeside([&] {
        ftp::FtpClient c;
        c.connect(target());
        c.changeDir(QStringLiteral("bilder_1/LoRes"));
        // The progress callback receives the bytes sent so far; its last value must equal the file
        // size.
        c.upload(a, QStringLiteral("IMG 1.JPG"), [&](qint64 sent, qint64) { lastProgress = sent; });
        c.changeDir(QStringLiteral("/"));
        // The path is relative to the current folder, which is the root again after "/", and the
        // missing folders neu and tief are created.
        c.upload(b, QStringLiteral("neu/tief/b.txt"));
        c.upload(empty, QStringLiteral("leer"));
        c.disconnect();
    });
    EXPECT_EQ(readFile(root + "/bilder_1/LoRes/IMG 1.JPG"), QByteArray(300000, 'a'));
    EXPECT_EQ(readFile(root + "/neu/tief/b.txt"), QByteArray("bee"));
    EXPECT_EQ(readFile(root + "/leer"), QByteArray());
    EXPECT_EQ(lastProgress, 300000);
    // fileStored fires once per upload, the empty file included.
    EXPECT_EQ(stored, 3);
    EXPECT_EQ(allEntries(root),
        QStringList({ "bilder_1", "bilder_1/LoRes", "bilder_1/LoRes/IMG 1.JPG", "leer", "neu",
            "neu/tief", "neu/tief/b.txt" }));
}

TEST_F(FtpTest, ClientErrorsCarryTheServersAnswerButNoPassword)
{
    const QString a = writeFile(base.path() + "/src/a.jpg", "first");
    // The target already exists; the server must refuse the upload with 553 and keep the old
    // content.
    writeFile(root + "/a.jpg", "already there");
    try {
        runBeside([&] {
            ftp::FtpClient c;
            c.connect(target());
            c.upload(a, QStringLiteral("a.jpg"));
        });
        FAIL() << "an existing file must not be replaced";
    } catch (const ftp::FtpError &e) {
        EXPECT_TRUE(e.serverReply().startsWith("553")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("geheimesPasswort"));
    }
    EXPECT_EQ(readFile(root + "/a.jpg"), QByteArray("already there"));

    try {
        runBeside([&] {
            ftp::FtpClient c;
            c.setTimeout(5);
            c.connect(target(QStringLiteral("falschesPasswort")));
        });
        FAIL() << "a wrong password must be refused";
    } catch (const ftp::FtpError &e) {
        EXPECT_TRUE(e.serverReply().startsWith("530")) << e.message().toStdString();
        EXPECT_FALSE(e.message().contains("falschesPasswort"));
        // The user reads German only; the server's answer and the library's English text are
        // for the log.
        EXPECT_EQ(e.message(),
            QStringLiteral("FTP-Anmeldung bei 127.0.0.1 fehlgeschlagen (Anmeldung abgelehnt)"));
        EXPECT_TRUE(e.logText().contains(e.serverReply())) << e.logText().toStdString();
        EXPECT_FALSE(e.logText().contains("falschesPasswort"));
    }
}

TEST_F(FtpTest, RawClientCannotLeaveTheRootOrRead)
{
    writeFile(base.path() + "/outside.txt", "secret");
    Raw r;
    ASSERT_TRUE(r.open(server.port()));
    EXPECT_TRUE(r.line().startsWith("220"));
    // Every command before login is answered with 530.
    EXPECT_TRUE(r.cmd("CWD /").startsWith("530")); // nothing before the login
    EXPECT_TRUE(r.cmd("USER u1").startsWith("331"));
    // A wrong password leaves the connection open, so the next USER/PASS pair can still succeed.
    EXPECT_TRUE(r.cmd("PASS falsch").startsWith("530"));
    EXPECT_TRUE(r.cmd("USER u1").startsWith("331"));
    EXPECT_TRUE(r.cmd("PASS geheimesPasswort").startsWith("230"));

    EXPECT_TRUE(r.cmd("MKD ..").startsWith("550"));
    EXPECT_TRUE(r.cmd("CWD /../..").startsWith("550"));
    EXPECT_TRUE(r.cmd("APPE x").startsWith("502"));
    EXPECT_TRUE(r.cmd("RETR ../outside.txt").startsWith("502"));
    EXPECT_TRUE(r.cmd("LIST").startsWith("502"));
    EXPECT_TRUE(r.cmd("XYZZY").startsWith("500"));
    EXPECT_TRUE(r.cmd("TYPE I").startsWith("200"));
    // A link inside the root that leads out of it is not followed.
    ASSERT_TRUE(QFile::link(base.path(), root + "/raus"));
    EXPECT_TRUE(r.cmd("CWD raus").startsWith("550"));

    // Each STOR needs a passive data connection first. An EPSV reply such as "(|||50000|)" splits
    // on '|' into four empty or text fields, with the port, 50000, in field 3.
    for (const char *path : { "../x", "a/../../x", "raus/x", ".x", "/../x" }) {
        const QString pasv = r.cmd("EPSV");
        ASSERT_TRUE(pasv.startsWith("229")) << pasv.toStdString();
        const quint16 port = pasv.section('|', 3, 3).toUShort();
        QTcpSocket data;
        data.connectToHost(Loopback, port);
        ASSERT_TRUE(data.waitForConnected(3000));
        EXPECT_TRUE(r.cmd(QStringLiteral("STOR ") + path).startsWith("553")) << path;
    }
    EXPECT_TRUE(r.cmd("QUIT").startsWith("221"));
    // None of the STORs wrote anything; the root holds only the link.
    EXPECT_EQ(allEntries(root), QStringList({ "raus" }));
    EXPECT_EQ(allEntries(base.path()), QStringList({ "outside.txt", "root", "root/raus" }));

    // The one login of this server is used: a second connection cannot log in.
    Raw second;
    ASSERT_TRUE(second.open(server.port()));
    second.line();
    second.cmd("USER u1");
    // The first connection has already used the server's single login, so even the right password
    // is refused.
    EXPECT_TRUE(second.cmd("PASS geheimesPasswort").startsWith("530"));
}

TEST_F(FtpTest, OtherAddressesAreClosedAtOnce)
{
    Raw r;
    r.s.bind(QHostAddress(QStringLiteral("127.0.0.2")));
    r.s.connectToHost(Loopback, server.port());
    EXPECT_TRUE(waitFor([&] { return r.s.state() == QAbstractSocket::UnconnectedState; }));
    EXPECT_FALSE(r.s.canReadLine());
}

TEST_F(FtpTest, BrokenTransferLeavesNoPart)
{
    int problems = 0;
    QObject::connect(&server, &ftp::FtpReceiveServer::problem, [&] { ++problems; });
    {
        Raw r;
        ASSERT_TRUE(r.open(server.port()));
        r.line();
        r.cmd("USER u1");
        ASSERT_TRUE(r.cmd("PASS geheimesPasswort").startsWith("230"));
        const QString pasv = r.cmd("PASV");
        ASSERT_TRUE(pasv.startsWith("227")) << pasv.toStdString();
        // A PASV reply ends in "(h1,h2,h3,h4,p1,p2)", and the port is p1*256+p2; for example
        // 195,80 gives 49920+80 = 50000.
        const QStringList n = pasv.section('(', 1).section(')', 0, 0).split(',');
        QTcpSocket data;
        data.connectToHost(Loopback, quint16(n[4].toInt() * 256 + n[5].toInt()));
        ASSERT_TRUE(data.waitForConnected(3000));
        EXPECT_TRUE(r.cmd("STOR halb.jpg").startsWith("150"));
        data.write(QByteArray(1000, 'x'));
        data.flush();
        // While the transfer runs, the data goes to a single file ending in ".part", which has
        // grown to the 1000 bytes sent.
        EXPECT_TRUE(waitFor([&] {
            const QStringList parts = allEntries(root);
            return parts.size() == 1 && parts[0].endsWith(".part")
                && QFileInfo(root + "/" + parts[0]).size() == 1000;
        }));
        // abort drops the connection at once; the server must delete the partial file and emit
        // problem.
        r.s.abort(); // the control connection breaks before the data is complete
        EXPECT_TRUE(waitFor([&] { return allEntries(root).isEmpty(); }));
    }
    EXPECT_TRUE(allEntries(root).isEmpty());
    EXPECT_GE(problems, 1);
}

TEST_F(FtpTest, NamesArriveAsSent)
{
    // The longest name a file system allows, and names whose end is a blank or a dot.
    const QString longest = QString(251, QLatin1Char('b')) + QStringLiteral(".jpg");
    // ä takes two UTF-8 bytes, so 125*2+4 gives 254 bytes, while longest has 251+4 = 255
    // characters.
    const QString accented = QString(125, QChar(0xe4)) + QStringLiteral(".jpg"); // 254 bytes
    // The names include a trailing blank, a folder whose name ends in a blank, trailing blanks
    // after an extension, a trailing dot and a leading blank; all must be stored unchanged.
    const QStringList names = { longest, accented, QStringLiteral("Bild "),
        QStringLiteral("Ordner /Bild 2.jpg  "), QStringLiteral("Bild."), QStringLiteral(" vorn") };
    runBeside([&] {
        ftp::FtpClient c;
        c.connect(target());
        for (const QString &n : names)
            c.upload(writeFile(base.path() + "/src/x", n.toUtf8()), n);
        c.disconnect();
    });
    for (const QString &n : names)
        EXPECT_EQ(readFile(root + "/" + n), n.toUtf8()) << n.toStdString();
    EXPECT_TRUE(allEntries(root).filter(".part").isEmpty());
    // One byte more than a name can have is refused, not shortened.
    EXPECT_FALSE(ftp::parseClientPath(longest + QLatin1Char('x')));
}

TEST_F(FtpTest, WrongLoginsCloseOnlyTheirConnection)
{
    Raw wrong;
    ASSERT_TRUE(wrong.open(server.port()));
    wrong.line();
    // After three wrong passwords on this connection, the server closes it.
    for (int i = 0; i < 3; ++i) {
        wrong.cmd("USER u1");
        EXPECT_TRUE(wrong.cmd("PASS falsch").startsWith("530"));
    }
    EXPECT_TRUE(waitFor([&] { return wrong.s.state() == QAbstractSocket::UnconnectedState; }));
    // Another connection from the same address still has the one real login.
    runBeside([&] {
        ftp::FtpClient c;
        c.connect(target());
        c.upload(writeFile(base.path() + "/src/y", "ypsilon"), QStringLiteral("y"));
        c.disconnect();
    });
    EXPECT_EQ(readFile(root + "/y"), QByteArray("ypsilon"));
}

// The bytes a client sealed for a name are stored opened; anything else is refused whole.
TEST_F(FtpTest, StoreFilterOpensWhatWasSealedForTheName)
{
    const QByteArray keyBytes = crypto::randomBytes(crypto::KeyBytes);
    // Opening adapts StreamOpener to StoreFilter, so the bytes stored are whatever feed and finish
    // output; the opener is tied to the stored name's UTF-8 bytes.
    struct Opening : ftp::StoreFilter
    {
        Opening(const QByteArray &key, const QString &name)
            : opener(crypto::SecretBytes::fromBytes(key), name.toUtf8())
        { }
        bool feed(QByteArrayView in, QByteArray &out) override { return opener.feed(in, out); }
        bool finish(QByteArray &out) override { return opener.finish(out); }
        crypto::StreamOpener opener;
    };
    // The server asks the factory for a fresh filter for each name it stores.
    server.setStoreFilter([&](const QString &name) -> std::unique_ptr<ftp::StoreFilter> {
        return std::make_unique<Opening>(keyBytes, name);
    });
    const QByteArray plain = QByteArray(200000, 'p') + "ende";
    auto sendSealed = [&](ftp::FtpClient &c, const QString &sealedFor, const QString &name) {
        QBuffer source;
        source.setData(plain);
        source.open(QIODevice::ReadOnly);
        // The reader seals plain while the upload reads from it; reader.size() is the length of
        // the sealed stream.
        crypto::StreamSealingReader reader(
            &source, plain.size(), crypto::SecretBytes::fromBytes(keyBytes), sealedFor.toUtf8());
        c.uploadFrom(reader, reader.size(), name);
    };
    runBeside([&] {
        ftp::FtpClient c;
        c.connect(target());
        sendSealed(c, QStringLiteral("bilder/a.jpg"), QStringLiteral("bilder/a.jpg"));
        try {
            // Sealed for "anders.jpg" but stored as "b.jpg", the stream cannot be opened; either a
            // 553 or a 451 reply is accepted.
            sendSealed(c, QStringLiteral("anders.jpg"), QStringLiteral("b.jpg"));
            ADD_FAILURE() << "a stream sealed for another name must be refused";
        } catch (const ftp::FtpError &e) {
            EXPECT_TRUE(e.serverReply().startsWith("553") || e.serverReply().startsWith("451"))
                << e.message().toStdString();
        }
    });
    EXPECT_EQ(readFile(root + "/bilder/a.jpg"), plain);
    // Neither b.jpg nor a .part file is left behind.
    EXPECT_EQ(allEntries(root), QStringList({ "bilder", "bilder/a.jpg" }));
}

} // namespace
