/*
 * Routes each hand-off of a file to another program through one replaceable service. instance()
 * gives the double a test installed, else a real service made on first use. The two free helpers
 * always go through instance(), so installing a double redirects them too.
 */
#include "platform/desktop/desktop.h"

#include <QDesktopServices>
#include <QFileInfo>
#include <QProcess>
#include <QUrl>

namespace desktop {

namespace {
DesktopService *g_installed = nullptr;

RealDesktopService &realService()
{
    static RealDesktopService service;
    return service;
}
} // namespace

DesktopService &DesktopService::instance()
{
    return g_installed ? *g_installed : realService();
}

DesktopService *DesktopService::install(DesktopService *service)
{
    DesktopService *previous = g_installed;
    g_installed = service;
    return previous;
}

bool RealDesktopService::openFile(const QString &path)
{
    return QDesktopServices::openUrl(QUrl::fromLocalFile(path));
}

bool RealDesktopService::startDetached(
    const QString &program, const QStringList &arguments, const QString &workingFolder)
{
    // A blank or whitespace-only program name fails here, before QProcess is asked to start
    // anything.
    if (program.trimmed().isEmpty())
        return false;
    return QProcess::startDetached(program, arguments, workingFolder);
}

bool openWithAssociatedProgram(const QString &path)
{
    return DesktopService::instance().openFile(path);
}

bool startProgram(const QString &program, const QString &path)
{
    return DesktopService::instance().startDetached(
        program, { path }, QFileInfo(program).absolutePath());
}

} // namespace desktop
