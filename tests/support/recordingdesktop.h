#pragma once

#include "platform/desktop/desktop.h"

#include <QStringList>

// Test double of the desktop hand-over: files "opened with their program" are recorded instead;
// programs are started for real unless refuseStart is set. Installed for its lifetime.
class RecordingDesktop : public desktop::DesktopService
{
public:
    RecordingDesktop() { m_previous = desktop::DesktopService::install(this); }
    ~RecordingDesktop() override { desktop::DesktopService::install(m_previous); }

    bool openFile(const QString &path) override
    {
        opened << path;
        return true;
    }
    bool startDetached(const QString &program, const QStringList &arguments,
        const QString &workingFolder) override
    {
        started << program;
        if (refuseStart)
            return false;
        return desktop::RealDesktopService().startDetached(program, arguments, workingFolder);
    }

    QStringList opened;
    QStringList started;
    bool refuseStart = false;

private:
    desktop::DesktopService *m_previous = nullptr;
};
