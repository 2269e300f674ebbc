// The process's handling of the signals that are not faults: a closed pipe and
// the requests to end (SIGTERM from a session manager or `kill`, SIGINT from
// Ctrl-C, SIGHUP from a closed terminal).
#pragma once

#include <functional>

namespace ombrel::logging {

// SIGPIPE ignored, so a write to a pipe or socket whose reader went away fails
// with EPIPE (the console log copy then stops) instead of ending the process
// with the buffered log lost. Idempotent.
void ignore_broken_pipe_signal();

// SIGTERM, SIGINT and SIGHUP end the program through its normal exit, which
// flushes the log: a watcher thread ("ombrel-signals") logs INFO "Termination
// signal received" with field `signal`, then calls the quit request (see
// below) or, when there is none or the signal came a second time, flushes the
// log and calls std::exit with 128 + the signal number. Idempotent; also
// ignores SIGPIPE.
void install_termination_signals();

// The program's way of ending its run for a termination signal (ending the
// event loop, so the main function returns); replaces any earlier one, an
// empty function removes it. Runs on the watcher thread.
void set_termination_request(std::function<void(int signal)> request);

// "SIGTERM", "SIGINT", "SIGHUP", else "signal".
const char* termination_signal_name(int signal);

}  // namespace ombrel::logging
