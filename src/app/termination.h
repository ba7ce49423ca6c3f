#pragma once

class QObject;

// A request of the system to end the program ends it the way "Datei > Ende" does: SIGTERM (the
// desktop session or a service manager ends it), SIGINT (Ctrl+C in its terminal) and SIGHUP (its
// terminal is gone). Windows run modally are closed as if cancelled, long work is asked to stop
// and waited for, then the main window closes (what the windows hold is posted) and the event
// loop ends; the windows, the data module and the catalogue connection then go in reverse order
// of creation, as at every end. Nobody is there to answer a message any more: from the request
// on, messages are written to the log instead of shown, and questions take their cautious
// answer. Further requests while the program ends change nothing.
//
// The signal handler only writes the signal's number into a socket; everything else runs on the
// main thread. The catalogue connections stay for the end: the client library is told not to
// end them on these signals itself. Installed once, before the windows are made.
void InstallTerminationHandler(QObject *owner);
