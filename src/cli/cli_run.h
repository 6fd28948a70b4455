// The command line's whole run: arguments, options, the list, Start's checks, the batch on a
// worker thread with progress on standard error, the manifest, the JSON report, the exit status.
#pragma once

#include <QString>
#include <QStringList>
#include <atomic>
#include <functional>

#include "core/run_control.h"

namespace vistrel {

enum CliExit : int {
    CLI_ALL_DONE = 0,
    CLI_SOME_FAILED = 1,
    CLI_REFUSED = 2,
    // 128 + the signal's number (130 for Ctrl-C, 143 for SIGTERM) after an interrupt.
};

struct CliEnvironment {
    QString app_dir;
    QString working_dir;
    bool terminal = false;  // standard error is a terminal
    int columns = 80;
    std::function<void(const QString&)> write_out;  // standard output
    std::function<void(const QString&)> write_err;  // standard error
    // Creates the application object once the options are known: one with fonts when a
    // contact sheet is to be drawn, a plain one otherwise (which starts faster).
    std::function<void(bool with_fonts)> start_application;
};

// The interrupt's signal number is put in `interrupted` (0 while there is none) by whoever
// also asks `run_control` to cancel.
int run_cli(const QStringList& arguments, const CliEnvironment& environment,
            RunControl& run_control, const std::atomic<int>& interrupted);

}  // namespace vistrel
