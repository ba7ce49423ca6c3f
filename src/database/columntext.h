#pragma once

#include <QString>

#include <initializer_list>
#include <stdexcept>

class QAbstractItemView;
class QLineEdit;

// Texts that reach a text column of the catalogue from elsewhere than an edit bound to it (a file
// or folder name, a track name, a medium name typed in a dialog, a setting) are measured against
// the column before the work that needs them starts: the catalogue refuses a text longer than
// its column, and it would do so only after the files were copied or the rows before it written.

// A text column of the catalogue, named as the schema names it ("ARCHIVMEDIEN", "AM_CDNAME").
struct CatalogueColumn
{
    QString table;
    QString column;
};

// Columns that more than one place fills from elsewhere.
inline const CatalogueColumn kMediumNameColumn { QStringLiteral("ARCHIVMEDIEN"),
    QStringLiteral("AM_CDNAME") };
inline const CatalogueColumn kSettingValueColumn { QStringLiteral("SETUPFIELDS"),
    QStringLiteral("SF_VALUE") };

// The characters the column holds in the session's catalogue; 0 while none is connected or for a
// column the catalogue does not have (no limit known).
int CatalogueColumnLength(const CatalogueColumn &column);

// The characters a text takes in the catalogue: one per character of its 8-bit code page.
int CatalogueTextLength(const QString &text);

// A text too long for its column, with the German sentence that says so.
class ColumnTextTooLong : public std::runtime_error
{
public:
    explicit ColumnTextTooLong(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_message(message)
    { }
    QString message() const { return m_message; }

private:
    QString m_message;
};

// Whether the text fits the column (also when the column's length is not known).
bool FitsColumn(const QString &text, const CatalogueColumn &column);
// The German sentence for a text that does not fit the column, naming what it is ("Der Name des
// Archivmediums"), the column's length and the text's; empty when the text fits.
QString ColumnTooLongText(const QString &what, const QString &text, const CatalogueColumn &column);
// Raises ColumnTextTooLong when the text does not fit the column.
void CheckColumnText(const QString &what, const QString &text, const CatalogueColumn &column);
// The text cut to what the column holds; unchanged when it fits.
QString FitColumnText(const QString &text, const CatalogueColumn &column);
// The German sentence for the log that a text was stored cut ("Name gekürzt auf 100 Zeichen:
// "…" wird gespeichert als "…""), so that the user can find and rename it.
QString ColumnCutText(const QString &what, const QString &text, const QString &cut);

// An edit that is not bound to a column (program code writes its text into the columns) takes
// no more than the shortest of them holds; without a catalogue the edit is left as it is.
void LimitEditToColumns(QLineEdit *edit, std::initializer_list<CatalogueColumn> columns);
// The same for the in-place editors of a view's items (a folder renamed in a tree).
void LimitItemEditorsToColumn(QAbstractItemView *view, const CatalogueColumn &column);
