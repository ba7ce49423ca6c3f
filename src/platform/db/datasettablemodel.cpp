/*
 * Exposes the dataset bound to a DataSource as a flat Qt table. setDataSource listens to the
 * source's datasetChanged, so every switch of dataset goes through rebind(), which reconnects to
 * the new dataset's signals and resets the model. reset() rebuilds the column-to-field map, the
 * blob flags and the row count from the active dataset, and onRowsFetched grows the row count as
 * the buffer fills. fetchMore pulls blocks into that buffer, so its rows arrive through the same
 * rowsFetched path. A change to the current record becomes dataChanged for its cells, and model
 * row r is dataset record number r + 1.
 */
#include "platform/db/datasettablemodel.h"

#include "platform/db/databaseerror.h"
#include "platform/db/dataset.h"
#include "platform/db/datasource.h"

namespace db {

DataSetTableModel::DataSetTableModel(DataSource *source, QObject *parent)
    : QAbstractTableModel(parent)
{
    // The constructor goes through setDataSource, so it gets the same connections and first reset
    // as any later rebinding.
    setDataSource(source);
}

void DataSetTableModel::setDataSource(DataSource *source)
{
    // Cuts every connection from the old source to this model, the datasetChanged lambda included,
    // so a replaced source can no longer trigger rebind().
    if (m_source)
        disconnect(m_source, nullptr, this, nullptr);
    m_source = source;
    if (source)
        connect(source, &DataSource::datasetChanged, this, [this] { rebind(); });
    // Runs even for a null source: the dataset becomes null and the model resets to zero rows and
    // columns.
    rebind();
}

DataSource *DataSetTableModel::dataSource() const
{
    return m_source;
}

Dataset *DataSetTableModel::dataset() const
{
    return m_dataset;
}

void DataSetTableModel::setColumns(const QStringList &fields, const QStringList &headers)
{
    m_fields = fields;
    m_headers = headers;
    // The column layout depends on m_fields, so views need a full reset; with no active dataset
    // the model stays empty.
    reset();
}

int DataSetTableModel::fieldIndexOfColumn(int column) const
{
    // Out-of-range columns give -1; otherwise the value is whatever field index reset() stored for
    // that column.
    return column >= 0 && column < m_columns.size() ? m_columns[column] : -1;
}

void DataSetTableModel::setFetchBlock(int rows)
{
    // Clamped so that every fetchMore asks for at least one row: 0 or -5 become 1.
    m_fetchBlock = qMax(1, rows);
}

void DataSetTableModel::rebind()
{
    // Old dataset connections go first, so a dataset that is no longer bound cannot reach the
    // lambdas below.
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
    m_dataset = m_source ? m_source->dataset() : nullptr;
    if (Dataset *ds = m_dataset) {
        // Views follow the buffer: rows fetched by the cursor or by fetchMore() are added,
        // anything that changes the set of rows resets the model.
        m_links << connect(ds, &Dataset::rowsFetched, this,
            [this](Dataset *, int first, int last) { onRowsFetched(first, last); });
        // Layout changes are ignored while the dataset's controls are disabled; the
        // controlsEnabledChanged reset catches up once they are back on.
        m_links << connect(ds, &Dataset::layoutChanged, this, [this] {
            if (m_dataset && !m_dataset->controlsDisabled())
                reset();
        });
        m_links << connect(ds, &Dataset::controlsEnabledChanged, this, [this](Dataset *, bool on) {
            if (on)
                reset();
        });
        // Repaints the whole current row and reports its position, under the same
        // disabled-controls rule as the layout handler.
        m_links << connect(ds, &Dataset::recordChanged, this, [this] {
            if (!m_dataset || m_dataset->controlsDisabled())
                return;
            const int row = currentRow();
            if (row >= 0 && row < m_rows && !m_columns.isEmpty())
                Q_EMIT dataChanged(index(row, 0), index(row, int(m_columns.size()) - 1));
            Q_EMIT currentRowChanged(row);
        });
        // Only the cell shown for the changed field is repainted; a field without a column gives
        // indexOf -1, and then nothing is emitted.
        m_links << connect(ds, &Dataset::fieldChanged, this, [this](db::Field field) {
            const int row = currentRow();
            const int column = int(m_columns.indexOf(field.index()));
            if (row >= 0 && row < m_rows && column >= 0)
                Q_EMIT dataChanged(index(row, column), index(row, column));
        });
    }
    reset();
}

void DataSetTableModel::reset()
{
    // Everything between beginResetModel and endResetModel is rebuilt from scratch, so views never
    // see a half-built state.
    beginResetModel();
    m_columns.clear();
    m_binary.clear();
    m_rows = 0;
    if (Dataset *ds = m_dataset; ds && ds->active()) {
        // Without named columns, each field not marked hidden becomes a column in definition
        // order: fields 0..3 with field 1 hidden give {0, 2, 3}.
        if (m_fields.isEmpty()) {
            const QList<FieldDef> defs = ds->fieldDefs();
            for (int i = 0; i < defs.size(); ++i) {
                if (!defs[i].hidden)
                    m_columns << i;
            }
        } else {
            for (const QString &f : std::as_const(m_fields))
                m_columns << ds->fieldIndex(f);
        }
        // Counts only the rows already in the buffer; further rows come through fetchMore and
        // rowsFetched.
        m_rows = ds->recordCount();
        const QList<FieldDef> defs = ds->fieldDefs();
        // m_binary stays parallel to m_columns, one flag per column; a negative field index is
        // never treated as binary.
        for (int field : std::as_const(m_columns))
            m_binary << (field >= 0 && defs[field].type == FieldType::BinaryBlob);
    }
    endResetModel();
}

void DataSetTableModel::onRowsFetched(int, int last)
{
    if (!m_dataset || m_dataset->controlsDisabled())
        return;
    // Insertion starts at m_rows, not at first. With m_rows 200, a fetch ending at row 199 is
    // ignored, and one ending at 399 inserts rows 200..399.
    if (last + 1 <= m_rows)
        return;
    beginInsertRows(QModelIndex(), m_rows, last);
    m_rows = last + 1;
    endInsertRows();
}

int DataSetTableModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : m_rows;
}

int DataSetTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant DataSetTableModel::data(const QModelIndex &index, int role) const
{
    Dataset *ds = m_dataset;
    // Guards against stale indexes a view still holds after the row or column count shrank.
    if (!ds || !index.isValid() || index.row() >= m_rows || index.column() >= m_columns.size())
        return QVariant();
    const int field = m_columns[index.column()];
    if (field < 0)
        return QVariant();
    // Views ask while painting, where an exception cannot be reported (a blob that cannot be
    // read on a lost connection): the cell stays empty and the next action on the dataset
    // raises the error.
    try {
        switch (role) {
        case Qt::DisplayRole:
        case Qt::EditRole:
            if (m_binary[index.column()])
                return QVariant(); // pictures and streams are no text
            return ds->stringAt(index.row(), field);
        case Qt::UserRole:
            return ds->valueAt(index.row(), field);
        default:
            return QVariant();
        }
    } catch (const DatabaseError &) {
        return QVariant();
    }
}

QVariant DataSetTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || orientation != Qt::Horizontal)
        return QAbstractTableModel::headerData(section, orientation, role);
    // The header is chosen in this order: a non-empty m_headers entry, then the name given to
    // setColumns, then the dataset's name for that column's field.
    if (section < m_headers.size() && !m_headers[section].isEmpty())
        return m_headers[section];
    if (section < m_fields.size())
        return m_fields[section];
    if (m_dataset && section < m_columns.size() && m_columns[section] >= 0)
        return m_dataset->fieldDefs().at(m_columns[section]).name;
    return QVariant();
}

bool DataSetTableModel::canFetchMore(const QModelIndex &parent) const
{
    return !parent.isValid() && m_dataset && m_dataset->active() && !m_dataset->allFetched();
}

void DataSetTableModel::fetchMore(const QModelIndex &parent)
{
    if (!canFetchMore(parent))
        return;
    // Fetching does not move the cursor; the rows arrive through rowsFetched. The view asks
    // while scrolling, where an error cannot be reported: the rows end there and the next
    // action on the dataset raises it.
    const int want = m_dataset->recordCount() + m_fetchBlock;
    try {
        // Loops because fetchRows may add fewer rows than asked for; a call that adds none ends
        // the loop, so it cannot spin.
        while (m_dataset->recordCount() < want && !m_dataset->allFetched()) {
            const int before = m_dataset->recordCount();
            m_dataset->fetchRows(m_fetchBlock);
            if (m_dataset->recordCount() == before)
                break;
        }
    } catch (const DatabaseError &) { }
}

int DataSetTableModel::currentRow() const
{
    return m_dataset ? m_dataset->currentRow() : -1;
}

void DataSetTableModel::setCurrentRow(int row)
{
    // Record numbers are one-based, so row 0 is record 1; asking for the row that is already
    // current makes no call.
    if (m_dataset && m_dataset->active() && row >= 0 && row != currentRow())
        m_dataset->setRecNo(row + 1);
}

} // namespace db
