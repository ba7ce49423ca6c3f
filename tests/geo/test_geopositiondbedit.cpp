/*
 * Tests the data-bound position edit against a catalogue of one table, with the value shown as
 * degrees and decimal minutes. The control shows the current row as the dataset moves and is
 * writable only while the dataset is being edited. Text is typed into the control and written to
 * the field when the focus leaves or when the row is posted. The tests also cover a failure while
 * putting the dataset into edit, which keeps the focus, and a check that rejects zero. They show
 * that the control forgets a data source once that source is destroyed.
 */
#include "geo/tgeopositiondbedit.h"

#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/script.h"
#include "platform/db/transaction.h"
#include "support/scripteddialogs.h"

#include <QApplication>
#include <QTemporaryDir>
#include <QVBoxLayout>
#include <QWidget>

#include <gtest/gtest.h>

namespace {

// Three pictures in an embedded catalogue file of their own: a northern latitude, none, and a
// southern one; the edit sits in a window beside a second control that can take the focus.
class GeoPositionDBEdit : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(m_dir.isValid());
        const QString path = m_dir.filePath(QStringLiteral("geo.fdb"));
        db::Script create;
        // The database file is created in the temporary directory before the connection opens it,
        // so each test starts from the same three rows.
        create.setSql({ QStringLiteral("CREATE DATABASE '%1' USER 'SYSDBA' PASSWORD 'masterkey';")
                            .arg(path) });
        create.execute();

        connection.setDatabaseName(path);
        connection.setUserName(QStringLiteral("SYSDBA"));
        connection.setPassword(QStringLiteral("masterkey"));
        // Connection and transaction are joined in both directions before open, so datasets and
        // scripts given either one work in the same transaction.
        connection.setDefaultTransaction(&transaction);
        transaction.setConnection(&connection);
        connection.open();
        db::Script schema(&connection, &transaction);
        schema.setSql({
            QStringLiteral("CREATE TABLE BILDER (B_ID INTEGER NOT NULL PRIMARY KEY,"),
            QStringLiteral("  B_LATITUDE DOUBLE PRECISION);"),
            QStringLiteral("INSERT INTO BILDER VALUES (1, 48.137154);"),
            QStringLiteral("INSERT INTO BILDER VALUES (2, NULL);"),
            QStringLiteral("INSERT INTO BILDER VALUES (3, -33.856784);"),
            QStringLiteral("COMMIT WORK;"),
        });
        schema.execute();

        dataset.setConnection(&connection);
        dataset.setTransaction(&transaction);
        dataset.setSelectSql(
            { QStringLiteral("select B_ID, B_LATITUDE from BILDER order by B_ID") });
        // The update locates the row by its old key, so a changed B_ID would still find the row to
        // update.
        dataset.setModifySql({ QStringLiteral("update BILDER set B_LATITUDE = :B_LATITUDE"),
            QStringLiteral("where B_ID = :OLD_B_ID") });
        dataset.setRefreshSql(
            { QStringLiteral("select B_ID, B_LATITUDE from BILDER where B_ID = :B_ID") });
        dataset.open();
        source.setDataset(&dataset);

        auto *layout = new QVBoxLayout(&window);
        edit = new TGeoPositionDBEdit(&window);
        other = new QLineEdit(&window);
        layout->addWidget(edit);
        layout->addWidget(other);
        // The format, field and source are set in that order; once the source is set, the control
        // shows the current row, which is picture 1.
        edit->SetGeoFormat(cf_deg);
        edit->SetDataField(QStringLiteral("B_LATITUDE"));
        edit->SetDataSource(&source);
        window.show();
        // The window is shown and made active so that setFocus really moves the focus, since
        // leaving the control is what makes it write its value.
        window.activateWindow();
        QApplication::setActiveWindow(&window);
        QApplication::processEvents();
    }

    void TearDown() override
    {
        // Deleting the edit removes it from the window's children, so the window does not delete
        // it again when the fixture is destroyed.
        delete edit;
        dataset.close();
        connection.close();
    }

    // The stored latitude of a picture, read through a fresh dataset.
    QVariant storedLatitude(int id)
    {
        // The reader uses the same transaction, so it sees rows that were posted and committed
        // with commitRetaining.
        db::Dataset reader(&connection, &transaction);
        reader.setSelectSql(
            { QStringLiteral("select B_LATITUDE from BILDER where B_ID = %1").arg(id) });
        reader.open();
        return reader.field(0).value();
    }

    QTemporaryDir m_dir;
    db::Connection connection;
    db::Transaction transaction;
    db::Dataset dataset;
    db::DataSource source;
    QWidget window;
    TGeoPositionDBEdit *edit = nullptr;
    QLineEdit *other = nullptr;
};

TEST_F(GeoPositionDBEdit, FollowsTheCurrentRecord)
{
    EXPECT_EQ(edit->text(), QStringLiteral("N 048° 08.229'"));
    dataset.next();
    // A NULL latitude shows as 0 and reads as 0, so this alone cannot be told apart from a stored
    // zero.
    EXPECT_EQ(edit->text(), QStringLiteral("N 000° 00.000'")); // NULL shows 0
    EXPECT_EQ(edit->GeoCoordinate(), 0);
    dataset.next();
    EXPECT_EQ(edit->text(), QStringLiteral("S 033° 51.407'"));
    EXPECT_FALSE(edit->Modified());
    // Nothing the control showed went into the data.
    EXPECT_EQ(dataset.state(), db::Dataset::Browse);
}

TEST_F(GeoPositionDBEdit, IsEditableOnlyWhileTheDatasetIsEdited)
{
    EXPECT_TRUE(edit->isReadOnly());
    // Read-only follows the dataset state, and SetReadOnly can override it only while the dataset
    // is being edited.
    dataset.edit();
    EXPECT_FALSE(edit->isReadOnly());
    edit->SetReadOnly(true);
    EXPECT_TRUE(edit->isReadOnly());
    edit->SetReadOnly(false);
    EXPECT_FALSE(edit->isReadOnly());
    dataset.cancel();
    EXPECT_TRUE(edit->isReadOnly());
}

TEST_F(GeoPositionDBEdit, LeavingTheControlWritesTheParsedValue)
{
    dataset.next(); // the picture without a position
    dataset.edit();
    edit->setFocus(Qt::TabFocusReason);
    ASSERT_TRUE(edit->hasFocus());
    // Typing only marks the control as modified; the field stays NULL until the focus leaves.
    edit->setText(QStringLiteral("S 012° 30,000'"));
    EXPECT_TRUE(edit->Modified());
    EXPECT_TRUE(dataset.fieldByName(QStringLiteral("B_LATITUDE")).isNull()); // not yet

    other->setFocus(Qt::TabFocusReason);
    EXPECT_TRUE(other->hasFocus());
    // On leaving, the parsed value -12.5 goes into the field, the modified flag clears and the
    // text is reformatted with a point.
    EXPECT_DOUBLE_EQ(dataset.fieldByName(QStringLiteral("B_LATITUDE")).asDouble(), -12.5);
    EXPECT_FALSE(edit->Modified());
    EXPECT_EQ(edit->text(), QStringLiteral("S 012° 30.000'"));

    dataset.post();
    transaction.commitRetaining();
    EXPECT_DOUBLE_EQ(storedLatitude(2).toDouble(), -12.5);
}

TEST_F(GeoPositionDBEdit, PostingTakesATypedValueAlong)
{
    dataset.edit();
    edit->setFocus(Qt::TabFocusReason);
    edit->setText(QStringLiteral("N 010° 15.000'"));
    // Posting takes the typed value along, though the focus never left, and the control's value
    // matches what was stored.
    dataset.post(); // the focus never left the control
    transaction.commitRetaining();
    EXPECT_DOUBLE_EQ(storedLatitude(1).toDouble(), 10.25);
    EXPECT_DOUBLE_EQ(edit->GeoCoordinate(), 10.25);
}

TEST_F(GeoPositionDBEdit, LeavingWithoutAChangeWritesNothing)
{
    // Entering and leaving without a change neither puts the dataset into edit nor writes
    // anything.
    edit->setFocus(Qt::TabFocusReason);
    other->setFocus(Qt::TabFocusReason);
    EXPECT_EQ(dataset.state(), db::Dataset::Browse);
    EXPECT_DOUBLE_EQ(storedLatitude(1).toDouble(), 48.137154);
}

TEST_F(GeoPositionDBEdit, AFailedWriteKeepsTheFocusAndShowsTheError)
{
    // Every attempt to edit throws a lock conflict, the way a locked row would fail.
    QObject::connect(&dataset, &db::Dataset::beforeEdit, [](db::Dataset *) {
        throw db::DatabaseError(
            db::gds::lock_conflict, QStringLiteral("lock conflict on no wait transaction"));
    });
    edit->setFocus(Qt::TabFocusReason);
    // A value set by the program while the row is browsed counts as modified. Leaving then has to
    // put the dataset into edit, and that fails here.
    edit->SetGeoCoordinate(47.5); // set by the program while the row is browsed
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("lock conflict"));
        other->setFocus(Qt::TabFocusReason);
    }
    // After the error message the focus stays with the text selected, the value stays pending, the
    // dataset stays browsing and the stored value is unchanged.
    EXPECT_TRUE(edit->hasFocus());
    EXPECT_EQ(edit->selectedText(), edit->text());
    EXPECT_TRUE(edit->Modified());
    EXPECT_EQ(dataset.state(), db::Dataset::Browse);
    EXPECT_DOUBLE_EQ(storedLatitude(1).toDouble(), 48.137154);
}

TEST_F(GeoPositionDBEdit, CheckOnExitRejectsZero)
{
    // With the check on, the NULL row's 0 is rejected when leaving even though nothing was typed.
    dataset.next(); // NULL, shown as 0
    edit->SetCheckOnExit(true);
    edit->setFocus(Qt::TabFocusReason);
    {
        ScriptedDialogs dialogs;
        dialogs.expectMessage(QStringLiteral("Ungültiges Eingabeformat"));
        other->setFocus(Qt::TabFocusReason);
    }
    EXPECT_TRUE(edit->hasFocus());
}

TEST_F(GeoPositionDBEdit, ForgetsADataSourceThatGoesAway)
{
    auto second = std::make_unique<db::DataSource>(&dataset);
    edit->SetDataSource(second.get());
    EXPECT_EQ(edit->DataSource(), second.get());
    // Destroying the source clears the control's pointer to it, so moving the dataset no longer
    // changes the text.
    second.reset();
    EXPECT_EQ(edit->DataSource(), nullptr);
    dataset.next(); // nothing bound: the control keeps what it showed
    EXPECT_EQ(edit->text(), QStringLiteral("N 048° 08.229'"));
}

} // namespace
