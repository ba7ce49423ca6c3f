#pragma once

#include <QString>
#include <QStringList>

#include <ghostscript/iapi.h>

#include <stdexcept>

// Raised for every failure around the PDF interpreter: library not found, entry point missing,
// document missing, or a non-zero return code of the interpreter (code() holds it, 0 otherwise).
class GhostScriptError : public std::runtime_error
{
public:
    explicit GhostScriptError(const QString &message, int code = 0)
        : std::runtime_error(message.toStdString())
        , m_code(code)
    { }
    int code() const { return m_code; }

private:
    int m_code;
};

// The PostScript/PDF interpreter library, loaded at run time so that the program starts and
// imports pictures on machines without it; only PDF documents need it.
//
// The library is taken only from where the system keeps it: the dynamic loader's standard search
// on Linux, the installation folders and registry entries of the installed versions and the
// system folders on Windows. Never from the working folder: a document folder the user opened
// could hold a planted library.
class TGSApi
{
public:
    // Looks in the system's places; throws GhostScriptError "Unable to find GhostScript
    // library" when there is none, or "Can not find <entry> in <library>" when one is missing.
    TGSApi();
    // Tries exactly the given library names or paths, in order.
    explicit TGSApi(const QStringList &candidates);
    ~TGSApi();

    TGSApi(const TGSApi &) = delete;
    TGSApi &operator=(const TGSApi &) = delete;

    // Full path of the loaded library file; empty when the system does not tell.
    QString libraryFileName() const;

    // The places TGSApi() tries, in order.
    static QStringList systemCandidates();

    void *gsModuleHandle = nullptr;
    PFN_gsapi_revision gsapi_revision = nullptr;
    PFN_gsapi_new_instance gsapi_new_instance = nullptr;
    PFN_gsapi_delete_instance gsapi_delete_instance = nullptr;
    PFN_gsapi_set_stdio gsapi_set_stdio = nullptr;
    PFN_gsapi_set_poll gsapi_set_poll = nullptr;
    PFN_gsapi_set_display_callback gsapi_set_display_callback = nullptr;
    PFN_gsapi_init_with_args gsapi_init_with_args = nullptr;
    PFN_gsapi_run_string_begin gsapi_run_string_begin = nullptr;
    PFN_gsapi_run_string_continue gsapi_run_string_continue = nullptr;
    PFN_gsapi_run_string_end gsapi_run_string_end = nullptr;
    PFN_gsapi_run_string_with_length gsapi_run_string_with_length = nullptr;
    PFN_gsapi_run_string gsapi_run_string = nullptr;
    PFN_gsapi_run_file gsapi_run_file = nullptr;
    PFN_gsapi_exit gsapi_exit = nullptr;
    // Arguments go to the interpreter as UTF-8 so that paths with umlauts survive.
    PFN_gsapi_set_arg_encoding gsapi_set_arg_encoding = nullptr;

private:
    void load(const QStringList &candidates);
    void bindEntryPoints();

    QString m_libraryName;
};
