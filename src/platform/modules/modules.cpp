/*
 * Finds and loads the program's module libraries and returns their entry points. modulePath looks
 * for pixelhorst-<name>.so beside the running program and then in the build tree's module folder.
 * resolve loads the file once under a mutex, caches the QLibrary by module name and looks up the
 * symbol, turning each failure into a German ModuleError.
 */
#include "platform/modules/modules.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QHash>
#include <QLibrary>
#include <QMutex>
#include <QMutexLocker>

namespace modules {

namespace {

// For the name map this gives pixelhorst-map.so.
QString fileName(const QString &name)
{
    return QStringLiteral("pixelhorst-") + name + QStringLiteral(".so");
}

} // namespace

QString modulePath(const QString &name)
{
    const QString file = fileName(name);
    // applicationDirPath needs an application object; without one only the build folder is tried.
    if (QCoreApplication::instance() != nullptr) {
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + file;
        if (QFileInfo::exists(beside))
            return beside;
    }
#ifdef PIXELHORST_MODULE_DIR
    // Test programs and benchmarks live in folders of their own below the build tree.
    const QString built = QStringLiteral(PIXELHORST_MODULE_DIR "/") + file;
    if (QFileInfo::exists(built))
        return built;
#endif
    return {};
}

QFunctionPointer resolve(const QString &name, const char *symbol, const QString &purpose)
{
    static QMutex mutex;
    // Libraries are never unloaded, so entry points already handed out stay valid.
    static QHash<QString, QLibrary *> loaded; // kept for the life of the process
    QMutexLocker lock(&mutex);
    QLibrary *library = loaded.value(name);
    if (!library) {
        const QString path = modulePath(name);
        if (path.isEmpty())
            throw ModuleError(QStringLiteral("Das Programmmodul \"%1\" wurde nicht gefunden: %2 "
                                             "ist nicht verfügbar. Bitte installieren Sie das "
                                             "Programm vollständig neu.")
                                  .arg(fileName(name), purpose));
        auto *candidate = new QLibrary(path);
        // A library that fails to load is deleted and not cached, so the next call tries again.
        if (!candidate->load()) {
            const QString reason = candidate->errorString();
            delete candidate;
            throw ModuleError(QStringLiteral("Das Programmmodul \"%1\" kann nicht geladen werden: "
                                             "%2 ist nicht verfügbar.\n\n%3")
                                  .arg(path, purpose, reason));
        }
        library = candidate;
        loaded.insert(name, library);
    }
    // A missing symbol throws, but the library stays loaded and cached.
    if (QFunctionPointer entry = library->resolve(symbol))
        return entry;
    throw ModuleError(QStringLiteral("Das Programmmodul \"%1\" passt nicht zu diesem Programm "
                                     "(Einsprung %2 fehlt): %3 ist nicht verfügbar.")
                          .arg(library->fileName(), QString::fromLatin1(symbol), purpose));
}

} // namespace modules
