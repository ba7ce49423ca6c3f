#include "settings/settingpaths.h"

#include "platform/paths/paths.h"
#include "settings/settingstable.h"
#include "settings/tf_setup.h"

#include <QLineEdit>

namespace {

// The text of a path setting as the program uses it; an empty catalogue name is the settings
// table's default catalogue.
QString resolved(settings::PathSetting which, QString text)
{
    if (which == settings::PathSetting::Catalogue && text.isEmpty()) {
        static const QString defaultCatalogue = QString::fromLatin1(
            setuptable::find(setuptable::Store::Machine, QStringLiteral("Datenbank"))
                ->readDefault);
        text = defaultCatalogue;
    }
    return paths::settingPath(text);
}

} // namespace

QLineEdit *TF_Setup::pathField(settings::PathSetting which) const
{
    using settings::PathSetting;
    switch (which) {
    case PathSetting::Catalogue:
        return E_Datenbank;
    case PathSetting::ArchiveRoot:
        return E_Archivpfad;
    case PathSetting::HotFolder:
        return E_Hotfolder;
    case PathSetting::Duplicates:
        return E_Doublettenpfad;
    case PathSetting::Backup:
        return E_Backup;
    case PathSetting::Restore:
        return E_Restore;
    case PathSetting::Export:
        return E_Export;
    case PathSetting::PressExport:
        return E_ExportPresse;
    case PathSetting::VirtualRoot:
        return E_DMRootPath;
    }
    return nullptr;
}

QString TF_Setup::settingPath(settings::PathSetting which) const
{
    return resolved(which, pathField(which)->text().trimmed());
}

void TF_Setup::setSettingPath(settings::PathSetting which, const QString &text)
{
    pathField(which)->setText(text);
}

namespace settings {

QString settingPath(PathSetting which)
{
    return F_Setup ? F_Setup->settingPath(which) : resolved(which, QString());
}

void setSettingPath(PathSetting which, const QString &text)
{
    if (F_Setup)
        F_Setup->setSettingPath(which, text);
}

} // namespace settings
