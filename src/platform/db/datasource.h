#pragma once

#include "platform/db/field.h"

#include <QObject>
#include <QPointer>

namespace db {

class Dataset;

// Binds controls (field links, table models) and detail datasets to whichever dataset it
// currently points at; the program switches one data source between several datasets.
// While the dataset's controls are disabled nothing is passed on.
class DataSource : public QObject
{
    Q_OBJECT
public:
    explicit DataSource(Dataset *dataset = nullptr, QObject *parent = nullptr);
    ~DataSource() override;

    void setDataset(Dataset *dataset);
    Dataset *dataset() const;

    // A disabled data source passes nothing on.
    void setEnabled(bool enabled);
    bool enabled() const;

Q_SIGNALS:
    // The current row changed: scroll, open, close, post, cancel, refresh.
    void dataChanged(db::DataSource *source);
    // One field of the current row got a new value.
    void fieldChanged(db::DataSource *source, db::Field field);
    // The dataset's state changed (also on open and close), or another dataset was bound.
    void stateChanged(db::DataSource *source);
    // Another dataset (or none) is bound now.
    void datasetChanged(db::DataSource *source);

private:
    void attach();
    void detach();

    QPointer<Dataset> m_dataset;
    QList<QMetaObject::Connection> m_links;
    bool m_enabled = true;
};

} // namespace db
