#include "mainwindow/tf_main.h"
#include "support/temphome.h"

#include <QDir>
#include <QFile>

#include <gtest/gtest.h>

namespace {

QStringList logLines(const TF_Main &w, const QDate &day)
{
    QFile f(w.LogMemo1.fileNameFor(day));
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll()).split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
}

TEST(TF_MainLog, SayWritesWorkstationUserAndTextAfterTheTime)
{
    TempHome home;
    TF_Main w;
    EXPECT_EQ(F_Main, &w);
    w.LogMemo1.setClock([] { return QDateTime(QDate(2026, 3, 1), QTime(23, 59, 1, 5)); });
    w.WS_Name = QStringLiteral("PC-7");
    w.say(0, QStringLiteral("[M01 0087] Programm gestartet"));
    w.User_Name = QStringLiteral("anna");
    say(1, QStringLiteral("[M07 0001] mit Benutzer"));

    const QStringList got = logLines(w, QDate(2026, 3, 1));
    ASSERT_EQ(got.size(), 4);
    EXPECT_EQ(got[2], QStringLiteral("23:59:01:005  \tPC-7\t\t[M01 0087] Programm gestartet"));
    EXPECT_EQ(got[3], QStringLiteral("23:59:01:005  \tPC-7\tanna\t[M07 0001] mit Benutzer"));
    EXPECT_EQ(QFileInfo(w.LogMemo1.fileNameFor(QDate(2026, 3, 1))).absolutePath(),
              QDir(home.appDataDir()).absolutePath());
}

TEST(TF_MainLog, FailedWriteReachesTheCaller)
{
    TempHome home;
    TF_Main w;
    w.LogMemo1.setDirectory(home.root() + QStringLiteral("/gibt-es-nicht"));
    EXPECT_THROW(w.say(0, QStringLiteral("x")), LogWriteError);
}

} // namespace
