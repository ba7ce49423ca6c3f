/*
 * Measures texts against the lengths of catalogue text columns and acts on the result. Some checks
 * return a flag or a German sentence, one throws ColumnTextTooLong, one cuts the text to fit, and
 * others limit edits. Every function goes through CatalogueColumnLength, so with no connected
 * catalogue every text fits and nothing is limited.
 */
#include "database/columntext.h"

#include "database/tdm.h"
#include "platform/codepage.h"

#include <QAbstractItemView>
#include <QLineEdit>
#include <QStyledItemDelegate>

int CatalogueColumnLength(const CatalogueColumn &column)
{
    if (!DM || !DM->DB_Bild.connected())
        return 0;
    return DM->DB_Bild.textColumnLength(column.table, column.column);
}

int CatalogueTextLength(const QString &text)
{
    return int(codepage::toAnsi(text).size());
}

bool FitsColumn(const QString &text, const CatalogueColumn &column)
{
    const int length = CatalogueColumnLength(column);
    // A length of 0 or less counts as no limit, so the text fits.
    return length <= 0 || CatalogueTextLength(text) <= length;
}

QString ColumnTooLongText(const QString &what, const QString &text, const CatalogueColumn &column)
{
    const int length = CatalogueColumnLength(column);
    const int has = CatalogueTextLength(text);
    if (length <= 0 || has <= length)
        return QString();
    return QStringLiteral("%1 ist zu lang für den Katalog: er nimmt höchstens %2 Zeichen auf, "
                          "\"%3\" hat %4 Zeichen.")
        .arg(what, QString::number(length), text, QString::number(has));
}

void CheckColumnText(const QString &what, const QString &text, const CatalogueColumn &column)
{
    const QString refusal = ColumnTooLongText(what, text, column);
    if (!refusal.isEmpty())
        throw ColumnTextTooLong(refusal);
}

QString FitColumnText(const QString &text, const CatalogueColumn &column)
{
    const int length = CatalogueColumnLength(column);
    if (length <= 0 || CatalogueTextLength(text) <= length)
        return text;
    // One character of the code page per UTF-16 unit at most; a pair that stands for one
    // character is not split.
    qsizetype cut = length;
    // Example: a 100-character column and a text whose 100th unit is the first half of a pair give
    // a cut of 99 units.
    if (cut > 0 && text.at(cut - 1).isHighSurrogate())
        --cut;
    return text.left(cut);
}

QString ColumnCutText(const QString &what, const QString &text, const QString &cut)
{
    return QStringLiteral("%1 gekürzt auf %2 Zeichen: \"%3\" wird gespeichert als \"%4\"")
        .arg(what, QString::number(cut.size()), text, cut);
}

void LimitEditToColumns(QLineEdit *edit, std::initializer_list<CatalogueColumn> columns)
{
    if (!edit)
        return;
    int shortest = 0;
    for (const CatalogueColumn &column : columns) {
        int length = 0;
        try {
            // Lengths are read one column at a time; a column whose lookup throws is skipped like
            // one of unknown length.
            length = CatalogueColumnLength(column);
        } catch (const std::exception &) {
            // Without the column's length the check before the work still refuses a long text.
        }
        // Keeps the smallest known length: columns of 100 and 50 give 50, and columns of unknown
        // length are ignored.
        if (length > 0 && (shortest == 0 || length < shortest))
            shortest = length;
    }
    // Setting the limit sets the text anew (the caret goes to its end): only when it changes.
    if (shortest > 0 && edit->maxLength() != shortest)
        edit->setMaxLength(shortest);
}

namespace {

class ColumnLimitDelegate : public QStyledItemDelegate
{
public:
    ColumnLimitDelegate(QObject *parent, CatalogueColumn column)
        : QStyledItemDelegate(parent)
        , m_column(std::move(column))
    { }

    QWidget *createEditor(QWidget *parent, const QStyleOptionViewItem &option,
        const QModelIndex &index) const override
    {
        QWidget *editor = QStyledItemDelegate::createEditor(parent, option, index);
        // An editor that is not a line edit gives a null cast, which LimitEditToColumns ignores.
        LimitEditToColumns(qobject_cast<QLineEdit *>(editor), { m_column });
        return editor;
    }

private:
    CatalogueColumn m_column;
};

} // namespace

void LimitItemEditorsToColumn(QAbstractItemView *view, const CatalogueColumn &column)
{
    // The delegate is parented to the view and becomes the delegate for all of the view's items.
    if (view)
        view->setItemDelegate(new ColumnLimitDelegate(view, column));
}
