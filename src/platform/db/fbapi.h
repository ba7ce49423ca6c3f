#pragma once

// Internal to the data layer: access to the client library and small owners for its objects.

#include "platform/db/databaseerror.h"

#include <firebird/Interface.h>

#include <QByteArray>
#include <QMetaType>
#include <QString>

#include <utility>

namespace db::fb {

Firebird::IMaster *master();
Firebird::IUtil *util();

// The dispatcher of the client library; one for the process, released at exit. Waits for a
// background start of the engine to finish first.
Firebird::IProvider *provider();
// Attaches to the local database file once, in a thread of its own, and leaves it again.
void startWarmUp(const QByteArray &file);

// Turns a status vector into DatabaseError (first error code and the formatted message).
DatabaseError toError(const Firebird::IStatus *status);
[[noreturn]] void raise(const Firebird::FbException &e);

// A status object whose calls throw FbException; catch with FB_TRY/FB_CATCH below or call
// raise() in the handler.
class Status
{
public:
    Status()
        : m_status(master()->getStatus())
        , m_wrapper(m_status)
    { }
    ~Status() { m_status->dispose(); }
    Status(const Status &) = delete;
    Status &operator=(const Status &) = delete;
    Firebird::ThrowStatusWrapper *operator&() { return &m_wrapper; }
    Firebird::ThrowStatusWrapper *get() { return &m_wrapper; }

private:
    Firebird::IStatus *m_status;
    Firebird::ThrowStatusWrapper m_wrapper;
};

// Runs a function that talks to the client library and turns its errors into DatabaseError.
template<class F>
auto call(F &&f) -> decltype(f(std::declval<Firebird::ThrowStatusWrapper *>()))
{
    Status status;
    try {
        return f(status.get());
    } catch (const Firebird::FbException &e) {
        raise(e);
    }
}

// Owner of a reference-counted interface (attachment, statement, result set, blob, …).
template<class T>
class Ref
{
public:
    Ref() = default;
    explicit Ref(T *p)
        : m_p(p)
    { }
    ~Ref() { reset(); }
    Ref(Ref &&o) noexcept
        : m_p(std::exchange(o.m_p, nullptr))
    { }
    Ref &operator=(Ref &&o) noexcept
    {
        if (this != &o) {
            reset();
            m_p = std::exchange(o.m_p, nullptr);
        }
        return *this;
    }
    Ref(const Ref &) = delete;
    Ref &operator=(const Ref &) = delete;

    void reset(T *p = nullptr)
    {
        if (m_p)
            m_p->release();
        m_p = p;
    }
    T *release() { return std::exchange(m_p, nullptr); }
    T *get() const { return m_p; }
    T *operator->() const { return m_p; }
    explicit operator bool() const { return m_p != nullptr; }

private:
    T *m_p = nullptr;
};

// Owner of a parameter-block builder.
class Xpb
{
public:
    explicit Xpb(unsigned kind);
    ~Xpb();
    Xpb(const Xpb &) = delete;
    Xpb &operator=(const Xpb &) = delete;

    void tag(unsigned char t);
    void integer(unsigned char t, int value);
    void bigint(unsigned char t, qint64 value);
    void string(unsigned char t, const QByteArray &value);
    unsigned length();
    const unsigned char *buffer();

private:
    Firebird::IXpbBuilder *m_builder;
};

// Little-endian integer of an info reply.
qint64 vaxInteger(const unsigned char *p, int length);
// The unsigned 16-bit length before an item of an info reply (vaxInteger would make lengths
// from 32 KB on negative).
inline int infoLength(const unsigned char *p)
{
    return int(p[0]) | (int(p[1]) << 8);
}

// Identity of a blob not yet read (the value a row holds until the blob is first accessed).
struct BlobId
{
    ISC_QUAD quad;
};

// Reads a whole blob.
QByteArray readBlob(
    Firebird::IAttachment *attachment, Firebird::ITransaction *transaction, const ISC_QUAD &id);
// Writes bytes into a new blob and returns its id.
ISC_QUAD writeBlob(Firebird::IAttachment *attachment, Firebird::ITransaction *transaction,
    const QByteArray &bytes);

// File names and other text the client library takes as bytes of the system.
QByteArray systemBytes(const QString &text);
QString fromSystem(const char *text);
// Text the server composes (error messages, service output, user names): its own words and
// file names come as UTF-8, while values and messages stored in the catalogue (key values,
// exception texts, object names) are the catalogue's Windows-1252 bytes. Valid UTF-8 is read
// as such; anything else is Windows-1252.
QString fromServer(const QByteArray &text);

} // namespace db::fb

Q_DECLARE_METATYPE(db::fb::BlobId)
