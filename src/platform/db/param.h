#pragma once

#include <QByteArray>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QTime>
#include <QVariant>

#include <vector>

namespace db {

// A statement's text with its named parameters replaced by "?" and, for every "?", the name it
// stood for. Names follow a colon (":Name"); a name may repeat and may be a reserved word
// (":User"). Colons inside string literals, quoted identifiers and comments are left alone.
struct ParsedSql
{
    QString sql;
    QStringList positions; // name at each "?", in order (repeated names repeat)
    QStringList names; // each name once, in order of first use (case of first use kept)
    std::vector<int> nameAt; // for each "?", the index of its name in names
};
ParsedSql parseParams(const QString &sql);

// One named parameter of a statement. The value is kept as given and converted to the
// parameter's type by the server when the statement runs; text goes out as Windows-1252.
class Param
{
public:
    explicit Param(const QString &name = QString())
        : m_name(name)
    { }

    QString name() const { return m_name; }

    void setString(const QString &value) { m_value = value; }
    void setInteger(int value) { m_value = qint64(value); }
    void setInt64(qint64 value) { m_value = value; }
    void setDouble(double value) { m_value = value; }
    void setBoolean(bool value) { m_value = value; }
    void setDateTime(const QDateTime &value) { m_value = value; }
    void setDate(QDate value) { m_value = value; }
    void setTime(QTime value) { m_value = value; }
    // Raw bytes: the content of a binary blob, or 8-bit text sent unchanged.
    void setBytes(const QByteArray &value) { m_value = value; }
    void setNull() { m_value = QVariant(); }
    // Takes any of the types above from a variant; an invalid or null variant means NULL.
    void setValue(const QVariant &value);

    bool isNull() const { return m_value.isNull(); }
    QVariant value() const { return m_value; }
    QString asString() const;

private:
    QString m_name;
    QVariant m_value;
};

// The parameters of a statement, one per distinct name (names compare without regard to
// case), reachable by position in order of first use and by name.
class Params
{
public:
    Params() = default;
    explicit Params(const QStringList &names);

    int count() const { return int(m_params.size()); }
    Param &operator[](int position) { return m_params.at(position); }
    const Param &operator[](int position) const { return m_params.at(position); }
    // Raises DatabaseError (code 0) for an unknown name.
    Param &byName(const QString &name);
    const Param &byName(const QString &name) const;
    // nullptr for an unknown name.
    Param *find(const QString &name);
    const Param *find(const QString &name) const;
    int indexOf(const QString &name) const;
    QStringList names() const;
    // Sets every parameter to NULL.
    void clearValues();

private:
    std::vector<Param> m_params;
};

} // namespace db
