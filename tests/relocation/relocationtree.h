#pragma once

#include <QByteArray>
#include <QMap>
#include <QString>

// An archive tree for relocation runs: JPEG pictures made by the imaging layer in two folders
// (one of them a "LoRes" sub-folder), an index page, a hidden file and a symbolic link.
void MakeRelocationArchive(const QString &root);
// Every regular file below root (hidden ones too, links not followed) with its content's hash.
QMap<QString, QByteArray> TreeHashes(const QString &root);
