#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// An archive tree for relocation runs: JPEG pictures made by the imaging layer in two folders
// (one of them a "LoRes" sub-folder), an index page, a hidden file, a file named only ".jpg", one
// whose name is Latin-1 (no valid UTF-8) and a symbolic link.
void MakeRelocationArchive(const QString &root);
// Every regular file below root (hidden ones too, links not followed) by the bytes of its name,
// with its content's hash.
QMap<QByteArray, QByteArray> TreeHashes(const QString &root);
