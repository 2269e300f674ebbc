// What the log file holds when a run does not end well: killed, ended by a
// termination signal, its console reader gone, or its clock set back. Each case
// sets up logging in a child process of its own.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "log_dir.h"
#include "logging/panic.h"
#include "logging/setup.h"
#include "logging/signals.h"
#include "support/slog.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace {

namespace fs = std::filesystem;
using namespace ombrel::logging;
using namespace std::chrono_literals;
using ombrel_test_logging::all_log_text;
using ombrel_test_logging::log_dir_under;
using ombrel_test_logging::log_files_in;
using ombrel_testing::ChildEnv;
using ombrel_testing::run_in_child;
using ombrel_testing::TempDir;

constexpr const char* kTarget = "ombrel::test";

ChildEnv env_for(const TempDir& root) { return ombrel_test_logging::logging_child_env(root.path()); }

void start_logging() {
  install_panic_hook();
  const std::vector<std::string> args = {"ombrel"};
  auto ok = init_logging(args);
  ASSERT_TRUE(ok.has_value()) << fmt_logging_setup_error(ok.error());
}

std::size_t count_of(const std::string& text, const std::string& what) {
  std::size_t n = 0;
  for (auto at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

// Nothing flushes on SIGKILL: the line must already be in the file.
TEST(LogWriterDurability, KilledRunKeepsWhatItLogged) {
  if (ombrel_testing::child_case()) {
    start_logging();
    slog::info(kTarget, "logged before the kill", {{"n", 1}});
    std::this_thread::sleep_for(200ms);
    ::kill(::getpid(), SIGKILL);
    std::this_thread::sleep_for(5s);
    return;
  }
  TempDir root;
  auto r = run_in_child("kill", env_for(root));
  EXPECT_EQ(r.signal, SIGKILL) << r.output();
  const std::string text = all_log_text(log_dir_under(root.path()));
  EXPECT_NE(text.find("INFO ombrel::logging: Logging initialized"), std::string::npos) << text;
  EXPECT_NE(text.find("INFO ombrel::test: logged before the kill n=1\n"), std::string::npos) << text;
}

TEST(LogWriterDurability, TerminationSignalsEndThroughTheNormalExit) {
  if (auto c = ombrel_testing::child_case()) {
    start_logging();
    for (int i = 0; i < 500; ++i) slog::info(kTarget, "line before the signal", {{"i", i}});
    const int sig = *c == "SIGTERM" ? SIGTERM : *c == "SIGINT" ? SIGINT : SIGHUP;
    ::kill(::getpid(), sig);
    std::this_thread::sleep_for(10s);  // the watcher ends the process before this
    ADD_FAILURE() << "still running after " << *c;
    return;
  }
  const std::pair<const char*, int> cases[] = {{"SIGTERM", SIGTERM}, {"SIGINT", SIGINT}, {"SIGHUP", SIGHUP}};
  for (const auto& [name, sig] : cases) {
    SCOPED_TRACE(name);
    TempDir root;
    auto r = run_in_child(name, env_for(root));
    EXPECT_EQ(r.signal, 0) << r.output();
    EXPECT_EQ(r.exit_code, 128 + sig) << r.output();
    const std::string text = all_log_text(log_dir_under(root.path()));
    EXPECT_EQ(count_of(text, "INFO ombrel::test: line before the signal i="), 500u) << text;
    EXPECT_NE(text.find("line before the signal i=499\n"), std::string::npos) << text;
    EXPECT_NE(text.find(std::string("INFO ombrel::logging: Termination signal received signal=") + name + "\n"),
              std::string::npos)
        << text;
  }
}

// With a quit request the first signal asks the run to end; a second one
// while it is ending exits at once.
TEST(LogWriterDurability, TerminationSignalAsksTheRunToQuit) {
  if (ombrel_testing::child_case()) {
    start_logging();
    std::atomic<int> asked{0};
    set_termination_request([&](int sig) { asked.store(sig); });
    ::kill(::getpid(), SIGTERM);
    for (int i = 0; i < 500 && asked.load() == 0; ++i) std::this_thread::sleep_for(10ms);
    EXPECT_EQ(asked.load(), SIGTERM);
    ::kill(::getpid(), SIGINT);
    std::this_thread::sleep_for(10s);
    ADD_FAILURE() << "the second signal did not end the run";
    return;
  }
  TempDir root;
  auto r = run_in_child("quit", env_for(root));
  EXPECT_EQ(r.exit_code, 128 + SIGINT) << r.output();
  const std::string text = all_log_text(log_dir_under(root.path()));
  EXPECT_NE(text.find("Termination signal received signal=SIGTERM\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Termination signal received signal=SIGINT\n"), std::string::npos) << text;
}

// `ombrel 2>&1 | head`: the reader of standard error goes away.
TEST(LogWriterDurability, ClosedConsolePipeStopsOnlyTheConsoleCopy) {
  if (ombrel_testing::child_case()) {
    start_logging();
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ASSERT_GE(::dup2(fds[1], STDERR_FILENO), 0);
    ::close(fds[1]);
    ::close(fds[0]);
    for (int i = 0; i < 1000; ++i) slog::info(kTarget, "after the reader left", {{"i", i}});
    slog::flush();
    return;
  }
  TempDir root;
  auto r = run_in_child("pipe", env_for(root));
  EXPECT_EQ(r.signal, 0) << r.output();
  EXPECT_EQ(r.exit_code, 0) << r.output();
  const std::string text = all_log_text(log_dir_under(root.path()));
  EXPECT_EQ(count_of(text, "INFO ombrel::test: after the reader left i="), 1000u) << text.substr(0, 2000);
}

// Older runs dated in the future (the clock was set back): the new run's file
// is the oldest by time, yet it is never deleted and counts among the ten.
TEST(LogPrune, TheCurrentRunsFileIsNeverPruned) {
  if (ombrel_testing::child_case()) {
    const fs::path logs = log_dir_under(std::getenv("TEST_ROOT"));
    fs::create_directories(logs);
    const auto future = std::chrono::file_clock::now() + std::chrono::hours(24 * 365);
    for (int i = 0; i < 10; ++i) {
      const fs::path p = logs / ("ombrel_2030-01-01_00-00-0" + std::to_string(i) + ".log");
      std::ofstream(p) << "future run " << i << "\n";
      fs::last_write_time(p, future + std::chrono::minutes(i));
    }
    start_logging();
    slog::info(kTarget, "the current run logs on");
    slog::flush();
    return;
  }
  TempDir root;
  auto r = run_in_child("future", env_for(root));
  EXPECT_EQ(r.exit_code, 0) << r.output();
  const fs::path logs = log_dir_under(root.path());
  const auto files = log_files_in(logs);
  EXPECT_EQ(files.size(), 10u);
  EXPECT_FALSE(fs::exists(logs / "ombrel_2030-01-01_00-00-00.log"));  // the oldest of the old
  std::size_t current = 0;
  for (const auto& f : files) {
    if (ombrel_testing::read_whole_file(f).find("the current run logs on") != std::string::npos) ++current;
  }
  EXPECT_EQ(current, 1u);
}

}  // namespace
