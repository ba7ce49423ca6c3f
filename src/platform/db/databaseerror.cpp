#include "platform/db/databaseerror.h"

namespace db {

DatabaseError::DatabaseError(qint64 gdscode, const QString &message)
    : std::runtime_error("database error")
    , m_gdscode(gdscode)
    , m_text(std::make_shared<Text>())
{
    m_text->message = message;
    m_text->bytes = message.toStdString();
    m_text->made = true;
}

DatabaseError::DatabaseError(qint64 gdscode, std::function<QString()> format)
    : std::runtime_error("database error")
    , m_gdscode(gdscode)
    , m_text(std::make_shared<Text>())
{
    m_text->format = std::move(format);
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

} // namespace db
