/*
 * Passes on a dataset's record, state and field signals under the source's own identity, and
 * reconnects whenever setDataset points it at another dataset. attach() and detach() keep m_links
 * as the list of connections to the current dataset. Forwarding is held back while the source is
 * disabled or the dataset's controls are disabled; turning either back on emits stateChanged and
 * dataChanged so listeners catch up.
 */
#include "platform/db/datasource.h"

#include "platform/db/dataset.h"

namespace db {

DataSource::DataSource(Dataset *dataset, QObject *parent)
    : QObject(parent)
{
    setDataset(dataset);
}

DataSource::~DataSource()
{
    detach();
}

void DataSource::setDataset(Dataset *dataset)
{
    // Setting the same dataset again neither reconnects nor emits anything.
    if (m_dataset == dataset)
        return;
    detach();
    m_dataset = dataset;
    attach();
    Q_EMIT datasetChanged(this);
    if (m_enabled) {
        Q_EMIT stateChanged(this);
        Q_EMIT dataChanged(this);
    }
}

Dataset *DataSource::dataset() const
{
    return m_dataset;
}

void DataSource::setEnabled(bool enabled)
{
    if (m_enabled == enabled)
        return;
    m_enabled = enabled;
    if (enabled) {
        Q_EMIT stateChanged(this);
        Q_EMIT dataChanged(this);
    }
}

bool DataSource::enabled() const
{
    return m_enabled;
}

void DataSource::attach()
{
    Dataset *ds = m_dataset;
    if (!ds)
        return;
    // The check runs when each signal arrives, not at connect time, so later setEnabled calls and
    // control toggles take effect at once.
    auto passes = [this] {
        return m_enabled && m_dataset && !m_dataset->controlsDisabled();
    };
    m_links << connect(ds, &Dataset::recordChanged, this, [this, passes] {
        if (passes())
            Q_EMIT dataChanged(this);
    });
    m_links << connect(ds, &Dataset::stateChanged, this, [this, passes] {
        if (passes())
            Q_EMIT stateChanged(this);
    });
    m_links << connect(ds, &Dataset::fieldChanged, this, [this, passes](db::Field field) {
        if (passes())
            Q_EMIT fieldChanged(this, field);
    });
    m_links << connect(ds, &Dataset::controlsEnabledChanged, this, [this](Dataset *, bool on) {
        if (on && m_enabled) {
            Q_EMIT stateChanged(this);
            Q_EMIT dataChanged(this);
        }
    });
    // The connections end with the destroyed sender, so only the list is cleared; listeners learn
    // of the change through datasetChanged.
    m_links << connect(ds, &QObject::destroyed, this, [this] {
        m_links.clear();
        Q_EMIT datasetChanged(this);
    });
}

void DataSource::detach()
{
    for (const auto &c : std::as_const(m_links))
        disconnect(c);
    m_links.clear();
}

} // namespace db
