// A panic report ends the process, so every case runs in a child process. Each
// child installs a "previous" handler of its own before the panic hook, so the
// test sees that the chain reaches it after the report was flushed.
#include "logging/panic.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <regex>
#include <stdexcept>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "log_dir.h"
#include "logging/setup.h"
#include "support/slog.h"
#include "support/thread_name.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::logging;

constexpr int kPreviousTerminateStatus = 41;
constexpr int kPreviousSignalStatus = 43;

void say(const char* text) { [[maybe_unused]] auto n = ::write(2, text, std::strlen(text)); }

[[noreturn]] void previous_terminate() {
  say("previous terminate handler ran\n");
  ::_exit(kPreviousTerminateStatus);  // no exit-time flush: the report must already be on disk
}

void previous_segv_handler(int) {
  say("previous signal handler ran\n");
  ::_exit(kPreviousSignalStatus);
}

struct PanicRun {
  ombrel_testing::ChildResult child;
  std::string log;  // every log file's text
};

// Runs the case in a child with a fresh base directory and reads its log.
PanicRun run_panic_child(const std::string& name) {
  ombrel_testing::TempDir root;
  PanicRun run;
  run.child = ombrel_testing::run_in_child(name, {.set = {{"OMBREL_CONFIG_HOME", root.path().string()}},
                                                  .unset = {"OMBREL_CONFIG_PROFILE", "OMBREL_LOG"}});
  run.log = ombrel_test_logging::all_log_text(ombrel_test_logging::log_dir_under(root.path()));
  return run;
}

void set_up_child() {
  const std::vector<std::string> args = {"ombrel"};
  ASSERT_TRUE(init_logging(args).has_value());
}

TEST(PanicReport, UncaughtExceptionOnANamedThread) {
  if (ombrel_testing::child_case()) {
    std::set_terminate(previous_terminate);
    install_panic_hook();
    set_up_child();
    std::thread([] {
      support::set_thread_name("panicker");
      throw std::runtime_error("boom");
    }).join();
    return;
  }
  const auto [r, text] = run_panic_child("exception");
  EXPECT_EQ(r.exit_code, kPreviousTerminateStatus) << r.output();
  EXPECT_NE(r.err.find("previous terminate handler ran"), std::string::npos) << r.output();
  EXPECT_NE(text.find("ERROR ombrel::logging: panic in thread=panicker at <unknown>:0:0: boom\n"), std::string::npos)
      << text;
  // One line per event: the backtrace's line breaks are escaped.
  EXPECT_NE(text.find("ERROR ombrel::logging: panic backtrace:\\n   0: "), std::string::npos) << text;
}

TEST(PanicReport, InvariantPanicReportsItsLocation) {
  if (ombrel_testing::child_case()) {
    std::set_terminate(previous_terminate);
    install_panic_hook();
    set_up_child();
    // A caught panic is reported and unwinds like an error.
    try {
      panic("first, caught");
    } catch (const Panic& p) {
      EXPECT_STREQ(p.what(), "first, caught");
      EXPECT_EQ(p.report().thread, "main");
    }
    // Uncaught (GoogleTest would catch it on the test's own thread).
    std::thread([] {
      support::set_thread_name("checker");
      panic("invariant broken");
    }).join();
    return;
  }
  const auto [r, text] = run_panic_child("panic");
  EXPECT_EQ(r.exit_code, kPreviousTerminateStatus) << r.output();
  EXPECT_TRUE(std::regex_search(
      text, std::regex("panic in thread=main at [^ ]*panic_test\\.cpp:[0-9]+:[0-9]+: first, caught\n")))
      << text;
  EXPECT_TRUE(std::regex_search(
      text, std::regex("panic in thread=checker at [^ ]*panic_test\\.cpp:[0-9]+:[0-9]+: invariant broken\n")))
      << text;
  // Reported once: the terminate handler does not report an already reported panic again.
  std::size_t reports = 0;
  for (std::size_t at = text.find("invariant broken"); at != std::string::npos; at = text.find("invariant broken", at + 1))
    ++reports;
  EXPECT_EQ(reports, 1u) << text;
}

TEST(PanicReport, FatalSignalIsReportedAndChained) {
  if (ombrel_testing::child_case()) {
    struct sigaction previous {};
    previous.sa_handler = previous_segv_handler;
    sigemptyset(&previous.sa_mask);
    ASSERT_EQ(::sigaction(SIGSEGV, &previous, nullptr), 0);
    install_panic_hook();
    set_up_child();
    ::raise(SIGSEGV);
    return;
  }
  const auto [r, text] = run_panic_child("signal");
  EXPECT_EQ(r.exit_code, kPreviousSignalStatus) << r.output();
  EXPECT_NE(r.err.find("previous signal handler ran"), std::string::npos) << r.output();
  EXPECT_NE(text.find("ERROR ombrel::logging: panic in thread=main at <unknown>:0:0: fatal signal SIGSEGV"),
            std::string::npos)
      << text;
  EXPECT_NE(text.find("panic backtrace:\\n"), std::string::npos) << text;
}

TEST(PanicReport, DefaultHandlersStillEndTheProcess) {
  if (auto c = ombrel_testing::child_case()) {
    // The default disposition (the sanitizer runtime may have put its own handler there).
    struct sigaction dfl {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    ASSERT_EQ(::sigaction(SIGBUS, &dfl, nullptr), 0);
    install_panic_hook();
    set_up_child();
    if (*c == "sigbus") ::raise(SIGBUS);
    // Default terminate handler: it aborts, and the abort is not reported again.
    std::thread([] { throw std::logic_error("unhandled"); }).join();
    return;
  }
  const std::pair<const char*, int> cases[] = {{"sigbus", SIGBUS}, {"terminate", SIGABRT}};
  for (const auto& [name, sig] : cases) {
    SCOPED_TRACE(name);
    const auto [r, text] = run_panic_child(name);
    EXPECT_EQ(r.signal, sig) << r.output();
    std::size_t reports = 0;
    for (std::size_t at = text.find("panic in thread="); at != std::string::npos; at = text.find("panic in thread=", at + 1))
      ++reports;
    EXPECT_EQ(reports, 1u) << text;
    EXPECT_NE(text.find(sig == SIGBUS ? "fatal signal SIGBUS" : "<unknown>:0:0: unhandled\n"), std::string::npos) << text;
  }
}

// The kernel keeps 15 bytes of a name and a new thread inherits its creator's:
// neither may name a thread in a report.
TEST(PanicThreadName, RecordedFullNamesOrUnnamed) {
  if (ombrel_testing::child_case()) {
    install_panic_hook();
    set_up_child();
    const auto caught_on = [](std::function<void()> name_it) {
      std::string seen;
      std::thread([&] {
        name_it();
        try {
          panic("caught");
        } catch (const Panic& p) {
          seen = p.report().thread;
        }
      }).join();
      return seen;
    };
    const std::string long_name = "ombrel-waveform-cache-writer-2";
    EXPECT_EQ(caught_on([&] { support::set_thread_name(long_name); }), long_name);
    // Named for the kernel only, or not at all (it inherits the test's name).
    EXPECT_EQ(caught_on([] { pthread_setname_np(pthread_self(), "kernel-only"); }), "<unnamed>");
    EXPECT_EQ(caught_on([] {}), "<unnamed>");
    char kernel[32] = {};
    std::thread([&] {
      support::set_thread_name(long_name);
      pthread_getname_np(pthread_self(), kernel, sizeof kernel);
    }).join();
    EXPECT_STREQ(kernel, "ombrel-waveform");
    EXPECT_EQ(current_thread_name(), "main");
    return;
  }
  const auto [r, text] = run_panic_child("names");
  EXPECT_EQ(r.exit_code, 0) << r.output();
  EXPECT_NE(text.find("panic in thread=ombrel-waveform-cache-writer-2 at "), std::string::npos) << text;
}

// A panic that is caught while logging is not set up still leaves its report,
// on standard error.
TEST(PanicThreadName, CaughtBeforeLoggingGoesToStandardError) {
  if (ombrel_testing::child_case()) {
    install_panic_hook();
    try {
      panic("too early");
    } catch (const Panic&) {
    }
    return;
  }
  const auto [r, text] = run_panic_child("early");
  EXPECT_EQ(r.exit_code, 0) << r.output();
  EXPECT_TRUE(std::regex_search(r.err, std::regex("panic in thread=main at [^ ]*panic_test\\.cpp:[0-9]+:[0-9]+: too early\n")))
      << r.output();
  EXPECT_NE(r.err.find("panic backtrace:\n   0: "), std::string::npos) << r.output();
  EXPECT_TRUE(text.empty()) << text;
}

}  // namespace
