#pragma once

// The usage of a test-support or benchmark program. "--help" among its arguments prints the
// usage on standard output and ends the program with status 0 before it does anything else: no
// folder is made, no log written and no setting read for it. Called first thing in main. (A file
// or folder that is really named so is given as "./--help".)
#include <cstdio>
#include <cstdlib>
#include <cstring>

inline void ExitOnHelp(int argc, char **argv, const char *usage)
{
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--help") == 0) {
            std::fputs(usage, stdout);
            std::fflush(stdout);
            std::exit(0);
        }
    }
}

// The usage on standard error, for arguments the program cannot use; returns status.
inline int UsageError(const char *usage, int status = 2)
{
    std::fputs(usage, stderr);
    return status;
}
