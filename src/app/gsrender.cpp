// The PDF renderer process: runs the interpreter once for the program, so that a document which
// loops, takes too long or crashes the interpreter can be stopped without harm to the program.
//
// Arguments: time limit in milliseconds, the interpreter library to load (empty: the system's),
// then the interpreter's own arguments. Standard output and error carry the interpreter's texts;
// the exit status is the interpreter's return code without its sign.
#include "importer/tghostscript.h"

#include <QCoreApplication>

#include <cstdio>
#include <memory>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    if (arguments.size() < 2) {
        std::fputs("usage: pixelhorst-gsrender <milliseconds> <library> <arguments...>\n", stderr);
        return 255;
    }
    const int limit = arguments.takeFirst().toInt();
    const QString library = arguments.takeFirst();
    int code = 0;
    QByteArray out;
    QByteArray err;
    try {
        TGhostScript gs(library.isEmpty() ? std::make_unique<TGSApi>()
                                          : std::make_unique<TGSApi>(QStringList { library }));
        gs.SetTimeLimit(limit);
        code = gs.RunHere(arguments);
        out = gs.StdOut().toUtf8();
        err = gs.Errors().toUtf8();
    } catch (const GhostScriptError &e) {
        err = QByteArray(e.what()) + '\n';
        code = e.code() != 0 ? e.code() : -100;
    }
    std::fwrite(out.constData(), 1, size_t(out.size()), stdout);
    std::fwrite(err.constData(), 1, size_t(err.size()), stderr);
    std::fflush(stdout);
    std::fflush(stderr);
    if (code == 0)
        return 0;
    return code < 0 && code > -255 ? -code : 255;
}
