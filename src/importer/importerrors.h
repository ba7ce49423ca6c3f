#pragma once

#include "platform/paths/writefailure.h"

#include <QString>

#include <stdexcept>
#include <string>

// The archive structure cannot take a file: root or directory folder missing. The import reports
// it and ends.
class EPictureError : public std::runtime_error
{
public:
    explicit EPictureError(const std::string &message = std::string(), const QString &reason = {})
        : std::runtime_error(message)
        , Reason(reason)
    { }
    // The system's reason when a file operation failed ("Kein Platz auf dem Gerät (...)"),
    // else empty.
    QString Reason;
};

// The archive is there, but a file cannot be written into it: its disk is full, read-only or
// closed to the user. Told by that cause (the message is its German text), never as a missing
// archive structure; like any archive failure it ends the import, since every further file would
// fail alike, and the sources of the files not taken stay where they are.
class EWriteError : public EPictureError
{
public:
    explicit EWriteError(const paths::WriteFailure &failure)
        : EPictureError(failure.text().toStdString(), failure.text())
        , Failure(failure)
    { }
    paths::WriteFailure Failure;
};

// A write into the archive that failed: a folder that is not there is a missing archive
// structure (raised with message and reason), any other cause is told as it is.
[[noreturn]] inline void ThrowArchiveWriteFailure(const paths::WriteFailure &failure,
    const std::string &message = std::string(), const QString &reason = QString())
{
    if (failure.cause == paths::WriteCause::MissingFolder)
        throw EPictureError(message, reason);
    throw EWriteError(failure);
}

// The user cancelled the import of a file ("Abbruch"); the import skips it.
class ECancelError : public std::runtime_error
{
public:
    explicit ECancelError(const std::string &message = std::string())
        : std::runtime_error(message)
    { }
};

// A duplicate cannot be moved into the duplicates folder ("Fehler im Duplikatverzeichnis").
class EDuplicateError : public std::runtime_error
{
public:
    explicit EDuplicateError(const std::string &message = std::string(), const QString &reason = {})
        : std::runtime_error(message)
        , Reason(reason)
    { }
    // Why the copy could not be written there ("Der Datenträger ... ist voll"), else empty.
    QString Reason;
};

// The catalogue is full and cannot be split now.
class EDataBaseError : public std::runtime_error
{
public:
    explicit EDataBaseError(const std::string &message = std::string())
        : std::runtime_error(message)
    { }
};

// The file itself cannot be imported: unreadable, of no format the program stores (neither
// picture, video nor PDF document), or named so that the catalogue cannot hold its name. The
// message is the German text shown to the user.
class EFileError : public std::runtime_error
{
public:
    explicit EFileError(const QString &message)
        : std::runtime_error(message.toStdString())
    { }
};

// The name no longer leads to the file that was listed (a link or another file was put in its
// place): it is passed over now and looked at again by the next pass.
class EFileReplacedError : public EFileError
{
public:
    using EFileError::EFileError;
};
