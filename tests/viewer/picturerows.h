#pragma once

// A catalogue with picture rows whose originals lie in an archive folder of the test: the
// settings window, the main window in mode 1 ("all pictures") and helpers to add rows of every
// file type. Used by the viewer's and the picture operations' tests.
#include "../database/dbhelpers.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>

class PictureRows : public ::testing::Test
{
protected:
    PictureRows()
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        archive = QDir(tmp.path()).filePath(QStringLiteral("Archiv"));
        QDir().mkpath(archive + QStringLiteral("/bilder_1"));
        setup.setSettingPath(settings::PathSetting::ArchiveRoot, archive);
        setup.setSettingPath(settings::PathSetting::Restore, QString());
        setup.CB_DontMove->setChecked(false);
        setup.CB_CachingEnabled->setChecked(false);
        exec(QStringLiteral("insert into DIRECTORIES (DIR_ID, DIR_DIRECTORY, DIR_ERASED) values "
                            "(1, 'bilder_1', 'N')"));
        DM->IBDS_Dirs.close();
        F_Main->User_Name = QStringLiteral("SYSDBA");
        F_Main->User_ID = -1;
        F_Main->User_Allow_ViewAll = true;
        F_Main->User_Allow_Insert = true;
    }

    // A row sorted at position `order` (by its date); file is written into the archive folder
    // when bytes are given.
    int addRow(int order, int type, const QString &name, const QByteArray &bytes = QByteArray(),
        int rotation = 0)
    {
        if (!bytes.isEmpty())
            fixtures::writeFile(archive + QStringLiteral("/bilder_1/") + name, bytes);
        const int id = generatorNext();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_FILENAME, B_FILEPATH, B_DIR_ID, B_DATEITYP, "
            "B_PICTURENAME, B_PICTUREDATE, B_ROTATION, B_REGISTERED, B_KEYWORDS, B_QUALITY) "
            "values (:ID, :NAME, 'bilder_1', 1, :TYP, :PNAME, :DATUM, :ROT, 'N', 'Wald', 3)"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("NAME")).setString(name);
        q.paramByName(QStringLiteral("TYP")).setInteger(type);
        q.paramByName(QStringLiteral("PNAME")).setString(QStringLiteral("Bild_%1").arg(order));
        q.paramByName(QStringLiteral("DATUM"))
            .setDateTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)).addSecs(order * 60));
        q.paramByName(QStringLiteral("ROT")).setInteger(rotation);
        q.execQuery();
        q.close();
        DM->T_Bild.commitRetaining();
        return id;
    }

    // `count` text cards sorted from position `firstOrder` on, in one statement.
    void addTextCards(int firstOrder, int count)
    {
        exec(QStringLiteral(
            "execute block as declare i integer = 0; begin while (i < %2) do begin "
            "insert into BILDER (B_ID, B_FILENAME, B_DIR_ID, B_DATEITYP, B_PICTURENAME, "
            "B_PICTUREDATE) values (gen_id(B_ID_GEN, 1), 'karte.txt', 1, 1, 'Karte', "
            "dateadd(minute, %1 + :i, timestamp '2020-01-01 00:00:00')); i = i + 1; end end")
                 .arg(firstOrder)
                 .arg(count));
    }

    static int generatorNext()
    {
        return scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
    }

    // Mode 1 on the rows added so far, on the first row.
    void openAllPictures()
    {
        F_Main->BindPictureDataSource();
        F_Main->A_ModeAllPicsExecute();
        pictures().first();
    }

    static db::Dataset &pictures() { return *DM->DS_AlleBilder.dataset(); }
    static int currentId() { return pictures().fieldByName(QStringLiteral("B_ID")).asInteger(); }
    static int stored(const char *column, int id)
    {
        return scalar(QStringLiteral("select %1 from BILDER where B_ID = %2")
                          .arg(QLatin1String(column))
                          .arg(id))
            .toInt();
    }

    // Runs the event loop until done() holds or the time is up.
    static bool waitFor(const std::function<bool()> &done, int ms = 20000)
    {
        QElapsedTimer clock;
        clock.start();
        while (!done()) {
            if (clock.elapsed() > ms)
                return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        }
        return true;
    }

    QString file(const QString &name) const { return archive + QStringLiteral("/bilder_1/") + name; }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir tmp;
    QString archive;
};
