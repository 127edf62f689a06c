#pragma once
// Ends the application's event loop, as a quit from its menu would, when the process is asked to end
// (SIGTERM, as a session that logs out sends, SIGINT, SIGHUP): what the program holds is let go as at any
// ordinary end, instead of the process being cut off where it stands.

class QCoreApplication;

namespace platform {

class TerminationSignals {
public:
    // For the life of the application object; once.
    static void quitOnTermination(QCoreApplication& application);
};

} // namespace platform
