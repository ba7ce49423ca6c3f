#pragma once

#include "platform/pdf/tgsapi.h"

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <memory>

// Renders PDF pages through the interpreter library: one object per rendering, with its own
// interpreter instance and its own hold on the library. Every failure throws GhostScriptError.
class TGhostScript
{
public:
    // Loads the library from the system's places.
    TGhostScript();
    // Uses the given, already loaded library.
    explicit TGhostScript(std::unique_ptr<TGSApi> api);
    ~TGhostScript();

    TGhostScript(const TGhostScript &) = delete;
    TGhostScript &operator=(const TGhostScript &) = delete;

    // Renders one page of PDFName into the JPEG file TifName. TifName is a name the program
    // made (a private temporary or target file), never text from a document or the user; a file
    // already there is replaced. Throws also when the run ends without writing the page.
    void ExtractJpgFromPDF(
        const QString &TifName, const QString &PDFName, int Page, int DpiX, int DpiY);

    // Runs the interpreter once with the given arguments, behind the font path, -dSAFER and the
    // flags. A non-zero return code throws with the collected error and standard output.
    void Execute(const QStringList &Value);
    // The same with the arguments separated by blanks.
    void Execute(const QString &Value);

    bool Quiet() const { return FQuiet; }
    void SetQuiet(bool value) { FQuiet = value; }
    bool Pause() const { return FPause; }
    void SetPause(bool value) { FPause = value; }
    bool Batch() const { return FBatch; }
    void SetBatch(bool value) { FBatch = value; }

    // What the interpreter wrote during the last run.
    QString Errors() const { return QString::fromUtf8(FErrors); }
    QString StdOut() const { return QString::fromUtf8(FStdOut); }

    // The interpreter instance; null until the first run needs one.
    void *Instance() const { return FInstance; }

    // The argument list of a run, as Execute hands it to the interpreter after the program path.
    QStringList Arguments(const QStringList &Value) const;

private:
    void NewInstance();
    void DeleteInstance();
    void Check(int code) const;
    QString CollectedTexts() const;

    static int GSDLLCALL StdInCallback(void *caller, char *buffer, int length);
    static int GSDLLCALL StdOutCallback(void *caller, const char *text, int length);
    static int GSDLLCALL StdErrCallback(void *caller, const char *text, int length);
    static int GSDLLCALL PollCallback(void *caller);

    QByteArray FErrors;
    QByteArray FStdOut;
    bool FQuiet = true;
    bool FPause = true;
    bool FBatch = true;
    void *FInstance = nullptr;
    // An instance serves a single initialisation; the next run needs a fresh one.
    bool FInstanceUsed = false;
    std::unique_ptr<TGSApi> gs;
};

// The font search path handed over with -I; "$(GS)" stands for the interpreter's folder.
extern const QString GhostScriptFontPath;
