#pragma once

#include <QFunctionPointer>
#include <QString>

#include <stdexcept>

// The program's modules: libraries of its own that carry a large dependency only a few windows
// need (the map's embedded browser, FFmpeg and Qt Multimedia for videos, libvips for pictures,
// libcurl for FTP, SANE for scanners). They are loaded the first time they are needed, so that
// starting the program does not load and bind those dependencies.
namespace modules {

// A module that cannot be found or loaded, or that lacks the entry point asked for. The text is
// German and says which function is unavailable.
class ModuleError : public std::runtime_error
{
public:
    explicit ModuleError(const QString &message)
        : std::runtime_error(message.toStdString())
        , m_text(message)
    { }
    // The message, for callers that pass it on in an error of their own.
    QString text() const { return m_text; }

private:
    QString m_text;
};

// The file of module `name` ("pixelhorst-<name>.so"): beside the program, else in the build
// tree it was built in. Empty when neither exists.
QString modulePath(const QString &name);

// The entry point `symbol` of module `name`, the module loaded on first use and kept loaded.
// `purpose` names what the module is for, in German ("die Kartenansicht"), for the message.
// Throws ModuleError.
QFunctionPointer resolve(const QString &name, const char *symbol, const QString &purpose);

// The same as a function of the type the module and the program agree on.
template<class Function>
Function entry(const QString &name, const char *symbol, const QString &purpose)
{
    return reinterpret_cast<Function>(resolve(name, symbol, purpose));
}

} // namespace modules
