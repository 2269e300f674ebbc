// Logging throughput: 100,000 lines from 4 threads into the file sink, whose
// writer thread appends each batch to the file at once, against the writer it
// replaced (the same queue and thread, lines held in a fully buffered FILE
// until a flush), in the same run. Reported: the callers' time per line
// (goal: the batch writer within 1.5x of the buffered one) and the lines per
// second that reach the file.
#include <benchmark/benchmark.h>
#include <spdlog/async.h>
#include <spdlog/async_logger.h>
#include <spdlog/details/thread_pool.h>
#include <spdlog/sinks/base_sink.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "support/slog.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kThreads = 4;
constexpr int kLines = 100'000;

// The writer before per-batch writes: lines wait in the FILE's buffer.
class BufferedFileSink final : public spdlog::sinks::base_sink<std::mutex> {
 public:
  explicit BufferedFileSink(std::FILE* file) : file_(file) {}
  ~BufferedFileSink() override { std::fclose(file_); }

 protected:
  void sink_it_(const spdlog::details::log_msg& msg) override {
    std::fwrite(msg.payload.data(), 1, msg.payload.size(), file_);
    std::fputc('\n', file_);
  }
  void flush_() override { std::fflush(file_); }

 private:
  std::FILE* file_;
};

class BufferedWriter final : public slog::Sink {
 public:
  explicit BufferedWriter(const std::string& path)
      : pool_(std::make_shared<spdlog::details::thread_pool>(8192, 1)),
        logger_(std::make_shared<spdlog::async_logger>("bench-buffered",
                                                       std::make_shared<BufferedFileSink>(std::fopen(path.c_str(), "ab")),
                                                       pool_, spdlog::async_overflow_policy::overrun_oldest)) {}
  void write(const slog::Event& event) override {
    const std::string line = slog::format_line(event, std::chrono::seconds{0}, false);
    logger_->log(spdlog::level::info, spdlog::string_view_t(line.data(), line.size()));
  }
  // Waits until the writer thread has taken everything queued.
  void flush() override {
    logger_->flush();
    while (pool_->queue_size() > 0) std::this_thread::sleep_for(std::chrono::microseconds(100));
  }

 private:
  std::shared_ptr<spdlog::details::thread_pool> pool_;
  std::shared_ptr<spdlog::async_logger> logger_;
};

std::size_t lines_in(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t n = 0;
  for (std::string line; std::getline(in, line);) ++n;
  return n;
}

// mode 0: the batch writer (make_nonblocking_file_sink); mode 1: the buffered one.
void BM_LogLinesFromFourThreads(benchmark::State& state) {
  const bool buffered = state.range(0) == 1;
  const fs::path dir = fs::temp_directory_path() / ("ombrel-bench-log-" + std::to_string(::getpid()));
  fs::create_directories(dir);
  double caller_ns = 0;
  double reached = 0;
  double elapsed_s = 0;
  for (auto _ : state) {
    const fs::path path = dir / "run.log";
    fs::remove(path);
    std::shared_ptr<slog::Sink> sink;
    std::string error;
    if (buffered) sink = std::make_shared<BufferedWriter>(path.string());
    else sink = slog::make_nonblocking_file_sink(path.string(), std::chrono::seconds{0}, &error);
    if (!sink) {
      state.SkipWithError(error.c_str());
      break;
    }
    std::atomic<long long> spent_ns{0};
    const auto started = Clock::now();
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&, t] {
        slog::Event ev;
        ev.level = slog::Level::Info;
        ev.target = "ombrel::bench";
        ev.message = "scanned folder";
        ev.time = std::chrono::system_clock::now();
        const auto begin = Clock::now();
        for (int i = 0; i < kLines / kThreads; ++i) {
          ev.fields = {{"thread", t}, {"i", i}, {"path", slog::Quoted{"/samples/kit/kick_01.wav"}}};
          sink->write(ev);
        }
        spent_ns += std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - begin).count();
      });
    }
    for (auto& th : threads) th.join();
    sink->flush();
    sink.reset();  // the file is closed: every line written is in it
    elapsed_s += std::chrono::duration<double>(Clock::now() - started).count();
    caller_ns += static_cast<double>(spent_ns.load()) / kLines;
    reached += static_cast<double>(lines_in(path));
  }
  fs::remove_all(dir);
  const double n = static_cast<double>(state.iterations());
  state.counters["caller_ns_per_line"] = caller_ns / n;
  state.counters["lines_in_file"] = reached / n;
  state.counters["file_lines_per_s"] = reached / elapsed_s;
  state.SetLabel(buffered ? "buffered writer (before)" : "batch writer");
}
BENCHMARK(BM_LogLinesFromFourThreads)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5)->UseRealTime();

}  // namespace

BENCHMARK_MAIN();
