/*
 * Binds a coordinate edit to a numeric column through a field link. The Link subclass pushes field
 * values into the edit and writes the edited coordinate back. The edit is writable only while it
 * is not set read-only and the bound dataset is in Edit or Insert state. This is tracked through
 * the data source's state, dataset and destruction signals. A typed value is written on focus exit
 * or just before its dataset posts, and only if the user changed it. m_destroying silences every
 * callback once teardown begins.
 */
#include "geo/tgeopositiondbedit.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"
#include "platform/db/fieldlink.h"
#include "platform/dialogs/dialogs.h"

#include <QFocusEvent>

class TGeoPositionDBEdit::Link : public db::FieldLink
{
public:
    Link(TGeoPositionDBEdit *edit, db::DataSource *source, const QString &fieldName)
        : db::FieldLink(edit, source, fieldName)
        , m_edit(edit)
    { }

    void store(double value) { write(QVariant(value)); }

protected:
    // Invalid fields, for example with no source or no column name, leave the displayed value
    // unchanged.
    void show(const db::Field &field) override
    {
        if (field.isValid())
            m_edit->dataChanged();
    }

private:
    TGeoPositionDBEdit *m_edit;
};

TGeoPositionDBEdit::TGeoPositionDBEdit(QWidget *parent)
    : TGeoPositionEdit(parent)
{
    // Starts with no source and no field name. editingChanged then makes the edit read-only, since
    // there is no dataset.
    rebuildLink();
    editingChanged();
}

TGeoPositionDBEdit::~TGeoPositionDBEdit()
{
    // Set first so that signals arriving during teardown do not touch the half-destroyed edit.
    m_destroying = true;
    for (const QMetaObject::Connection &link : std::as_const(m_sourceLinks))
        disconnect(link);
    disconnect(m_postLink);
}

void TGeoPositionDBEdit::SetDataField(const QString &field)
{
    if (field == m_dataField)
        return;
    m_dataField = field;
    rebuildLink();
}

db::DataSource *TGeoPositionDBEdit::DataSource() const
{
    return m_source;
}

void TGeoPositionDBEdit::SetDataSource(db::DataSource *source)
{
    // Passing the current source again does nothing, so its signals are never connected twice.
    if (source == m_source)
        return;
    for (const QMetaObject::Connection &link : std::as_const(m_sourceLinks))
        disconnect(link);
    m_sourceLinks.clear();
    m_source = source;
    if (source) {
        m_sourceLinks << connect(
            source, &db::DataSource::stateChanged, this, [this] { editingChanged(); })
                      << connect(source, &db::DataSource::datasetChanged, this,
                             [this] { watchDataset(); })
                      // A data source that goes away leaves the control unbound.
                      << connect(source, &QObject::destroyed, this, [this] {
                             m_source = nullptr;
                             watchDataset();
                             editingChanged();
                         });
    }
    // After rebinding, the dataset watch, the writability and the displayed value are refreshed in
    // that order from the new source.
    FDataLink->setDataSource(source);
    watchDataset();
    editingChanged();
    FDataLink->load();
}

void TGeoPositionDBEdit::SetReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    // The link gets the flag too, and the edit's writability is worked out again from both the
    // flag and the dataset state.
    FDataLink->setReadOnly(readOnly);
    editingChanged();
}

void TGeoPositionDBEdit::rebuildLink()
{
    // A change of field name replaces the link. The new one keeps the current source and read-only
    // flag and loads its value at once.
    delete FDataLink;
    auto *link = new Link(this, m_source, m_dataField);
    FDataLink = link;
    link->setReadOnly(m_readOnly);
    link->load();
}

void TGeoPositionDBEdit::watchDataset()
{
    db::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    // Only one beforePost connection exists at a time; the old dataset's is dropped before the new
    // one is connected.
    if (dataset == m_watched)
        return;
    disconnect(m_postLink);
    m_watched = dataset;
    // A post while the control still holds a typed value takes that value along.
    if (dataset)
        m_postLink = connect(dataset, &db::Dataset::beforePost, this, [this] { updateRecord(); });
}

void TGeoPositionDBEdit::dataChanged()
{
    if (m_destroying)
        return;
    const db::Field field = FDataLink->field();
    if (!field.isValid())
        return;
    double value = 0;
    // NULL stays 0, as does a value that is not a number.
    if (!field.isNull()) {
        try {
            value = field.asDouble();
        } catch (const db::DatabaseError &) {
            value = 0; // a column that holds no number shows as 0 like NULL
        }
    }
    SetGeoCoordinate(value);
    // A value that came from the field is no change of the user's.
    m_modified = false;
}

void TGeoPositionDBEdit::editingChanged()
{
    if (m_destroying)
        return;
    const db::Dataset *dataset = m_source ? m_source->dataset() : nullptr;
    const bool editing = !m_readOnly && dataset
        && (dataset->state() == db::Dataset::Edit || dataset->state() == db::Dataset::Insert);
    // The line edit's own read-only flag is set here; m_readOnly holds the requested state.
    QLineEdit::setReadOnly(!editing);
}

void TGeoPositionDBEdit::Change()
{
    // This flag is the only trigger for writing back; field loads clear it in dataChanged.
    m_modified = true;
    TGeoPositionEdit::Change();
}

void TGeoPositionDBEdit::updateRecord()
{
    // Unchanged values are not written, so a post or focus exit does not overwrite the column with
    // its own rounded display.
    if (!m_modified || m_destroying)
        return;
    static_cast<Link *>(FDataLink)->store(GeoCoordinate());
    m_modified = false;
}

void TGeoPositionDBEdit::focusOutEvent(QFocusEvent *event)
{
    // Focus changes that are not exit reasons skip the write-back.
    if (!isExitReason(event->reason())) {
        TGeoPositionEdit::focusOutEvent(event);
        return;
    }
    try {
        updateRecord();
    } catch (const std::exception &error) {
        // The value stays in the box, selected, for the user to correct.
        QLineEdit::focusOutEvent(event);
        // Focus is taken back and the text selected so the user can correct the value at once.
        selectAll();
        setFocus(Qt::OtherFocusReason);
        // db::Abort gets no message box here; other database errors show their message, and any
        // other error shows its what() text.
        if (!dynamic_cast<const db::Abort *>(&error)) {
            const auto *dbError = dynamic_cast<const db::DatabaseError *>(&error);
            dialogs::MessageDlg(dbError ? dbError->message() : QString::fromLocal8Bit(error.what()),
                dialogs::MsgType::Error, dialogs::Buttons::Ok, this);
        }
        return;
    }
    TGeoPositionEdit::focusOutEvent(event);
}
