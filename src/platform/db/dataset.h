#pragma once

#include "platform/db/connection.h"
#include "platform/db/databaseerror.h"
#include "platform/db/field.h"
#include "platform/db/param.h"

#include <QObject>
#include <QStringList>
#include <QVariant>

#include <functional>
#include <initializer_list>
#include <memory>

namespace db {

class DataSource;
class Transaction;

// Raised by post() when the row an edit is to write was changed or deleted through another
// attachment since it was read (see Dataset::setModifyChangedOnly). message() names the columns
// for the log; the values the user entered come with it, so that nothing typed is lost.
// Forgotten: the row was deleted through another dataset of this program while an edit of it
// was pending here (Dataset::forgetRows); it is handed to the conflict handler, never raised.
class RowConflictError : public DatabaseError
{
public:
    enum Kind { Changed, Deleted, Forgotten };
    struct Entry
    {
        QString field;
        QString text; // empty for a binary blob
    };
    RowConflictError(Kind kind, const QList<Entry> &entered, const QStringList &changedElsewhere,
        const QString &message);
    Kind kind() const { return m_kind; }
    // The fields the edit changed, with the texts entered.
    const QList<Entry> &entered() const { return m_entered; }
    // Of those, the ones another attachment changed meanwhile (empty for Deleted).
    const QStringList &changedElsewhere() const { return m_changedElsewhere; }

private:
    Kind m_kind;
    QList<Entry> m_entered;
    QStringList m_changedElsewhere;
};

// A buffered two-way cursor over a select statement, with the statements that write its rows
// back. Rows are fetched from the server as the cursor (or a view) needs them, never all at
// open; blobs are read on first access.
//
// Write statements name fields as parameters: ":B_ID" is the field's current value,
// ":OLD_B_ID" its value before the edit began. After a post the refresh statement (when set)
// reads the row back, so columns filled by triggers show up. A generator field takes the
// generator's next value when a new row is started.
//
// Navigation follows the platform's rules: first() sets bof(), last() sets eof(), next() on the
// last row sets eof() and stays there, prior() on the first row sets bof(). Moving the cursor
// while editing posts the row (or cancels it when nothing changed).
//
// Events are signals, emitted with direct connections from the call that raised them. A
// handler of a before-event may throw Abort: the operation stops without a message and the
// exception leaves the call. EventBlocker detaches handlers for a stretch of code. Every move
// (first, next, prior, last, moveBy, gotoBookmark, a successful locate) raises before-scroll
// and after-scroll, also when the cursor could not move; open raises after-open and then, when
// there is a row, after-scroll; insert and append raise new-record, after-insert and
// after-scroll; delete raises after-delete and after-scroll. Data sources and details hear of a
// new row before the after-events run.
//
// Main thread only: nothing here may be used from worker threads.
class Dataset
    : public QObject
    , public ConnectionClient
    , private detail::RecordSource
{
    Q_OBJECT
public:
    enum State { Inactive, Browse, Edit, Insert };
    enum Event {
        BeforeOpen,
        AfterOpen,
        BeforeClose,
        AfterClose,
        BeforeScroll,
        AfterScroll,
        BeforeInsert,
        AfterInsert,
        BeforeEdit,
        AfterEdit,
        BeforePost,
        AfterPost,
        BeforeCancel,
        AfterCancel,
        BeforeDelete,
        AfterDelete,
        NewRecord,
        FieldChange,
        EventCount
    };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };
    // A row's identity; stays valid while the row is in the buffer. 0 is no row.
    using Bookmark = quint64;

    explicit Dataset(Connection *connection = nullptr, Transaction *transaction = nullptr,
        QObject *parent = nullptr);
    ~Dataset() override;

    // Binding; a closed dataset can be bound to another connection and transaction and back.
    void setConnection(Connection *connection);
    Connection *connection() const;
    void setTransaction(Transaction *transaction);
    Transaction *transaction() const; // the one set, else the connection's default

    // Statements as lines. Changing the select statement of an open dataset takes effect at the
    // next open; its parameters are parsed again (values of names that stay are kept).
    QStringList &selectSql();
    QStringList &insertSql();
    QStringList &modifySql();
    QStringList &deleteSql();
    QStringList &refreshSql();
    void setSelectSql(const QStringList &lines);
    void setInsertSql(const QStringList &lines);
    void setModifySql(const QStringList &lines);
    void setDeleteSql(const QStringList &lines);
    void setRefreshSql(const QStringList &lines);

    // Edits of rows that other workstations may edit at the same time: a post in edit state
    // writes only the columns (of those named) whose values the edit changed, "update <table>
    // set <changed> where <key> = :OLD_<key>", after reading those columns with the row locked
    // and finding them as they were when the row was read. A row changed there or gone raises
    // RowConflictError; the modify statement is then not used. Inserts are not affected.
    void setModifyChangedOnly(const QString &table, const QString &keyField,
        const QStringList &columns);
    // What a post that meets such a conflict does before it leaves: the dataset shows the row as
    // stored now (changed) or has let go of it (deleted) and is in browse state. Without a
    // handler the RowConflictError leaves post(); with one, the handler runs (to tell the user)
    // and post() leaves by Abort.
    using ConflictHandler = std::function<void(Dataset &dataset, const RowConflictError &error)>;
    void setConflictHandler(ConflictHandler handler);

    // Parameters of the select statement.
    Params &params();
    Param &paramByName(const QString &name); // raises DatabaseError for an unknown name

    // The field that takes "gen_id(generator, increment)" when a row is started.
    void setGeneratorField(const QString &field, const QString &generator, int increment = 1);
    QString generatorField() const;
    QString generatorName() const;

    // Master–detail: when the master's row changes, an open detail closes and opens again with
    // the master's current field values as its parameters of the same names; parameters without
    // a master field of their name keep their values. The detail also takes the values when it
    // opens and closes when the master closes.
    void setDataSource(DataSource *master);
    DataSource *dataSource() const;

    // Cached updates: posts and deletes stay in the buffer until applyUpdates() sends them in
    // order (each one sent is forgotten; a failing one stays pending with those after it).
    // commitUpdates() forgets whatever is still pending; cancelUpdates() forgets it and reads
    // the rows again from the server.
    void setCachedUpdates(bool cached);
    bool cachedUpdates() const;
    bool updatesPending() const;
    void applyUpdates();
    void commitUpdates();
    void cancelUpdates();

    // A dataset used only to write rows (a link table filled row after row): a row posted by
    // an insert leaves the buffer when the next row is started, so the buffer stays small
    // however many rows go through it. Rows stay while a data source or view shows them.
    void setWriteOnly(bool writeOnly);
    bool writeOnly() const;

    // A detail read only now and then (the links of the current picture, walked when its
    // keywords are posted): open() prepares the statement and takes the parameters, and the
    // rows are read when they are first asked for. A master that moves again before anyone
    // looked costs no read. Applies only while nothing shows its rows and no handler waits for
    // its open or scroll; otherwise the dataset reads on open as usual.
    void setReadOnDemand(bool onDemand);
    bool readOnDemand() const;

    void open();
    void close();
    void setActive(bool active);
    bool active() const;
    // Counts the opens of the dataset: what a caller learnt about its rows during one open (how
    // many there are) is stale once the number has changed. Events held back change nothing.
    quint64 openSerial() const;
    // Closes and opens again, keeping the parameters; the cursor goes to the first row.
    void reopen();
    State state() const;
    bool isEmpty() const;

    void first();
    void last(); // fetches every row
    void next();
    void prior();
    // Moves by a number of rows (negative goes back); returns the rows actually moved.
    int moveBy(int distance);
    bool eof() const;
    bool bof() const;
    // 1-based position of the current row; 0 when the dataset is empty or closed.
    int recNo() const;
    void setRecNo(int recNo);
    // Rows fetched so far (the whole count only after last() or eof()).
    int recordCount() const;
    // Fetches every row not yet fetched without moving the cursor.
    void fetchAll();
    // Fetches up to count more rows without moving the cursor.
    void fetchRows(int count);
    bool allFetched() const;

    Bookmark bookmark() const;
    bool bookmarkValid(Bookmark bookmark) const;
    void gotoBookmark(Bookmark bookmark); // raises DatabaseError when the row is gone

    // Finds the first row whose fields (names separated by ";") equal the values (one value,
    // or one per field in a QVariantList); moves there and returns true, or returns false and
    // leaves the cursor. Text compares without regard to case with CaseInsensitive and as a
    // prefix with PartialKey. A null value matches NULL.
    bool locate(const QString &fields, const QVariant &values, int options = 0);
    // A text as locate compares it (bytes of the catalogue's code page, folded with
    // CaseInsensitive): callers that keep their own map of many keys key it with this, so the
    // map finds exactly what locate would find. Rows posted as an empty text hold NULL.
    static QByteArray locateKey(const QString &text, int options = 0);

    void insert(); // new row before the current one
    void append(); // new row at the end (fetches every row first)
    void edit(); // on an empty dataset this inserts
    void post();
    void cancel();
    void deleteRecord();
    // Reads the current row again through the refresh statement.
    void refresh();
    // Lets go of the rows whose field holds one of the keys, without a statement: they were
    // deleted through another dataset. The cursor keeps its row or, when that one went, takes
    // the next as after a delete (with after-scroll); views hear of it once. Rows with such a
    // key that the cursor brings later are passed over until the dataset opens again. An edit
    // pending in a row that went is given up and, when it changed a value, handed to the
    // conflict handler as Forgotten. Returns the number of buffered rows that went.
    int forgetRows(const QString &keyField, const QVariantList &keys);
    // True when a field changed since edit or insert began.
    bool modified() const;

    // A display field computed from the other values of a row (for example a local time shown
    // beside a stored UTC time). It follows the selected fields, cannot be written and is
    // computed each time it is read. Set before opening.
    using Calculator = std::function<QVariant(Dataset &dataset, int row)>;
    void addCalculatedField(const QString &name, FieldType type, Calculator calculate);

    int fieldCount() const;
    QList<FieldDef> fieldDefs() const;
    Field field(int index);
    Field fieldByName(const QString &name); // raises DatabaseError for an unknown name
    Field findField(const QString &name); // invalid Field for an unknown name
    int fieldIndex(const QString &name) const; // -1 when unknown
    // A value of any fetched row, without moving the cursor or raising scroll events (for
    // views); blobs are read when asked for. row is 0-based.
    QVariant valueAt(int row, int fieldIndex);
    QString stringAt(int row, int fieldIndex);
    // 0-based buffer index of the current row, -1 when none.
    int currentRow() const;

    // Bound controls: while disabled, data sources tell their controls nothing; enabling
    // again tells them once that the data changed.
    void disableControls();
    void enableControls();
    bool controlsDisabled() const;

    // Detaches the handlers of some events for its lifetime (nestable, exception-safe).
    class EventBlocker
    {
    public:
        EventBlocker(Dataset *dataset, std::initializer_list<Event> events);
        ~EventBlocker();
        EventBlocker(const EventBlocker &) = delete;
        EventBlocker &operator=(const EventBlocker &) = delete;

    private:
        Dataset *m_dataset;
        std::vector<Event> m_events;
    };
    bool eventBlocked(Event event) const;

    void connectionClosing() override;

Q_SIGNALS:
    void beforeOpen(db::Dataset *dataset);
    void afterOpen(db::Dataset *dataset);
    void beforeClose(db::Dataset *dataset);
    void afterClose(db::Dataset *dataset);
    void beforeScroll(db::Dataset *dataset);
    void afterScroll(db::Dataset *dataset);
    void beforeInsert(db::Dataset *dataset);
    void afterInsert(db::Dataset *dataset);
    void beforeEdit(db::Dataset *dataset);
    void afterEdit(db::Dataset *dataset);
    void beforePost(db::Dataset *dataset);
    void afterPost(db::Dataset *dataset);
    void beforeCancel(db::Dataset *dataset);
    void afterCancel(db::Dataset *dataset);
    void beforeDelete(db::Dataset *dataset);
    void afterDelete(db::Dataset *dataset);
    // A new row was started (after the generator field got its value).
    void newRecord(db::Dataset *dataset);
    // A field's value was set.
    void fieldChanged(db::Field field);
    void stateChanged(db::Dataset *dataset);
    // For data sources and views; not blocked by EventBlocker.
    void recordChanged(db::Dataset *dataset); // the current row changed or was re-read
    void layoutChanged(db::Dataset *dataset); // rows were added, removed or replaced
    void rowsFetched(db::Dataset *dataset, int first, int last);
    void controlsEnabledChanged(db::Dataset *dataset, bool enabled);

protected:
    // Table builds its statements when it opens.
    virtual void prepareStatements() { }
    // Fields the dataset reads but views do not show.
    void setHiddenFields(const QStringList &names);

private:
    const FieldDef &fieldDef(int index) const override;
    QVariant storedValue(int index) const override;
    QVariant storedOldValue(int index) const override;
    bool storedIsNull(int index) const override;
    QString storedString(int index) const override;
    void setStoredValue(int index, const QVariant &value) override;

    friend class EventBlocker;
    struct Private;
    std::unique_ptr<Private> d;
};

} // namespace db
