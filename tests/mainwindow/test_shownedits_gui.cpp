// What the main window shows of the current picture is what gets saved, on imported pictures: a
// word added to the shown XML document (by a function key, a double-clicked or a dropped
// additional word) on every way the picture row is posted, text typed into the plain-text view of
// a document, the preview after a click in the picture strip, where the first typed key lands, and
// what a press on the preview does.
#include "../database/dbhelpers.h"
#include "database/tf_interbase.h"
#include "keywords/tf_additionalwords.h"
#include "mainwindow/tf_main.h"
#include "metadata/keywordtext.h"
#include "metadata/txmlinspector.h"
#include "settings/tf_setup.h"
#include "support/cataloguefixture.h"
#include "support/importsession.h"
#include "support/picturefixtures.h"
#include "support/queuedinput.h"
#include "support/scripteddialogs.h"
#include "viewer/tf_hires.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDir>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QListView>
#include <QPlainTextEdit>
#include <QTemporaryDir>
#include <QTest>
#include <QTextCursor>
#include <QTextDocument>
#include <QToolTip>
#include <QWindow>

#include <gtest/gtest.h>

#include <array>
#include <memory>

namespace {

// Imported pictures in mode "all pictures", each of another shape (so that a preview tells which
// one it is), all with the keywords "Hamburg, Hafen" and counting as new: a landscape one first,
// a portrait one second, and two more unless a test needs only those.
class ShownPicture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        fx.connect();
        F_Main->LogMemo1.setLevel(2);
        PrepareImport(QDir(work.path()).filePath(QStringLiteral("Archiv")));
        setup.setSettingPath(settings::PathSetting::Catalogue, fx.path());
        setup.CB_CachingEnabled->setChecked(false);
        F_Main->User_ID = -1;
        F_Main->User_Password.clear();
        F_Main->gestartet = true;
        F_Main->dtpVorgaben->setDate(QDate(2023, 6, 1));
        F_Main->E_PicName->setText(QStringLiteral("Hafen"));
        F_Main->E_KeyWord->setText(QStringLiteral("Hamburg, Hafen"));
        F_Main->CB_New->setChecked(true);
        landscape = importPicture(QStringLiteral("kran.jpg"), 64, 48);
        portrait = importPicture(QStringLiteral("schiff.jpg"), 48, 64);
        if (allFour) {
            importPicture(QStringLiteral("kai.jpg"), 80, 40);
            importPicture(QStringLiteral("fleet.jpg"), 40, 80);
        }
        schema = scalar(QStringLiteral("select min(XS_ID) from XML_SCHEMA")).toInt();
        F_Main->XSDDefaultID = schema;
        F_Main->BindPictureDataSource();
    }

    void TearDown() override
    {
        if (F_Main)
            F_Main->StopCaching();
    }

    int importPicture(const QString &name, int width, int height)
    {
        fixtures::JpegSpec spec;
        spec.width = width;
        spec.height = height;
        const QString file = fixtures::writeFile(
            QDir(work.path()).filePath(QStringLiteral("Quelle/") + name), fixtures::jpeg(spec));
        const int id = F_Main->MovePicToDatabase(file, QFileInfo(file).size(), true, 0, {});
        EXPECT_GT(id, 0) << name.toStdString();
        return id;
    }

    static db::Dataset &pictures() { return *DM->DS_AlleBilder.dataset(); }
    static int currentId() { return pictures().fieldByName(QStringLiteral("B_ID")).asInteger(); }

    static QString storedKeywords(int id)
    {
        return scalar(QStringLiteral("select B_KEYWORDS from BILDER where B_ID = %1").arg(id))
            .toString();
    }

    static QString storedRegistered(int id)
    {
        return scalar(QStringLiteral("select B_REGISTERED from BILDER where B_ID = %1").arg(id))
            .toString();
    }

    // Mode "all pictures" on the first picture, with the main window on the screen.
    void browse()
    {
        F_Main->resize(1200, 800);
        F_Main->show();
        F_Main->A_ModeAllPics->trigger();
        QApplication::processEvents();
        ASSERT_EQ(currentId(), landscape);
    }

    CatalogueFixture fx;
    TF_Setup setup;
    QTemporaryDir work;
    bool allFour = true; // the first two pictures are enough for some tests
    int landscape = 0;
    int portrait = 0;
    int schema = 0;
};

// --- A word added to the shown document is saved on every way out of the picture -------------

enum class Start { Converted, StoredAsDocument };
enum class Source { FunctionKey, DoubleClickedWord, DroppedWord };
enum class Path { ModeSwitch, End, Diagnose, Logout, Move };

struct EditCase
{
    Start start;
    Source source;
    Path path;
};

std::string caseName(const ::testing::TestParamInfo<EditCase> &info)
{
    static const char *starts[] = { "Converted", "StoredAsDocument" };
    static const char *sources[] = { "FunctionKey", "DoubleClickedWord", "DroppedWord" };
    static const char *paths[] = { "ModeSwitch", "End", "Diagnose", "Logout", "Move" };
    return std::string(starts[int(info.param.start)]) + sources[int(info.param.source)]
        + paths[int(info.param.path)];
}

class DocumentEdits
    : public ShownPicture
    , public ::testing::WithParamInterface<EditCase>
{
protected:
    DocumentEdits() { allFour = false; }
};

TEST_P(DocumentEdits, TheShownDocumentIsWhatIsSaved)
{
    const EditCase c = GetParam();
    const QString word = QStringLiteral("Kran%1").arg(int(c.path));
    if (c.start == Start::StoredAsDocument) {
        exec(QStringLiteral("update BILDER set B_XS_ID = %1, B_KEYWORDS = '<Bild><Ueberschrift>"
                            "Hamburg, Hafen</Ueberschrift><Bildtext/></Bild>' where B_ID = %2")
                 .arg(schema)
                 .arg(landscape));
    }
    browse();
    ScriptedDialogs dialogs;
    if (c.start == Start::Converted) {
        ASSERT_TRUE(F_Main->A_XMLTransform->isEnabled());
        F_Main->A_XMLTransform->trigger();
    }
    ASSERT_TRUE(F_Main->XMLVisible);
    ASSERT_FALSE(F_Main->BGB_XML->isHidden());

    std::unique_ptr<TF_AdditionalWords> words;
    if (c.source != Source::FunctionKey) {
        exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD) values "
                            "(gen_id(AW_ID_GEN, 1), '%1')")
                 .arg(word));
        F_Main->User_Allow_AllKeyWords = true;
        words = std::make_unique<TF_AdditionalWords>();
        words->show();
        ASSERT_TRUE(DM->IBQ_AddWords.locate(QStringLiteral("AW_WORD"), word));
    }
    switch (c.source) {
    case Source::FunctionKey: {
        // The cases take turns with the keys, so that F5 to F12 are all used.
        const std::array<QLineEdit *, 8> edits { F_Main->E_F5, F_Main->E_F6, F_Main->E_F7,
            F_Main->E_F8, F_Main->E_F9, F_Main->E_F10, F_Main->E_F11, F_Main->E_F12 };
        const std::array<QAction *, 8> keys { F_Main->A_F5, F_Main->A_F6, F_Main->A_F7,
            F_Main->A_F8, F_Main->A_F9, F_Main->A_F10, F_Main->A_F11, F_Main->A_F12 };
        const std::size_t key
            = (std::size_t(c.path) + (c.start == Start::StoredAsDocument ? 5 : 0)) % keys.size();
        edits[key]->setText(word);
        keys[key]->trigger();
        break;
    }
    case Source::DoubleClickedWord:
        words->cxtv_StichworteDblClick();
        break;
    case Source::DroppedWord:
        // The memo takes the drop; with a document it is reached through the text view.
        F_Main->A_SwitchTextView->trigger();
        ASSERT_FALSE(F_Main->BGB_Stichworte->isHidden());
        F_Main->DBM_KeyWordDragDrop(words->L_Drag);
        break;
    }
    ASSERT_EQ(storedRegistered(landscape), QStringLiteral("N")) << "nothing posted yet";

    std::unique_ptr<TF_InterBase> administration;
    switch (c.path) {
    case Path::ModeSwitch:
        F_Main->A_ModeNewPics->trigger();
        break;
    case Path::End:
        F_Main->A_ProgEnde->trigger();
        break;
    case Path::Diagnose:
        administration = std::make_unique<TF_InterBase>();
        administration->B_DiagnoseClick();
        break;
    case Path::Logout:
        // A new session on the same catalogue (another database chosen in the settings, a
        // configuration switch) logs the old one out first.
        F_Main->FormShow();
        ASSERT_TRUE(DM->DB_Bild.connected());
        break;
    case Path::Move:
        F_Main->DataSetNext1->trigger();
        ASSERT_EQ(currentId(), portrait);
        break;
    }
    EXPECT_TRUE(dialogs.allAnswered());

    const QString stored = storedKeywords(landscape);
    ASSERT_TRUE(StartsLikeXml(stored)) << stored.toStdString();
    EXPECT_EQ(F_Main->GetPlainKeyWords(stored, schema).trimmed(),
        QStringLiteral("Hamburg, Hafen, ") + word)
        << stored.toStdString();
    EXPECT_EQ(storedRegistered(landscape), QStringLiteral("Y"));
    EXPECT_EQ(
        scalar(QStringLiteral("select B_XS_ID from BILDER where B_ID = %1").arg(landscape)).toInt(),
        schema);
}

std::vector<EditCase> allEditCases()
{
    std::vector<EditCase> cases;
    // Every source after a conversion (the row still holds the plain text then), and a picture
    // stored as a document once more with a function key.
    for (Path path : { Path::ModeSwitch, Path::End, Path::Diagnose, Path::Logout, Path::Move }) {
        for (Source source :
            { Source::FunctionKey, Source::DoubleClickedWord, Source::DroppedWord })
            cases.push_back({ Start::Converted, source, path });
        cases.push_back({ Start::StoredAsDocument, Source::FunctionKey, path });
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(EveryPath, DocumentEdits, ::testing::ValuesIn(allEditCases()), caseName);

// --- The plain-text view of a document ----------------------------------------------------

// Types Text into the keyword memo right after the first occurrence of After.
void typeAfter(const QString &After, const QString &Text)
{
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;
    QTextCursor cursor = memo->document()->find(After);
    ASSERT_FALSE(cursor.isNull()) << After.toStdString();
    cursor.setPosition(cursor.selectionEnd());
    memo->setTextCursor(cursor);
    QTest::keyClicks(memo, Text);
}

TEST_F(ShownPicture, TextTypedIntoTheTextViewOfADocumentIsKept)
{
    browse();
    ScriptedDialogs dialogs;
    F_Main->A_XMLTransform->trigger();
    F_Main->E_F5->setText(QStringLiteral("Elbe"));
    F_Main->A_F5->trigger();

    // The text view shows the document as it stands, the word of F5 included.
    F_Main->A_SwitchTextView->trigger();
    ASSERT_FALSE(F_Main->BGB_Stichworte->isHidden());
    EXPECT_TRUE(F_Main->DBM_KeyWord->toPlainText().contains(
        QStringLiteral("<Ueberschrift> Hamburg, Hafen, Elbe</Ueberschrift>")))
        << F_Main->DBM_KeyWord->toPlainText().toStdString();
    EXPECT_EQ(F_Main->DBM_KeyWord->textCursor().position(), 0) << "read from its top";

    // Typed there, and back in the structured view: the document has it.
    typeAfter(QStringLiteral("Elbe"), QStringLiteral(", Kai"));
    F_Main->A_SwitchTextView->trigger();
    ASSERT_FALSE(F_Main->BGB_XML->isHidden());
    EXPECT_EQ(ElementText(F_Main->XMLInspector1->findElement(QStringLiteral("Ueberschrift"))),
        QStringLiteral(" Hamburg, Hafen, Elbe, Kai"));
    // A function key now works on that document, and leaving the picture saves it.
    F_Main->E_F6->setText(QStringLiteral("Fähre"));
    F_Main->A_F6->trigger();
    F_Main->DataSetNext1->trigger();
    EXPECT_EQ(F_Main->GetPlainKeyWords(storedKeywords(landscape), schema).trimmed(),
        QStringLiteral("Hamburg, Hafen, Elbe, Kai, Fähre"));

    // Typed into the text view and the picture left from there: saved as typed.
    F_Main->DataSetPrior1->trigger();
    ASSERT_TRUE(F_Main->XMLVisible);
    F_Main->A_SwitchTextView->trigger();
    typeAfter(QStringLiteral("Kai"), QStringLiteral(", Speicher"));
    F_Main->A_ModeNewPics->trigger();
    EXPECT_EQ(F_Main->GetPlainKeyWords(storedKeywords(landscape), schema).trimmed(),
        QStringLiteral("Hamburg, Hafen, Elbe, Kai, Speicher, Fähre"));
    EXPECT_TRUE(dialogs.allAnswered());
}

TEST_F(ShownPicture, TextThatIsNoDocumentStaysInTheTextViewAndIsSavedAsTyped)
{
    browse();
    ScriptedDialogs dialogs;
    F_Main->A_XMLTransform->trigger();
    F_Main->A_SwitchTextView->trigger();
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;
    memo->selectAll();
    QTest::keyClicks(memo, QStringLiteral("Hamburg <Hafen"));

    dialogs.expectMessage(QStringLiteral("kein gültiges XML"));
    F_Main->A_SwitchTextView->trigger();
    EXPECT_TRUE(dialogs.allAnswered());
    EXPECT_FALSE(F_Main->BGB_Stichworte->isHidden()) << "the text stays where it was typed";
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Hamburg <Hafen"));

    F_Main->DataSetNext1->trigger();
    EXPECT_EQ(storedKeywords(landscape), QStringLiteral("Hamburg <Hafen"));
}

// --- The preview after a click in the picture strip ------------------------------------------

// The width of a picture per 1000 of its height.
int shape(const QImage &picture)
{
    return picture.height() > 0 ? picture.width() * 1000 / picture.height() : 0;
}

TEST_F(ShownPicture, AClickInTheStripAwayFromAnEditedDocumentShowsTheNewPicture)
{
    exec(QStringLiteral("update BILDER set B_XS_ID = %1, B_KEYWORDS = '<Bild><Ueberschrift>"
                        "Hamburg</Ueberschrift></Bild>'")
             .arg(schema));
    browse();
    ScriptedDialogs dialogs;
    F_Main->E_F5->setText(QStringLiteral("Elbe"));
    F_Main->A_F5->trigger();
    ASSERT_TRUE(F_Main->XMLChanged);

    // The user clicks the picture at the strip's lower edge, with the little twitch of a hand
    // on a mouse, through the window as the window system delivers it.
    QListView *strip = F_Main->ImageEnMView1;
    QApplication::processEvents();
    int row = 0;
    QRect shown;
    for (; row < strip->model()->rowCount(); ++row) {
        shown = strip->visualRect(strip->model()->index(row, strip->modelColumn()));
        if (shown.bottom() > strip->viewport()->height())
            break;
    }
    ASSERT_LT(row, strip->model()->rowCount()) << "a picture only partly in the strip";
    shown = shown.intersected(strip->viewport()->rect());
    QWindow *window = F_Main->windowHandle();
    ASSERT_TRUE(window);
    const QPoint at = strip->viewport()->mapTo(F_Main, shown.center());
    QTest::mousePress(window, Qt::LeftButton, {}, at);
    QTest::mouseMove(window, at + QPoint(1, 1));
    QTest::mouseRelease(window, Qt::LeftButton, {}, at + QPoint(1, 1));
    for (int i = 0; i < 10; ++i)
        QTest::qWait(10);

    EXPECT_EQ(pictures().recNo(), row + 1) << "the picture clicked";
    EXPECT_EQ(F_Main->StatusText(3), QStringLiteral("Bild %1 von 4").arg(row + 1));
    EXPECT_EQ(shape(F_Main->IV_Bild->pixmap().toImage()),
        shape(QImage::fromData(pictures().fieldByName(QStringLiteral("B_LORES")).asBytes())))
        << "the preview is the current picture's";
    EXPECT_EQ(strip->currentIndex().row(), row);
    EXPECT_EQ(strip->selectionModel()->selectedIndexes().value(0).row(), row);
    EXPECT_EQ(F_Main->GetPlainKeyWords(storedKeywords(landscape), schema),
        QStringLiteral("Hamburg, Elbe"));
}

// The shape of the mark (a quarter of each side of the picture) as the strip draws it in its
// first row: a turned picture shows a turned mark.
int stripMarkShape(QListView *strip)
{
    const QRect row = strip->visualRect(strip->model()->index(0, strip->modelColumn()));
    const QImage shot = strip->viewport()->grab(row).toImage();
    QRect box;
    for (int y = 0; y < shot.height(); ++y)
        for (int x = 0; x < shot.width(); ++x) {
            const QColor c = shot.pixelColor(x, y);
            if (c.red() > 150 && c.green() < 100 && c.blue() < 100)
                box |= QRect(x, y, 1, 1);
        }
    return box.height() > 0 ? box.width() * 1000 / box.height() : 0;
}

TEST_F(ShownPicture, TheStripShowsATurnedPictureAtOnce)
{
    browse();
    ScriptedDialogs dialogs;
    QListView *strip = F_Main->ImageEnMView1;
    QApplication::processEvents();
    const int before = stripMarkShape(strip);
    ASSERT_GT(before, 1000) << "the first picture is a landscape one";
    F_Main->A_RotateLeftExecute();
    QApplication::processEvents();
    ASSERT_LT(shape(QImage::fromData(pictures().fieldByName(QStringLiteral("B_LORES")).asBytes())),
        1000);
    EXPECT_LT(stripMarkShape(strip), 1000);
    EXPECT_EQ(currentId(), landscape);
}

// --- Where the first key typed on a picture lands --------------------------------------------

TEST_F(ShownPicture, TheFirstKeyTypedOnAPictureLandsAtTheEndOfItsKeywords)
{
    browse();
    ScriptedDialogs dialogs;
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;
    const auto typedAtTheEnd = [&](const char *how) {
        SCOPED_TRACE(how);
        ASSERT_EQ(memo->toPlainText(), QStringLiteral("Hamburg, Hafen"));
        QTest::keyClicks(memo, QStringLiteral(", Kran"));
        EXPECT_EQ(pictures().fieldByName(QStringLiteral("B_KEYWORDS")).asString(),
            QStringLiteral("Hamburg, Hafen, Kran"));
        pictures().cancel();
    };
    typedAtTheEnd("mode opened");
    F_Main->DataSetNext1->trigger();
    typedAtTheEnd("next picture");
    memo->moveCursor(QTextCursor::Start);
    F_Main->DataSetPrior1->trigger();
    typedAtTheEnd("previous picture");
    QListView *strip = F_Main->ImageEnMView1;
    QTest::mouseClick(strip->viewport(), Qt::LeftButton, {},
        strip->visualRect(strip->model()->index(1, strip->modelColumn())).center());
    QApplication::processEvents();
    ASSERT_EQ(pictures().recNo(), 2);
    typedAtTheEnd("picture clicked in the strip");
}

TEST_F(ShownPicture, TheFirstKeyOnANewPictureLandsWhereTheUserClickedAndLineEndsStay)
{
    exec(QStringLiteral("update BILDER set B_KEYWORDS = 'Hamburg' || ascii_char(13) || "
                        "ascii_char(10) || 'Hafen' where B_ID = %1")
             .arg(landscape));
    browse();
    ScriptedDialogs dialogs;
    ASSERT_EQ(storedRegistered(landscape), QStringLiteral("N"));
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;
    ASSERT_EQ(memo->toPlainText(), QStringLiteral("Hamburg\nHafen"));

    // A click behind "Hamburg", then the keys.
    QTextCursor behind(memo->document());
    behind.setPosition(7);
    QTest::mouseClick(
        memo->viewport(), Qt::LeftButton, {}, memo->cursorRect(behind).center() + QPoint(1, 0));
    ASSERT_EQ(memo->textCursor().position(), 7);
    QTest::keyClicks(memo, QStringLiteral(", Elbe"));
    EXPECT_EQ(pictures().fieldByName(QStringLiteral("B_KEYWORDS")).asString(),
        QStringLiteral("Hamburg, Elbe\r\nHafen"));
    F_Main->DataSetNext1->trigger();
    EXPECT_EQ(storedKeywords(landscape), QStringLiteral("Hamburg, Elbe\r\nHafen"));
    EXPECT_EQ(storedRegistered(landscape), QStringLiteral("Y"));
}

// --- Keys typed faster than the program handles them ----------------------------------------

TEST_F(ShownPicture, KeysTypedFasterThanTheirHandlersRunLandInTheirOrder)
{
    browse();
    ScriptedDialogs dialogs;
    // Every line of the debug log lets the screen catch up inside the handler writing it.
    ASSERT_EQ(F_Main->LogMemo1.level(), 2);
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;
    QApplication::setActiveWindow(F_Main);
    memo->setFocus();
    QWindow *window = F_Main->windowHandle();
    ASSERT_TRUE(window);
    const auto typeAtOnce = [&](const QString &text) {
        memo->moveCursor(QTextCursor::End);
        fixtures::queueKeys(window, text);
        for (int i = 0; i < 5; ++i)
            QTest::qWait(5);
    };
    // The first key on a new picture marks it as looked at (and logs that) before it lands.
    typeAtOnce(QStringLiteral(" Test"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Hamburg, Hafen Test"));
    F_Main->DataSetNext1->trigger();
    typeAtOnce(QStringLiteral(" Schnell"));
    EXPECT_EQ(memo->toPlainText(), QStringLiteral("Hamburg, Hafen Schnell"));
    F_Main->DataSetPrior1->trigger();
    EXPECT_EQ(storedKeywords(landscape), QStringLiteral("Hamburg, Hafen Test"));
    EXPECT_EQ(storedKeywords(portrait), QStringLiteral("Hamburg, Hafen Schnell"));
}

// --- How much the keyword memo takes ---------------------------------------------------------

TEST_F(ShownPicture, TheTextViewHoldsTheWholeDocumentAndAFullListSaysSo)
{
    browse();
    ScriptedDialogs dialogs;
    QPlainTextEdit *memo = F_Main->DBM_KeyWord;

    // The text view of a document, typed far beyond the plain list's limit.
    F_Main->A_XMLTransform->trigger();
    F_Main->A_SwitchTextView->trigger();
    const QString evening = QStringLiteral(" und Abend") + QStringLiteral(", Kai").repeated(120);
    typeAfter(QStringLiteral("Hafen"), evening);
    ASSERT_GT(memo->toPlainText().size(), TF_Main::MaxTypedKeywordChars);
    F_Main->DataSetNext1->trigger();
    EXPECT_EQ(F_Main->GetPlainKeyWords(storedKeywords(landscape), schema).trimmed(),
        QStringLiteral("Hamburg, Hafen") + evening);

    // The plain list: filled up to its limit, a key more is refused and the user told why.
    ASSERT_FALSE(F_Main->XMLVisible);
    memo->moveCursor(QTextCursor::End);
    const int room = TF_Main::MaxTypedKeywordChars - int(memo->toPlainText().size());
    memo->textCursor().insertText(QString(room - 1, u'x'));
    QTest::keyClicks(memo, QStringLiteral("yz"));
    EXPECT_EQ(memo->toPlainText().size(), TF_Main::MaxTypedKeywordChars);
    EXPECT_TRUE(memo->toPlainText().endsWith(QStringLiteral("xy")));
    EXPECT_TRUE(QToolTip::isVisible());
    EXPECT_EQ(QToolTip::text(), TF_Main::KeywordLimitText);
    // Pasted text is cut at the limit, with the same hint.
    QToolTip::hideText();
    memo->textCursor().insertText(QStringLiteral(", Pier"));
    QApplication::processEvents();
    EXPECT_EQ(memo->toPlainText().size(), TF_Main::MaxTypedKeywordChars);
    EXPECT_EQ(QToolTip::text(), TF_Main::KeywordLimitText);
    pictures().cancel();
}

// --- The main window's layout over session re-openings --------------------------------------

TEST_F(ShownPicture, ReopeningsLeaveTheMainWindowsLayoutAsItWasAndTheWordsListed)
{
    exec(QStringLiteral("insert into ADDITIONALWORDS (AW_ID, AW_WORD) values "
                        "(gen_id(AW_ID_GEN, 1), 'Kran')"));
    F_Main->User_Allow_AllKeyWords = true;
    browse();
    ScriptedDialogs dialogs;
    TF_AdditionalWords words;
    words.show();
    ASSERT_EQ(words.CurrentWord(), QStringLiteral("Kran"));
    for (const bool structured : { false, true }) {
        SCOPED_TRACE(structured ? "structured keywords" : "plain keywords");
        setup.CB_StrukturierteStichworte->setChecked(structured);
        F_Main->CB_XMLStichworte->setChecked(structured);
        F_Main->FormShow();
        QApplication::processEvents();
        const QRect window = F_Main->geometry();
        const int defaults = F_Main->P_Defaults->height();
        const int vorgaben = F_Main->P_Vorgaben->height();
        EXPECT_GE(vorgaben, F_Main->P_Vorgaben->sizeHint().height()) << "its fields are read";
        for (int i = 0; i < 5; ++i) {
            F_Main->FormShow();
            QApplication::processEvents();
        }
        ASSERT_TRUE(DM->DB_Bild.connected());
        EXPECT_EQ(F_Main->geometry(), window);
        EXPECT_EQ(F_Main->P_Defaults->height(), defaults);
        EXPECT_EQ(F_Main->P_Vorgaben->height(), vorgaben);
        EXPECT_GE(F_Main->E_PicName->height(), F_Main->E_PicName->sizeHint().height());
        EXPECT_EQ(words.CurrentWord(), QStringLiteral("Kran")) << "the shown list read again";
    }
}

// --- A press on the preview ------------------------------------------------------------------

void press(QWidget *target, QPoint at, QEvent::Type type = QEvent::MouseButtonPress,
    Qt::MouseButtons buttons = Qt::LeftButton)
{
    QMouseEvent event(type, QPointF(at), target->mapToGlobal(QPointF(at)),
        type == QEvent::MouseMove ? Qt::NoButton : Qt::LeftButton, buttons, Qt::NoModifier);
    // Delivered as the window system delivers it: an event the target ignores goes on to its
    // parents.
    QApplication::sendEvent(target, &event);
}

TEST_F(ShownPicture, APressOnThePreviewIsTheFirstStepOfADragOrADoubleClick)
{
    TF_HiRes viewer;
    browse();
    // No information box for any of the presses below: that is for a click on the empty client
    // area alone (the window's own test).
    ScriptedDialogs dialogs;
    QLabel *preview = F_Main->IV_Bild;
    const QPoint centre = preview->rect().center();

    // Presses on the preview, the strip and the panels are theirs.
    for (QWidget *target :
        std::initializer_list<QWidget *> { preview, F_Main->ImageEnMView1->viewport(),
            F_Main->P_Stichworte, F_Main->P_Bild, F_Main->P_Rechts, F_Main->Panel_links }) {
        SCOPED_TRACE(target->objectName().toStdString());
        press(target, target->rect().center());
        press(target, target->rect().center(), QEvent::MouseButtonRelease, Qt::NoButton);
    }

    // A double click opens the full-size viewer on the picture.
    dialogs.expectModal(QStringLiteral("TF_HiRes"), [](QDialog *) { return QDialog::Accepted; });
    press(preview, centre);
    press(preview, centre, QEvent::MouseButtonRelease, Qt::NoButton);
    press(preview, centre, QEvent::MouseButtonDblClick);
    press(preview, centre, QEvent::MouseButtonRelease, Qt::NoButton);
    EXPECT_TRUE(dialogs.allAnswered());

    // Pressed and moved, the picture is dragged (onto a personal folder, or out as a file).
    const int drags = fx.countLogLines(QStringLiteral("[M01 0083] Drag&Drop start"));
    press(preview, centre);
    press(preview, centre + QPoint(4, 0), QEvent::MouseMove);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0083] Drag&Drop start")), drags);
    press(preview, centre + QPoint(12, 0), QEvent::MouseMove);
    EXPECT_EQ(fx.countLogLines(QStringLiteral("[M01 0083] Drag&Drop start")), drags + 1);
    press(preview, centre + QPoint(12, 0), QEvent::MouseButtonRelease, Qt::NoButton);
}

} // namespace
