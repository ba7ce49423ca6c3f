// The embedded catalogue for a user who is not root: the catalogue tool and a session opening
// run as "nobody" with a home of their own and nothing else of the calling environment. The
// tests switch user, so they run only where the process may do that (root); elsewhere the whole
// suite already runs as an ordinary user.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <pwd.h>
#include <unistd.h>

namespace {

const char *const kUser = "nobody";

QString tool(const char *name)
{
    return QStringLiteral(PIXELHORST_TOOLS_DIR "/") + QLatin1String(name);
}

class OrdinaryUser : public ::testing::Test
{
protected:
    void SetUp() override
    {
        if (::geteuid() != 0)
            GTEST_SKIP() << "switching user needs root; this run already is an ordinary user";
        const passwd *pw = ::getpwnam(kUser);
        if (!pw || QProcess::execute(QStringLiteral("runuser"),
                       { QStringLiteral("-u"), QLatin1String(kUser), QStringLiteral("--"),
                           QStringLiteral("true") })
                != 0)
            GTEST_SKIP() << "cannot switch to user " << kUser;
        ASSERT_TRUE(m_dir.isValid());
        uid = pw->pw_uid;
        gid = pw->pw_gid;
        for (const char *sub : { "home", "home/.local/share", "home/.config", "runtime" })
            ASSERT_TRUE(QDir(m_dir.path()).mkpath(QLatin1String(sub)));
        // The machine settings belong to root, as on an installed workstation.
        ASSERT_TRUE(QDir(m_dir.path()).mkpath(QStringLiteral("machine")));
        for (const char *sub : { "", "home", "home/.local", "home/.local/share", "home/.config",
                 "runtime" })
            ASSERT_EQ(::chown(QFile::encodeName(m_dir.filePath(QLatin1String(sub))).constData(),
                          uid, gid),
                0);
        QFile::setPermissions(m_dir.filePath(QStringLiteral("runtime")),
            QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }

    // Starts a tool as the ordinary user with a clean environment.
    void start(QProcess &p, const char *name, const QStringList &args)
    {
        const QString home = m_dir.filePath(QStringLiteral("home"));
        QStringList cmd { QStringLiteral("-u"), QLatin1String(kUser), QStringLiteral("--"),
            QStringLiteral("env"), QStringLiteral("-i"), QStringLiteral("HOME=") + home,
            QStringLiteral("XDG_DATA_HOME=") + home + QStringLiteral("/.local/share"),
            QStringLiteral("XDG_CONFIG_HOME=") + home + QStringLiteral("/.config"),
            QStringLiteral("XDG_RUNTIME_DIR=") + m_dir.filePath(QStringLiteral("runtime")),
            QStringLiteral("PIXELHORST_MACHINE_DIR=") + m_dir.filePath(QStringLiteral("machine")),
            QStringLiteral("PATH=/usr/bin:/bin"), QStringLiteral("QT_QPA_PLATFORM=offscreen"),
            tool(name) };
        p.setProcessChannelMode(QProcess::SeparateChannels);
        p.start(QStringLiteral("runuser"), cmd + args);
        ASSERT_TRUE(p.waitForStarted());
    }

    // Runs a tool to its end; returns its standard output.
    QString run(const char *name, const QStringList &args, int *exitCode, int expected = 0)
    {
        QProcess p;
        start(p, name, args);
        EXPECT_TRUE(p.waitForFinished(120000));
        *exitCode = p.exitCode();
        const QString err = QString::fromLocal8Bit(p.readAllStandardError());
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        if (p.exitCode() != expected)
            ADD_FAILURE() << name << " ended with " << p.exitCode() << "\n" << qPrintable(out)
                          << qPrintable(err);
        return out;
    }

    QString catalogue() const
    {
        return m_dir.filePath(QStringLiteral("home/.local/share/Pixelhorst/Pixelhorst.gdb"));
    }

    QTemporaryDir m_dir;
    uid_t uid = 0;
    gid_t gid = 0;
};

TEST_F(OrdinaryUser, MakesAndOpensTheEmbeddedCatalogue)
{
    ASSERT_TRUE(QDir().mkpath(QFileInfo(catalogue()).path()));
    for (const char *sub : { "home/.local/share/Pixelhorst" })
        ASSERT_EQ(::chown(QFile::encodeName(m_dir.filePath(QLatin1String(sub))).constData(), uid,
                      gid),
            0);
    int code = -1;
    run("make-catalogue", { catalogue() }, &code);
    ASSERT_EQ(code, 0);
    ASSERT_TRUE(QFileInfo::exists(catalogue()));
    EXPECT_EQ(QFileInfo(catalogue()).ownerId(), uid);

    // The session opening names the catalogue by its bare default name.
    const QString out = run("open-catalogue", { QStringLiteral("Pixelhorst.gdb") }, &code);
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(out.contains(QStringLiteral("connected: yes"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("database: ") + catalogue())) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("version: 19"))) << qPrintable(out);
    EXPECT_FALSE(out.contains(QStringLiteral("message:"))) << qPrintable(out);
    EXPECT_TRUE(out.contains(QStringLiteral("lockfolder: ")
        + m_dir.filePath(QStringLiteral("runtime/pixelhorst-firebird"))))
        << qPrintable(out);

    // A second instance of the same user meets the first one's lock and is refused, it does not
    // open the file beside it.
    QProcess first;
    start(first, "open-catalogue", { catalogue(), QStringLiteral("--hold") });
    QString firstOut;
    while (!firstOut.contains(QStringLiteral("holding:")) && first.waitForReadyRead(60000))
        firstOut += QString::fromLocal8Bit(first.readAllStandardOutput());
    ASSERT_TRUE(firstOut.contains(QStringLiteral("connected: yes"))) << qPrintable(firstOut);
    const QString second = run("open-catalogue", { catalogue() }, &code, 1);
    EXPECT_TRUE(second.contains(QStringLiteral("connected: no"))) << qPrintable(second);
    EXPECT_TRUE(second.contains(QStringLiteral("Der Katalog ist bereits geöffnet")))
        << qPrintable(second);
    first.write("\n");
    first.closeWriteChannel();
    EXPECT_TRUE(first.waitForFinished(60000));
    EXPECT_EQ(first.exitCode(), 0);
}

} // namespace
