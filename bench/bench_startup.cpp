// Start-up and idle cost of the real program, run under scripts/with-xvfb
// with the JACK dummy server (scripts/jack-server):
//   BM_StartToFirstFrame/ombrel         fork to the start-up profile's line, with
//                                       3 sources and 10,000 files in their databases
//   BM_StartToFirstFrame/bare_gl_window fork to a bare GTK GL window's first frame
//   BM_IdleCpu/ombrel                   CPU time over 10 s after the first frame,
//                                       nothing playing and no job running
// Goals: ombrel's first frame under 1 s; idle under 1 % of a core. The ten
// runs of each start alternate, so a change in the machine's load hits both.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "app_dirs/resolution.h"
#include "sample_sources/db/open.h"
#include "sample_sources/db/write.h"
#include "sample_sources/library/library.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace db = ombrel_library::sample_sources::db;
using Clock = std::chrono::steady_clock;

constexpr int kRuns = 10;
constexpr int kSources = 3;
constexpr int kFiles = 10000;

[[noreturn]] void fail(const char* step) {
  std::fprintf(stderr, "bench_startup: could not prepare the library: %s\n", step);
  std::abort();
}

// A configuration home with output to JACK's "system" ports and three
// sources whose databases list 10,000 files that exist on disk.
struct Profile {
  fs::path dir;
  Profile() {
    std::string pattern = (fs::temp_directory_path() / "ombrel-bench-startup-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) fail("temporary folder");
    dir = pattern;
    fs::create_directories(dir / "config" / ".ombrel");
    std::ofstream(dir / "config" / ".ombrel" / "config.toml") << "[audio_output]\nhost = \"Jack\"\ndevice = \"system\"\n";
    // A 44-byte WAV header with no samples: the listing reads only the database.
    static const unsigned char kHeader[44] = {'R', 'I', 'F', 'F', 36, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ',
                                              16, 0, 0, 0, 1, 0, 1, 0, 0x44, 0xAC, 0, 0, 0x88, 0x58, 1, 0,
                                              2, 0, 16, 0, 'd', 'a', 't', 'a', 0, 0, 0, 0};
    std::vector<ombrel_library::sample_sources::SampleSource> sources;
    for (int s = 0; s < kSources; ++s) {
      const fs::path root = dir / ("source" + std::to_string(s));
      fs::create_directories(root);
      auto opened = db::open_source_db_writable(root, true, false, "bench");
      if (!opened) fail("open source database");
      auto batch = db::begin_source_write_batch(*opened);
      if (!batch) fail("begin write batch");
      for (int i = s; i < kFiles; i += kSources) {
        const fs::path rel = fs::path("folder" + std::to_string(i % 20)) / ("sample" + std::to_string(i) + ".wav");
        fs::create_directories((root / rel).parent_path());
        std::ofstream(root / rel, std::ios::binary).write(reinterpret_cast<const char*>(kHeader), sizeof kHeader);
        if (!db::ensure_wav_file_row(*batch, rel, sizeof kHeader, 0)) fail("write file row");
      }
      if (!db::commit_source_write_batch(std::move(*batch))) fail("commit");
      sources.push_back({root.string(), root});
    }
    // The library file is written where the program will look for it.
    ombrel_library::app_dirs::set_thread_app_dir_override(dir / "config" / ".ombrel");
    if (!ombrel_library::sample_sources::library::save_library_state(sources)) fail("save the sources");
    ombrel_library::app_dirs::set_thread_app_dir_override(std::nullopt);
    if (!fs::exists(dir / "config" / ".ombrel" / "library.db")) fail("the library file is not where the program looks");
  }
  ~Profile() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

Profile& profile() {
  static Profile p;
  return p;
}

struct Started {
  pid_t pid = -1;
  double ms = -1;  // fork to the line, or -1 when it never came
};

// Starts `exe` and waits up to 30 s for `marker` on its standard error.
Started start_until_line(const std::string& exe, const std::string& marker) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string_view entry(*e);
    if (entry.starts_with("OMBREL_") || entry.starts_with("XDG_CONFIG_HOME=")) continue;
    env.emplace_back(entry);
  }
  env.push_back("XDG_CONFIG_HOME=" + (profile().dir / "config").string());
  env.push_back("CORVANE_NATIVE_STARTUP_PROFILE=1");
  env.push_back("NO_COLOR=1");
  int fds[2];
  if (pipe(fds) != 0) return {};
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string arg0 = exe;
  char* argv[] = {arg0.data(), nullptr};
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_adddup2(&actions, fds[1], 2);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  Started started;
  const auto t0 = Clock::now();
  if (posix_spawn(&started.pid, argv[0], &actions, nullptr, argv, envp.data()) != 0) started.pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  close(fds[1]);
  std::string seen;
  char buffer[4096];
  while (started.pid > 0 && Clock::now() - t0 < std::chrono::seconds(30)) {
    pollfd p{fds[0], POLLIN, 0};
    if (poll(&p, 1, 1000) <= 0) continue;
    const ssize_t n = read(fds[0], buffer, sizeof buffer);
    if (n <= 0) break;
    seen.append(buffer, static_cast<std::size_t>(n));
    if (seen.find(marker) != std::string::npos) {
      started.ms = std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
      break;
    }
  }
  // The rest of its output is drained by a thread so the program never blocks on it.
  std::thread([fd = fds[0]] {
    char sink[4096];
    while (read(fd, sink, sizeof sink) > 0) {
    }
    close(fd);
  }).detach();
  return started;
}

void stop(pid_t pid) {
  if (pid <= 0) return;
  kill(pid, SIGTERM);
  int status = 0;
  for (int i = 0; i < 200 && waitpid(pid, &status, WNOHANG) == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  if (waitpid(pid, &status, WNOHANG) == 0) {
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
  }
}

struct StartTimes {
  std::vector<double> ombrel;
  std::vector<double> bare;
};

// Ten starts of each, alternating.
const StartTimes& start_times() {
  static const StartTimes times = [] {
    StartTimes t;
    for (int i = 0; i < kRuns; ++i) {
      Started o = start_until_line(OMBREL_EXE, "first_present_ms=");
      stop(o.pid);
      t.ombrel.push_back(o.ms);
      Started b = start_until_line(BARE_GL_WINDOW_EXE, "bare_gl_window first frame");
      stop(b.pid);
      t.bare.push_back(b.ms);
    }
    return t;
  }();
  return times;
}

void report_times(benchmark::State& state, const std::vector<double>& ms) {
  std::size_t i = 0;
  for (auto _ : state) {
    const double v = ms[i++ % ms.size()];
    if (v < 0) {
      state.SkipWithError("no first-frame line within 30 s");
      break;
    }
    state.SetIterationTime(v / 1000.0);
  }
}

void BM_StartToFirstFrame_ombrel(benchmark::State& state) {
  const StartTimes& t = start_times();
  report_times(state, t.ombrel);
  double ombrel = 0, bare = 0;
  for (int i = 0; i < kRuns; ++i) {
    ombrel += t.ombrel[i];
    bare += t.bare[i];
  }
  state.counters["ratio_to_bare_gl_window"] = bare > 0 ? ombrel / bare : 0.0;
}

void BM_StartToFirstFrame_bare_gl_window(benchmark::State& state) { report_times(state, start_times().bare); }

long cpu_ticks(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  // Fields after the command name in parentheses: utime and stime are the 14th and 15th.
  std::istringstream rest(text.substr(text.rfind(')') + 2));
  std::string field;
  long utime = 0, stime = 0;
  for (int i = 3; i <= 15 && rest >> field; ++i) {
    if (i == 14) utime = std::stol(field);
    if (i == 15) stime = std::stol(field);
  }
  return utime + stime;
}

double resident_mb(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.starts_with("VmRSS:")) return std::stod(line.substr(6)) / 1024.0;
  return 0;
}

void BM_IdleCpu_ombrel(benchmark::State& state) {
  for (auto _ : state) {
    Started o = start_until_line(OMBREL_EXE, "first_present_ms=");
    if (o.ms < 0) {
      stop(o.pid);
      state.SkipWithError("no first-frame line within 30 s");
      break;
    }
    // The start's own work (the listing of the selected source) settles first.
    std::this_thread::sleep_for(std::chrono::seconds(2));
    const double rss = resident_mb(o.pid);
    const long before = cpu_ticks(o.pid);
    const auto t0 = Clock::now();
    std::this_thread::sleep_for(std::chrono::seconds(10));
    const long after = cpu_ticks(o.pid);
    const double seconds = std::chrono::duration<double>(Clock::now() - t0).count();
    stop(o.pid);
    state.SetIterationTime(seconds);
    state.counters["idle_cpu_percent"] =
        100.0 * static_cast<double>(after - before) / static_cast<double>(sysconf(_SC_CLK_TCK)) / seconds;
    state.counters["resident_mb"] = rss;
  }
}

}  // namespace

BENCHMARK(BM_StartToFirstFrame_ombrel)
    ->Name("BM_StartToFirstFrame/ombrel")
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StartToFirstFrame_bare_gl_window)
    ->Name("BM_StartToFirstFrame/bare_gl_window")
    ->Iterations(kRuns)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IdleCpu_ombrel)->Name("BM_IdleCpu/ombrel")->Iterations(1)->UseManualTime()->Unit(benchmark::kSecond);

BENCHMARK_MAIN();
