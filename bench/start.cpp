// The program's start: from launching it until its main window is shown and idle (offscreen,
// the session opened by the switches -u and -p on an empty catalogue), against isql-fb launched
// on the same catalogue running the statements that session sends. Both sides start a process
// and the embedded engine and attach; the statements are taken from the data layer's observer
// during a session opened the same way inside this process. One untimed run of each side, then
// alternating rounds; the medians are compared. Target: at most 1.3 times the floor.
#include "picturecatalogue.h"

#include "support/temphome.h"

#include "app/commandline.h"
#include "app/formcreation.h"
#include "mainwindow/tf_main.h"
#include "platform/db/statementtrace.h"
#include "settings/setupstore.h"

#include <QApplication>
#include <QProcess>
#include <QTextStream>

namespace {

const int kRounds = 7;
const QStringList kSwitches = { QStringLiteral("-u:SYSDBA"), QStringLiteral("-p:masterkey") };

// An empty catalogue made by the program's creation routine and schema update.
void makeCatalogue(const QString &file)
{
    TDM dm;
    dm.TerminateProgram = [](int code) { throw ProgramTerminated(code); };
    dm.CreateDatabase(file, QStringLiteral("SYSDBA"), QString(), 0, 650, [](const QString &) {});
    picturecatalogue::ConnectDataModule(dm, file);
    dm.update();
    dm.DB_Bild.close();
}

// The statements the session opening sends, opened as the program opens it.
QStringList sessionStatements(bool &connected)
{
    QStringList statements;
    SetProcessCommandLine(QStringLiteral("pixelhorst ") + kSwitches.join(QLatin1Char(' ')));
    {
        ApplicationForms forms;
        db::SetStatementObserver([&statements](const QString &s) { statements << s; });
        F_Main->HookFormShow();
        F_Main->show();
        QElapsedTimer waited;
        waited.start();
        while (!F_Main->gestartet && waited.elapsed() < 120000)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 50);
        QCoreApplication::processEvents();
        db::SetStatementObserver({});
        connected = DM->DB_Bild.connected();
        F_Main->close();
    }
    SetProcessCommandLine(QString());
    return statements;
}

// Launch to idle main window; the program ends itself there (exit status 0 when the session
// got its catalogue).
double programMilliseconds(const QString &program)
{
    QProcess process;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("PIXELHORST_EXIT_WHEN_IDLE"), QStringLiteral("1"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    process.setProcessEnvironment(env);
    process.setStandardOutputFile(QProcess::nullDevice());
    process.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer timer;
    timer.start();
    process.start(program, kSwitches);
    if (!process.waitForFinished(120000) || process.exitStatus() != QProcess::NormalExit)
        throw std::runtime_error("the program did not reach its idle main window");
    const double ms = double(timer.nsecsElapsed()) / 1e6;
    if (process.exitCode() != 0)
        throw std::runtime_error("the program started without its catalogue");
    return ms;
}

} // namespace

int main(int argc, char **argv)
{
    picturecatalogue::UseOffscreenPlatform();
    TempHome home; // settings, log and catalogue of a user who starts the program
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Pixelhorst"));
    try {
        const QString program = QCoreApplication::applicationDirPath() + QStringLiteral("/../pixelhorst");
        const QString file = home.root() + QStringLiteral("/katalog.fdb");
        makeCatalogue(file);
        SetupWriteString(HKEY_LOCAL_MACHINE, QStringLiteral("Datenbank"), file);

        bool connected = false;
        const QStringList statements = sessionStatements(connected);
        if (!connected || statements.isEmpty())
            throw std::runtime_error("the session did not open the catalogue");
        std::printf("statements of the session opening: %lld\n",
            static_cast<long long>(statements.size()));
        QString script = QStringLiteral("set bail on;\n");
        for (const QString &s : statements)
            script += s + QStringLiteral(";\n");
        if (qEnvironmentVariableIsSet("PIXELHORST_BENCH_SHOW_STATEMENTS"))
            QTextStream(stdout) << script;

        const auto ours = [&] { return programMilliseconds(program); };
        const auto floor = [&] {
            const double ms = picturecatalogue::IsqlMilliseconds(file, script);
            if (ms < 0)
                throw std::runtime_error("isql-fb failed on the session's statements");
            return ms;
        };
        if (qEnvironmentVariable("PIXELHORST_BENCH_SIDE") == QLatin1String("ours")) {
            // For a profiler: our side alone, five times.
            for (int i = 0; i < 5; ++i)
                std::printf("ours %.1f ms\n", ours());
            return 0;
        }
        ours(); // first launches: file caches, fonts, the engine's libraries
        floor();
        std::vector<double> a, b;
        for (int round = 0; round < kRounds; ++round) {
            if (round % 2 == 0) {
                b.push_back(floor());
                a.push_back(ours());
            } else {
                a.push_back(ours());
                b.push_back(floor());
            }
        }
        const bool met = picturecatalogue::Report("start to idle main window (median of 7)",
            picturecatalogue::Median(a), picturecatalogue::Median(b), 1.3, "ms");
        return met ? 0 : 1;
    } catch (const std::exception &e) {
        std::fprintf(stderr, "start: %s\n", e.what());
        return 2;
    }
}
