// Panic reports. A panic is a fatal fault: one of our own invariant checks
// failing (`panic`), an exception that nobody catches (std::terminate) or a
// fatal signal. The report goes to the log as two ERROR events on
// `ombrel::logging` ("panic in thread={} at {}:{}:{}: {}" and
// "panic backtrace:\n{}"), the log file is flushed, and then the handler that
// was installed before ours runs.
#pragma once

#include <cstdint>
#include <source_location>
#include <stdexcept>
#include <string>

namespace ombrel::logging {

struct PanicReport {
  std::string thread;  // the thread's recorded name, "main", or "<unnamed>"
  std::string file;    // "<unknown>" when there is no source location
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  std::string payload;
};

// Thrown by `panic` after it was reported, so it unwinds like any error and a
// boundary that catches it (a job, the launch) sees the payload as what().
class Panic : public std::runtime_error {
 public:
  Panic(PanicReport report, bool reported)
      : std::runtime_error(report.payload), report_(std::move(report)), reported_(reported) {}
  const PanicReport& report() const { return report_; }
  bool reported() const { return reported_; }

 private:
  PanicReport report_;
  bool reported_;
};

// Installs the terminate handler and the fatal-signal handlers (SIGSEGV,
// SIGBUS, SIGFPE, SIGILL, SIGABRT) that report and then chain to the previous
// ones, and the handling of the other signals (`install_termination_signals`:
// SIGPIPE ignored, SIGTERM/SIGINT/SIGHUP through the normal exit). The first
// step of the launch. Idempotent.
void install_panic_hook();

// Writes the two ERROR events (when logging is set up; else the report goes to
// standard error) and flushes the sinks.
void log_panic(const PanicReport& report);

// Reports a failed invariant at the caller's location, then throws `Panic`.
[[noreturn]] void panic(std::string payload, std::source_location where = std::source_location::current());

// The calling thread's name for reports: "main", the full name recorded by
// `support::set_thread_name`, or "<unnamed>".
std::string current_thread_name();

}  // namespace ombrel::logging
