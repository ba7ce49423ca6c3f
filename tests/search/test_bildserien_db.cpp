// The picture series window and the rename dialog on a catalogue.
#include "searchfixture.h"

#include "search/tf_bildserien.h"
#include "search/tf_dlgrename.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QTableView>

namespace {

// Logs in again as the plain user, without the right to view all pictures, so other creators'
// pictures are hidden.
class Series : public SearchFixture
{
protected:
    Series() { login(QStringLiteral("anna"), false); }

    // The day is a day of June 2017 at 10:00; since names() orders by picture date, the day
    // argument also sets the order a test expects.
    int picture(const QString &name, const std::optional<QString> &series, int day,
        const QString &creator = QStringLiteral("ANNA"), std::optional<int> parent = {})
    {
        return addPicture({ .name = name, .creator = creator, .series = series,
            .date = QDateTime(QDate(2017, 6, day), QTime(10, 0)), .parent = parent });
    }

    // Lists every series as "name/count" and moves back to the first row afterwards, so a
    // following go() starts from the top.
    QStringList listed()
    {
        QStringList out;
        db::Dataset &s = DM->IBQ_Serien;
        for (s.first(); !s.eof(); s.next())
            out << s.fieldByName(QStringLiteral("B_BILDSERIE")).asString() + QLatin1Char('/')
                    + s.fieldByName(QStringLiteral("ANZAHL")).asString();
        s.first();
        return out;
    }

    bool go(const QString &series)
    {
        // Returns whether the series was found and moves the series list's current row to it; the
        // window actions work on that row.
        return DM->IBQ_Serien.locate(QStringLiteral("B_BILDSERIE"), series);
    }

    // The series is placed into the SQL text as a literal, so test names must not contain quotes.
    static QStringList names(const QString &series)
    {
        return column(QStringLiteral("select B_PICTURENAME from BILDER where B_BILDSERIE = '%1' "
                                     "order by B_PICTUREDATE")
                          .arg(series));
    }

    TF_BildSerien win;
    TF_DlgRename rename;
};

// Einzel has one picture and is left out; BERND's Mühle picture is not counted for anna, so Mühle
// shows 2; Urlaub counts its version a1+1 and also shows 2.
TEST_F(Series, ListsSeriesOfSeveralPicturesAndOpensOnlyTopLevelPictures)
{
    const int a1 = picture(QStringLiteral("Urlaub_0001"), QStringLiteral("Urlaub"), 1);
    picture(QStringLiteral("Urlaub_0002"), QStringLiteral("Urlaub"), 2, QStringLiteral("ANNA"), a1);
    picture(QStringLiteral("Einzel"), QStringLiteral("Einzel"), 3);
    const int upper = picture(QStringLiteral("URLAUB_1"), QStringLiteral("URLAUB"), 4);
    picture(QStringLiteral("URLAUB_2"), QStringLiteral("URLAUB"), 5);
    const int m1 = picture(QStringLiteral("Mühle_1"), QStringLiteral("Mühle"), 6);
    const int m2 = picture(QStringLiteral("Mühle_2"), QStringLiteral("Mühle"), 7);
    picture(QStringLiteral("fremd"), QStringLiteral("Mühle"), 8, QStringLiteral("BERND"));

    win.FormShow();
    EXPECT_EQ(listed(), (QStringList { "Mühle/2", "URLAUB/2", "Urlaub/2" }));

    ASSERT_TRUE(go(QStringLiteral("Mühle")));
    win.A_OpenExecute();
    EXPECT_EQ(shownIds(), (QList<int> { m1, m2 }));
    // Opening a series is expected to put the main window in dataset mode 3, with a total of 2
    // pictures.
    EXPECT_EQ(F_Main->DatasetMode, 3);
    EXPECT_EQ(F_Main->Ges_Bilder, 2);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M05 0006] Bildserie Mühle als Suchergebnis")), 1);

    // Either spelling opens both; the version stays out.
    ASSERT_TRUE(go(QStringLiteral("Urlaub")));
    win.A_OpenExecute();
    // upper + 1 is URLAUB_2, because addPicture draws consecutive generator ids; a1's version is
    // not among them.
    EXPECT_EQ(shownIds(), (QList<int> { a1, upper, upper + 1 }));

    win.FormHide();
    // Hiding the window is expected to close the series list.
    EXPECT_FALSE(DM->IBQ_Serien.active());
}

TEST_F(Series, RenameFollowsTheWorkedExampleAndLeavesOtherUsersPicturesAlone)
{
    picture(QStringLiteral("Urlaub_0007"), QStringLiteral("Urlaub"), 1);
    picture(QStringLiteral("Strand"), QStringLiteral("Urlaub"), 2);
    picture(QStringLiteral("Urlaub_0009"), QStringLiteral("Urlaub"), 3);
    const int hidden = picture(QStringLiteral("Urlaub_0010"), QStringLiteral("Urlaub"), 4,
        QStringLiteral("BERND"));

    // Renaming keeps the number of pictures already named Urlaub_NNNN and gives Strand its
    // position, 0002; the second call, with renumbering, counts 0001 to 0003 by date.
    TF_DlgRename::RenameSeries(
        QStringLiteral("Urlaub"), QStringLiteral("Sommer"), true, false);
    EXPECT_EQ(names(QStringLiteral("Sommer")),
        (QStringList { "Sommer_0007", "Sommer_0002", "Sommer_0009" }));
    TF_DlgRename::RenameSeries(QStringLiteral("Sommer"), QStringLiteral("Sommer"), true, true);
    EXPECT_EQ(names(QStringLiteral("Sommer")),
        (QStringList { "Sommer_0001", "Sommer_0002", "Sommer_0003" }));
    EXPECT_EQ(scalar(QStringLiteral("select B_PICTURENAME || '/' || B_BILDSERIE from BILDER "
                                    "where B_ID = %1")
                         .arg(hidden))
                  .toString(),
        QStringLiteral("Urlaub_0010/Urlaub"));
}

// A trigger makes the update of the second picture fail; the expected result is that the first
// picture keeps its old name as well.
TEST_F(Series, TheDialogRenamesThroughTheWindowAndAFailureChangesNothing)
{
    picture(QStringLiteral("Urlaub_0001"), QStringLiteral("Urlaub"), 1);
    const int second = picture(QStringLiteral("Urlaub_0002"), QStringLiteral("Urlaub"), 2);
    win.FormShow();
    ASSERT_TRUE(go(QStringLiteral("Urlaub")));

    // The second row fails on the server.
    exec(QStringLiteral("create exception E_TEST 'Zeile gesperrt'"));
    exec(QStringLiteral("create trigger T_TEST for BILDER before update as begin if (new.B_ID = "
                        "%1) then exception E_TEST; end")
             .arg(second));
    ScriptedDialogs dialogs;
    // The scripted dialog checks the prefilled old name, asks for picture names to change, clicks
    // OK and returns the dialog result to the modal call.
    dialogs.expectModal(QStringLiteral("F_DlgRename"), [](QDialog *d) {
        auto *dlg = static_cast<TF_DlgRename *>(d);
        EXPECT_EQ(dlg->E_OldName->text(), QStringLiteral("Urlaub"));
        dlg->E_NewName->setText(QStringLiteral("Sommer"));
        dlg->CB_ChangePictureName->setChecked(true);
        dlg->B_OKClick();
        return dlg->result();
    });
    // The server's exception text is expected to reach the user as a message.
    dialogs.expectMessage(QStringLiteral("Zeile gesperrt"));
    win.A_RenameExecute();
    EXPECT_TRUE(dialogs.allAnswered());
    DM->T_Bild.commitRetaining();
    EXPECT_EQ(names(QStringLiteral("Urlaub")), (QStringList { "Urlaub_0001", "Urlaub_0002" }));
    EXPECT_TRUE(names(QStringLiteral("Sommer")).isEmpty());

    exec(QStringLiteral("drop trigger T_TEST"));
    ScriptedDialogs again;
    again.expectModal(QStringLiteral("F_DlgRename"), [](QDialog *d) {
        auto *dlg = static_cast<TF_DlgRename *>(d);
        dlg->E_NewName->setText(QStringLiteral("Sommer"));
        dlg->CB_ChangePictureName->setChecked(true);
        dlg->B_OKClick();
        return dlg->result();
    });
    win.A_RenameExecute();
    EXPECT_EQ(names(QStringLiteral("Sommer")), (QStringList { "Sommer_0001", "Sommer_0002" }));
    // The list was read again and stands on the renamed series' neighbour or the series.
    EXPECT_TRUE(DM->IBQ_Serien.active());
}

TEST_F(Series, ANameThatWouldPassTheColumnIsRefusedBeforeAnyRowChanges)
{
    picture(QStringLiteral("Urlaub"), QStringLiteral("Urlaub"), 1);
    picture(QStringLiteral("Urlaub"), QStringLiteral("Urlaub"), 2);
    // 97 characters plus "_0001" make 102, over the 100 the test allows the column.
    const QString longName(97, QLatin1Char('x')); // + "_0001" passes 100
    EXPECT_THROW(TF_DlgRename::RenameSeries(QStringLiteral("Urlaub"), longName, true, false),
        TF_DlgRename::NameTooLong);
    // Both pictures keep their names, so the check runs before the first row is updated.
    EXPECT_EQ(names(QStringLiteral("Urlaub")), (QStringList { "Urlaub", "Urlaub" }));
}

TEST_F(Series, BlankNewNameKeepsOkDisabledAndRenamingNeedsTheInsertRight)
{
    rename.show();
    // A name of only spaces counts as blank.
    rename.E_NewName->setText(QStringLiteral("  "));
    EXPECT_FALSE(rename.B_OK->isEnabled());
    rename.E_NewName->setText(QStringLiteral("Neu"));
    EXPECT_TRUE(rename.B_OK->isEnabled());
    rename.hide();

    picture(QStringLiteral("a"), QStringLiteral("S"), 1);
    picture(QStringLiteral("b"), QStringLiteral("S"), 2);
    // Without the insert right the rename action is disabled, and calling it directly must not
    // open the dialog; no ScriptedDialogs expects one here.
    F_Main->User_Allow_Insert = false;
    win.FormShow();
    EXPECT_FALSE(win.A_Rename->isEnabled());
    win.A_RenameExecute(); // no dialog expected
}

} // namespace
