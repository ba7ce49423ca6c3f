#pragma once

#include "geo/tgeopositionedit.h"

#include <QPointer>

namespace db {
class DataSource;
class Dataset;
class FieldLink;
} // namespace db

// The position edit bound to a floating-point column of a data source's current row. It shows
// the field whenever the row or the field changes (NULL as 0); a value the user typed goes into
// the field when the focus leaves the control, or when the row is posted while the control still
// holds it. The box is editable only while the dataset is being edited.
class TGeoPositionDBEdit : public TGeoPositionEdit
{
    Q_OBJECT
    Q_PROPERTY(QString DataField READ DataField WRITE SetDataField)
    Q_PROPERTY(bool ReadOnly READ ReadOnly WRITE SetReadOnly)

public:
    explicit TGeoPositionDBEdit(QWidget *parent = nullptr);
    ~TGeoPositionDBEdit() override;

    QString DataField() const { return m_dataField; }
    void SetDataField(const QString &field);
    db::DataSource *DataSource() const;
    void SetDataSource(db::DataSource *source);
    bool ReadOnly() const { return m_readOnly; }
    void SetReadOnly(bool readOnly);

    // The link between the control and its field.
    db::FieldLink *DataLink() const { return FDataLink; }
    // True while the text holds a change not yet written into the field.
    bool Modified() const { return m_modified; }

protected:
    void Change() override;
    void focusOutEvent(QFocusEvent *event) override;

private:
    class Link;
    friend class Link;

    void rebuildLink();
    void watchDataset();
    void dataChanged();
    void editingChanged();
    // Writes the typed value into the field when the text was changed; throws what the
    // dataset throws.
    void updateRecord();

    db::FieldLink *FDataLink = nullptr;
    QPointer<db::DataSource> m_source;
    QPointer<db::Dataset> m_watched;
    QList<QMetaObject::Connection> m_sourceLinks;
    QMetaObject::Connection m_postLink;
    QString m_dataField;
    bool m_readOnly = false;
    bool m_modified = false;
    bool m_destroying = false;
};
