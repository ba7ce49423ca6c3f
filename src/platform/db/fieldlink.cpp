/*
 * Connects widgets to one field of a data source's current row. Each link holds its own
 * connections to the source's dataChanged, stateChanged and fieldChanged signals; load() passes
 * the column to applyMaxLength and the row's field to the virtual show, while write() turns a user
 * change into Dataset::edit followed by Field::setValue. The flags m_loading and m_writing keep
 * these two paths apart: widget signals raised by show are not written back, and the reshow that
 * edit() causes is skipped. The base constructor only binds, because the virtual show cannot reach
 * a subclass from there.
 */
#include "platform/db/fieldlink.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"

#include <QCheckBox>
#include <QDateTimeEdit>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QScopeGuard>
#include <QSpinBox>
#include <QTextCursor>
#include <QTextEdit>

namespace db {

FieldLink::FieldLink(QWidget *control, DataSource *source, const QString &fieldName)
    : QObject(control)
    , m_control(control)
    , m_fieldName(fieldName)
{
    // Subclasses show the first value once they are built.
    rebind(source);
}

// Binds to the new source and shows its value at once instead of waiting for that source's next
// signal; rowShown follows as for another row.
void FieldLink::setDataSource(DataSource *source)
{
    rebind(source);
    load();
    rowShown();
}

// Old connections go first, so after a rebind nothing from the previous source reaches this link.
void FieldLink::rebind(DataSource *source)
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_source = source;
    if (source) {
        // Only dataChanged counts as another row (rowShown); a state change only reshows the
        // value.
        m_links << connect(source, &DataSource::dataChanged, this, [this] {
            load();
            rowShown();
        });
        m_links << connect(source, &DataSource::stateChanged, this, [this] { load(); });
        m_links << connect(
            source, &DataSource::fieldChanged, this, [this](DataSource *, db::Field f) {
                // Names are compared without case because the server reports unquoted names in
                // upper case.
                if (f.name().compare(m_fieldName, Qt::CaseInsensitive) == 0)
                    load();
            });
    }
}

DataSource *FieldLink::dataSource() const
{
    return m_source;
}

// Reshowing lets the subclass's show pass the new flag on to its widget.
void FieldLink::setReadOnly(bool readOnly)
{
    m_readOnly = readOnly;
    load();
}

Field FieldLink::field() const
{
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    // An empty dataset gives an invalid field too, so the controls go disabled on a list without
    // rows.
    if (!ds || !ds->active() || ds->isEmpty())
        return Field();
    return ds->findField(m_fieldName);
}

namespace {

int textLength(const Field &f)
{
    // Only CHAR/VARCHAR fields get a limit; a negative size counts as 0, no limit.
    return f.isValid() && f.type() == FieldType::String ? qMax(f.def().size, 0) : 0;
}

} // namespace

int FieldLink::maxLength() const
{
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    return ds && ds->active() ? textLength(ds->findField(m_fieldName)) : 0;
}

void FieldLink::load()
{
    // While the control's change starts the edit state (which shows every control anew), the
    // field still holds the old value: showing it would overwrite the control under the user's
    // hands and put its caret elsewhere.
    if (!m_control || m_writing)
        return;
    // Set while showing, so the change signals the widget raises from setText or setChecked reach
    // write() and are dropped there.
    m_loading = true;
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    // The column's length holds on an empty list too; the value only on a row.
    const Field column = ds && ds->active() ? ds->findField(m_fieldName) : Field();
    const Field f = ds && ds->active() && !ds->isEmpty() ? column : Field();
    try {
        applyMaxLength(textLength(column));
        show(f);
    } catch (...) {
        m_loading = false;
        throw;
    }
    m_control->setEnabled(f.isValid());
    m_loading = false;
}

void FieldLink::write(const QVariant &value)
{
    if (m_loading || m_readOnly)
        return;
    Dataset *ds = m_source ? m_source->dataset() : nullptr;
    if (!ds || !ds->active())
        return;
    try {
        // edit() is needed only from browse state; in edit or insert state the value is written
        // directly.
        if (ds->state() == Dataset::Browse) {
            // The guard clears the flag even when edit() throws, so later loads are not skipped.
            m_writing = true;
            const auto done = qScopeGuard([this] { m_writing = false; });
            ds->edit();
        }
        // The field's change shows in the control again: in the form the field keeps it.
        Field f = ds->findField(m_fieldName);
        // A dataset that lacks the field takes no value and raises nothing.
        if (f.isValid())
            f.setValue(value);
    } catch (const Abort &) {
        // A before-edit handler refused without a message: the control shows the field again.
        load();
    }
}

LineEditLink::LineEditLink(QLineEdit *edit, DataSource *source, const QString &fieldName)
    : FieldLink(edit, source, fieldName)
    , m_edit(edit)
{
    // textEdited comes only from user input, not from setText in show.
    connect(edit, &QLineEdit::textEdited, this, [this](const QString &text) { write(text); });
    load();
}

void LineEditLink::applyMaxLength(int length)
{
    // 32767 is the line edit's own default, its "no limit". Setting the limit sets the text
    // anew and puts the caret at its end, so it is set only when it changes.
    const int limit = length > 0 ? length : 32767;
    if (m_edit && m_edit->maxLength() != limit)
        m_edit->setMaxLength(limit);
}

void LineEditLink::show(const Field &field)
{
    if (!m_edit)
        return;
    const QString text = field.isValid() ? field.asString() : QString();
    // Comparing first leaves text and caret alone when the value did not change.
    if (m_edit->text() != text)
        m_edit->setText(text);
    m_edit->setReadOnly(readOnly());
}

CheckBoxLink::CheckBoxLink(QCheckBox *box, DataSource *source, const QString &fieldName,
    const QString &checkedValue, const QString &uncheckedValue)
    : FieldLink(box, source, fieldName)
    , m_box(box)
    , m_checked(checkedValue)
    , m_unchecked(uncheckedValue)
{
    // toggled also fires for setChecked in show; m_loading makes write() drop it.
    connect(
        box, &QCheckBox::toggled, this, [this](bool on) { write(on ? m_checked : m_unchecked); });
    load();
}

void CheckBoxLink::show(const Field &field)
{
    if (!m_box)
        return;
    // The comparison keeps case: a field holding "y" shows unchecked with the default "Y".
    const bool on = field.isValid() && (field.isNull() ? m_nullChecked : field.asString() == m_checked);
    m_box->setChecked(on);
}

DateTimeEditLink::DateTimeEditLink(
    QDateTimeEdit *edit, DataSource *source, const QString &fieldName)
    : FieldLink(edit, source, fieldName)
    , m_edit(edit)
{
    // A null field is shown as the minimum; let that read as an empty box, not as 14.09.1752.
    if (edit->specialValueText().isEmpty())
        edit->setSpecialValueText(QStringLiteral(" "));
    // The value written follows the field's type: a Date field gets only the date part, a Time
    // field only the time.
    connect(edit, &QDateTimeEdit::dateTimeChanged, this, [this](const QDateTime &dt) {
        const Field f = field();
        if (!f.isValid())
            return;
        if (f.type() == FieldType::Date)
            write(dt.date());
        else if (f.type() == FieldType::Time)
            write(dt.time());
        else
            write(dt);
    });
    load();
}

void DateTimeEditLink::show(const Field &field)
{
    if (!m_edit)
        return;
    if (!field.isValid() || field.isNull()) {
        // The minimum shows as the special value text, which the constructor made a blank.
        m_edit->setDateTime(m_edit->minimumDateTime());
    } else if (field.type() == FieldType::Time) {
        m_edit->setTime(field.asTime());
    } else {
        // Date and DateTime fields both go through asDateTime.
        m_edit->setDateTime(field.asDateTime());
    }
    m_edit->setReadOnly(readOnly());
}

SpinBoxLink::SpinBoxLink(QSpinBox *box, DataSource *source, const QString &fieldName)
    : FieldLink(box, source, fieldName)
    , m_box(box)
{
    // Widened to qint64, the stored form of integer fields.
    connect(box, &QSpinBox::valueChanged, this, [this](int value) { write(qint64(value)); });
    load();
}

void SpinBoxLink::show(const Field &field)
{
    if (!m_box)
        return;
    // NULL shows as the box's minimum.
    m_box->setValue(field.isValid() && !field.isNull() ? field.asInteger() : m_box->minimum());
    m_box->setReadOnly(readOnly());
}

MemoLink::MemoLink(QPlainTextEdit *edit, DataSource *source, const QString &fieldName)
    : FieldLink(edit, source, fieldName)
    , m_plain(edit)
{
    connect(edit, &QPlainTextEdit::textChanged, this, &MemoLink::edited);
    load();
}

MemoLink::MemoLink(QTextEdit *edit, DataSource *source, const QString &fieldName)
    : FieldLink(edit, source, fieldName)
    , m_rich(edit)
{
    connect(edit, &QTextEdit::textChanged, this, &MemoLink::edited);
    load();
}

void MemoLink::edited()
{
    // Removing text in cutToMaxLength raises textChanged again; this stops that nested call.
    if (m_cutting)
        return;
    // No cutting while loading: a stored text longer than the limit is shown whole.
    if (!loading() && m_maxLength > 0)
        cutToMaxLength();
    write(stored(m_plain ? m_plain->toPlainText() : m_rich->toPlainText()));
}

void MemoLink::cutToMaxLength()
{
    m_cutting = true;
    const auto done = qScopeGuard([this] { m_cutting = false; });
    QTextCursor cursor = m_plain ? m_plain->textCursor() : m_rich->textCursor();
    for (;;) {
        const QString text = m_plain ? m_plain->toPlainText() : m_rich->toPlainText();
        // The excess is counted in the stored form, so with "\r\n" line ends each break counts
        // two. Example: limit 10, stored text 12 gives an excess of 2, and the two characters
        // before the caret go.
        const qsizetype excess = stored(text).size() - m_maxLength;
        // The loop runs again because removing a line break can shorten the stored text by more or
        // less than expected.
        if (excess <= 0)
            break;
        cursor.clearSelection();
        // The characters just typed or pasted sit before the caret; a caret at the start (a
        // text grown by other means) gives up the end of the text instead.
        if (cursor.position() == 0)
            cursor.movePosition(QTextCursor::End);
        // qMax keeps the anchor at 0 when fewer characters than the excess stand before the caret.
        cursor.setPosition(
            int(qMax<qsizetype>(cursor.position() - excess, 0)), QTextCursor::KeepAnchor);
        cursor.removeSelectedText();
    }
    // Handing the cursor back puts the caret where the cut ended.
    if (m_plain)
        m_plain->setTextCursor(cursor);
    else
        m_rich->setTextCursor(cursor);
}

QString MemoLink::stored(const QString &shown) const
{
    if (!m_crlf)
        return shown;
    QString text = shown;
    text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
    return text;
}

void MemoLink::show(const Field &field)
{
    QString text = field.isValid() ? field.asString() : QString();
    // Remembered from the text last shown; stored() decides from it how a written text ends its
    // lines.
    m_crlf = text.contains(QLatin1String("\r\n"));
    if (m_crlf)
        text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    if (m_plain) {
        if (m_plain->toPlainText() != text) {
            m_plain->setPlainText(text);
            // The caret moves to the end only when the text was actually replaced.
            if (m_caretAtEnd)
                m_plain->moveCursor(QTextCursor::End);
        }
        m_plain->setReadOnly(readOnly());
    } else if (m_rich) {
        if (m_rich->toPlainText() != text) {
            m_rich->setPlainText(text);
            if (m_caretAtEnd)
                m_rich->moveCursor(QTextCursor::End);
        }
        m_rich->setReadOnly(readOnly());
    }
}

void MemoLink::rowShown()
{
    // Moves the caret even when show left the text unchanged, as for a row that holds the same
    // text.
    if (m_caretAtEnd)
        moveCaretToEnd();
}

void MemoLink::moveCaretToEnd()
{
    if (m_plain)
        m_plain->moveCursor(QTextCursor::End);
    else if (m_rich)
        m_rich->moveCursor(QTextCursor::End);
}

PictureLink::PictureLink(QLabel *label, DataSource *source, const QString &fieldName)
    : FieldLink(label, source, fieldName)
    , m_label(label)
{
    // A picture is never written back, so the link is fixed to read-only.
    setReadOnly(true);
    load();
}

void PictureLink::show(const Field &field)
{
    if (!m_label)
        return;
    QImage image;
    if (field.isValid() && !field.isNull())
        image = QImage::fromData(field.asBytes());
    // Bytes in no format Qt reads, like NULL, leave the label empty.
    if (image.isNull()) {
        m_label->clear();
        return;
    }
    const QSize room = m_label->size();
    QPixmap pixmap = QPixmap::fromImage(image);
    // Pictures are only scaled down, never up; a label of one pixel or less in width or height
    // gets the picture unscaled. Example: 800×600 into a 400×400 label becomes 400×300.
    if (room.width() > 1 && room.height() > 1
        && (image.width() > room.width() || image.height() > room.height()))
        pixmap = pixmap.scaled(room, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    m_label->setPixmap(pixmap);
}

} // namespace db
