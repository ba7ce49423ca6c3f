#pragma once

#include <QString>
#include <QStringList>

// Handing a file to another program: the one the desktop associates with it, or a program the
// user configured. Tests install a double so that no real program starts.
namespace desktop {

class DesktopService
{
public:
    virtual ~DesktopService() = default;
    // Opens the file with the program associated with it (xdg-open on Linux); false when the
    // desktop refused.
    virtual bool openFile(const QString &path) = 0;
    // Starts program with the arguments in the working folder, without waiting and without a
    // shell; false when it could not be started.
    virtual bool startDetached(
        const QString &program, const QStringList &arguments, const QString &workingFolder)
        = 0;

    // The service in use; the real one unless a test installed another.
    static DesktopService &instance();
    // Installs a service (not owned) and returns the previous one; nullptr restores the real one.
    static DesktopService *install(DesktopService *service);
};

class RealDesktopService : public DesktopService
{
public:
    bool openFile(const QString &path) override;
    bool startDetached(const QString &program, const QStringList &arguments,
        const QString &workingFolder) override;
};

// The file with its associated program.
bool openWithAssociatedProgram(const QString &path);
// The configured program with the file as its only argument, in the program's own folder.
bool startProgram(const QString &program, const QString &path);

} // namespace desktop
