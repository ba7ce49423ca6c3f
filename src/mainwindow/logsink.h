#pragma once

#include <QDateTime>
#include <QString>

#include <functional>
#include <stdexcept>

// Raised when the day's log file cannot be created or written; the calling operation fails with it.
class LogWriteError : public std::runtime_error
{
public:
    explicit LogWriteError(const QString &message);
};

// Writes the program's daily log file "<base><YYYYMMDD>.log" in one folder. The file is opened,
// appended, flushed and closed for each entry so that nested entries and other processes reading
// the file always see complete lines.
class LogSink
{
public:
    using Clock = std::function<QDateTime()>;

    LogSink();

    // Folder of the log files; an empty folder means logging is not set up yet and entries are
    // dropped silently (the main window sets it before its first entry).
    void setDirectory(const QString &dir) { m_directory = dir; }
    QString directory() const { return m_directory; }
    QString baseName() const { return m_baseName; }

    // The three settings the settings window applies after reading the machine settings.
    void setActive(bool on) { m_active = on; }
    bool active() const { return m_active; }
    void setLevel(int level) { m_level = level; }
    int level() const { return m_level; }
    // 0 and negative values keep every file.
    void setKeepDays(int days) { m_keepDays = days > 0 ? days : -1; }
    int keepDays() const { return m_keepDays; }

    // Tests replace the clock to get fixed dates and times.
    void setClock(Clock clock) { m_clock = clock ? std::move(clock) : defaultClock(); }
    const Clock &clock() const { return m_clock; }
    static Clock defaultClock();

    // True when a line of this level passes the filter (no file access).
    bool accepts(int level) const;
    // The full path of the file for the given date.
    QString fileNameFor(const QDate &date) const;
    // Writes one line (the time stamp is put in front) when the level passes. Returns whether a
    // line was written. Throws LogWriteError when the file cannot be written.
    bool write(int level, const QString &line);

private:
    void createFile(const QString &path, const QDateTime &now);
    void purgeOldFiles(const QDate &today) const;

    QString m_baseName;
    QString m_directory;
    bool m_active = true;
    int m_level = 2;
    int m_keepDays = -1;
    Clock m_clock;
};
