// The logic below the windows on a session of its own, with no main window in the process: a
// picture imported through the importer and the data module's insert dataset, its keywords
// posted and indexed for the session's user, and found again by the quick search's statement,
// the data module's handlers keeping the session's position.
#include "support/cataloguefixture.h"
#include "support/picturefixtures.h"

#include "database/tdm.h"
#include "importer/pictureimport.h"
#include "keywords/keywordindex.h"
#include "platform/datetime.h"
#include "platform/db/query.h"
#include "search/searchstatement.h"
#include "session/session.h"

#include <QApplication>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

QVariant scalar(const QString &sql)
{
    db::Query q(&DM->DB_Bild, &DM->T_Bild);
    q.setSql(sql);
    q.execQuery();
    const QVariant value = q.eof() ? QVariant() : q.field(0).value();
    q.close();
    return value;
}

} // namespace

TEST(WindowlessSession, ImportKeywordPostAndSearchRunOnTheSessionAlone)
{
    CatalogueFixture catalogue(CatalogueFixture::Host::SessionOnly);
    for (QWidget *window : QApplication::topLevelWidgets())
        EXPECT_STRNE(window->metaObject()->className(), "TF_Main");
    ASSERT_NE(CurrentSession, nullptr);
    EXPECT_EQ(SessionWindow(), nullptr);
    catalogue.connect();
    CurrentSession->User_GroupID = 0;
    CurrentSession->User_Allow_ViewAll = true;

    // The import: the file read once, its date and preview made by the importer, the row
    // written through the insert dataset.
    QTemporaryDir sources;
    fixtures::JpegSpec spec;
    spec.width = 640;
    spec.height = 480;
    spec.dateTaken = QStringLiteral("2024:06:01 10:30:00");
    const QString file
        = fixtures::writeFile(sources.filePath(QStringLiteral("hafen.jpg")), fixtures::jpeg(spec));
    ImportPicture picture;
    picture.open(file);
    TDateTime date = 0;
    QString keywords;
    QByteArray preview;
    PreparePictureImageEn(picture, date, keywords, preview);
    ASSERT_FALSE(preview.isEmpty());
    EXPECT_NE(date, 0);

    // As the import does, the shared data source follows no dataset while the row is written.
    DM->DS_AlleBilder.setDataset(nullptr);
    db::Dataset &insert = DM->IBDS_BildInsert;
    insert.open();
    insert.append();
    const int id = insert.fieldByName(QStringLiteral("B_ID")).asInteger();
    insert.fieldByName(QStringLiteral("B_FILENAME")).setString(QFileInfo(file).fileName());
    insert.fieldByName(QStringLiteral("B_FILEPATH")).setString(sources.path() + QLatin1Char('/'));
    insert.fieldByName(QStringLiteral("B_PICTURENAME")).setString(QStringLiteral("Hafen"));
    insert.fieldByName(QStringLiteral("B_PICTUREDATE")).setDateTime(fromTDateTime(date));
    insert.fieldByName(QStringLiteral("B_LORES")).setBytes(preview);
    insert.fieldByName(QStringLiteral("B_CHECKSUMMD5")).setString(picture.checksum());
    insert.fieldByName(QStringLiteral("B_REGISTERED")).setString(QStringLiteral("N"));
    insert.fieldByName(QStringLiteral("B_USERGROUP_ID")).setInteger(CurrentSession->User_GroupID);
    insert.post();
    DM->T_Bild.commitRetaining();
    EXPECT_EQ(
        scalar(QStringLiteral("select count(*) from BILDER where B_ID = %1").arg(id)).toInt(), 1);
    EXPECT_EQ(CurrentSession->neueBilder, 1); // counted by the data module's new-mark handler

    // The keyword post: the after-post handler indexes the words for the session's user.
    insert.edit();
    insert.fieldByName(QStringLiteral("B_KEYWORDS"))
        .setString(QStringLiteral("Leuchtturm Hafenmole"));
    insert.post();
    DM->T_Bild.commitRetaining();
    EXPECT_EQ(scalar(QStringLiteral("select count(*) from BILD_2_SWI L join STICHWORTINDEX W "
                                    "on W.SWI_ID = L.B2S_SWIID where L.B2S_BID = %1")
                         .arg(id))
                  .toInt(),
        2);
    insert.close();

    // The search: the quick search's statement with the session's visibility, shown through
    // the shared data source; the data module keeps the session's position.
    QuickSearchInput in;
    in.text = QStringLiteral("Leuchtturm");
    in.ownOnly = CurrentSession->OwnPicturesOnly();
    in.userName = CurrentSession->User_Name;
    in.useQuality = CurrentSession->UseQualityMarks();
    in.quality = CurrentSession->SearchQuality();
    db::Dataset &result = DM->IBDS_SuchBilder;
    CurrentSession->ClosePicDatasets(&result);
    result.setSelectSql(QuickSearchStatement(in));
    SetSessionVisibilityParams(result);
    DM->DS_AlleBilder.setDataset(&result);
    result.open();
    CurrentSession->EnterSearchMode();
    ASSERT_FALSE(result.isEmpty());
    EXPECT_EQ(result.fieldByName(QStringLiteral("B_ID")).asInteger(), id);
    EXPECT_EQ(result.recordCount(), 1);
    EXPECT_EQ(CurrentSession->DatasetMode, 3);
    EXPECT_EQ(CurrentSession->Akt_Bild, 1);
    result.close();
    DM->DS_AlleBilder.setDataset(nullptr);
}
