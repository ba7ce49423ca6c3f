#pragma once

#include <QString>

#include <stdexcept>
#include <string>

// The archive structure cannot take a file: root or directory folder missing, a folder that
// cannot be made. The import reports it for the file at hand and goes on with the next one.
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
    explicit EDuplicateError(const std::string &message = std::string())
        : std::runtime_error(message)
    { }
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
