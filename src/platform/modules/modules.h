#pragma once

#include <QFunctionPointer>
#include <QString>

#include <stdexcept>

// The program's modules: libraries of its own that carry a large dependency only a few windows
// need (the embedded browser of the map, FFmpeg for video frames). They are loaded the first time
// they are needed, so that starting the program does not load and bind those dependencies.
namespace modules {

// A module that cannot be found or loaded, or that lacks the entry point asked for. The text is
// German and says which function is unavailable.
class ModuleError : public std::runtime_error
{
public:
    explicit ModuleError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// The file of module `name` ("pixelhorst-<name>.so"): beside the program, else in the build
// tree it was built in. Empty when neither exists.
QString modulePath(const QString &name);

// The entry point `symbol` of module `name`, the module loaded on first use and kept loaded.
// `purpose` names what the module is for, in German ("die Kartenansicht"), for the message.
// Throws ModuleError.
QFunctionPointer resolve(const QString &name, const char *symbol, const QString &purpose);

} // namespace modules
