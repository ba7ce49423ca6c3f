#pragma once

#include <QAbstractTableModel>
#include <QPointer>
#include <QStringList>

namespace db {

class Dataset;
class DataSource;

// A table model over the dataset of a data source, for grids and card views. Rows come from
// the dataset's buffer; the view's fetchMore() fetches further rows as it scrolls, without
// moving the dataset's cursor. Columns are the dataset's fields, or the ones set with
// setColumns(). Qt::UserRole gives the raw value (QByteArray for blobs).
class DataSetTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetTableModel(DataSource *source = nullptr, QObject *parent = nullptr);

    void setDataSource(DataSource *source);
    DataSource *dataSource() const;
    Dataset *dataset() const;

    // Field names and their headers; empty lists show every field under its name.
    void setColumns(const QStringList &fields, const QStringList &headers = QStringList());
    int fieldIndexOfColumn(int column) const;

    // Rows fetched per fetchMore().
    void setFetchBlock(int rows);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(
        int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    bool canFetchMore(const QModelIndex &parent) const override;
    void fetchMore(const QModelIndex &parent) override;

    // The model row of the dataset's current row (-1 when none); moving the dataset there.
    int currentRow() const;
    void setCurrentRow(int row);

Q_SIGNALS:
    void currentRowChanged(int row);

private:
    void rebind();
    void reset();
    void onRowsFetched(int first, int last);

    QPointer<DataSource> m_source;
    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_links;
    QStringList m_fields;
    QStringList m_headers;
    QList<int> m_columns; // field index per column
    QList<bool> m_binary; // per column: a binary blob, which shows no text
    int m_rows = 0;
    int m_fetchBlock = 200;
};

} // namespace db
