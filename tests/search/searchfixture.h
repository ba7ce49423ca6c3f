/*
 * Provides a gtest fixture that connects a test catalogue, readies the main window's log, quality
 * default and picture source, and logs in as a plain user. PictureRow holds defaults so a test
 * names only the fields it varies. addPicture turns one row into an insert plus an update of the
 * creator and returns the new id. ids walks a dataset without moving its current row, and shownIds
 * applies it to whatever dataset the main picture source holds.
 */
#pragma once
// Rows are written with designated initialisers that name only what a test cares about.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"
// A catalogue with the settings window and the main window's session for the search tests:
// pictures are written as rows, with the creator, series, date and keywords a test needs.
#include "../database/dbhelpers.h"
#include "mainwindow/tf_main.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/scripteddialogs.h"

#include <QDateTime>

#include <gtest/gtest.h>

#include <optional>

struct PictureRow
{
    QString name = QStringLiteral("Bild");
    QString creator = QStringLiteral("ANNA");
    // An empty series, quality or parent is written as SQL null, not as an empty string or zero.
    std::optional<QString> series;
    QDateTime date = QDateTime(QDate(2017, 6, 15), QTime(12, 0));
    QString keywords;
    std::optional<int> quality;
    std::optional<int> parent;
};

class SearchFixture : public ::testing::Test
{
protected:
    SearchFixture()
    {
        fx.connect();
        // The settings window applied the configured log level and quality default.
        F_Main->LogMemo1.setActive(true);
        F_Main->LogMemo1.setLevel(2);
        F_Main->E_SearchQuality->setValue(1);
        DM->DS_AlleBilder.setDataset(nullptr);
        F_Main->BindPictureDataSource();
        login(QStringLiteral("anna"), false);
    }

    // setup defaults to false and the insert right is always granted; a test that needs it
    // withheld clears User_Allow_Insert afterwards.
    static void login(const QString &user, bool viewAll, bool setup = false)
    {
        F_Main->User_Name = user;
        F_Main->User_ID = 4711; // member of no group
        F_Main->User_Allow_ViewAll = viewAll;
        F_Main->User_Allow_Setup = setup;
        F_Main->User_Allow_Insert = true;
    }

    static int addPicture(const PictureRow &row)
    {
        // The id is drawn from the generator before the insert so it can name the file and address
        // the creator update; id 12 gives file name "IMG_12.JPG".
        const int id = scalar(QStringLiteral("select gen_id(B_ID_GEN, 1) from RDB$DATABASE")).toInt();
        db::Query q(&DM->DB_Bild, &DM->T_Bild);
        q.setSql(QStringLiteral(
            "insert into BILDER (B_ID, B_FILENAME, B_PICTURENAME, B_BILDSERIE, B_PICTUREDATE, "
            "B_KEYWORDS, B_QUALITY, B_PARENT_ID) values (:ID, :FILE, :NAME, :SERIE, :DATUM, :KW, "
            ":Q, :PARENT)"));
        q.paramByName(QStringLiteral("ID")).setInteger(id);
        q.paramByName(QStringLiteral("FILE")).setString(QStringLiteral("IMG_%1.JPG").arg(id));
        q.paramByName(QStringLiteral("NAME")).setString(row.name);
        if (row.series)
            q.paramByName(QStringLiteral("SERIE")).setString(*row.series);
        else
            q.paramByName(QStringLiteral("SERIE")).setNull();
        q.paramByName(QStringLiteral("DATUM")).setDateTime(row.date);
        q.paramByName(QStringLiteral("KW")).setString(row.keywords);
        if (row.quality)
            q.paramByName(QStringLiteral("Q")).setInteger(*row.quality);
        else
            q.paramByName(QStringLiteral("Q")).setNull();
        if (row.parent)
            q.paramByName(QStringLiteral("PARENT")).setInteger(*row.parent);
        else
            q.paramByName(QStringLiteral("PARENT")).setNull();
        q.execQuery();
        q.close();
        // The creator is set by a second statement rather than in the insert, and its value is
        // placed into the SQL text as a literal.
        exec(QStringLiteral("update BILDER set B_CREATEUSER = '%1' where B_ID = %2")
                 .arg(row.creator)
                 .arg(id));
        return id;
    }

    // An inactive dataset yields an empty list; otherwise the position is bookmarked and restored
    // afterwards, so callers keep their current row.
    static QList<int> ids(db::Dataset &ds)
    {
        QList<int> result;
        if (!ds.active())
            return result;
        const db::Dataset::Bookmark here = ds.bookmark();
        for (ds.first(); !ds.eof(); ds.next())
            result << ds.fieldByName(QStringLiteral("B_ID")).asInteger();
        if (here)
            ds.gotoBookmark(here);
        return result;
    }

    static QList<int> shownIds()
    {
        db::Dataset *ds = DM->DS_AlleBilder.dataset();
        // No dataset bound to the picture source means no pictures are shown, giving an empty
        // list.
        return ds ? ids(*ds) : QList<int>();
    }

    CatalogueFixture fx;
    TF_Setup setup;
};
