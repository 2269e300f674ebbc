// BM_ClickToSound/cold and /warm: on the JACK server scripts/jack-server
// starts (dummy driver, 48 kHz, 256 frames; host "Jack", device "system"),
// from `update` with SelectSample of a 1-second 48 kHz stereo WAV to the
// first non-zero sample, as a JACK client of this benchmark sees it on
// PortAudio's output ports (stamped in the period that carries it). The load
// job runs on the runtime's business workers (HeadlessRunner) and its
// messages come back through the bridge. cold: no waveform cache entry;
// warm: a hit. The output is open already (a first play before the runs),
// as it is after the first click of a session. Counter click_to_sound_ms
// (median) and p95_ms. Goal: cold at most 20 ms.
//
// BM_PlaybackTick: the frame tick while a loop plays on the fake back end,
// the device's callbacks pulled between ticks. Counters: tick_us (mean time
// of one tick) and io_syscalls (the change of syscr + syscw in /proc/self/io
// over 10,000 ticks, less the reads of /proc/self/io themselves). Goal: at
// most 20 us a tick and no I/O syscall (no file or database work).
#include <benchmark/benchmark.h>
#include <jack/jack.h>
#include <pa_jack.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <atomic>
#include <thread>
#include <vector>

#include "app_dirs/resolution.h"
#include "application/runtime/business.h"
#include "application/runtime/headless_runner.h"
#include "audio/host/fake_backend.h"
#include "gui_app/launch/launch.h"
#include "gui_app/update.h"
#include "gui_app/waveform/audio_file/cache_writer.h"
#include "bench_support.h"
#include "gui_app/playback/handlers.h"
#include "gui_app/state/gui_app.h"

namespace {

using namespace ombrel;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 256;

std::uint64_t io_syscalls() {
  std::ifstream io("/proc/self/io");
  std::string key;
  std::uint64_t value = 0, total = 0;
  while (io >> key >> value) {
    if (key == "syscr:" || key == "syscw:") total += value;
  }
  return total;
}

void BM_PlaybackTick(benchmark::State& state) {
  audio::host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.default_config = audio::host::DefaultOutputConfig{kRate, 2, audio::host::OutputSampleFormat::F32};
  audio::host::FakeBackend backend({audio::host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  const auto dir = std::filesystem::temp_directory_path() / ("ombrel-bench-tick-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const auto wav = dir / "loop.wav";
  bench_support::write_tone_wav(wav, kRate);

  auto [sender, receiver] = support::unbounded_channel<gui_app::GuiMessage>();
  gui_app::GuiApp app(std::move(sender));
  app.audio_backend = &backend;
  auto loaded = gui_app::waveform::reload_waveform_state(wav);
  if (!loaded) {
    state.SkipWithError(loaded.error().c_str());
    return;
  }
  app.waveform = std::move(*loaded);
  app.loop_enabled = true;
  if (auto played = gui_app::playback::play_loaded_sample(app, 0.25f, 0.5f, std::nullopt); !played) {
    state.SkipWithError(played.error().c_str());
    return;
  }
  auto& stream = *backend.streams().back();
  const auto pull = [&] { (void)stream.pull<float>(kFrames * 2); };

  // What reading /proc/self/io costs by itself.
  const std::uint64_t a = io_syscalls();
  const std::uint64_t b = io_syscalls();
  const std::uint64_t own = b - a;

  double tick_seconds = 0;
  std::uint64_t ticks = 0;
  for (auto _ : state) {
    pull();
    const auto t = Clock::now();
    gui_app::playback::apply_playback_tick(app);
    const auto elapsed = std::chrono::duration<double>(Clock::now() - t).count();
    state.SetIterationTime(elapsed);
    tick_seconds += elapsed;
    ++ticks;
  }
  const std::uint64_t before = io_syscalls();
  for (int i = 0; i < 10'000; ++i) {
    pull();
    gui_app::playback::apply_playback_tick(app);
  }
  const std::uint64_t after = io_syscalls();
  state.counters["tick_us"] = ticks ? tick_seconds / static_cast<double>(ticks) * 1e6 : 0.0;
  state.counters["io_syscalls"] = static_cast<double>(after - before - own);
  state.counters["still_looping"] = app.waveform.playing && app.player && app.player->looping ? 1 : 0;
  app.player.reset();
  std::filesystem::remove_all(dir);
}
BENCHMARK(BM_PlaybackTick)->UseManualTime()->Unit(benchmark::kMicrosecond);

namespace rt = corvane::application::runtime;

// A JACK client listening to PortAudio's output ports: the steady-clock time
// of the first period, once armed, that holds a non-zero sample.
class Listener {
 public:
  bool open() {
    client_ = jack_client_open("ombrel-bench-listen", JackNoStartServer, nullptr);
    if (client_ == nullptr) return false;
    ports_[0] = jack_port_register(client_, "in_0", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    ports_[1] = jack_port_register(client_, "in_1", JACK_DEFAULT_AUDIO_TYPE, JackPortIsInput, 0);
    jack_set_process_callback(client_, &Listener::process, this);
    return ports_[0] && ports_[1] && jack_activate(client_) == 0;
  }
  // The output ports of PortAudio's client (their names change when a later
  // stream of the same process registers new ones).
  bool connect(const std::string& source_client) {
    const std::string pattern = "^" + source_client + ":";
    const char** names = jack_get_ports(client_, pattern.c_str(), JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput);
    if (names == nullptr) return false;
    int joined = 0;
    for (int i = 0; names[i] != nullptr && joined < 2; ++i) {
      if (jack_connect(client_, names[i], jack_port_name(ports_[joined])) == 0) ++joined;
    }
    jack_free(names);
    return joined == 2;
  }
  void arm() {
    heard_ns_.store(0);
    armed_.store(true);
  }
  // Nanoseconds on the steady clock, 0 before any sound.
  std::int64_t heard_ns() const { return heard_ns_.load(); }
  bool silent_now() {
    silent_.store(true);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    return silent_.load();
  }
  ~Listener() {
    if (client_ != nullptr) jack_client_close(client_);
  }

 private:
  static int process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<Listener*>(arg);
    bool sound = false;
    for (auto* port : self->ports_) {
      const auto* in = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames && !sound; ++i) sound = in[i] != 0.0f;
    }
    if (sound) self->silent_.store(false);
    if (sound && self->armed_.exchange(false)) {
      self->heard_ns_.store(std::chrono::duration_cast<std::chrono::nanoseconds>(
                                Clock::now().time_since_epoch()).count());
    }
    return 0;
  }

  jack_client_t* client_ = nullptr;
  jack_port_t* ports_[2] = {nullptr, nullptr};
  std::atomic<bool> armed_{false};
  std::atomic<bool> silent_{true};
  std::atomic<std::int64_t> heard_ns_{0};
};

// Applies messages from the bridge until the sample plays (or 5 s pass).
bool run_until_playing(rt::HeadlessRunner<gui_app::GuiApp, gui_app::GuiMessage>& runner) {
  auto& app = runner.runtime().state;
  const auto deadline = Clock::now() + std::chrono::seconds(5);
  while (!app.waveform.playing && Clock::now() < deadline) {
    for (auto& message : runner.collect_messages(1, std::chrono::milliseconds(100))) {
      gui_app::UpdateContext context;
      gui_app::update(app, std::move(message), context);
      for (auto& task : context.take_tasks()) {
        if (auto* perform = task.get_if<rt::Task<gui_app::GuiMessage>::Perform>()) {
          (void)rt::dispatch_business_task<gui_app::GuiMessage>(runner.runtime().bridge, perform->name,
                                                                std::move(perform->job));
        }
      }
    }
  }
  return app.waveform.playing;
}

// `update` with SelectSample; its load job goes to the business workers.
void click(rt::HeadlessRunner<gui_app::GuiApp, gui_app::GuiMessage>& runner, const std::filesystem::path& wav) {
  gui_app::UpdateContext context;
  gui_app::update(runner.runtime().state, gui_app::messages::SelectSample{wav.string(), {}}, context);
  for (auto& task : context.take_tasks()) {
    if (auto* perform = task.get_if<rt::Task<gui_app::GuiMessage>::Perform>()) {
      (void)rt::dispatch_business_task<gui_app::GuiMessage>(runner.runtime().bridge, perform->name,
                                                            std::move(perform->job));
    }
  }
}

void BM_ClickToSound(benchmark::State& state, bool warm) {
  if (std::getenv("JACK_DEFAULT_SERVER") == nullptr) {
    state.SkipWithError("no JACK server: source scripts/jack-server; jack_start");
    return;
  }
  // PortAudio keeps the pointer: the name lives as long as the process.
  static const std::string client = "ombrel-bench-click-" + std::to_string(::getpid());
  static const bool named = (PaJack_SetClientName(client.c_str()), true);  // before PortAudio starts
  (void)named;
  const auto dir = std::filesystem::temp_directory_path() / ("ombrel-bench-click-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  struct RemoveAtEnd {
    std::filesystem::path dir;
    ~RemoveAtEnd() {
      gui_app::waveform::audio_file::wait_for_cache_writes();
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    }
  } remove_at_end{dir};
  static bool app_dir_set = false;
  if (!app_dir_set && !ombrel_library::app_dirs::set_app_data_dir_override(dir / "app")) {
    state.SkipWithError("no app data folder");
    return;
  }
  app_dir_set = true;
  const auto wav = dir / "click.wav";
  bench_support::write_tone_wav(wav, kRate);

  auto [sender, receiver] = support::unbounded_channel<gui_app::GuiMessage>();
  gui_app::GuiApp app(std::move(sender));
  app.job_receiver.emplace(std::move(receiver));
  app.audio_output = {"Jack", "system", std::nullopt, std::nullopt};
  rt::HeadlessRunner<gui_app::GuiApp, gui_app::GuiMessage> runner{
      rt::build_app_runtime(std::move(app), gui_app::launch::gui_runtime_options())};
  runner.start();
  auto& live = runner.runtime().state;

  // The first click opens the output; then the listener joins its ports.
  click(runner, wav);
  if (!run_until_playing(runner)) {
    state.SkipWithError(("the first play did not start: " + live.status).c_str());
    return;
  }
  Listener listener;
  if (!listener.open()) {
    state.SkipWithError("the listening JACK client could not open");
    return;
  }
  if (!listener.connect(client)) {
    state.SkipWithError(("no output ports of " + client + " to listen to").c_str());
    return;
  }
  const auto waveforms = dir / "app" / "cache" / "waveforms";
  std::vector<double> ms;
  for (auto _ : state) {
    gui_app::UpdateContext stop_context;
    gui_app::update(live, gui_app::messages::StopPlayback{}, stop_context);
    gui_app::waveform::audio_file::wait_for_cache_writes();
    if (!warm) std::filesystem::remove_all(waveforms);
    while (!listener.silent_now()) {
    }
    listener.arm();
    const auto t0 = Clock::now();
    click(runner, wav);
    if (!run_until_playing(runner)) {
      state.SkipWithError(("no play: " + live.status).c_str());
      return;
    }
    const auto deadline = Clock::now() + std::chrono::seconds(2);
    while (listener.heard_ns() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::microseconds(200));
    if (listener.heard_ns() == 0) {
      state.SkipWithError("no sound reached the listener");
      return;
    }
    const auto t0_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(t0.time_since_epoch()).count();
    ms.push_back(static_cast<double>(listener.heard_ns() - t0_ns) / 1e6);
  }
  gui_app::UpdateContext stop_context;
  gui_app::update(live, gui_app::messages::StopPlayback{}, stop_context);
  state.counters["click_to_sound_ms"] = bench_support::median(ms);
  std::vector<double> sorted = ms;
  std::sort(sorted.begin(), sorted.end());
  state.counters["p95_ms"] = sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, sorted.size() * 95 / 100)];
  runner.finish();
}
BENCHMARK_CAPTURE(BM_ClickToSound, cold, false)->Iterations(20)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_ClickToSound, warm, true)->Iterations(20)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
