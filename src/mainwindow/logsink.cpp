#include "logsink.h"

#include <QDir>
#include <QFile>
#include <QLocale>
#include <QRegularExpression>

LogWriteError::LogWriteError(const QString &message)
    : std::runtime_error(message.toStdString())
{ }

namespace {

QString withDelimiter(const QString &dir)
{
    return dir.endsWith(QLatin1Char('/')) ? dir : dir + QLatin1Char('/');
}

// Lines end with CR LF, as in the log files written on Windows workstations, so that one file
// format serves every workstation that reads them.
const char lineEnd[] = "\r\n";

void appendTo(const QString &path, const QByteArray &bytes, QIODevice::OpenMode mode)
{
    QFile file(path);
    if (!file.open(mode))
        throw LogWriteError(QStringLiteral("Logdatei %1 kann nicht geöffnet werden: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    if (file.write(bytes) != bytes.size() || !file.flush())
        throw LogWriteError(QStringLiteral("Logdatei %1 kann nicht geschrieben werden: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
    file.close();
    if (file.error() != QFileDevice::NoError)
        throw LogWriteError(QStringLiteral("Logdatei %1 kann nicht geschlossen werden: %2")
                                .arg(QDir::toNativeSeparators(path), file.errorString()));
}

} // namespace

LogSink::LogSink()
    : m_baseName(QStringLiteral("Pixelhorst"))
    , m_clock(defaultClock())
{ }

LogSink::Clock LogSink::defaultClock()
{
    return [] {
        return QDateTime::currentDateTime();
    };
}

bool LogSink::accepts(int level) const
{
    return m_active && level <= m_level;
}

QString LogSink::fileNameFor(const QDate &date) const
{
    return withDelimiter(m_directory) + m_baseName + date.toString(QStringLiteral("yyyyMMdd"))
        + QStringLiteral(".log");
}

bool LogSink::write(int level, const QString &line)
{
    if (!accepts(level) || m_directory.isEmpty())
        return false;
    const QDateTime now = m_clock();
    const QString path = fileNameFor(now.date());
    if (!QFile::exists(path)) {
        createFile(path, now);
        purgeOldFiles(now.date());
    }
    const QString entry
        = now.time().toString(QStringLiteral("HH:mm:ss:zzz")) + QStringLiteral("  ") + line;
    appendTo(path, entry.toUtf8() + lineEnd, QIODevice::WriteOnly | QIODevice::Append);
    return true;
}

void LogSink::createFile(const QString &path, const QDateTime &now)
{
    // The stand-alone abbreviation is the three-letter form ("Mär", "Dez"), not "März" or "Dez.".
    const QLocale locale = QLocale::system();
    const QString stamp = locale.standaloneMonthName(now.date().month(), QLocale::ShortFormat)
        + QStringLiteral("  ") + now.toString(QStringLiteral("dd yyyy  HH:mm:ss"));
    const QString header = QStringLiteral("File Create Date  : ") + stamp;
    appendTo(
        path, header.toUtf8() + lineEnd + " " + lineEnd, QIODevice::WriteOnly | QIODevice::Append);
}

void LogSink::purgeOldFiles(const QDate &today) const
{
    if (m_keepDays < 1)
        return;
    const QString limit = today.addDays(-m_keepDays).toString(QStringLiteral("yyyyMMdd"));
    // Only the program's own daily files: other files that happen to share the prefix (a user's
    // renamed copy, "Pixelhorst_alt.log") are never touched.
    const QRegularExpression ownName(QLatin1Char('^') + QRegularExpression::escape(m_baseName)
        + QStringLiteral("(\\d{8})\\.log$"));
    QDir dir(m_directory);
    const QStringList names = dir.entryList({ m_baseName + QStringLiteral("*.log") }, QDir::Files);
    for (const QString &name : names) {
        const auto match = ownName.match(name);
        if (!match.hasMatch() || match.captured(1) >= limit)
            continue;
        const QString path = dir.filePath(name);
        QFile::setPermissions(path, QFile::permissions(path) | QFileDevice::WriteOwner);
        QFile::remove(path); // a file that cannot be deleted stays; the next day tries again
    }
}
