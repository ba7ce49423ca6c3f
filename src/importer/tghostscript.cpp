/*
 * Drives the interpreter library for PDF rendering in two roles. In the main program, Execute
 * builds the full argument list and runs it in a separate renderer process under a time limit. In
 * that renderer, RunHere creates an interpreter instance, collects its output in FStdOut and
 * FErrors through static callbacks, and returns the interpreter's code. The PDF helpers check the
 * file's header, make output names absolute with "%" doubled, and treat a missing output file as
 * failure. Every non-zero code becomes a GhostScriptError carrying the collected texts.
 */
#include "importer/tghostscript.h"

#include "platform/paths/paths.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <ghostscript/gserrors.h>

#include <vector>

#ifdef Q_OS_WIN
// On Windows the path list separator is ";", elsewhere ":". Arguments replaces "$(GS)" with
// interpreterFolder.
const QString GhostScriptFontPath = QStringLiteral("$(GS)\\..\\fonts;$(GS)\\lib");
#else
const QString GhostScriptFontPath = QStringLiteral("$(GS)/../fonts:$(GS)/lib");
#endif

namespace {

// The interpreter's own code for a normal end ("quit" or end of input); no failure.
constexpr int interpreterQuit = -101;

// Returns the folder above the library's "bin" folder; for example, /opt/gs/bin/libgs.so gives
// /opt/gs. Without a library name it returns ".".
QString interpreterFolder(const TGSApi &api)
{
    const QString library = api.libraryFileName();
    if (library.isEmpty())
        return QStringLiteral(".");
    QString folder = QDir::toNativeSeparators(QFileInfo(library).absolutePath());
    const QString bin = QDir::separator() + QStringLiteral("bin");
    // The comparison ignores case, so a "BIN" folder on Windows is stripped as well.
    if (folder.endsWith(bin, Qt::CaseInsensitive))
        folder.chop(bin.size());
    return folder;
}

QString programPath()
{
    // argv[0] is the running program's path, or the fixed name when no application object exists.
    if (QCoreApplication::instance() != nullptr)
        return QCoreApplication::applicationFilePath();
    return QStringLiteral("pixelhorst");
}

} // namespace

TGhostScript::TGhostScript()
    : TGhostScript(std::make_unique<TGSApi>())
{ }

TGhostScript::TGhostScript(std::unique_ptr<TGSApi> api)
    : gs(std::move(api))
{ }

TGhostScript::~TGhostScript()
{
    DeleteInstance();
}

void TGhostScript::NewInstance()
{
    // The object itself is the caller handle the library passes to the output callbacks.
    Check(gs->gsapi_new_instance(&FInstance, this));
    // A fresh instance has served no initialisation yet; RunHere sets the flag right before it
    // initialises.
    FInstanceUsed = false;
    Check(gs->gsapi_set_stdio(FInstance, StdInCallback, StdOutCallback, StdErrCallback));
    Check(gs->gsapi_set_poll(FInstance, PollCallback));
    // UTF-8 matches the toUtf8 encoding RunHere gives every argument.
    Check(gs->gsapi_set_arg_encoding(FInstance, GS_ARG_ENCODING_UTF8));
}

void TGhostScript::DeleteInstance()
{
    // It returns early without an instance, so both the destructor and RunHere may call it.
    if (FInstance == nullptr)
        return;
    gs->gsapi_delete_instance(FInstance);
    FInstance = nullptr;
}

void TGhostScript::Check(int code) const
{
    // Zero is success. Any other code, negative or positive, throws with the code and the texts
    // collected so far.
    if (code == 0)
        return;
    throw GhostScriptError(
        QStringLiteral("Ghostscript returned error code %1.").arg(code) + CollectedTexts(), code);
}

QString TGhostScript::CollectedTexts() const
{
    QString texts;
    if (!FErrors.isEmpty())
        texts += QStringLiteral("\r\nAdditional error info:\r\n") + Errors();
    if (!FStdOut.isEmpty())
        texts += QStringLiteral("\r\nOutput:\r\n") + StdOut();
    return texts;
}

// Each prepend goes in front of the earlier ones. With the defaults (quiet, pause and batch on)
// the list reads -I<fonts> -dSAFER -dBATCH -q followed by Value; -dNOPAUSE appears only when pause
// is off.
QStringList TGhostScript::Arguments(const QStringList &Value) const
{
    QStringList arguments = Value;
    if (FQuiet)
        arguments.prepend(QStringLiteral("-q"));
    if (!FPause)
        arguments.prepend(QStringLiteral("-dNOPAUSE"));
    if (FBatch)
        arguments.prepend(QStringLiteral("-dBATCH"));
    // Documents come from outside: the interpreter may neither read nor write files beyond the
    // ones named here, nor run commands.
    arguments.prepend(QStringLiteral("-dSAFER"));
    QString fontPath = GhostScriptFontPath;
    fontPath.replace(QLatin1String("$(GS)"), interpreterFolder(*gs), Qt::CaseInsensitive);
    arguments.prepend(QStringLiteral("-I") + fontPath);
    return arguments;
}

void TGhostScript::Execute(const QStringList &Value)
{
    // Clearing the texts first means a failure message carries only this run's output.
    FErrors.clear();
    FStdOut.clear();
    Check(RunInRenderer(Arguments(Value)));
}

int TGhostScript::RunHere(const QStringList &arguments)
{
    FErrors.clear();
    FStdOut.clear();
    // An instance that has already served an initialisation is replaced; an unused one is reused.
    if (FInstance != nullptr && FInstanceUsed)
        DeleteInstance();
    if (FInstance == nullptr)
        NewInstance();

    // encoded owns the UTF-8 bytes and argv points into them. encoded must therefore outlive the
    // init call and must not grow after argv is filled.
    std::vector<QByteArray> encoded;
    encoded.reserve(arguments.size() + 1);
    encoded.push_back(programPath().toUtf8());
    for (const QString &argument : arguments)
        encoded.push_back(argument.toUtf8());
    std::vector<char *> argv;
    for (QByteArray &argument : encoded)
        argv.push_back(argument.data());
    // A null entry closes argv; the count passed to init leaves it out.
    argv.push_back(nullptr);

    // The instance is marked used before init, so even a failed initialisation leads to a fresh
    // instance next run.
    FInstanceUsed = true;
    // FClock runs only around init, so PollCallback measures just this run.
    FClock.start();
    int code = gs->gsapi_init_with_args(FInstance, int(encoded.size()), argv.data());
    // -101 means the interpreter quit normally, so it becomes 0.
    if (code == interpreterQuit)
        code = 0;
    // The interpreter must be shut down after every initialisation, also a failed one.
    const int exitCode = gs->gsapi_exit(FInstance);
    FClock.invalidate();
    // An initialisation error takes precedence; otherwise the exit call's code is returned.
    return code != 0 ? code : exitCode;
}

QString TGhostScript::RendererProgram()
{
    const QString name = QStringLiteral("pixelhorst-gsrender");
    if (QCoreApplication::instance() != nullptr) {
        // An executable renderer next to the running program is preferred.
        const QString beside = QCoreApplication::applicationDirPath() + QLatin1Char('/') + name;
        if (QFileInfo(beside).isExecutable())
            return beside;
    }
#ifdef PIXELHORST_GSRENDER_PATH
    return QStringLiteral(PIXELHORST_GSRENDER_PATH);
#else
    return name;
#endif
}

int TGhostScript::RunInRenderer(const QStringList &arguments)
{
    QProcess renderer;
    renderer.setProgram(RendererProgram());
    // The renderer receives the time limit in milliseconds and the library file first, then the
    // full argument list from Arguments.
    renderer.setArguments(
        QStringList { QString::number(FTimeLimit), gs->libraryFileName() } + arguments);
    renderer.start();
    if (!renderer.waitForStarted())
        throw GhostScriptError(
            QStringLiteral("Unable to start the PDF renderer %1").arg(renderer.program()));

    bool finished = false;
    QCoreApplication *app = QCoreApplication::instance();
    // On the application's main thread, a local event loop that ignores user input waits, so
    // windows keep repainting. Any other thread blocks in waitForFinished.
    if (app != nullptr && QThread::currentThread() == app->thread()) {
        QEventLoop loop;
        QTimer limit;
        limit.setSingleShot(true);
        // The loop quits on whichever comes first: the process ending or the single-shot limit.
        QObject::connect(&renderer, &QProcess::finished, &loop, &QEventLoop::quit);
        QObject::connect(&limit, &QTimer::timeout, &loop, &QEventLoop::quit);
        limit.start(FTimeLimit);
        // A process that has already ended emits no finished signal into the loop, so the loop is
        // skipped.
        if (renderer.state() != QProcess::NotRunning)
            loop.exec(QEventLoop::ExcludeUserInputEvents);
        finished = renderer.state() == QProcess::NotRunning;
    } else {
        finished = renderer.waitForFinished(FTimeLimit);
    }
    // Past the limit, the renderer is killed and waited for before its output is read.
    if (!finished) {
        renderer.kill();
        renderer.waitForFinished();
    }
    // Output and error text are read in every case, so each of the following errors can include
    // them.
    FStdOut = renderer.readAllStandardOutput();
    FErrors = renderer.readAllStandardError();
    // For example, a limit of 30000 ms gives "stopped after 30 seconds".
    if (!finished)
        throw GhostScriptError(QStringLiteral("Ghostscript was stopped after %1 seconds.")
                                       .arg(FTimeLimit / 1000.0)
                + CollectedTexts(),
            gs_error_interrupt);
    // A crash gives CrashExit and fails as fatal even though no interpreter code came back.
    if (renderer.exitStatus() != QProcess::NormalExit)
        throw GhostScriptError(
            QStringLiteral("The PDF renderer ended abnormally.") + CollectedTexts(), gs_error_Fatal);
    // The renderer hands the interpreter's (negative) code over as its exit status.
    return -renderer.exitCode();
}

void TGhostScript::Execute(const QString &Value)
{
    // An argument that itself contains a blank becomes two arguments; runs of blanks give no empty
    // ones.
    Execute(Value.split(QLatin1Char(' '), Qt::SkipEmptyParts));
}

namespace {

// Only a file that begins with "%PDF-" reaches the interpreter: anything else would run as a
// PostScript program.
QFileInfo checkedDocument(const QString &PDFName)
{
    // The document must exist and start with "%PDF-".
    const QFileInfo document(PDFName);
    if (!document.exists())
        throw GhostScriptError(QStringLiteral("PDF file %1 not found").arg(PDFName));
    QFile file(PDFName);
    // Failing to open the file, or a file shorter than five bytes, also counts as no PDF.
    if (!file.open(QIODevice::ReadOnly) || file.read(5) != "%PDF-")
        throw GhostScriptError(QStringLiteral("File %1 is no PDF document").arg(PDFName));
    return document;
}

} // namespace

void TGhostScript::ExtractJpgFromPDF(
    const QString &TifName, const QString &PDFName, int Page, int DpiX, int DpiY)
{
    const QFileInfo document = checkedDocument(PDFName);
    // Absolute names: a file name starting with "-", "@" or "%" would otherwise be read as an
    // option, an argument file or a device. In the output name "%%" stands for a plain "%", so
    // that no part of the name acts as a page number pattern.
    const QString target = QFileInfo(TifName).absoluteFilePath();
    // For example, /tmp/a%1.jpg becomes /tmp/a%%1.jpg in the option, which the interpreter writes
    // as /tmp/a%1.jpg.
    QString output = target;
    output.replace(QLatin1String("%"), QLatin1String("%%"));
    // A damaged document may end the run without an error code and without a page; only a
    // file written by this run counts as success.
    QFile::remove(target);
    // First and last page are both Page, so exactly that page is rendered by the jpeg device at
    // DpiX by DpiY.
    Execute(QStringList {
        QStringLiteral("-r%1x%2").arg(DpiX).arg(DpiY),
        QStringLiteral("-sDEVICE=jpeg"),
        QStringLiteral("-dFirstPage=%1").arg(Page),
        QStringLiteral("-dLastPage=%1").arg(Page),
        QStringLiteral("-sOutputFile=") + QDir::toNativeSeparators(output),
        QDir::toNativeSeparators(document.absoluteFilePath()),
    });
    // The run reported no error; only the missing file reveals that no page was written.
    if (!QFileInfo::exists(target))
        throw GhostScriptError(
            QStringLiteral("Ghostscript wrote no page of PDF file %1").arg(PDFName)
            + CollectedTexts());
}

QByteArray TGhostScript::FirstPageJpeg(const QString &PDFName, int Dpi)
{
    // A unique temporary name keeps simultaneous renderings of same-named documents apart.
    const QString page = paths::uniqueTempFile(
        QFileInfo(PDFName).completeBaseName() + QStringLiteral(".jpg"));
    // The destructor removes the page when the function leaves by return or by throw, after
    // readAll has taken the bytes.
    struct RemoveFile
    {
        QString path;
        ~RemoveFile() { QFile::remove(path); }
    } removePage { page };
    ExtractJpgFromPDF(page, PDFName, 1, Dpi, Dpi);
    QFile file(page);
    // If the page cannot be read, the error names the document and the file error.
    if (!file.open(QIODevice::ReadOnly))
        throw GhostScriptError(QStringLiteral("Cannot read the rendered page of %1: %2")
                                   .arg(PDFName, file.errorString()));
    return file.readAll();
}

QStringList TGhostScript::ExtractJpgPagesFromPDF(
    const QString &Folder, const QString &PDFName, int Dpi)
{
    const QFileInfo document = checkedDocument(PDFName);
    const QDir folder(Folder);
    // For example, the folder /tmp/x%y gives /tmp/x%%y/page-%04d.jpg, which the interpreter writes
    // as page-0001.jpg, page-0002.jpg and so on.
    QString output = QDir(folder.absolutePath()).filePath(QStringLiteral("page-"));
    // "%%" keeps a "%" of the folder's name from acting as the page number pattern.
    output.replace(QLatin1String("%"), QLatin1String("%%"));
    output += QStringLiteral("%04d.jpg");
    Execute(QStringList {
        QStringLiteral("-r%1x%1").arg(Dpi),
        QStringLiteral("-sDEVICE=jpeg"),
        QStringLiteral("-sOutputFile=") + QDir::toNativeSeparators(output),
        QDir::toNativeSeparators(document.absoluteFilePath()),
    });
    QStringList pages;
    // The names sort by name. The four-digit zero padding keeps that order equal to page order for
    // up to 9999 pages.
    for (const QString &name : folder.entryList(
             { QStringLiteral("page-*.jpg") }, QDir::Files, QDir::Name))
        pages << folder.filePath(name);
    if (pages.isEmpty())
        throw GhostScriptError(
            QStringLiteral("Ghostscript wrote no page of PDF file %1").arg(PDFName)
            + CollectedTexts());
    return pages;
}

int GSDLLCALL TGhostScript::StdInCallback(void *, char *, int)
{
    // Reading 0 bytes tells the interpreter its input has ended.
    return 0;
}

int GSDLLCALL TGhostScript::StdOutCallback(void *caller, const char *text, int length)
{
    // caller is the object given to gsapi_new_instance. Returning length tells the library that
    // every byte was taken.
    static_cast<TGhostScript *>(caller)->FStdOut.append(text, length);
    return length;
}

int GSDLLCALL TGhostScript::StdErrCallback(void *caller, const char *text, int length)
{
    static_cast<TGhostScript *>(caller)->FErrors.append(text, length);
    return length;
}

int GSDLLCALL TGhostScript::PollCallback(void *caller)
{
    // Where the library polls, a run past the limit ends here already; the renderer process is
    // stopped from outside in any case.
    const auto *self = static_cast<const TGhostScript *>(caller);
    // The limit is checked only while FClock runs, during init. For example, with 30000 ms, a poll
    // at 30001 ms returns gs_error_interrupt.
    if (self->FClock.isValid() && self->FClock.elapsed() > self->FTimeLimit)
        return gs_error_interrupt;
    return 0;
}
