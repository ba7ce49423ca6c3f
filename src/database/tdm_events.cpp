// The data module's handlers of the picture datasets and its smaller dataset events. Through
// them the cursor drives the windows: a new current picture updates the main window, the cache,
// the map and the viewer; before the cursor leaves a picture the viewer's and the XML inspector's
// pending edits are written back, and every post that changes a picture's keyword text rebuilds
// its keyword index.
//
// Without a main window (tools) the handlers leave the display alone; windows outside the data
// module take part through Hooks.
#include "database/tdm.h"

#include "geo/gpxtracks.h"
#include "geo/timezones.h"
#include "keywords/keywordindex.h"
#include "metadata/localedatetime.h"
#include "platform/dialogs/dialogs.h"
#include "platform/log/log.h"
#include "session/session.h"
#include "settings/tf_setup.h"

#include <QFile>
#include <QHash>
#include <QScopedValueRollback>
#include <QSet>
#include <QLocale>

#include <cmath>
#include <utility>

namespace {

int idOf(db::Dataset &DataSet)
{
    return DataSet.fieldByName(QStringLiteral("B_ID")).asInteger();
}

int answerNumber(dialogs::Answer answer)
{
    // The numbers the log has always shown for these answers.
    switch (answer) {
    case dialogs::Answer::Ok:
        return 1;
    case dialogs::Answer::Cancel:
        return 2;
    case dialogs::Answer::Yes:
        return 6;
    case dialogs::Answer::No:
        return 7;
    case dialogs::Answer::YesToAll:
        return 10;
    case dialogs::Answer::Ignore:
        return 5;
    }
    return 0;
}

// Asks a delete question unless "Yes to all" was answered before; true for Yes and Yes to all.
bool confirmDelete(const QString &question, const QString &logLine, bool &yesToAll)
{
    if (yesToAll)
        return true;
    const dialogs::Answer answer = dialogs::MessageDlg(question, dialogs::MsgType::Confirmation,
        dialogs::Buttons::YesNoCancelYesToAll, SessionWindow());
    say(0, logLine + QString::number(answerNumber(answer)));
    if (answer == dialogs::Answer::YesToAll)
        yesToAll = true;
    return answer == dialogs::Answer::Yes || answer == dialogs::Answer::YesToAll;
}

// The post under way when it is an edit: its dataset (null otherwise), the row's id and the
// keyword text as the row stored it before the edit. Posts run on the main thread, one at a time.
struct StoredKeywords
{
    db::Dataset *dataset = nullptr;
    int id = 0;
    QVariant text;
};
StoredKeywords storedKeywords;

} // namespace

void TDM::ConnectEvents()
{
    for (db::Dataset *pictures : { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder,
             &IBDS_BildInsert, &IBDS_BildInOrdner, &IBDS_ParseBilder, &IBQ_GalerieTest }) {
        connect(pictures, &db::Dataset::afterScroll, this, &TDM::IBDS_AlleBilderAfterScroll);
        connect(pictures, &db::Dataset::beforeScroll, this, &TDM::IBDS_AlleBilderBeforeScroll);
        connect(pictures, &db::Dataset::afterOpen, this, &TDM::IBDS_AlleBilderAfterOpen);
        connect(pictures, &db::Dataset::beforeClose, this, &TDM::IBDS_AlleBilderBeforeClose);
        connect(pictures, &db::Dataset::beforePost, this, &TDM::IBDS_AlleBilderBeforePost);
        connect(pictures, &db::Dataset::afterPost, this, &TDM::IBDS_AlleBilderAfterPost);
    }
    for (db::Dataset *pictures : { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder,
             &IBDS_BildInsert, &IBDS_BildInOrdner, &IBDS_SinglePicture, &IBDS_AssortedPic })
        connect(pictures, &db::Dataset::beforePost, this, &TDM::RefuseEmptyPictureRow);
    std::vector<db::Dataset *> checked = ShownPictureDatasets();
    checked.insert(checked.end(), { &IBDS_SinglePicture, &IBDS_AssortedPic, &IBDS_SerienRename });
    for (db::Dataset *pictures : checked)
        pictures->setConflictHandler([this](db::Dataset &dataset, const db::RowConflictError &e) {
            PictureConflict(dataset, e);
        });
    for (db::Dataset *pictures :
        { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder, &IBDS_BildInsert })
        connect(pictures, &db::Dataset::afterDelete, this, &TDM::IBDS_AlleBilderAfterDelete);
    // The folder view's after-edit runs the (empty) after-delete handler.
    connect(&IBDS_BildInOrdner, &db::Dataset::afterEdit, this, &TDM::IBDS_AlleBilderAfterDelete);
    connect(&IBDS_SinglePicture, &db::Dataset::beforeDelete, this,
        &TDM::IBDS_SinglePictureBeforeDelete);
    connect(&IBDS_SinglePicture, &db::Dataset::afterDelete, this, &TDM::IBDS_AlleBilderAfterDelete);
    connect(&IBDS_SinglePicture, &db::Dataset::beforePost, this, &TDM::IBDS_AlleBilderBeforePost);
    connect(&IBDS_SinglePicture, &db::Dataset::afterPost, this, &TDM::IBDS_AlleBilderAfterPost);
    for (db::Dataset *pictures : { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder,
             &IBDS_BildInsert, &IBDS_BildInOrdner })
        connect(pictures, &db::Dataset::beforeDelete, this, &TDM::IBDS_BildInsertBeforeDelete);

    for (db::Dataset *pictures : { &IBDS_AlleBilder, &IBDS_NeueBilder, &IBDS_SuchBilder,
             &IBDS_BildInsert, &IBDS_BildInOrdner, &IBDS_AssortedPic, &IBQ_GalerieTest })
        connect(pictures, &db::Dataset::fieldChanged, this, [this](db::Field field) {
            if (field.name() == QLatin1String("B_REGISTERED"))
                IBQ_AlleBilder_altB_REGISTEREDChange(field);
        });
    m_lastShownPictures = DS_AlleBilder.dataset();
    connect(&DS_AlleBilder, &db::DataSource::datasetChanged, this,
        &TDM::DS_AlleBilderDatasetChange);
    for (db::DataSource *source : { &DS_AlleBilder, &DS_AssortedPic }) {
        connect(source, &db::DataSource::dataChanged, this, &TDM::DS_AlleBilderDataChange);
        connect(source, &db::DataSource::stateChanged, this, &TDM::DS_AlleBilderStateChange);
    }

    connect(
        &IBDS_Stichwortindex, &db::Dataset::afterOpen, this, &TDM::IBDS_StichwortindexAfterOpen);
    connect(&IBDS_Stichwortindex, &db::Dataset::beforeClose, this,
        &TDM::IBDS_StichwortindexBeforeClose);
    connect(&IBDS_B2Swi_SelectBild, &db::Dataset::afterClose, this,
        &TDM::IBDS_B2Swi_SelectBildAfterClose);

    connect(
        &IBDS_AddWordsTree, &db::Dataset::afterScroll, this, &TDM::IBDS_AddWordsTreeAfterScroll);
    connect(
        &IBDS_AddWordsTree, &db::Dataset::beforeScroll, this, &TDM::IBDS_AddWordsTreeBeforeScroll);
    connect(&IBDS_AddWordsTree, &db::Dataset::beforePost, this, &TDM::IBDS_AddWordsTreeBeforePost);
    connect(
        &IBDS_AddWordsTree, &db::Dataset::beforeInsert, this, &TDM::IBDS_AddWordsTreeBeforeInsert);

    connect(&DS_XSD, &db::DataSource::dataChanged, this, &TDM::DS_XSDDataChange);

    // The tracks store UTC; the lists show the computer's local time beside them. A track whose
    // points carry no time has the date value 0 there: no time, an empty cell.
    const std::pair<QString, QString> localTimes[] = {
        { QStringLiteral("MinTimeLocal"), QStringLiteral("MINTIME") },
        { QStringLiteral("MaxTimeLocal"), QStringLiteral("MAXTIME") },
    };
    for (const auto &[name, stored] : localTimes) {
        IBDS_GPSTracks.addCalculatedField(
            name, db::FieldType::String, [stored](db::Dataset &tracks, int row) -> QVariant {
                const QVariant utc = tracks.valueAt(row, tracks.fieldIndex(stored));
                if (utc.isNull() || IsNoTime(utc.toDateTime()))
                    return QVariant();
                // Whole seconds, as the regional date-time text writes them.
                const TDateTime local = UtcToLocal(toTDateTime(utc.toDateTime()));
                return LocaleDateTimeToString(
                    fromTDateTime(std::round(local * 86400.0) / 86400.0), QLocale());
            });
    }
}

void TDM::IBDS_AlleBilderAfterScroll(db::Dataset *)
{
    // A closed dataset has no row to show; the state-change handler has switched the picture
    // actions off for it.
    db::Dataset *pictures = DS_AlleBilder.dataset();
    if (!pictures || !pictures->active())
        return;
    const QScopedValueRollback handling(m_scrollHandlers, m_scrollHandlers + 1);
    ShowPictureRow(*pictures, true);
}

void TDM::ShowPictureRow(db::Dataset &ds, bool Moved)
{
    TSession *main = CurrentSession;
    const int id = idOf(ds);
    if (Moved)
        say(2,
            QStringLiteral("[M02 0009] IBDS_AlleBilderAfterScroll - LoRes Bild laden ID: ")
                + QString::number(id));
    const db::Field dirId = ds.fieldByName(QStringLiteral("B_DIR_ID"));
    if (!IBDS_Dirs.active())
        IBDS_Dirs.open();
    const bool dirFound
        = !dirId.isNull() && IBDS_Dirs.locate(QStringLiteral("DIR_ID"), dirId.value());
    const db::Field latitude = ds.fieldByName(QStringLiteral("B_LATITUDE"));
    const db::Field longitude = ds.fieldByName(QStringLiteral("B_LONGITUDE"));

    if (main) {
        PictureRowDisplay row;
        const QString creator = ds.fieldByName(QStringLiteral("B_CREATEUSER")).asString();
        row.Deletable = !ds.isEmpty()
            && (main->User_Allow_EraseAll
                || (main->User_Allow_Erase && main->User_Name.toUpper() == creator));
        row.HasPosition = !latitude.isNull() || !longitude.isNull();
        main->rotation = ds.fieldByName(QStringLiteral("B_ROTATION")).asInteger();

        const db::Field fileSize = ds.fieldByName(QStringLiteral("B_FILESIZE"));
        row.HiResSize = fileSize.asString();
        if (Hooks.FilesizeToString) {
            row.LoResSize = Hooks.FilesizeToString(
                ds.fieldByName(QStringLiteral("B_LORES")).asBytes().size());
            if (Hooks.SetInfoLoResSize)
                Hooks.SetInfoLoResSize(*row.LoResSize);
            // The original's size is read as the preview's is, not as a bare byte count.
            if (!fileSize.isNull())
                row.HiResSize = Hooks.FilesizeToString(fileSize.asInt64());
        }

        const bool erased = dirFound
            && IBDS_Dirs.fieldByName(QStringLiteral("DIR_ERASED")).asString() == QLatin1String("Y");
        row.ArchiveStatus = erased ? QStringLiteral("gelöscht") : QStringLiteral("verfügbar");
        if (CurrentPictureArchived())
            row.ArchiveStatus += QStringLiteral(" / ") + QStringLiteral("archiviert");
        // A list without rows shows no picture: no sizes, no archive state.
        if (ds.isEmpty())
            row = PictureRowDisplay { .LoResSize = QString() };
        main->ShowPictureRow(row);
    }

    if (Moved && !ds.isEmpty() && Hooks.DoCaching && Hooks.FillCache && Hooks.DoCaching()) {
        // The neighbour is read from the fetched rows (one more is fetched when the current row
        // is the last one read), never by moving there: the cursor, its end marks and the bound
        // controls stay as they are, so a caller walking the rows up to eof ends there.
        int nextId = id;
        const int row = ds.currentRow();
        if (row >= 0) {
            if (row + 1 >= ds.recordCount() && !ds.allFetched())
                ds.fetchRows(1);
            const int neighbour = row + 1 < ds.recordCount() ? row + 1 : row - 1;
            if (neighbour >= 0)
                nextId = ds.valueAt(neighbour, ds.fieldIndex(QStringLiteral("B_ID"))).toInt();
        }
        Hooks.FillCache(id, nextId);
    }

    if (Hooks.MapVisible && Hooks.MapVisible()) {
        // A picture with only one coordinate has no position: it shows the panel and leaves
        // map and marker where they were, rather than placing it at 0.
        const bool noGeodata = latitude.isNull() || longitude.isNull();
        if (Hooks.ShowNoGeoDataPanel)
            Hooks.ShowNoGeoDataPanel(noGeodata);
        if (!noGeodata && Hooks.SetNewPosition)
            Hooks.SetNewPosition(latitude.asDouble(), longitude.asDouble());
    }

    const db::Field fileType = ds.fieldByName(QStringLiteral("B_DATEITYP"));
    const int type = fileType.asInteger();
    if (Moved && Hooks.HiResVisible && Hooks.HiResVisible() && Hooks.HiResLastPicture
        && Hooks.HiResLastPicture() != id && Hooks.LoadHiRes) {
        // A text card has no original to look for (nor a search window to offer): the viewer
        // passes over it.
        if (!fileType.isNull() && type != 0 && type != 2 && type != 3) {
            Hooks.LoadHiRes(QString(), id);
        } else if (Hooks.ThisPictureName) {
            QString fileName;
            if (Hooks.ThisPictureName(fileName))
                Hooks.LoadHiRes(fileName, id);
        }
    }

    if (!fileType.isNull() && type != 0 && type != 2 && type != 3) {
        if (main)
            main->ShowTextCard(ds.fieldByName(QStringLiteral("B_LORES")).asString());
        if (Moved)
            say(2,
                QStringLiteral("[M02 0010] Datei geladen - Datei ist kein Bild ID: ")
                    + QString::number(id));
    } else {
        if (main)
            main->ShowPreview();
        // A list without rows has no picture to act on: the preview's actions stay off with the
        // other picture actions until rows are on show again.
        if (main && ds.isEmpty()) {
            Menu_disabled = true;
            main->EnablePictureActions(false);
            main->DisablePictureRowActions();
        }
        if (Moved)
            say(2,
                QStringLiteral("[M02 0011] Datei geladen - Datei ist Bild ID: ")
                    + QString::number(id));
    }

    if (!main)
        return;
    if (Moved) {
        main->Akt_Bild = ds.recNo();
        // The imported pictures are exactly the rows appended since the dataset opened, all of
        // them in its buffer: their count grows with every import and is read here.
        if (&ds == &IBDS_BildInsert)
            main->Ges_Bilder = ds.recordCount();
        main->ShowPicturePosition();
        if (Hooks.ShowHiResPosition)
            Hooks.ShowHiResPosition(main->Akt_Bild, main->Ges_Bilder);
    }

    const QString keywords = ds.fieldByName(QStringLiteral("B_KEYWORDS")).asString();
    const int schemaId = ds.fieldByName(QStringLiteral("B_XS_ID")).asInteger();
    if (!Moved) {
        // A stored row shows its keywords anew only when they are no longer what is shown, and
        // never over a document the user is editing in the inspector.
        const bool unchanged = m_shownKeywords.id == id && m_shownKeywords.text == keywords
            && m_shownKeywords.schema == schemaId;
        const bool editingDocument = main->XMLVisible
            && (main->XMLChanged || (Hooks.XMLInspectorModified && Hooks.XMLInspectorModified()));
        if (unchanged || editingDocument)
            return;
    }
    m_shownKeywords = { id, keywords, schemaId };
    if (main->CheckXML(keywords, schemaId)) {
        QString schema;
        if (IBDS_CurrentXSD.active() && !IBDS_CurrentXSD.isEmpty()
            && IBDS_CurrentXSD.fieldByName(QStringLiteral("XS_ID")).asInteger() != 0)
            schema = IBDS_CurrentXSD.fieldByName(QStringLiteral("XS_SCHEMA")).asString();
        else if (Hooks.XmlToXsd)
            schema = Hooks.XmlToXsd(keywords);
        if (Hooks.ShowXMLInspector)
            Hooks.ShowXMLInspector(schema, keywords);
        main->ShowXMLKeywords();
    } else {
        main->ShowPlainKeywords();
    }
}

void TDM::IBDS_AlleBilderBeforeScroll(db::Dataset *DataSet)
{
    if (DataSet->active() && !DataSet->isEmpty())
        say(2,
            QStringLiteral("[M02 0035] Bilder BeforeScroll ")
                + DataSet->fieldByName(QStringLiteral("B_ID")).asString());
    {
        // The row is left: the after-scroll handler shows the next one.
        const QScopedValueRollback handling(m_scrollHandlers, m_scrollHandlers + 1);
        PostPictureRow(*DataSet);
    }
    LeaveShownVideo();
}

void TDM::LeaveShownVideo()
{
    if (Hooks.HiResVisible && Hooks.HiResVisible() && Hooks.StopVideo)
        Hooks.StopVideo();
}

namespace {

bool editing(const db::Dataset &DataSet)
{
    return DataSet.state() == db::Dataset::Edit || DataSet.state() == db::Dataset::Insert;
}

void editRow(db::Dataset &DataSet)
{
    if (!editing(DataSet))
        DataSet.edit();
}

} // namespace

bool TDM::ShowsPictureRow(const db::Dataset &DataSet) const
{
    // The windows show the row of the shared data source; another dataset walked meanwhile (a
    // folder list, the keyword analysis) must not receive that picture's document.
    return &DataSet == DS_AlleBilder.dataset() && DataSet.active() && !DataSet.isEmpty();
}

void TDM::WriteShownDocument(db::Dataset &DataSet)
{
    if (!ShowsPictureRow(DataSet) || !CurrentSession || !CurrentSession->XMLVisible
        || !Hooks.XMLInspectorDocument
        || !(CurrentSession->XMLChanged
            || (Hooks.XMLInspectorModified && Hooks.XMLInspectorModified())))
        return;
    // An inspector without a document has nothing to give: the row keeps its text.
    const QString document = Hooks.XMLInspectorDocument();
    if (!document.isEmpty()) {
        editRow(DataSet);
        DataSet.fieldByName(QStringLiteral("B_KEYWORDS")).setString(document);
    }
    CurrentSession->XMLChanged = false;
}

void TDM::PostPictureRow(db::Dataset &DataSet)
{
    if (!DataSet.active())
        return;
    if (ShowsPictureRow(DataSet) && Hooks.HiResNewRotation && Hooks.HiResNewRotation()
        && Hooks.LoResNeu && F_Setup && F_Setup->CB_ManuellesDrehen->isChecked()) {
        editRow(DataSet);
        Hooks.LoResNeu(DataSet);
    }
    WriteShownDocument(DataSet);
    if (editing(DataSet))
        DataSet.post();
}

void TDM::IBDS_AlleBilderAfterOpen(db::Dataset *DataSet)
{
    if (!IBDS_B2Swi_SelectBild.active())
        IBDS_B2Swi_SelectBild.open();
    if (!IBDS_CurrentXSD.active())
        IBDS_CurrentXSD.open();
    // Opening a dataset with rows scrolls to the first one by itself; only an empty one needs
    // the display brought in line here, so the handler runs once per open.
    if (DataSet->isEmpty())
        IBDS_AlleBilderAfterScroll(DataSet);
}

void TDM::IBDS_AlleBilderBeforeClose(db::Dataset *)
{
    if (IBDS_B2Swi_SelectBild.active())
        IBDS_B2Swi_SelectBild.close();
    if (IBDS_CurrentXSD.active())
        IBDS_CurrentXSD.close();
}

void TDM::IBDS_AlleBilderAfterPost(db::Dataset *DataSet)
{
    // An edit that keeps the keyword text (a position, a name, a quality mark) leaves the
    // picture's words and links as they are: rebuilding them would read and write the index
    // for nothing.
    const StoredKeywords stored = std::exchange(storedKeywords, {});
    const int id = idOf(*DataSet);
    if (stored.dataset == DataSet && stored.id == id
        && stored.text == DataSet->fieldByName(QStringLiteral("B_KEYWORDS")).value()) {
        T_Bild.commitRetaining();
    } else {
        const QString keywords = DataSet->fieldByName(QStringLiteral("B_KEYWORDS")).asString();
        say(2,
            QStringLiteral("[M02 0032] Stichwortindex bearbeiten +") + keywords.left(20)
                + QStringLiteral("...."));
        AddStichwortIndex(keywords, id);
        say(2,
            QStringLiteral("[M02 0033] Stichwortindex bearbeitet für BildID: ")
                + QString::number(id));
        T_Bild.commitRetaining();
    }
    PictureRowsStored({ id }, DataSet);
}

void TDM::PictureRowsStored(const QList<int> &Ids, db::Dataset *Through)
{
    if (Ids.isEmpty())
        return;
    // Saving a list's pending edit below posts again, which reports itself here: that row
    // was posted through its own list, and what the other lists hold of it is read with the
    // rest.
    if (!m_rereading) {
        const QScopedValueRollback rereading(m_rereading, true);
        for (db::Dataset *list : ShownPictureDatasets()) {
            if (list != Through && list->active())
                RereadPictureRows(*list, Ids);
        }
    }
    db::Dataset *shown = DS_AlleBilder.dataset();
    if (shown && m_scrollHandlers == 0 && ShowsPictureRow(*shown) && Ids.contains(idOf(*shown)))
        ShowPictureRow(*shown, false);
    Q_EMIT PictureRowsChanged(Ids);
}

void TDM::PictureRowsDeleted(const QList<int> &Ids, db::Dataset *Through)
{
    if (Ids.isEmpty())
        return;
    QVariantList keys;
    for (const int id : Ids)
        keys << id;
    db::Dataset *shown = DS_AlleBilder.dataset();
    // Besides the lists the windows show: the gallery's source, the lookup and the versions of
    // the current picture hold picture rows too.
    std::vector<db::Dataset *> lists = ShownPictureDatasets();
    lists.insert(lists.end(), { &IBQ_GalerieTest, &IBDS_SinglePicture, &IBDS_AssortedPic });
    for (db::Dataset *list : lists) {
        if (list == Through || !list->active() || list->fieldIndex(QStringLiteral("B_ID")) < 0)
            continue;
        if (list != shown) {
            // Quietly: the windows show another list.
            const db::Dataset::EventBlocker quiet(
                list, { db::Dataset::BeforeScroll, db::Dataset::AfterScroll });
            list->forgetRows(QStringLiteral("B_ID"), keys);
            continue;
        }
        // A document being edited in the inspector belongs to the row: it is told with the
        // rest of the edit instead of going with the picture unseen.
        if (ShowsPictureRow(*list) && Ids.contains(idOf(*list))) {
            WriteShownDocument(*list);
            LeaveShownVideo();
        }
        list->forgetRows(QStringLiteral("B_ID"), keys);
        if (!CurrentSession || DS_AlleBilder.dataset() != list || !list->active())
            continue;
        // Rows read whole are their own count; otherwise the deleted picture may be among the
        // rows not read yet, and only the catalogue knows how many are left.
        if (list->allFetched())
            CurrentSession->ShowPicturePosition();
        else
            CurrentSession->SetPictureCount(*list, DataSetCountRecords(*list));
    }
    Q_EMIT PictureRowsChanged(Ids);
}

void TDM::RereadPictureRows(db::Dataset &List, const QList<int> &Ids)
{
    const int idField = List.fieldIndex(QStringLiteral("B_ID"));
    if (idField < 0)
        return;
    // Only rows already read can be stale; the others are read as stored when they come.
    const QSet<int> wanted(Ids.cbegin(), Ids.cend());
    QList<int> rows;
    for (int row = 0; row < List.recordCount(); ++row) {
        const QVariant id = List.valueAt(row, idField);
        if (!id.isNull() && wanted.contains(id.toInt()))
            rows << row;
    }
    if (rows.isEmpty())
        return;
    if (List.state() == db::Dataset::Edit || List.state() == db::Dataset::Insert) {
        // What the user changed in the list's current row is saved first, as leaving it would
        // save it; when it cannot be saved, the list stays as it is and keeps the change.
        try {
            PostPictureRow(List);
        } catch (const std::exception &e) {
            say(0,
                QStringLiteral("[E02 0044] Bildliste nicht neu gelesen, offene Änderung: ")
                    + QString::fromUtf8(e.what()));
            return;
        }
    }
    // Quietly: each move would show its picture in the windows and read its details.
    const int current = List.currentRow();
    const db::Dataset::EventBlocker quiet(
        &List, { db::Dataset::BeforeScroll, db::Dataset::AfterScroll });
    List.disableControls();
    struct ControlsBack
    {
        db::Dataset &list;
        ~ControlsBack() { list.enableControls(); }
    } controlsBack { List };
    for (const int row : std::as_const(rows)) {
        try {
            List.setRecNo(row + 1);
            List.refresh();
        } catch (const std::exception &e) {
            // A row deleted meanwhile keeps what it showed until the list is read again.
            say(2, QStringLiteral("[W02 0045] Bild nicht neu gelesen: ") + QString::fromUtf8(e.what()));
        }
    }
    if (current >= 0)
        List.setRecNo(current + 1);
}

void TDM::DS_AlleBilderDatasetChange()
{
    db::Dataset *shown = DS_AlleBilder.dataset();
    if (!shown || shown == std::exchange(m_lastShownPictures, shown))
        return;
    // A dataset bound before it opens is shown by its own open.
    if (shown->active())
        IBDS_AlleBilderAfterScroll(shown);
}

// Notes the keyword text the row held before the edit, so that the after-post handler can tell
// whether there is an index to rebuild.
void TDM::IBDS_AlleBilderBeforePost(db::Dataset *DataSet)
{
    storedKeywords = {};
    if (DataSet->state() != db::Dataset::Edit)
        return;
    const db::Field keywords = DataSet->findField(QStringLiteral("B_KEYWORDS"));
    if (keywords.isValid())
        storedKeywords = { DataSet, idOf(*DataSet), keywords.oldValue() };
}

QString PictureRowsByImportOnlyText()
{
    return QStringLiteral("Neue Bilder kommen nur über einen Import in den Katalog (Menü "
                          "„Datei“). Ein leerer Datensatz wird nicht angelegt.");
}

void TDM::RefuseEmptyPictureRow(db::Dataset *DataSet)
{
    if (DataSet->state() != db::Dataset::Insert)
        return;
    const db::Field file = DataSet->findField(QStringLiteral("B_FILENAME"));
    if (file.isValid() && !file.asString().trimmed().isEmpty())
        return;
    DataSet->cancel();
    say(1, QStringLiteral("[W02 0043] Bilddatensatz ohne Datei nicht gespeichert"));
    dialogs::MessageDlg(PictureRowsByImportOnlyText(), dialogs::MsgType::Information,
        dialogs::Buttons::Ok, SessionWindow());
    throw db::Abort();
}

namespace {

QString pictureFieldLabel(const QString &field)
{
    static const QHash<QString, QString> labels {
        { QStringLiteral("B_KEYWORDS"), QStringLiteral("Stichworte") },
        { QStringLiteral("B_PICTURENAME"), QStringLiteral("Bildname") },
        { QStringLiteral("B_BILDSERIE"), QStringLiteral("Bildserie") },
        { QStringLiteral("B_PICTUREDATE"), QStringLiteral("Bilddatum") },
        { QStringLiteral("B_QUALITY"), QStringLiteral("Qualität") },
        { QStringLiteral("B_LATITUDE"), QStringLiteral("Breite") },
        { QStringLiteral("B_LONGITUDE"), QStringLiteral("Länge") },
        { QStringLiteral("B_ALTITUDE"), QStringLiteral("Höhe") },
        { QStringLiteral("B_ROTATION"), QStringLiteral("Drehung") },
        { QStringLiteral("B_TEXT"), QStringLiteral("Text") },
    };
    return labels.value(field.toUpper(), field);
}

} // namespace

QString PictureConflictMessage(const db::RowConflictError &Error)
{
    QString text;
    switch (Error.kind()) {
    case db::RowConflictError::Deleted:
        text = QStringLiteral("Das Bild wurde an einem anderen Arbeitsplatz gelöscht und ist "
                              "nicht mehr in der Liste. Die Änderung wurde nicht gespeichert.");
        break;
    case db::RowConflictError::Forgotten:
        text = QStringLiteral("Das Bild wurde an diesem Arbeitsplatz gelöscht, während es hier "
                              "bearbeitet wurde, und ist nicht mehr in der Liste. Die Änderung "
                              "wurde nicht gespeichert.");
        break;
    case db::RowConflictError::Changed:
        text = QStringLiteral("Das Bild wurde an einem anderen Arbeitsplatz geändert. Es wird "
                              "jetzt so gezeigt, wie es im Katalog steht; die Änderung wurde "
                              "nicht gespeichert.");
        break;
    }
    QStringList entered;
    for (const db::RowConflictError::Entry &entry : Error.entered()) {
        if (!entry.text.isEmpty())
            entered << pictureFieldLabel(entry.field) + QStringLiteral(": ") + entry.text;
    }
    if (!entered.isEmpty())
        text += QStringLiteral("\n\nIhre Eingabe:\n") + entered.join(QLatin1Char('\n'));
    return text;
}

void TDM::PictureConflict(db::Dataset &, const db::RowConflictError &Error)
{
    const char *line = Error.kind() == db::RowConflictError::Deleted
        ? "[E02 0020] Bild an anderem Arbeitsplatz gelöscht: "
        : Error.kind() == db::RowConflictError::Forgotten
        ? "[E02 0046] Bild in anderer Liste gelöscht, Änderung verworfen: "
        : "[E02 0021] Bild an anderem Arbeitsplatz geändert: ";
    say(0, QString::fromUtf8(line) + Error.message());
    dialogs::MessageDlg(PictureConflictMessage(Error), dialogs::MsgType::Warning,
        dialogs::Buttons::Ok, SessionWindow());
}

void TDM::IBDS_AlleBilderAfterDelete(db::Dataset *DataSet)
{
    if (m_pendingDelete.dataset != DataSet || m_pendingDelete.id == 0)
        return;
    const PendingDelete done = m_pendingDelete;
    m_pendingDelete = {};
    // The versions of the deleted picture become main pictures in the same step: no list
    // would show them again otherwise.
    db::Query unlink(&DB_Bild, &T_Bild);
    unlink.setSql(QStringLiteral("update BILDER set B_PARENT_ID = null where B_PARENT_ID = :ID"));
    unlink.paramByName(QStringLiteral("ID")).setInteger(done.id);
    unlink.execQuery();
    unlink.close();
    T_Bild.commitRetaining();
    // Only a delete that is committed takes the original with it.
    if (!done.file.isEmpty() && QFile::remove(done.file))
        say(0, QStringLiteral("[M01 0066] HiRes gelöscht:") + done.file);
    if (done.wasNew && CurrentSession) {
        --CurrentSession->neueBilder;
        CurrentSession->ShowNewPicturesCount();
    }
    PictureRowsDeleted({ done.id }, DataSet);
}

void TDM::IBDS_SinglePictureBeforeDelete(db::Dataset *DataSet)
{
    m_pendingDelete = pendingDeleteOf(*DataSet);
    say(0,
        QStringLiteral("[M01 0065] Bild löschen Bild ID: ") + QString::number(m_pendingDelete.id));
}

TDM::PendingDelete TDM::pendingDeleteOf(db::Dataset &DataSet)
{
    PendingDelete pending;
    pending.dataset = &DataSet;
    pending.id = DataSet.fieldByName(QStringLiteral("B_ID")).asInteger();
    pending.wasNew
        = DataSet.fieldByName(QStringLiteral("B_REGISTERED")).asString() != QLatin1String("Y");
    return pending;
}

void TDM::ClearPendingDelete()
{
    m_pendingDelete = {};
}

void TDM::IBDS_BildInsertBeforeDelete(db::Dataset *DataSet)
{
    m_pendingDelete = {};
    // The folder view removes only the folder entry: the picture and its file stay, so it asks
    // about the folder alone.
    if (DataSet == &IBDS_BildInOrdner) {
        if (dialogs::MessageDlg(QStringLiteral("Bild aus dem Ordner entfernen?"),
                dialogs::MsgType::Confirmation, dialogs::Buttons::YesNo, SessionWindow())
            != dialogs::Answer::Yes)
            throw db::Abort();
        return;
    }
    bool noFlag = false;
    bool &yesToAll = CurrentSession ? CurrentSession->DeleteYesToAll : noFlag;
    if (!confirmDelete(QStringLiteral("Bild(er) werden aus der !Datenbank! gelöscht"),
            QStringLiteral("[M01 00xx] Bestätigung Bild löschen= "), yesToAll))
        throw db::Abort();
    say(0,
        QStringLiteral("[M01 0065] Bild löschen Bild ID: ")
            + DataSet->fieldByName(QStringLiteral("B_ID")).asString());

    m_pendingDelete = pendingDeleteOf(*DataSet);
    if (!Hooks.ThisPictureArchived || !Hooks.ThisPictureArchived() || !Hooks.ThisPictureName)
        return;
    bool noFlagHiRes = false;
    bool &yesToAllHiRes = CurrentSession ? CurrentSession->DeleteYesToAllHiRes : noFlagHiRes;
    if (!confirmDelete(QStringLiteral("Originalbild(er) ebenfalls löschen"),
            QStringLiteral("[M01 00xx] Bestätigung HiRes vom Bild löschen= "), yesToAllHiRes))
        return;
    QString fileName;
    if (Hooks.ThisPictureName(fileName))
        m_pendingDelete.file = fileName;
}

void TDM::IBQ_AlleBilder_altB_REGISTEREDChange(db::Field Sender)
{
    if (!CurrentSession)
        return;
    if (Sender.asString() == QLatin1String("Y")) {
        --CurrentSession->neueBilder;
        say(2, QStringLiteral("[M02 0014] Anzahl neue Bilder -1"));
    } else {
        ++CurrentSession->neueBilder;
        say(2, QStringLiteral("[M02 0014] Anzahl neue Bilder +1"));
    }
    CurrentSession->ShowNewPicturesCount();
    if (db::Dataset *pictures = DS_AlleBilder.dataset())
        say(1,
            QStringLiteral("[M02 0017] Bild ID: ")
                + pictures->fieldByName(QStringLiteral("B_ID")).asString()
                + QStringLiteral(" verschlagwortet"));
    CurrentSession->RefreshDisplay();
}

namespace {

// A data source reports its dataset's close as a change too; what a close reports never opens
// anything (the connection may be going away).
bool reportsOpenDataset(db::DataSource *source, const db::Connection &connection)
{
    db::Dataset *dataset = source ? source->dataset() : nullptr;
    return dataset && dataset->active() && connection.connected();
}

} // namespace

void TDM::DS_AlleBilderDataChange(db::DataSource *Sender)
{
    if (!IBDS_AssortedPic.active() && reportsOpenDataset(Sender, DB_Bild))
        IBDS_AssortedPic.open();
}

void TDM::DS_AlleBilderStateChange(db::DataSource *Sender)
{
    db::Dataset *pictures = DS_AlleBilder.dataset();
    // With no picture list open the actions stay off, whichever of the data sources reports
    // (the versions close after the pictures and must not switch them on again); an open list
    // without a row (a search that found nothing) has no picture to act on either.
    const bool open = pictures && pictures->active();
    if (!open || (pictures->state() == db::Dataset::Browse && pictures->isEmpty())) {
        if (!Menu_disabled) {
            Menu_disabled = true;
            if (CurrentSession) {
                CurrentSession->EnablePictureActions(false);
                CurrentSession->DisablePictureRowActions();
            }
        }
        if (!open)
            return;
    } else if (Menu_disabled) {
        Menu_disabled = false;
        // The delete and XML actions are left to the after-scroll handler.
        if (CurrentSession)
            CurrentSession->EnablePictureActions(true);
    }
    if (!IBDS_ZeigeMedien.active() && reportsOpenDataset(Sender, DB_Bild))
        IBDS_ZeigeMedien.open();
}

void TDM::IBDS_StichwortindexAfterOpen(db::Dataset *)
{
    if (!IBQ_B2Swi_SelectWort.active())
        IBQ_B2Swi_SelectWort.open();
}

void TDM::IBDS_StichwortindexBeforeClose(db::Dataset *)
{
    if (IBQ_B2Swi_SelectWort.active())
        IBQ_B2Swi_SelectWort.close();
}

void TDM::IBDS_B2Swi_SelectBildAfterClose(db::Dataset *)
{
    say(2, QStringLiteral("[M02 0034] IBDS B2Swi_SelectBild geschlossen"));
}

void TDM::IBDS_AddWordsTreeAfterScroll(db::Dataset *DataSet)
{
    if (DataSet->state() != db::Dataset::Browse || !Hooks.LoadKeywordTrees)
        return;
    const db::Field tree = DataSet->fieldByName(QStringLiteral("KWT_TREE"));
    if (DataSet->isEmpty() || tree.isNull()) {
        Hooks.LoadKeywordTrees(nullptr);
    } else {
        const QByteArray stream = tree.asBytes();
        Hooks.LoadKeywordTrees(&stream);
    }
    if (CurrentSession)
        CurrentSession->KeyWordTreeChanged = false;
}

void TDM::IBDS_AddWordsTreeBeforeScroll(db::Dataset *)
{
    if (Hooks.SaveKeywordTreeChecks)
        Hooks.SaveKeywordTreeChecks();
}

void TDM::IBDS_AddWordsTreeBeforePost(db::Dataset *DataSet)
{
    if (Hooks.KeywordTreeStream)
        DataSet->fieldByName(QStringLiteral("KWT_TREE")).setBytes(Hooks.KeywordTreeStream());
}

void TDM::IBDS_AddWordsTreeBeforeInsert(db::Dataset *)
{
    if (Hooks.NewKeywordTree)
        Hooks.NewKeywordTree();
}

void TDM::DS_XSDDataChange(db::DataSource *)
{
    if (Hooks.XSDEditVisible && Hooks.XSDEditVisible() && Hooks.A_XSDRefreshExecute)
        Hooks.A_XSDRefreshExecute();
}
