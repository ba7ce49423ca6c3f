#pragma once

#include "platform/pdf/tgsapi.h"

#include <QByteArray>
#include <QElapsedTimer>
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

    // Renders one page of PDFName into the JPEG file TifName. Only a file that begins with
    // "%PDF-" reaches the interpreter: anything else would run as a PostScript program. TifName is a name the program
    // made (a private temporary or target file), never text from a document or the user; a file
    // already there is replaced. Throws also when the run ends without writing the page.
    void ExtractJpgFromPDF(
        const QString &TifName, const QString &PDFName, int Page, int DpiX, int DpiY);

    // Renders page 1 of PDFName at Dpi x Dpi and returns the JPEG's bytes. The page goes through a
    // private temporary file named after the document, which is removed in every case.
    QByteArray FirstPageJpeg(const QString &PDFName, int Dpi);

    // Renders every page of PDFName at Dpi into JPEG files "page-0001.jpg", ... in Folder (a
    // private folder the caller made and removes) and returns them in page order. The same
    // rules as for one page hold; throws when no page was written.
    QStringList ExtractJpgPagesFromPDF(const QString &Folder, const QString &PDFName, int Dpi);

    // Runs the interpreter once with the given arguments, behind the font path, -dSAFER and the
    // flags. A non-zero return code throws with the collected error and standard output.
    //
    // The run happens in a renderer process of its own, so a document that makes the
    // interpreter loop, take too long or crash costs only that process: after TimeLimit() it is
    // stopped and the run fails. While it runs, the calling thread's event loop goes on (without
    // user input), so the windows keep painting.
    void Execute(const QStringList &Value);
    // The same with the arguments separated by blanks.
    void Execute(const QString &Value);

    // Longest time one run may take, in milliseconds.
    static constexpr int DefaultTimeLimit = 30000;
    int TimeLimit() const { return FTimeLimit; }
    void SetTimeLimit(int milliseconds) { FTimeLimit = milliseconds; }

    // Runs the complete argument list (as Arguments gives it) in this process and returns the
    // interpreter's code; the texts are collected as in Execute. The renderer process does this.
    int RunHere(const QStringList &arguments);

    // The renderer program: beside the running program, else where the build put it.
    static QString RendererProgram();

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
    int RunInRenderer(const QStringList &arguments);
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
    int FTimeLimit = DefaultTimeLimit;
    QElapsedTimer FClock;
    // An instance serves a single initialisation; the next run needs a fresh one.
    bool FInstanceUsed = false;
    std::unique_ptr<TGSApi> gs;
};

// The font search path handed over with -I; "$(GS)" stands for the interpreter's folder.
extern const QString GhostScriptFontPath;
