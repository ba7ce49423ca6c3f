#pragma once

#include <stdexcept>
#include <string>

// The archive structure cannot take a file: root or directory folder missing, a folder that
// cannot be made. The import reports it for the file at hand and goes on with the next one.
class EPictureError : public std::runtime_error
{
public:
    explicit EPictureError(const std::string &message = std::string())
        : std::runtime_error(message)
    { }
};

// The user cancelled the import of a file ("Abbruch"); the import skips it.
class ECancelError : public std::runtime_error
{
public:
    explicit ECancelError(const std::string &message = std::string())
        : std::runtime_error(message)
    { }
};
