#pragma once

#include <QString>

// The settings that name a file or a folder. Their text is what the user typed; a relative value
// means a place in the application data folder, whatever folder the program was started from.
// The settings window keeps these controls to itself: every other part of the program reads
// them here, resolved, so that none can take a relative text against the working folder.
namespace settings {

enum class PathSetting {
    Catalogue,   // "Datenbank": the catalogue file, or a server's "host:path"
    ArchiveRoot, // "Pixelhorstpfad": root of the archive directory tree
    HotFolder,   // "Hotfolder"
    Duplicates,  // "Doublettenpfad"
    Backup,      // "BackupDirectory": folder of the media backups
    Restore,     // "RestoreDirectory"
    Export,      // "ExportDirectory"
    PressExport, // "E_ExportPresse"
    VirtualRoot, // "VirtualRootPath": source root of originals kept in place
};

// The path a setting names, as the program uses it: a relative text lies in the application
// data folder; absolute paths and a server's catalogue name stay as they are. Empty when the
// setting is empty or the settings window does not exist; the catalogue then has its default
// name "Pixelhorst.gdb".
QString settingPath(PathSetting which);

// Sets the setting's text, as the user would type it into the settings window.
void setSettingPath(PathSetting which, const QString &text);

} // namespace settings
