#include "platform/db/databaseerror.h"

namespace db {

DatabaseError::DatabaseError(qint64 gdscode, const QString &message)
    : std::runtime_error("database error")
    , m_gdscode(gdscode)
    , m_text(std::make_shared<Text>())
{
    if (gdscode != 0)
        m_codes << gdscode;
    m_text->message = message;
    m_text->bytes = message.toStdString();
    m_text->made = true;
}

DatabaseError::DatabaseError(const QList<qint64> &codes, const QString &message)
    : DatabaseError(codes.isEmpty() ? 0 : codes.first(), message)
{
    m_codes = codes;
}

DatabaseError::DatabaseError(qint64 gdscode, std::function<QString()> format)
    : std::runtime_error("database error")
    , m_gdscode(gdscode)
    , m_text(std::make_shared<Text>())
{
    if (gdscode != 0)
        m_codes << gdscode;
    m_text->format = std::move(format);
}

DatabaseError::DatabaseError(const QList<qint64> &codes, std::function<QString()> format)
    : DatabaseError(codes.isEmpty() ? 0 : codes.first(), std::move(format))
{
    m_codes = codes;
}

const DatabaseError::Text &DatabaseError::text() const
{
    Text &t = *m_text;
    if (!t.made) {
        t.made = true;
        if (t.format)
            t.message = t.format();
        t.format = nullptr;
        t.bytes = t.message.toStdString();
    }
    return t;
}

QString DatabaseError::message() const
{
    return text().message;
}

const char *DatabaseError::what() const noexcept
{
    try {
        return text().bytes.c_str();
    } catch (...) {
        return "database error";
    }
}

QString UserMessage(const DatabaseError &error)
{
    QString german;
    // The more particular reasons first: a file in use is reported as an I/O error as well.
    if (error.hasCode(gds::already_opened))
        german = QStringLiteral("Der Katalog ist bereits geöffnet, von einem anderen Programm "
                                "oder einer zweiten Sitzung dieses Programms.");
    else if (error.hasCode(gds::io_error))
        german = QStringLiteral(
            "Die Katalogdatei kann nicht geöffnet werden: sie fehlt, oder die Rechte daran fehlen.");
    else if (error.hasCode(gds::login))
        german = QStringLiteral("Benutzername oder Passwort wurden nicht angenommen.");
    else if (error.hasCode(gds::no_priv))
        german = QStringLiteral("Für diesen Zugriff fehlen die Rechte im Katalog.");
    else if (error.hasCode(gds::string_truncation))
        // The engine's text names the lengths, not the column.
        german = QStringLiteral("Ein Text ist länger, als seine Spalte im Katalog ihn aufnehmen "
                                "kann; er wurde nicht gespeichert.");
    else if (error.hasCode(gds::unique_key_violation) || error.hasCode(gds::no_dup))
        // The server's text names only its constraint and index, in English: nothing to add.
        return QStringLiteral("Dieser Wert ist bereits vorhanden und darf nur einmal vorkommen.");
    else if (error.hasCode(gds::lock_conflict) || error.hasCode(gds::deadlock))
        // The engine's English for a conflict tells a user nothing the sentence does not; the
        // caller logs it.
        return QStringLiteral(
            "Die Daten sind gesperrt: ein anderer Benutzer oder eine andere Sitzung ändert sie "
            "gerade.");
    if (german.isEmpty())
        return error.message();
    return german + QLatin1Char('\n') + error.message();
}

} // namespace db
