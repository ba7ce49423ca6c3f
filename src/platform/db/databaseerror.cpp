#include "platform/db/databaseerror.h"

namespace db {

DatabaseError::DatabaseError(qint64 gdscode, const QString &message)
    : std::runtime_error(message.toStdString())
    , m_gdscode(gdscode)
    , m_message(message)
{ }

} // namespace db
