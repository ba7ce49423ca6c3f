// The table model and the field links over datasets, with widgets offscreen.
#include "dbfixture.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasettablemodel.h"
#include "platform/db/datasource.h"
#include "platform/db/fieldlink.h"

#include <QBuffer>
#include <QCheckBox>
#include <QDateEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTextCursor>

namespace {

class AdapterTest : public DbTest
{
protected:
    void SetUp() override
    {
        DbTest::SetUp();
        exec({ "create table PICS (P_ID integer not null primary key, P_NAME varchar(50),"
               " P_FLAG char(1), P_DATE date, P_QUALITY integer, P_TEXT blob sub_type 0,"
               " P_LORES blob)",
            "execute block as declare i integer = 1; begin while (i <= 1000) do begin"
            " insert into PICS (P_ID, P_NAME, P_FLAG, P_DATE, P_QUALITY, P_TEXT) values"
            " (:i, 'Bild ' || :i, iif(mod(:i, 2) = 0, 'Y', 'N'), date '2024-01-01' + :i,"
            " mod(:i, 5), 'Text ' || :i); i = i + 1; end end" });
        m_ds = std::make_unique<db::Dataset>(m_conn.get());
        m_ds->setSelectSql({ "select * from PICS order by P_ID" });
        m_ds->setModifySql({ "update PICS set P_NAME = :P_NAME, P_FLAG = :P_FLAG,"
                             " P_DATE = :P_DATE, P_QUALITY = :P_QUALITY, P_TEXT = :P_TEXT,"
                             " P_LORES = :P_LORES where P_ID = :OLD_P_ID" });
        m_source = std::make_unique<db::DataSource>(m_ds.get());
    }
    void TearDown() override
    {
        m_source.reset();
        m_ds.reset();
        DbTest::TearDown();
    }

    std::unique_ptr<db::Dataset> m_ds;
    std::unique_ptr<db::DataSource> m_source;
};

} // namespace

TEST_F(AdapterTest, ModelFetchesRowsAsTheViewAsks)
{
    // A display field computed from the row, as the track list's local times.
    m_ds->addCalculatedField("P_LABEL", db::FieldType::String, [](db::Dataset &ds, int row) {
        return ds.stringAt(row, ds.fieldIndex("P_NAME")) + " / "
            + ds.stringAt(row, ds.fieldIndex("P_FLAG"));
    });
    db::DataSetTableModel model(m_source.get());
    model.setFetchBlock(100);
    model.setColumns({ "P_NAME", "P_FLAG", "P_DATE" }, { "Name", "", "Datum" });
    m_ds->open();
    EXPECT_EQ(model.rowCount(), 1); // only what the cursor has read
    EXPECT_EQ(model.columnCount(), 3);
    EXPECT_EQ(model.headerData(0, Qt::Horizontal).toString(), "Name");
    EXPECT_EQ(model.headerData(1, Qt::Horizontal).toString(), "P_FLAG");
    ASSERT_TRUE(model.canFetchMore(QModelIndex()));
    model.fetchMore(QModelIndex());
    EXPECT_EQ(model.rowCount(), 101);
    EXPECT_EQ(m_ds->recNo(), 1); // the cursor did not move
    EXPECT_EQ(model.data(model.index(100, 0)).toString(), "Bild 101");
    EXPECT_EQ(model.data(model.index(100, 2)).toString(), "11.04.2024");
    // Rows the cursor reads arrive in the model too.
    m_ds->setRecNo(150);
    EXPECT_EQ(model.rowCount(), 150);
    EXPECT_EQ(model.currentRow(), 149);
    model.setCurrentRow(9);
    EXPECT_EQ(m_ds->fieldByName("P_ID").asInteger(), 10);
    EXPECT_EQ(m_ds->fieldByName("P_LABEL").asString(), "Bild 10 / Y");
    EXPECT_TRUE(m_ds->locate("P_LABEL", "Bild 11 / N"));
    model.setColumns({ "P_NAME", "P_LABEL" });
    EXPECT_EQ(model.data(model.index(2, 1)).toString(), "Bild 3 / N");
    m_ds->edit();
    EXPECT_THROW(m_ds->fieldByName("P_LABEL").setString("x"), db::DatabaseError);
    m_ds->cancel();
    m_ds->last();
    EXPECT_FALSE(model.canFetchMore(QModelIndex()));
    EXPECT_EQ(model.rowCount(), 1000);
    m_ds->close();
    EXPECT_EQ(model.rowCount(), 0);
}

TEST_F(AdapterTest, FieldLinksShowAndWriteTheCurrentRow)
{
    QLineEdit name;
    QCheckBox flag;
    QDateEdit date;
    QSpinBox quality;
    QPlainTextEdit text;
    QLabel picture;
    picture.resize(40, 40);
    auto *nameLink = new db::LineEditLink(&name, m_source.get(), "P_NAME");
    new db::CheckBoxLink(&flag, m_source.get(), "P_FLAG");
    new db::DateTimeEditLink(&date, m_source.get(), "P_DATE");
    new db::SpinBoxLink(&quality, m_source.get(), "P_QUALITY");
    new db::MemoLink(&text, m_source.get(), "P_TEXT");
    new db::PictureLink(&picture, m_source.get(), "P_LORES");
    EXPECT_FALSE(name.isEnabled()); // no open dataset yet
    m_ds->open();
    EXPECT_TRUE(name.isEnabled());
    EXPECT_EQ(name.text(), "Bild 1");
    EXPECT_FALSE(flag.isChecked());
    EXPECT_EQ(date.date(), QDate(2024, 1, 2));
    EXPECT_EQ(quality.value(), 1);
    EXPECT_EQ(text.toPlainText(), "Text 1");
    m_ds->next();
    EXPECT_EQ(name.text(), "Bild 2");
    EXPECT_TRUE(flag.isChecked());

    // User changes put the dataset into edit mode and write the fields.
    flag.setChecked(false);
    EXPECT_EQ(m_ds->state(), db::Dataset::Edit);
    EXPECT_EQ(m_ds->fieldByName("P_FLAG").asString(), "N");
    name.setText("ignored: not typed by the user");
    EXPECT_EQ(m_ds->fieldByName("P_NAME").asString(), "Bild 2");
    name.setText("Neu");
    Q_EMIT name.textEdited("Neu");
    quality.setValue(4);
    text.setPlainText("Neuer Text");
    QImage image(80, 60, QImage::Format_RGB32);
    image.fill(Qt::red);
    QByteArray jpeg;
    QBuffer buffer(&jpeg);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "JPEG");
    m_ds->fieldByName("P_LORES").setBytes(jpeg);
    m_ds->post();
    EXPECT_EQ(scalar("select P_NAME || P_FLAG || P_QUALITY from PICS where P_ID = 2").toString(),
        "NeuN4");
    EXPECT_EQ(scalar("select cast(P_TEXT as varchar(20)) from PICS where P_ID = 2").toString(),
        "Neuer Text");
    ASSERT_FALSE(picture.pixmap().isNull());
    EXPECT_LE(picture.pixmap().width(), 40);

    // A before-edit handler that refuses silently leaves the control showing the field.
    {
        auto refuse = QObject::connect(
            m_ds.get(), &db::Dataset::beforeEdit, [](db::Dataset *) { throw db::Abort(); });
        name.setText("abgelehnt");
        EXPECT_NO_THROW(Q_EMIT name.textEdited("abgelehnt"));
        EXPECT_EQ(m_ds->state(), db::Dataset::Browse);
        EXPECT_EQ(name.text(), "Neu");
        QObject::disconnect(refuse);
    }

    // A read-only link only shows; switching the data source shows the other dataset.
    nameLink->setReadOnly(true);
    Q_EMIT name.textEdited("nichts");
    EXPECT_EQ(m_ds->state(), db::Dataset::Browse);
    db::Dataset other(m_conn.get());
    other.setSelectSql({ "select * from PICS order by P_ID desc" });
    other.open();
    m_source->setDataset(&other);
    EXPECT_EQ(name.text(), "Bild 1000");
}

// Typing into a control starts the edit, which shows every control of the row anew: the control
// being typed into keeps what was typed and where the caret stands. A memo that puts its caret at
// the end does so for every row it shows.
TEST_F(AdapterTest, TypingKeepsTheCaretAndAMemoMayStartAtTheEnd)
{
    QPlainTextEdit text;
    QLineEdit name;
    auto *memo = new db::MemoLink(&text, m_source.get(), "P_TEXT");
    new db::LineEditLink(&name, m_source.get(), "P_NAME");
    m_ds->open();
    EXPECT_EQ(text.textCursor().position(), 0);
    memo->setCaretAtEnd(true);
    m_ds->next();
    ASSERT_EQ(text.toPlainText(), "Text 2");
    EXPECT_EQ(text.textCursor().position(), 6);
    text.insertPlainText("a");
    text.insertPlainText("b");
    EXPECT_EQ(m_ds->state(), db::Dataset::Edit);
    EXPECT_EQ(m_ds->fieldByName("P_TEXT").asString(), "Text 2ab");
    m_ds->cancel();

    // The same text on the next row: the caret still goes to the end.
    m_ds->edit();
    m_ds->fieldByName("P_TEXT").setString("Text 2");
    m_ds->post();
    text.moveCursor(QTextCursor::Start);
    m_ds->prior();
    m_ds->next();
    EXPECT_EQ(text.textCursor().position(), 6);

    // Typed in the middle of a name in a browsed row: the rest of what is typed follows.
    name.setCursorPosition(4);
    name.insert("X");
    name.insert("Y");
    EXPECT_EQ(m_ds->fieldByName("P_NAME").asString(), "BildXY 2");
    m_ds->cancel();
}

// An edit takes no more than its text column holds: a line edit by its limit, a text edit by
// taking back what was typed or pasted beyond it, right before the caret (a line end the field
// stores as "\r\n" counts two). Blobs and fields of other types set no limit.
TEST_F(AdapterTest, EditsTakeNoMoreThanTheirTextColumnHolds)
{
    QLineEdit name;
    QLineEdit quality;
    QPlainTextEdit memo;
    QPlainTextEdit blob;
    new db::LineEditLink(&name, m_source.get(), "P_NAME");
    new db::LineEditLink(&quality, m_source.get(), "P_QUALITY");
    auto *memoLink = new db::MemoLink(&memo, m_source.get(), "P_NAME");
    new db::MemoLink(&blob, m_source.get(), "P_TEXT");
    EXPECT_EQ(memoLink->maxLength(), 0); // no open dataset
    m_ds->open();
    EXPECT_EQ(name.maxLength(), 50);
    EXPECT_EQ(quality.maxLength(), 32767);
    EXPECT_EQ(memoLink->maxLength(), 50);

    // Pasted in the middle: what goes beyond the column is taken back before the caret.
    QTextCursor caret = memo.textCursor();
    caret.setPosition(4);
    memo.setTextCursor(caret);
    memo.insertPlainText(QString(60, QLatin1Char('x')));
    const QString kept = QStringLiteral("Bild") + QString(44, QLatin1Char('x')) + QStringLiteral(" 1");
    EXPECT_EQ(memo.toPlainText(), kept);
    EXPECT_EQ(memo.textCursor().position(), 48);
    EXPECT_EQ(m_ds->fieldByName("P_NAME").asString(), kept);
    blob.insertPlainText(QString(5000, QLatin1Char('y')));
    EXPECT_EQ(blob.toPlainText().size(), 5000 + QStringLiteral("Text 1").size());
    m_ds->cancel();

    // Line ends stored as "\r\n" count as they are stored.
    m_ds->edit();
    m_ds->fieldByName("P_NAME").setString(QStringLiteral("Zeile 1\r\nZeile 2"));
    m_ds->post();
    ASSERT_EQ(memo.toPlainText(), QStringLiteral("Zeile 1\nZeile 2"));
    memo.moveCursor(QTextCursor::End);
    memo.insertPlainText(QString(40, QLatin1Char('z')));
    EXPECT_EQ(m_ds->fieldByName("P_NAME").asString(),
        QStringLiteral("Zeile 1\r\nZeile 2") + QString(34, QLatin1Char('z')));
    m_ds->cancel();
}
