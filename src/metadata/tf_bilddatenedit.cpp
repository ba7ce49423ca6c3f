/*
 * Binds the current picture row of DM's DS_AlleBilder to editable and read-only controls and fills
 * the lookup controls that no field link covers. FormCreate wires the links and signals once.
 * FormShow reloads the user groups, applies the session's rights and refreshes the lookups, and
 * data changes refresh them again while the dialog is visible. The two combo boxes write through
 * writeField, which only puts the row into edit state and sets the column.
 */
#include "metadata/tf_bilddatenedit.h"

#include "controls/formplacement.h"
#include "database/tdm.h"
#include "platform/db/fieldlink.h"
#include "platform/log/log.h"
#include "session/session.h"

#include <QHideEvent>
#include <QShowEvent>
#include <QSignalBlocker>

TF_BildDatenEdit *F_BildDatenEdit = nullptr;

namespace {

const QString kSection = QStringLiteral("TF_BildDatenEdit");
const int kTurns[] = { 0, 90, 180, 270 };

// The current picture dataset, or nullptr when DM is missing or the dataset is closed or empty, so
// callers need only one null check before reading a row.
db::Dataset *pictures()
{
    db::Dataset *ds = DM ? DM->DS_AlleBilder.dataset() : nullptr;
    return ds && ds->active() && !ds->isEmpty() ? ds : nullptr;
}

// The text of column show of the row of dataset whose column key holds value.
QString lookup(db::Dataset &dataset, const char *key, const QVariant &value, const char *show)
{
    // A closed dataset or a null key gives an empty text without touching the dataset.
    if (!dataset.active() || value.isNull())
        return {};
    // All rows are fetched first so the loop over recordCount sees the whole table, not only the
    // rows loaded so far.
    dataset.fetchAll();
    const int keyField = dataset.fieldIndex(QLatin1String(key));
    const int showField = dataset.fieldIndex(QLatin1String(show));
    for (int row = 0; row < dataset.recordCount(); ++row) {
        // Keys compare as 64-bit integers, and the first match wins; no match gives an empty text.
        if (dataset.valueAt(row, keyField).toLongLong() == value.toLongLong())
            return dataset.stringAt(row, showField);
    }
    return {};
}

} // namespace

TF_BildDatenEdit::TF_BildDatenEdit(QWidget *parent)
    : QDialog(parent)
{
    setupUi(this);
    setObjectName(QStringLiteral("F_BildDatenEdit"));
    FormCreate();
    if (!F_BildDatenEdit)
        F_BildDatenEdit = this;
}

TF_BildDatenEdit::~TF_BildDatenEdit()
{
    if (F_BildDatenEdit == this)
        F_BildDatenEdit = nullptr;
}

void TF_BildDatenEdit::FormCreate()
{
    connect(BitBtn1, &QPushButton::clicked, this, &TF_BildDatenEdit::BitBtn1Click);
    for (const int turn : kTurns)
        DBDrehung->addItem(QString::number(turn), turn);
    DBAltPfad->setLineWrapMode(QPlainTextEdit::NoWrap);
    if (!DM)
        return;
    db::DataSource *source = &DM->DS_AlleBilder;
    // Editable links are kept in m_links so ApplyRights can switch them between read-only and
    // editable.
    const auto line = [&](QLineEdit *edit, const char *field) {
        m_links << new db::LineEditLink(edit, source, QString::fromLatin1(field));
    };
    line(DBGruppe1, "B_GROUP1");
    line(DBGruppe2, "B_GROUP2");
    line(DBGruppe3, "B_GROUP3");
    line(DBStatus, "B_STATE");
    line(DBBildname, "B_PICTURENAME");
    line(DBBildserie, "B_BILDSERIE");
    m_links << new db::DateTimeEditLink(DBDatum, source, QStringLiteral("B_PICTUREDATE"));
    m_links << new db::MemoLink(DBStichworte, source, QStringLiteral("B_KEYWORDS"));
    m_links << new db::MemoLink(DBAltPfad, source, QStringLiteral("B_ALTERNATIVEFILEPATH"));
    // These links are not kept in m_links, so ApplyRights never touches them and they stay
    // read-only for every user.
    const auto readOnly = [&](QWidget *w, const char *field) {
        db::FieldLink *link = nullptr;
        if (auto *edit = qobject_cast<QLineEdit *>(w))
            link = new db::LineEditLink(edit, source, QString::fromLatin1(field));
        else if (auto *box = qobject_cast<QCheckBox *>(w))
            link = new db::CheckBoxLink(box, source, QString::fromLatin1(field));
        if (link)
            link->setReadOnly(true);
    };
    readOnly(DBDateiname, "B_FILENAME");
    readOnly(DBID, "B_ID");
    readOnly(DBGroesse, "B_FILESIZE");
    readOnly(DBCreateUser, "B_CREATEUSER");
    readOnly(DBCreateDate, "B_CREATEDATE");
    readOnly(DBChangeUser, "B_CHANGEUSER");
    readOnly(DBChangeDate, "B_CHANGEDATE");
    // "archiviert?" says what the main window's "archiviert" says: the picture has a row on a
    // backup medium (B_ARCHIVED is written by nothing). It only shows.
    DBArchiviert->setAttribute(Qt::WA_TransparentForMouseEvents);
    DBArchiviert->setFocusPolicy(Qt::NoFocus);
    // The archived box is refreshed whenever the media rows change or their dataset changes state.
    connect(&DM->DS_ZeigeMedien, &db::DataSource::dataChanged, this, [this] { ShowArchived(); });
    connect(&DM->DS_ZeigeMedien, &db::DataSource::stateChanged, this, [this] { ShowArchived(); });
    // Maps the column's text values N and Y onto the box; kept out of m_links, it stays read-only
    // whatever the rights.
    auto *fresh = new db::CheckBoxLink(
        DBNeu, source, QStringLiteral("B_REGISTERED"), QStringLiteral("N"), QStringLiteral("Y"));
    fresh->setReadOnly(true);

    connect(source, &db::DataSource::dataChanged, this, [this] { ShowLookups(); });
    connect(source, &db::DataSource::datasetChanged, this, [this] { ShowLookups(); });
    // activated is emitted only for a choice by the user, not by setCurrentIndex, so the refreshes
    // in ShowLookups never write back into the row.
    connect(DBDrehung, &QComboBox::activated, this,
        [this](int index) { writeField(QStringLiteral("B_ROTATION"), DBDrehung->itemData(index)); });
    connect(DBGruppe, &QComboBox::activated, this,
        [this](int index) { writeField(QStringLiteral("B_USERGROUP_ID"), DBGruppe->itemData(index)); });
    ApplyRights();
}

void TF_BildDatenEdit::writeField(const QString &Field, const QVariant &Value)
{
    // Nothing is written without a current row or without the right to edit; the row is put into
    // edit state only when it is not already editing or inserting.
    guardedAction([&] {
        db::Dataset *row = pictures();
        if (!row || !m_editable)
            return;
        if (row->state() != db::Dataset::Edit && row->state() != db::Dataset::Insert)
            row->edit();
        row->fieldByName(Field).setValue(Value);
    });
}

void TF_BildDatenEdit::ApplyRights()
{
    m_editable = CurrentSession && CurrentSession->User_Allow_Insert;
    for (db::FieldLink *link : std::as_const(m_links))
        link->setReadOnly(!m_editable);
    DBDrehung->setEnabled(m_editable);
    DBGruppe->setEnabled(m_editable);
}

void TF_BildDatenEdit::ShowLookups()
{
    // While hidden, changes are ignored and the next FormShow refreshes; m_showing lets that call
    // through whatever isVisible() reports at that moment.
    if (!isVisible() && !m_showing)
        return;
    const QSignalBlocker turnBlocker(DBDrehung);
    const QSignalBlocker groupBlocker(DBGruppe);
    db::Dataset *row = pictures();
    ShowArchived();
    if (!row) {
        DBDrehung->setCurrentIndex(-1);
        DBGruppe->setCurrentIndex(-1);
        E_XMLSchema->clear();
        E_Pfad->clear();
        return;
    }
    DBDrehung->setCurrentIndex(
        DBDrehung->findData(row->fieldByName(QStringLiteral("B_ROTATION")).asInteger() % 360));
    DBGruppe->setCurrentIndex(DBGruppe->findData(
        QVariant(qlonglong(row->fieldByName(QStringLiteral("B_USERGROUP_ID")).asInt64()))));
    E_XMLSchema->setText(lookup(DM->IBDS_XSD, "XS_ID", row->fieldByName(QStringLiteral("B_XS_ID")).value(),
        "XS_BEZEICHNUNG"));
    E_Pfad->setText(lookup(DM->IBDS_Dirs, "DIR_ID", row->fieldByName(QStringLiteral("B_DIR_ID")).value(),
        "DIR_DIRECTORY"));
}

void TF_BildDatenEdit::ShowArchived()
{
    if (!isVisible() && !m_showing)
        return;
    DBArchiviert->setChecked(pictures() && DM->CurrentPictureArchived());
}

void TF_BildDatenEdit::showEvent(QShowEvent *event)
{
    QDialog::showEvent(event);
    // Spontaneous show events come from the window system, such as restoring a minimized window;
    // only the dialog's own show runs FormShow.
    if (!event->spontaneous())
        guardedAction([this] { FormShow(); });
}

void TF_BildDatenEdit::hideEvent(QHideEvent *event)
{
    QDialog::hideEvent(event);
    if (!event->spontaneous())
        FormHide();
}

void TF_BildDatenEdit::FormShow()
{
    RestoreFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0002] Fenster Datenbankfelder geöffnet"));
    // The group list is rebuilt on every show, so groups added since the last show appear.
    if (DM && DM->DB_Bild.connected()) {
        if (!DM->IBDS_Groups.active())
            DM->IBDS_Groups.open();
        const QSignalBlocker blocker(DBGruppe);
        DBGruppe->clear();
        db::Dataset &groups = DM->IBDS_Groups;
        groups.fetchAll();
        const int id = groups.fieldIndex(QStringLiteral("UG_ID"));
        const int name = groups.fieldIndex(QStringLiteral("UG_GROUPNAME"));
        for (int r = 0; r < groups.recordCount(); ++r)
            DBGruppe->addItem(groups.stringAt(r, name), QVariant(groups.valueAt(r, id).toLongLong()));
    }
    ApplyRights();
    // The media rows are opened before ShowLookups so ShowArchived has rows to check.
    if (DM && DM->DB_Bild.connected() && !DM->IBDS_ZeigeMedien.active())
        DM->IBDS_ZeigeMedien.open();
    // Raised only for this one call so the refresh passes the visibility checks in ShowLookups and
    // ShowArchived.
    m_showing = true;
    ShowLookups();
    m_showing = false;
}

void TF_BildDatenEdit::FormHide()
{
    SaveFormPlacement(this, kSection);
    say(2, QStringLiteral("[M99 0001] Fenster Datenbankfelder geschlossen"));
}

void TF_BildDatenEdit::BitBtn1Click()
{
    close();
}
