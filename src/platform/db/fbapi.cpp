#include "platform/db/fbapi.h"

#include "platform/codepage.h"
#include "platform/db/connection.h"
#include "platform/paths/paths.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringDecoder>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

using namespace Firebird;

namespace db {

namespace {

// Where the engine keeps its locks unless told otherwise; the server package makes it for its
// own group.
const char kEngineDefaultLockFolder[] = "/tmp/firebird";

QString chooseLockFolder()
{
    const QByteArray set = qgetenv("FIREBIRD_LOCK");
    if (!set.isEmpty())
        return QFile::decodeName(set);
    // A user who may use the engine's own folder keeps it: there the embedded engine meets the
    // server's and every other user's locks (the security database among them).
    const QFileInfo standard(QString::fromLatin1(kEngineDefaultLockFolder));
    if (standard.isDir() && standard.isWritable() && standard.isExecutable())
        return standard.filePath();
    // Qt makes sure this folder belongs to the user and is private to him (or gives nothing).
    const QString runtime = QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation);
    if (!runtime.isEmpty())
        return runtime + QStringLiteral("/pixelhorst-firebird");
    return paths::appDataDir() + QStringLiteral("firebird-lock");
}

} // namespace

QString EmbeddedLockFolder()
{
    static const QString folder = [] {
        const QString f = QDir::cleanPath(chooseLockFolder());
        if (!QFileInfo::exists(f) && QDir().mkpath(f))
            QFile::setPermissions(
                f, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        // The engine reads the variable when it starts, at the first attachment.
        qputenv("FIREBIRD_LOCK", QFile::encodeName(f));
        return f;
    }();
    return folder;
}

namespace fb {

namespace {

// The embedded engine runs threads of its own (services such as a backup, the cache writer, the
// sweeper) that may still be finishing when main returns. Left to the libraries' own clean-up
// they can free memory while the process's static objects are being destroyed; stopping the
// engine first lets them end in order. Registered on the first use of the client library, so
// it runs before that library's own destructors and after every object made later.
void shutdownEngineAtExit()
{
    // Ten seconds at most: a process that exits must not hang on an engine that will not stop.
    fb_shutdown(10000, fb_shutrsn_exit_called);
}

std::atomic_bool programEndsOnSignals { false };

// Asked by the client library before it ends every connection of the process on SIGTERM or
// SIGINT; a non-zero answer keeps them. A program that ends itself on those signals posts what
// its windows hold first, and needs its connections for that.
int confirmShutdown(const int reason, const int, void *)
{
    return reason == fb_shutrsn_signal && programEndsOnSignals.load() ? 1 : 0;
}

} // namespace

IMaster *master()
{
    static IMaster *m = [] {
        EmbeddedLockFolder();
        IMaster *created = fb_get_master_interface();
        std::atexit(shutdownEngineAtExit);
        ISC_STATUS_ARRAY status = {};
        fb_shutdown_callback(status, confirmShutdown, fb_shut_confirmation, nullptr);
        return created;
    }();
    return m;
}

IUtil *util()
{
    static IUtil *u = master()->getUtilInterface();
    return u;
}

namespace {

IProvider *dispatcher()
{
    // Kept for the life of the process: releasing the dispatcher while attachments of other
    // owners live would tear down the engine under them.
    static IProvider *p = master()->getDispatcher();
    return p;
}

// The background start of the embedded engine (see WarmUpEmbeddedEngine). Made after the
// client library's exit handler was registered, so that at exit the thread is joined before
// the engine is stopped.
class WarmUp
{
public:
    ~WarmUp() { await(); }

    void start(QByteArray file)
    {
        const std::lock_guard lock(m_mutex);
        if (m_thread.joinable())
            return;
        m_thread = std::thread([file = std::move(file)] {
            Status status;
            try {
                Xpb dpb(IXpbBuilder::DPB);
                dpb.string(isc_dpb_config, "Providers=Engine12");
                IAttachment *attachment = dispatcher()->attachDatabase(
                    status.get(), file.constData(), dpb.length(), dpb.buffer());
                attachment->detach(status.get());
            } catch (...) {
                // Whatever keeps the catalogue from opening is met, and reported, by the
                // session's own attachment.
            }
        });
    }

    // Only attachments, creations and service calls come here: a lock per call costs nothing.
    void await()
    {
        const std::lock_guard lock(m_mutex);
        if (m_thread.joinable() && m_thread.get_id() != std::this_thread::get_id())
            m_thread.join();
    }

private:
    std::mutex m_mutex;
    std::thread m_thread;
};

WarmUp &warmUp()
{
    static WarmUp w;
    return w;
}

} // namespace

IProvider *provider()
{
    IProvider *p = dispatcher();
    warmUp().await();
    return p;
}

void startWarmUp(const QByteArray &file)
{
    dispatcher();
    warmUp().start(file);
}

DatabaseError toError(const IStatus *status)
{
    const ISC_STATUS *v = const_cast<IStatus *>(status)->getErrors();
    // Every error code of the vector: a particular reason often follows a general first code.
    QList<qint64> codes;
    for (const ISC_STATUS *p = v; p && *p != isc_arg_end;) {
        const ISC_STATUS kind = *p++;
        if (kind == isc_arg_gds)
            codes << qint64(*p);
        // Each argument takes one value, but the counted strings take a length and a pointer.
        p += kind == isc_arg_cstring ? 2 : 1;
    }
    // The text is formatted from a copy of the status only when someone reads it.
    std::shared_ptr<IStatus> copy(
        const_cast<IStatus *>(status)->clone(), [](IStatus *s) { s->dispose(); });
    return DatabaseError(codes, [copy] {
        char text[4096] = {};
        util()->formatStatus(text, sizeof(text) - 1, copy.get());
        return fromServer(QByteArray(text)).trimmed();
    });
}

void raise(const FbException &e)
{
    throw toError(e.getStatus());
}

Xpb::Xpb(unsigned kind)
{
    Status st;
    try {
        m_builder = util()->getXpbBuilder(st.get(), kind, nullptr, 0);
    } catch (const FbException &e) {
        raise(e);
    }
}

Xpb::~Xpb()
{
    m_builder->dispose();
}

void Xpb::tag(unsigned char t)
{
    call([&](ThrowStatusWrapper *st) { m_builder->insertTag(st, t); });
}

void Xpb::integer(unsigned char t, int value)
{
    call([&](ThrowStatusWrapper *st) { m_builder->insertInt(st, t, value); });
}

void Xpb::bigint(unsigned char t, qint64 value)
{
    call([&](ThrowStatusWrapper *st) { m_builder->insertBigInt(st, t, value); });
}

void Xpb::string(unsigned char t, const QByteArray &value)
{
    call([&](ThrowStatusWrapper *st) {
        m_builder->insertBytes(st, t, value.constData(), unsigned(value.size()));
    });
}

unsigned Xpb::length()
{
    return call([&](ThrowStatusWrapper *st) { return m_builder->getBufferLength(st); });
}

const unsigned char *Xpb::buffer()
{
    return call([&](ThrowStatusWrapper *st) { return m_builder->getBuffer(st); });
}

qint64 vaxInteger(const unsigned char *p, int length)
{
    quint64 value = 0;
    for (int i = 0; i < length; ++i)
        value |= quint64(p[i]) << (8 * i);
    // Sign-extend from the given length.
    if (length > 0 && length < 8 && (p[length - 1] & 0x80))
        value |= ~quint64(0) << (8 * length);
    return qint64(value);
}

QByteArray readBlob(IAttachment *attachment, ITransaction *transaction, const ISC_QUAD &id)
{
    return call([&](ThrowStatusWrapper *st) {
        ISC_QUAD quad = id;
        Ref<IBlob> blob(attachment->openBlob(st, transaction, &quad, 0, nullptr));
        QByteArray out;
        char chunk[32768];
        for (;;) {
            unsigned got = 0;
            const int rc = blob->getSegment(st, sizeof(chunk), chunk, &got);
            if (rc == IStatus::RESULT_OK || rc == IStatus::RESULT_SEGMENT)
                out.append(chunk, got);
            else
                break; // RESULT_NO_DATA: end of blob
        }
        blob->close(st);
        blob.release(); // close() released the interface
        return out;
    });
}

ISC_QUAD writeBlob(IAttachment *attachment, ITransaction *transaction, const QByteArray &bytes)
{
    return call([&](ThrowStatusWrapper *st) {
        ISC_QUAD id;
        std::memset(&id, 0, sizeof(id));
        Ref<IBlob> blob(attachment->createBlob(st, transaction, &id, 0, nullptr));
        const char *p = bytes.constData();
        qsizetype left = bytes.size();
        while (left > 0) {
            const unsigned n = unsigned(qMin<qsizetype>(left, 32768));
            blob->putSegment(st, n, p);
            p += n;
            left -= n;
        }
        blob->close(st);
        blob.release();
        return id;
    });
}

QByteArray systemBytes(const QString &text)
{
    return QFile::encodeName(text);
}

QString fromSystem(const char *text)
{
    return QFile::decodeName(QByteArray(text));
}

QString fromServer(const QByteArray &text)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    const QString decoded = utf8(text);
    return utf8.hasError() ? codepage::fromAnsi(text) : decoded;
}

} // namespace fb

void LeaveTerminationSignalsToProgram()
{
    fb::programEndsOnSignals = true;
    fb::master(); // registers the library's question
}

} // namespace db
