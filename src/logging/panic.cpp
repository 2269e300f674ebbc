#include "logging/panic.h"

#include <cxxabi.h>
#include <execinfo.h>
#include <fmt/format.h>
#include <pthread.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <mutex>

#include "logging/setup.h"
#include "logging/signals.h"
#include "support/slog.h"
#include "support/thread_name.h"

namespace ombrel::logging {

namespace {

constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr int kMaxSignal = 64;

std::once_flag g_install_once;
std::atomic<bool> g_installed{false};
std::terminate_handler g_previous_terminate = nullptr;
struct sigaction g_previous_actions[kMaxSignal + 1];
// Set by the first report of a fatal fault: the abort that usually follows a
// terminate report must not be reported a second time.
std::atomic<bool> g_fatal_reported{false};
std::atomic<bool> g_fatal_report_done{false};

// A second fatal fault while the first is being reported (another thread, or
// the abort that follows a terminate report) waits a little for that report
// to reach the file before it lets the process end.
void wait_for_first_report() {
  for (int i = 0; i < 300 && !g_fatal_report_done.load(); ++i) {
    struct timespec pause {0, 10'000'000};
    ::nanosleep(&pause, nullptr);
  }
}

// "binary(_ZN3foo3barEv+0x1c) [0x...]" with the symbol demangled.
std::string frame_text(const char* symbol) {
  std::string text(symbol);
  const auto open = text.find('(');
  const auto plus = text.find('+', open == std::string::npos ? 0 : open);
  if (open == std::string::npos || plus == std::string::npos || plus == open + 1) return text;
  const std::string mangled = text.substr(open + 1, plus - open - 1);
  int status = 0;
  char* demangled = abi::__cxa_demangle(mangled.c_str(), nullptr, nullptr, &status);
  if (status == 0 && demangled != nullptr) text.replace(open + 1, mangled.size(), demangled);
  std::free(demangled);
  return text;
}

std::string capture_backtrace() {
  void* frames[64];
  const int n = ::backtrace(frames, 64);
  char** symbols = ::backtrace_symbols(frames, n);
  std::string out;
  for (int i = 0; i < n; ++i) {
    if (i > 0) out.push_back('\n');
    out += fmt::format("{:>4}: {}", i, symbols != nullptr ? frame_text(symbols[i]) : fmt::format("{}", frames[i]));
  }
  std::free(symbols);
  return out;
}

PanicReport unlocated(std::string payload) {
  return PanicReport{current_thread_name(), "<unknown>", 0, 0, std::move(payload)};
}

[[noreturn]] void chain_terminate() {
  if (g_previous_terminate != nullptr) g_previous_terminate();
  std::abort();
}

[[noreturn]] void on_terminate() {
  static std::atomic<bool> entered{false};
  if (entered.exchange(true)) {
    wait_for_first_report();
    chain_terminate();
  }
  bool already_reported = false;
  PanicReport report;
  if (std::exception_ptr current = std::current_exception()) {
    try {
      std::rethrow_exception(current);
    } catch (const Panic& p) {
      report = p.report();
      already_reported = p.reported();
    } catch (const std::exception& e) {
      report = unlocated(e.what());
    } catch (const std::string& s) {
      report = unlocated(s);
    } catch (const char* s) {
      report = unlocated(s != nullptr ? s : "<non-string panic payload>");
    } catch (...) {
      report = unlocated("<non-string panic payload>");
    }
  } else {
    report = unlocated("std::terminate called without an active exception");
  }
  g_fatal_reported.store(true);
  if (already_reported) slog::flush();
  else log_panic(report);
  g_fatal_report_done.store(true);
  chain_terminate();
}

const char* signal_name(int sig) {
  switch (sig) {
    case SIGSEGV: return "SIGSEGV";
    case SIGBUS: return "SIGBUS";
    case SIGFPE: return "SIGFPE";
    case SIGILL: return "SIGILL";
    case SIGABRT: return "SIGABRT";
  }
  return "signal";
}

void on_fatal_signal(int sig, siginfo_t* info, void* context) {
  if (!g_fatal_reported.exchange(true)) {
    std::string payload = fmt::format("fatal signal {} ({})", signal_name(sig), ::strsignal(sig));
    if (sig != SIGABRT && info != nullptr) payload += fmt::format(" at address {}", info->si_addr);
    log_panic(unlocated(std::move(payload)));
    g_fatal_report_done.store(true);
  } else {
    wait_for_first_report();
  }
  // Chain: the previous handler, or the previous disposition re-raised.
  const struct sigaction& prev = g_previous_actions[sig];
  if ((prev.sa_flags & SA_SIGINFO) != 0 && prev.sa_sigaction != nullptr) {
    prev.sa_sigaction(sig, info, context);
    return;
  }
  if (prev.sa_handler != SIG_DFL && prev.sa_handler != SIG_IGN && prev.sa_handler != nullptr) {
    prev.sa_handler(sig);
    return;
  }
  // Restore the default action; the signal is delivered again when this handler
  // returns (or the faulting instruction runs again) and ends the process.
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  sigemptyset(&dfl.sa_mask);
  ::sigaction(sig, &dfl, nullptr);
  ::raise(sig);
}

void install_alternate_stack() {
  stack_t current{};
  if (::sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE) == 0) return;
  // Kept for the life of the process: the handlers may run at any time.
  static constexpr std::size_t kSize = 128 * 1024;
  void* memory = std::malloc(kSize);
  if (memory == nullptr) return;
  stack_t alt{};
  alt.ss_sp = memory;
  alt.ss_size = kSize;
  if (::sigaltstack(&alt, nullptr) != 0) std::free(memory);
}

}  // namespace

// The kernel's name is no guide: it is cut to 15 bytes, and a thread the
// program never named carries its creator's.
std::string current_thread_name() {
  if (static_cast<pid_t>(::syscall(SYS_gettid)) == ::getpid()) return "main";
  const std::string_view name = support::recorded_thread_name();
  if (name.empty()) return "<unnamed>";
  return std::string(name);
}

void log_panic(const PanicReport& report) {
  const std::string headline = fmt::format("panic in thread={} at {}:{}:{}: {}", report.thread, report.file,
                                           report.line, report.column, report.payload);
  const bool to_log = slog::enabled(slog::Level::Error, kLoggingTarget);
  const std::string backtrace = capture_backtrace();
  if (to_log) {
    slog::emit(slog::Level::Error, kLoggingTarget, headline);
    slog::emit(slog::Level::Error, kLoggingTarget, "panic backtrace:\n" + backtrace);
  }
  // Without logging set up the report would leave no trace at all.
  if (!slog::is_installed()) {
    const std::string text = fmt::format("{}\npanic backtrace:\n{}\n", headline, backtrace);
    std::string_view rest = text;
    while (!rest.empty()) {
      const ssize_t n = ::write(STDERR_FILENO, rest.data(), rest.size());
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      rest.remove_prefix(static_cast<std::size_t>(n));
    }
  }
  slog::flush();
}

void install_panic_hook() {
  std::call_once(g_install_once, [] {
    // The first step of every start: from here on a closed pipe cannot end
    // the process and a termination signal ends it through the normal exit.
    install_termination_signals();
    g_previous_terminate = std::set_terminate(on_terminate);
    install_alternate_stack();
    for (int sig : kFatalSignals) {
      struct sigaction action {};
      action.sa_sigaction = on_fatal_signal;
      action.sa_flags = SA_SIGINFO | SA_ONSTACK;
      sigemptyset(&action.sa_mask);
      ::sigaction(sig, &action, &g_previous_actions[sig]);
    }
    g_installed.store(true);
  });
}

void panic(std::string payload, std::source_location where) {
  PanicReport report{current_thread_name(), where.file_name(), static_cast<std::uint32_t>(where.line()),
                     static_cast<std::uint32_t>(where.column()), std::move(payload)};
  const bool reported = g_installed.load();
  if (reported) log_panic(report);
  throw Panic(std::move(report), reported);
}

}  // namespace ombrel::logging
