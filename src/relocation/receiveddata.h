#pragma once

#include <QString>
#include <QStringList>

#include <vector>

// What one receiving run of a relocation makes on this computer: the folder the catalogue backup
// arrives in, the restored catalogue and the received archive tree. Each is noted in a small
// record in the application data folder before it is made, so that what a run left that never
// finished (aborted, refused, or killed with its process) is found and removed: by the run itself
// when it ends, or by the next receiving run of this user. A run whose data is taken over, or
// kept on the user's word, drops its record.
namespace relocation {

class ReceivedData
{
public:
    enum class Kind { Inbox, Database, Archive };

    // recordFolder empty: "Umzug" in the application data folder.
    explicit ReceivedData(const QString &recordFolder = QString());
    // A record still open stays on disk: the next receiving run finds it.
    ~ReceivedData();
    ReceivedData(ReceivedData &&other) noexcept;
    ReceivedData &operator=(ReceivedData &&other) noexcept;
    ReceivedData(const ReceivedData &) = delete;
    ReceivedData &operator=(const ReceivedData &) = delete;

    // A run's data made without a record (the paths are known to be the run's own).
    static ReceivedData adopt(const QString &archive, const QString &databaseFile);

    // Notes a folder or file of the run before it is made; serverSide: a catalogue the database
    // server made, which this computer cannot remove (only name). Raises when the record cannot
    // be written: nothing may be made that could not be found again.
    void note(Kind kind, const QString &path, bool serverSide = false);
    // The noted path now exists and is the run's own.
    void made(Kind kind);
    // The noted path was not made by the run (it existed before): it is never removed.
    void forget(Kind kind);
    bool empty() const { return m_items.empty(); }

    // What is there now, one entry each: "Archiv /x/archiv_… (3 Dateien, 12,3 MB)",
    // "Datenbank /y/pixelhorst….gdb (4,0 MB)"; empty when nothing is.
    QStringList describe() const;
    // Removes what the run made, and the record. Lines for the protocol: what was removed (with
    // its size) and what could not be (with the reason and where it lies).
    QStringList remove();
    // The data stays: the record goes.
    void keep();

    // Removes what runs of this user left whose process has ended: the lines for the protocol
    // (a heading, then one line each as remove() gives them), each also logged; none when
    // nothing was left.
    static QStringList removeAbandoned(const QString &recordFolder = QString());

private:
    struct Item
    {
        Kind kind = Kind::Inbox;
        QString path;
        bool serverSide = false;
        bool made = false;
        quint64 device = 0;
        quint64 inode = 0;
    };
    Item *find(Kind kind);
    static QString describeItem(const Item &item);
    void write();
    QStringList removeItems(bool abandoned);

    QString m_folder;
    QString m_recordFile;
    std::vector<Item> m_items;
};

} // namespace relocation
