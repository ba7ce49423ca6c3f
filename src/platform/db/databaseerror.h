#pragma once

#include <QList>
#include <QString>

#include <exception>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>

namespace db {

// An error of the database server or of this layer. gdscode() is the first error code of the
// server's status vector (0 for errors this layer raises itself, such as an unknown field name);
// message() is the server's full text.
class DatabaseError : public std::runtime_error
{
public:
    DatabaseError(qint64 gdscode, const QString &message);
    // codes: every error code of the status vector, the first one (gdscode) included.
    DatabaseError(const QList<qint64> &codes, const QString &message);
    // The server's text is made by format when it is first read: many errors (a unique index
    // refusing a row that exists) are caught and never shown, and formatting a status vector
    // costs far more than raising it.
    DatabaseError(qint64 gdscode, std::function<QString()> format);
    DatabaseError(const QList<qint64> &codes, std::function<QString()> format);

    qint64 gdscode() const { return m_gdscode; }
    QString message() const;
    const char *what() const noexcept override;
    const QList<qint64> &codes() const { return m_codes; }
    bool hasCode(qint64 code) const { return m_codes.contains(code); }

private:
    struct Text
    {
        std::function<QString()> format;
        QString message;
        std::string bytes;
        bool made = false;
    };
    const Text &text() const;

    qint64 m_gdscode;
    QList<qint64> m_codes;
    std::shared_ptr<Text> m_text; // shared by the copies an exception makes
};

// The text a user sees for a database error: for the errors users commonly meet (catalogue file
// missing or unreadable, login refused, no rights) a German explanation, followed by the server's
// own text on a line of its own; for a row or catalogue locked by someone else the German
// sentence alone (the caller logs the server's text); else the server's text alone.
QString UserMessage(const DatabaseError &error);

// Thrown by a before-event handler to stop the operation silently: the operation that raised
// the event does nothing further and the exception leaves it, so the caller can catch it and
// show nothing.
class Abort : public std::exception
{
public:
    const char *what() const noexcept override { return "operation aborted"; }
};

// Server error codes the program tests for.
namespace gds {
inline constexpr qint64 login = 335544472; // user name or password rejected
inline constexpr qint64 io_error = 335544344; // database file cannot be opened or created
inline constexpr qint64 lock_conflict = 335544345; // row or table locked by another transaction
inline constexpr qint64 no_priv = 335544352; // no permission for this access
inline constexpr qint64 deadlock = 335544336; // update conflicts with another transaction
// Another process's engine holds the database file (an embedded catalogue already in use).
inline constexpr qint64 already_opened = 335545107;
inline constexpr qint64 unique_key_violation = 335544665;
inline constexpr qint64 no_dup = 335544349; // duplicate value in a unique index
inline constexpr qint64 dsql_error = 335544569;
// A text longer than its column ("string right truncation").
inline constexpr qint64 string_truncation = 335544914;
} // namespace gds

} // namespace db
