// The desktop integration's costs: encoding and decoding the URI list of
// 10,000 paths (about 80 bytes each, with spaces and a 0xFF byte), and one
// reveal in the file manager over D-Bus, answered by the FileManager1 mock.
// The reveal benchmark needs a session bus:
//   dbus-run-session -- build/bench/deps/bench_os_integration
// Without one it reports an error and skips.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include "gui_app/folder_browser/reveal.h"
#include "gui_runtime/native_plume/generic_runtime/file_uris.h"

// Path-based names such as the mock's are handed to posix_spawn with this process's own
// environment, so the mock sees the same D-Bus session bus address as the benchmark.
extern char** environ;

namespace {

namespace uris = corvane::gui_runtime::native_plume::generic_runtime::file_uris;
using std::filesystem::path;

// Builds 10,000 paths spread over 100 kit folders. Each holds spaces and a raw 0xFF byte, so
// encoding must percent-escape both.
std::vector<path> sample_paths() {
  std::vector<path> paths;
  paths.reserve(10000);
  for (int i = 0; i < 10000; ++i) {
    char name[128];
    std::snprintf(name, sizeof name, "/home/musician/Samples/Drum Kits/Acoustic Set %03d/kick \xff %05d.wav", i % 100,
                  i);
    std::string text = name;
    // Pads with 'x' or cuts to exactly 80 bytes, so every path has the same length whatever the
    // index digits are.
    text.resize(80, 'x');
    paths.emplace_back(text);
  }
  return paths;
}

void BM_UriListEncode(benchmark::State& state) {
  const std::vector<path> paths = sample_paths();
  for (auto _ : state) {
    auto list = uris::encode_uri_list(paths);
    benchmark::DoNotOptimize(list);
  }
  // Counts paths rather than lists, so the items-per-second rate is a per-path encoding rate.
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(paths.size()));
}
BENCHMARK(BM_UriListEncode)->Unit(benchmark::kMillisecond);

void BM_UriListDecode(benchmark::State& state) {
  // Encodes once outside the timed loop, so only decoding of the same 10,000-entry list is
  // measured.
  const std::string list = uris::encode_uri_list(sample_paths()).value();
  for (auto _ : state) {
    auto paths = uris::decode_uri_list(list);
    benchmark::DoNotOptimize(paths);
  }
}
BENCHMARK(BM_UriListDecode)->Unit(benchmark::kMillisecond);

// The mock beside this binary, started once and stopped at exit.
struct Mock {
  pid_t pid = -1;
  path dir;
  Mock() {
    // The process id in the folder name keeps two runs at once from sharing a log or a test file.
    dir = std::filesystem::temp_directory_path() / ("ombrel_bench_reveal_" + std::to_string(getpid()));
    std::filesystem::create_directories(dir);
    // Resolves this binary's real location through /proc, so the mock is found beside it whatever
    // the working directory is.
    const std::string mock = (std::filesystem::read_symlink("/proc/self/exe").parent_path() /
                              "ombrel_file_manager_mock").string();
    const std::string log = (dir / "calls.log").string();
    int out[2];
    if (pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // The mock's stdout goes into the pipe's write end. The child drops the read end.
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<char*> argv{const_cast<char*>(mock.c_str()), const_cast<char*>(log.c_str()), nullptr};
    if (posix_spawn(&pid, mock.c_str(), &actions, nullptr, argv.data(), environ) != 0) pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    // The parent closes its write end, so the read below gets end-of-file, not a hang, if the mock
    // exits without writing.
    close(out[1]);
    char ready[16] = {};
    // Waits for the mock's six-byte ready line. Any other count marks the mock as not started, and
    // the benchmark then skips.
    if (pid > 0 && read(out[0], ready, 6) != 6) pid = -1;
    close(out[0]);
  }
  ~Mock() {
    if (pid > 0) {
      // Stops the mock and reaps it before the folder and its call log are removed.
      kill(pid, SIGTERM);
      waitpid(pid, nullptr, 0);
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
};

void BM_RevealRoundTrip(benchmark::State& state) {
  if (std::getenv("DBUS_SESSION_BUS_ADDRESS") == nullptr) {
    state.SkipWithError("no session bus: run under dbus-run-session");
    return;
  }
  Mock mock;
  if (mock.pid <= 0) {
    state.SkipWithError("the FileManager1 mock did not start");
    return;
  }
  const path file = mock.dir / "kick 01.wav";
  // Creates a one-byte file inside the mock's folder as the target of every reveal.
  std::ofstream(file) << "x";
  for (auto _ : state) {
    // Each iteration is one full call to the file manager over the bus and back. The first failure
    // ends the run with its message.
    auto revealed = ombrel::gui_app::folder_browser::reveal_in_explorer(file);
    if (!revealed) {
      state.SkipWithError(revealed.error().c_str());
      break;
    }
  }
}
// Five repetitions, and only their aggregates are reported, since one bus round trip varies from
// run to run.
BENCHMARK(BM_RevealRoundTrip)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

}  // namespace

BENCHMARK_MAIN();
