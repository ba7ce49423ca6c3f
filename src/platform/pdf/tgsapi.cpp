/*
 * Loads the Ghostscript shared library from a list of candidates, keeping the first that opens,
 * then looks up each gsapi entry point by name into the object's function pointers. A library that
 * cannot be found, or that lacks any entry point, ends in a GhostScriptError, and a library
 * already opened is closed before the error leaves the constructor. On Windows the candidates are
 * the installation folders, then registry entries, then the bare library name; elsewhere a single
 * library name goes through the dynamic loader. The handle stays open until destruction, and
 * libraryFileName asks the loader which file it actually used.
 */
#include "platform/pdf/tgsapi.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#ifdef Q_OS_WIN
#include <QSettings>
#include <iterator>
#include <windows.h>
#else
#include <dlfcn.h>
#include <link.h>
#endif

namespace {

#ifdef Q_OS_WIN

// The library name follows the pointer size, since a 64-bit process can load only the 64-bit
// library.
const QString libraryBaseName
    = sizeof(void *) == 8 ? QStringLiteral("gsdll64.dll") : QStringLiteral("gsdll32.dll");

void *openLibrary(const QString &nameOrPath)
{
    // A bare name goes through the system folders only; the default search would also look in
    // the working folder.
    const DWORD flags = QFileInfo(nameOrPath).isAbsolute() ? LOAD_WITH_ALTERED_SEARCH_PATH
                                                           : LOAD_LIBRARY_SEARCH_DEFAULT_DIRS;
    return LoadLibraryExW(
        reinterpret_cast<LPCWSTR>(QDir::toNativeSeparators(nameOrPath).utf16()), nullptr, flags);
}

void closeLibrary(void *handle)
{
    FreeLibrary(static_cast<HMODULE>(handle));
}

void *librarySymbol(void *handle, const char *name)
{
    return reinterpret_cast<void *>(GetProcAddress(static_cast<HMODULE>(handle), name));
}

QString loadedFileName(void *handle)
{
    // A length that fills the buffer means a cut-off path, which is returned as empty rather than
    // wrong.
    wchar_t buffer[MAX_PATH * 4];
    const DWORD length
        = GetModuleFileNameW(static_cast<HMODULE>(handle), buffer, DWORD(std::size(buffer)));
    if (length == 0 || length >= std::size(buffer))
        return {};
    return QString::fromWCharArray(buffer, int(length));
}

// Each installed version leaves the path of its library in
// HKLM\Software\<maker> Ghostscript\<version>\GS_DLL.
QStringList registeredLibraries()
{
    // Only registry entries whose file exists are kept.
    QStringList found;
    QSettings software(QStringLiteral("HKEY_LOCAL_MACHINE\\Software"), QSettings::NativeFormat);
    for (const QString &maker : software.childGroups()) {
        if (!maker.contains(QLatin1String("Ghostscript"), Qt::CaseInsensitive))
            continue;
        software.beginGroup(maker);
        for (const QString &version : software.childGroups()) {
            const QString dll = software.value(version + QLatin1String("/GS_DLL")).toString();
            if (!dll.isEmpty() && QFileInfo::exists(dll))
                found.append(dll);
        }
        software.endGroup();
    }
    return found;
}

// The installation folders: the program's own gs folder and the usual places of a Ghostscript
// installation, each possibly holding a version folder such as gs9.22 with the library in bin.
QStringList installedLibraries()
{
    const QStringList folders = {
        QCoreApplication::applicationDirPath() + QLatin1String("/gs"),
        QStringLiteral("c:/Programme/gs"),
        QStringLiteral("c:/gs"),
        QStringLiteral("c:/Program Files/gs"),
    };
    QStringList found;
    for (const QString &folder : folders) {
        QDir dir(folder);
        const QStringList versions = dir.entryList({ QStringLiteral("gs?.??") }, QDir::Dirs);
        if (!versions.isEmpty())
            dir.cd(versions.front());
        found.append(dir.filePath(QLatin1String("bin/") + libraryBaseName));
        found.append(dir.filePath(libraryBaseName));
    }
    return found;
}

#else

// RTLD_NOW resolves every symbol at open, so a missing dependency fails here rather than on a
// later call; RTLD_LOCAL keeps the library's symbols from other libraries.
void *openLibrary(const QString &nameOrPath)
{
    // A bare name goes through the dynamic loader's own search (its cache and system folders).
    return dlopen(QFile::encodeName(nameOrPath).constData(), RTLD_NOW | RTLD_LOCAL);
}

void closeLibrary(void *handle)
{
    dlclose(handle);
}

void *librarySymbol(void *handle, const char *name)
{
    return dlsym(handle, name);
}

QString loadedFileName(void *handle)
{
    // The link map's l_name is the path the loader actually opened.
    link_map *map = nullptr;
    if (dlinfo(handle, RTLD_DI_LINKMAP, &map) != 0 || map == nullptr || map->l_name == nullptr)
        return {};
    return QFile::decodeName(map->l_name);
}

#endif

// Throws naming the missing symbol and the library, so a too old or foreign library is reported by
// what it lacks.
template<typename Function>
void bind(void *handle, const QString &libraryName, const char *name, Function &target)
{
    void *address = librarySymbol(handle, name);
    if (address == nullptr)
        throw GhostScriptError(
            QStringLiteral("Can not find %1 in %2").arg(QLatin1String(name), libraryName));
    target = reinterpret_cast<Function>(address);
}

} // namespace

QStringList TGSApi::systemCandidates()
{
#ifdef Q_OS_WIN
    // Installation folders come first, then registered versions, and the bare name last, searched
    // only in the system folders.
    return installedLibraries() + registeredLibraries() + QStringList { libraryBaseName };
#else
    // A single versioned name found through the loader's own search.
    return { QStringLiteral("libgs.so.10") };
#endif
}

TGSApi::TGSApi()
    : TGSApi(systemCandidates())
{ }

// load throws before any handle is kept; a throw from bindEntryPoints would not run the
// destructor, so the handle is closed here before rethrowing.
TGSApi::TGSApi(const QStringList &candidates)
{
    load(candidates);
    try {
        bindEntryPoints();
    } catch (...) {
        closeLibrary(gsModuleHandle);
        throw;
    }
}

TGSApi::~TGSApi()
{
    if (gsModuleHandle != nullptr)
        closeLibrary(gsModuleHandle);
}

// Tried in the given order; m_libraryName keeps only the file name for error texts.
void TGSApi::load(const QStringList &candidates)
{
    for (const QString &candidate : candidates) {
        gsModuleHandle = openLibrary(candidate);
        if (gsModuleHandle != nullptr) {
            m_libraryName = QFileInfo(candidate).fileName();
            return;
        }
    }
    throw GhostScriptError(QStringLiteral("Unable to find GhostScript library"));
}

// Any missing entry point aborts the whole load through bind's exception.
void TGSApi::bindEntryPoints()
{
    bind(gsModuleHandle, m_libraryName, "gsapi_revision", gsapi_revision);
    bind(gsModuleHandle, m_libraryName, "gsapi_new_instance", gsapi_new_instance);
    bind(gsModuleHandle, m_libraryName, "gsapi_delete_instance", gsapi_delete_instance);
    bind(gsModuleHandle, m_libraryName, "gsapi_set_stdio", gsapi_set_stdio);
    bind(gsModuleHandle, m_libraryName, "gsapi_set_poll", gsapi_set_poll);
    bind(gsModuleHandle, m_libraryName, "gsapi_set_display_callback", gsapi_set_display_callback);
    bind(gsModuleHandle, m_libraryName, "gsapi_init_with_args", gsapi_init_with_args);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_string_begin", gsapi_run_string_begin);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_string_continue", gsapi_run_string_continue);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_string_end", gsapi_run_string_end);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_string_with_length",
        gsapi_run_string_with_length);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_string", gsapi_run_string);
    bind(gsModuleHandle, m_libraryName, "gsapi_run_file", gsapi_run_file);
    bind(gsModuleHandle, m_libraryName, "gsapi_exit", gsapi_exit);
    bind(gsModuleHandle, m_libraryName, "gsapi_set_arg_encoding", gsapi_set_arg_encoding);
}

QString TGSApi::libraryFileName() const
{
    // Without a loaded library the name is empty.
    return gsModuleHandle != nullptr ? loadedFileName(gsModuleHandle) : QString();
}
