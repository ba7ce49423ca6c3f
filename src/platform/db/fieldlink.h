#pragma once

#include "platform/db/field.h"

#include <QObject>
#include <QPointer>
#include <QString>

class QCheckBox;
class QDateTimeEdit;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QSpinBox;
class QTextEdit;
class QWidget;

namespace db {

class DataSource;
class Dataset;

// Binds one control to one field of a data source's current row: the control shows the field
// whenever the row changes, and a change the user makes puts the dataset into edit mode and
// writes the field. A link on a read-only control only shows. The link belongs to its control
// (it is the control's child) and ends with it.
class FieldLink : public QObject
{
    Q_OBJECT
public:
    FieldLink(QWidget *control, DataSource *source, const QString &fieldName);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    QString fieldName() const { return m_fieldName; }
    void setReadOnly(bool readOnly);
    bool readOnly() const { return m_readOnly; }

    // The field in the current row, invalid when the data source has no open dataset or the
    // dataset lacks the field.
    Field field() const;
    // Shows the current value again.
    void load();

    // The most characters the control takes: the length of the bound text column (CHAR or
    // VARCHAR) as the open dataset describes it; 0 (no limit) for other fields and while no
    // dataset is open. The connection has no character set, so a column of n bytes holds n
    // characters of the catalogue's code page: what the user types always fits the column.
    int maxLength() const;

protected:
    // Keeps the control within maxLength() (0: no limit); called before every showing.
    virtual void applyMaxLength(int length) { Q_UNUSED(length) }
    // Shows the field's value; with an invalid field, shows empty and disables the control.
    virtual void show(const Field &field) = 0;
    // After the value of another row (or of the row read anew) was shown.
    virtual void rowShown() { }
    // Called by subclasses when the user changed the control.
    void write(const QVariant &value);
    bool loading() const { return m_loading; }

private:
    void rebind(DataSource *source);

    QPointer<QWidget> m_control;
    QPointer<DataSource> m_source;
    QString m_fieldName;
    QList<QMetaObject::Connection> m_links;
    bool m_readOnly = false;
    bool m_loading = false;
    bool m_writing = false;
};

// Text of any field type.
class LineEditLink : public FieldLink
{
    Q_OBJECT
public:
    LineEditLink(QLineEdit *edit, DataSource *source, const QString &fieldName);

protected:
    void show(const Field &field) override;
    void applyMaxLength(int length) override;

private:
    QLineEdit *m_edit;
};

// A "Y"/"N" flag: checked is "Y"; any other value or NULL shows unchecked.
class CheckBoxLink : public FieldLink
{
    Q_OBJECT
public:
    CheckBoxLink(QCheckBox *box, DataSource *source, const QString &fieldName,
        const QString &checkedValue = QStringLiteral("Y"),
        const QString &uncheckedValue = QStringLiteral("N"));

    // How a null field shows: unchecked unless set here (for flags whose null means the same as
    // the checked value).
    void setNullChecked(bool checked) { m_nullChecked = checked; load(); }

protected:
    void show(const Field &field) override;

private:
    QCheckBox *m_box;
    QString m_checked;
    QString m_unchecked;
    bool m_nullChecked = false;
};

// Date, time or timestamp into a QDateTimeEdit (QDateEdit, QTimeEdit).
class DateTimeEditLink : public FieldLink
{
    Q_OBJECT
public:
    DateTimeEditLink(QDateTimeEdit *edit, DataSource *source, const QString &fieldName);

protected:
    void show(const Field &field) override;

private:
    QDateTimeEdit *m_edit;
};

class SpinBoxLink : public FieldLink
{
    Q_OBJECT
public:
    SpinBoxLink(QSpinBox *box, DataSource *source, const QString &fieldName);

protected:
    void show(const Field &field) override;

private:
    QSpinBox *m_box;
};

// Multi-line text (VARCHAR or text in a blob) in a plain or rich text edit (shown as plain).
class MemoLink : public FieldLink
{
    Q_OBJECT
public:
    MemoLink(QPlainTextEdit *edit, DataSource *source, const QString &fieldName);
    MemoLink(QTextEdit *edit, DataSource *source, const QString &fieldName);

    // Another row (or a text changed by program code) puts the caret behind the text's end
    // instead of before its start, so that what is typed next is added to the text. A text
    // stored with "\r\n" line ends shows as the same text, so the caret stays where the user
    // put it while the row goes into edit mode.
    void setCaretAtEnd(bool AtEnd) { m_caretAtEnd = AtEnd; }

protected:
    void show(const Field &field) override;
    void rowShown() override;
    void applyMaxLength(int length) override { m_maxLength = length; }

private:
    // The edit's text in the line ends the field's text had: an edit knows only "\n", a text
    // stored with "\r\n" keeps them.
    QString stored(const QString &shown) const;
    void moveCaretToEnd();
    void edited();
    // A text edit has no length limit of its own: what the user typed or pasted beyond the
    // column's length is taken out again right before the caret, as a line edit refuses it.
    void cutToMaxLength();

    QPlainTextEdit *m_plain = nullptr;
    QTextEdit *m_rich = nullptr;
    bool m_caretAtEnd = false;
    bool m_crlf = false;
    int m_maxLength = 0;
    bool m_cutting = false;
};

// A picture held in a blob (JPEG or any format Qt reads), scaled into a label; shows only.
class PictureLink : public FieldLink
{
    Q_OBJECT
public:
    PictureLink(QLabel *label, DataSource *source, const QString &fieldName);

protected:
    void show(const Field &field) override;

private:
    QLabel *m_label;
};

} // namespace db
