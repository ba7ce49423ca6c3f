#pragma once

#include <QString>

// How a catalogue row's stored folders and file name become paths on this workstation. Shared
// by the picture lookup and the cache's prefetch threads, so both look at the same files.
namespace picturepaths {

// A catalogue folder with a ".." component: it could name any file of the computer.
bool climbsOut(const QString &relative);
// B_FILENAME as one name component: a name with folder parts stands for its last part; a name
// that is no file name at all ("", ".", "..") gives empty.
QString nameComponent(const QString &stored);
// A catalogue-relative folder below a root, with trailing delimiter (the root itself when the
// folder is empty).
QString below(const QString &root, const QString &relative);

} // namespace picturepaths
