// The mail hand-over: xdg-email gets the message as an argument list, and a helper that is
// missing or fails is reported.
#include "platform/mail/mailhandover.h"

#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Puts a fake xdg-email first on PATH for the test's lifetime.
class FakeMailProgram
{
public:
    explicit FakeMailProgram(int exitCode, int noiseLines = 0)
    {
        m_oldPath = qgetenv("PATH");
        const QString script = m_dir.filePath(QStringLiteral("xdg-email"));
        QFile f(script);
        f.open(QIODevice::WriteOnly);
        f.write(QStringLiteral("#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > '%1'\n"
                               "i=0; while [ $i -lt %3 ]; do echo \"usage: line $i\"; "
                               "echo \"trace $i\" >&2; i=$((i+1)); done\nexit %2\n")
                    .arg(argsFile())
                    .arg(exitCode)
                    .arg(noiseLines)
                    .toUtf8());
        f.close();
        f.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        qputenv("PATH", QFile::encodeName(m_dir.path()) + ":" + m_oldPath);
    }
    ~FakeMailProgram() { qputenv("PATH", m_oldPath); }
    QString argsFile() const { return m_dir.filePath(QStringLiteral("args.txt")); }
    QStringList arguments() const
    {
        QFile f(argsFile());
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split(u'\n', Qt::SkipEmptyParts);
    }

private:
    QTemporaryDir m_dir;
    QByteArray m_oldPath;
};

TEST(MailHandOver, ArgumentsReachTheHelperAndFailuresAreReported)
{
    mail::Message m;
    m.subject = QStringLiteral("Bilder aus Köln");
    m.attachments = { QStringLiteral("/tmp/a b.jpg"), QStringLiteral("/tmp/c;rm -rf x.jpg") };
    {
        FakeMailProgram fake(0);
        QString error;
        EXPECT_TRUE(mail::HandOver(m, &error)) << error.toStdString();
        EXPECT_EQ(fake.arguments(),
            (QStringList { "--utf8", "--subject", "Bilder aus Köln", "--attach", "/tmp/a b.jpg",
                "--attach", "/tmp/c;rm -rf x.jpg" }));
    }
    {
        // A helper that fails with a page of output gives one German line with its code.
        FakeMailProgram fake(3, 20);
        QString error;
        EXPECT_FALSE(mail::HandOver(m, &error));
        EXPECT_EQ(error, QStringLiteral("Das Hilfsprogramm xdg-email endete mit Fehlercode 3"));
    }
    m.recipient = QStringLiteral("--help");
    EXPECT_FALSE(mail::HandOverArguments(m).contains(QStringLiteral("--help")));
}

} // namespace
