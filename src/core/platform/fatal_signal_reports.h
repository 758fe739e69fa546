#pragma once

#include <QString>

namespace korvella {

// The reports of a process that ends in a fatal signal: SIGSEGV, SIGBUS, SIGILL, SIGFPE, or SIGABRT (which
// abort() and glibc's heap checks raise). The handler writes one report into the folder and then lets the signal
// end the process as it would have (through the handler that was there before, if any). It calls only
// async-signal-safe functions: the file's name, the event id and the last log lines are prepared before.
class FatalSignalReports {
public:
    // A report the handler wrote ends in this until a start has taken it in.
    static constexpr const char* pendingSuffix = ".fatal.json";

    // Creates the folder and installs the handlers; false when the folder cannot be made (nothing installed).
    // A second call only moves the reports to the new folder. The handlers stay for the rest of the process.
    static bool install(const QString& folder, const QString& environment = QStringLiteral("production"));
    // The handlers that were there before come back (tests).
    static void uninstall();
    static bool installed();
};

} // namespace korvella
