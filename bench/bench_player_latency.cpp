// Time from play_range to the first callback that carries sound, with
// callbacks of 256 frames arriving on their 48 kHz period (5.33 ms) as a
// device would call them; goal: at most 20 ms. The output is the fake back
// end's, pulled on this thread; the file is a 10-second stereo WAV in memory.
//
// BM_PlayRangeFirstSound/<format>/<at>: the same for one 60-second tone in
// each format the program plays, read from disk, at its start and at 30 s;
// goal: within 2x of the float WAV and under 20 ms. BM_PlayLoopAudition/
// <format>: how long play_loop_audition of 1 s at 30 s holds the UI thread;
// goal: under 10 ms. With a JACK server named in JACK_DEFAULT_SERVER (the
// dummy driver at 48 kHz, 256 frames), BM_PlayRangeFirstSoundJack/<format>/
// <at> times play_range to the first non-silent frame that a JACK client
// connected to the player's output ports receives.
#include <benchmark/benchmark.h>

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <jack/jack.h>
#include <pa_jack.h>

#include <atomic>
#include <cstdlib>

#include "audio/host/fake_backend.h"
#include "audio/player/helpers.h"
#include "audio/wav/wav.h"

namespace {

using namespace ombrel::audio;
using Clock = std::chrono::steady_clock;

// With 256-frame callbacks this rate gives a period of 256 / 48000 s, about 5.33 ms.
constexpr std::uint32_t kRate = 48000;
constexpr std::size_t kFrames = 256;

// Ten seconds of a 440 Hz sine at half scale, identical on both channels, encoded as a 32-bit
// float WAV held in memory.
SharedBytes tone() {
  const std::size_t frames = kRate * 10;
  std::vector<float> samples(frames * 2);
  for (std::size_t i = 0; i < frames; ++i)
    samples[2 * i] = samples[2 * i + 1] = static_cast<float>(0.5 * std::sin(2.0 * M_PI * 440.0 * i / kRate));
  auto bytes = wav::encode_wav(wav::WavSpec{2, kRate, 32, wav::SampleFormat::Float, 4}, std::span<const float>(samples));
  return make_shared_bytes(std::move(*bytes));
}

// Plays one range per iteration and pulls callbacks at real period boundaries until one carries a
// non-zero sample. The time from the call to that callback is the iteration's manual time.
void BM_PlayRangeToFirstSound(benchmark::State& state) {
  host::FakeDeviceSpec device;
  device.name = "Speakers";
  device.default_config = host::DefaultOutputConfig{kRate, 2, host::OutputSampleFormat::F32};
  device.ranges = std::vector<host::OutputConfigRange>{{2, kRate, kRate, std::nullopt, host::OutputSampleFormat::F32}};
  host::FakeBackend backend({host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  auto player = player::create_audio_player(backend, {});
  if (!player) {
    state.SkipWithError("no player");
    return;
  }
  // The audio is set once. Only play_range and the callbacks that follow are inside each timed
  // iteration.
  player::set_player_audio(*player, tone(), 0.0f);
  // The newest stream on the fake back end is the one the player just opened, and this thread
  // drives it by hand.
  host::FakeStream& stream = *backend.streams().back();
  std::vector<float> buffer(kFrames * 2);
  // 1e9 * 256 / 48000 = 5,333,333 ns, computed in integers so the period has no rounding drift.
  const auto period = std::chrono::nanoseconds(1'000'000'000ull * kFrames / kRate);

  for (auto _ : state) {
    const auto start = Clock::now();
    // The range is given as fractions of the duration: 0.1 to 0.9 of the 10 s tone is 1 s to 9 s.
    if (!player::play_range(*player, 0.1, 0.9)) {
      state.SkipWithError("play_range failed");
      return;
    }
    // The device's next callback comes at the next period boundary.
    auto next = start + period;
    bool sound = false;
    while (!sound) {
      std::this_thread::sleep_until(next);
      stream.run(buffer.data(), buffer.size());
      // A callback counts as sound as soon as any sample in it, on either channel, is non-zero.
      for (float s : buffer) sound = sound || s != 0.0f;
      next += period;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    // Stops and rewinds before the next iteration, so each play_range starts from the same state.
    player::stop_and_reset_playhead(*player);
    for (int i = 0; i < 4; ++i) stream.run(buffer.data(), buffer.size());  // the fade runs out
  }
}

// Manual time makes the reported figure the first-sound latency, not the loop's wall time. The
// count is fixed at 50 for steady numbers.
BENCHMARK(BM_PlayRangeToFirstSound)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// ---- one tone in every format, from disk ----------------------------------

struct Format {
  const char* name;
  const char* file;
  // Empty for the 16-bit WAV, which is written directly, not converted.
  std::vector<std::string> ffmpeg_args;  // to make it from the 16-bit WAV
};

// A function-local static, so the registration lambdas can keep references to its entries for the
// life of the program.
const std::vector<Format>& formats() {
  static const std::vector<Format> list = {
      {"wav16", "tone16.wav", {}},
      {"wav24", "tone24.wav", {"-c:a", "pcm_s24le"}},
      {"wavf32", "tonef32.wav", {"-c:a", "pcm_f32le"}},
      {"flac", "tone.flac", {"-c:a", "flac"}},
      {"mp3", "tone.mp3", {"-c:a", "libmp3lame", "-b:a", "192k"}},
  };
  return list;
}

extern "C" char** environ;

// Prepends quiet, overwrite-without-asking options and searches PATH for ffmpeg. The result is
// true only on a normal exit with status 0. The argv pointers point into args, which outlives the
// wait.
bool run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, "ffmpeg", nullptr, nullptr, argv.data(), environ) != 0) return false;
  int status = 0;
  return waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

// The folder of the 60-second tones, made once per run.
const std::filesystem::path& tone_dir() {
  // Runs once on first use. It writes 60 s of a 440 Hz sine at amplitude 16383 as a 16-bit integer
  // WAV, then has ffmpeg make every other format from that file.
  static const std::filesystem::path dir = [] {
    const auto d = std::filesystem::temp_directory_path() / ("ombrel-bench-tones-" + std::to_string(getpid()));
    std::filesystem::create_directories(d);
    const std::size_t frames = kRate * 60;
    std::vector<std::int32_t> samples(frames * 2);
    for (std::size_t i = 0; i < frames; ++i)
      samples[2 * i] = samples[2 * i + 1] =
          static_cast<std::int32_t>(std::lround(16383.0 * std::sin(2.0 * M_PI * 440.0 * i / kRate)));
    auto bytes = wav::encode_wav(wav::WavSpec{2, kRate, 16, wav::SampleFormat::Int}, samples);
    std::ofstream(d / "tone16.wav", std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes->data()), static_cast<std::streamsize>(bytes->size()));
    for (const Format& f : formats()) {
      if (f.ffmpeg_args.empty()) continue;
      std::vector<std::string> args = {"-i", (d / "tone16.wav").string()};
      args.insert(args.end(), f.ffmpeg_args.begin(), f.ffmpeg_args.end());
      args.push_back((d / f.file).string());
      run_ffmpeg(args);
    }
    return d;
  }();
  return dir;
}

// A global whose destructor runs at exit. It rebuilds the same pid-based folder name that tone_dir
// uses and deletes the folder.
struct RemoveTones {
  ~RemoveTones() {
    std::error_code ec;
    std::filesystem::remove_all(std::filesystem::temp_directory_path() /
                                    ("ombrel-bench-tones-" + std::to_string(getpid())),
                                ec);
  }
} remove_tones;

// Reads the whole file into memory. A missing file yields empty bytes, which
// BM_PlayRangeFirstSound turns into a skip.
SharedBytes read_tone(const Format& f) {
  std::ifstream in(tone_dir() / f.file, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  return make_shared_bytes(std::move(bytes));
}

struct FakeRig {
  // The back end is built in an immediately invoked lambda so it exists before the player is
  // created from it. The player stays empty when creation fails.
  FakeRig() : backend([] {
    host::FakeDeviceSpec device;
    device.name = "Speakers";
    device.default_config = host::DefaultOutputConfig{kRate, 2, host::OutputSampleFormat::F32};
    device.ranges = std::vector<host::OutputConfigRange>{{2, kRate, kRate, std::nullopt, host::OutputSampleFormat::F32}};
    return host::FakeBackend({host::FakeHostSpec{"Wasapi", false, {device}, 0, std::nullopt}}, "Wasapi");
  }()) {
    auto made = player::create_audio_player(backend, {});
    if (made) player.emplace(std::move(*made));
  }
  // Declared before player, so the back end is set up first and torn down last.
  host::FakeBackend backend;
  std::optional<player::AudioPlayer> player;
};

void BM_PlayRangeFirstSound(benchmark::State& state, const Format& format, double at_seconds) {
  FakeRig rig;
  if (!rig.player) {
    state.SkipWithError("no player");
    return;
  }
  const SharedBytes bytes = read_tone(format);
  if (!bytes || bytes->empty()) {
    state.SkipWithError("no tone file");
    return;
  }
  player::set_player_audio(*rig.player, bytes, 0.0f);
  // Falls back to 60 s, the length of every tone, when the player reports no duration.
  const float duration = rig.player->duration_seconds.value_or(60.0f);
  // Converts seconds to fractions. For a 60 s tone at 30 s, a = 0.5 and b = 31 / 60, about 0.517,
  // so one second is played.
  const double a = at_seconds / duration, b = (at_seconds + 1.0) / duration;
  host::FakeStream& stream = *rig.backend.streams().back();
  std::vector<float> buffer(kFrames * 2);
  const auto period = std::chrono::nanoseconds(1'000'000'000ull * kFrames / kRate);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!player::play_range(*rig.player, a, b)) {
      state.SkipWithError("play_range failed");
      return;
    }
    auto next = start + period;
    bool sound = false;
    // Gives up after 1000 periods, about 5.3 s. The iteration is then timed at that length.
    for (int n = 0; !sound && n < 1000; ++n) {
      std::this_thread::sleep_until(next);
      stream.run(buffer.data(), buffer.size());
      for (float s : buffer) sound = sound || s != 0.0f;
      next += period;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    player::stop_and_reset_playhead(*rig.player);
    // Four more callbacks let the stop's fade finish before the next play_range.
    for (int i = 0; i < 4; ++i) stream.run(buffer.data(), buffer.size());
  }
}

// Times only the play_loop_audition call on the UI thread, from 30 s to 31 s. No callback is
// pulled before the stop.
void BM_PlayLoopAudition(benchmark::State& state, const Format& format) {
  FakeRig rig;
  if (!rig.player) {
    state.SkipWithError("no player");
    return;
  }
  player::set_player_audio(*rig.player, read_tone(format), 0.0f);
  const float duration = rig.player->duration_seconds.value_or(60.0f);
  host::FakeStream& stream = *rig.backend.streams().back();
  std::vector<float> buffer(kFrames * 2);
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!player::play_loop_audition(*rig.player, 30.0 / duration, 31.0 / duration, 30.0 / duration)) {
      state.SkipWithError("play_loop_audition failed");
      return;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
    player::stop_and_reset_playhead(*rig.player);
    for (int i = 0; i < 4; ++i) stream.run(buffer.data(), buffer.size());
  }
}

// ---- the same on a JACK server --------------------------------------------

// A JACK client that listens to the player's output ports and notes when the
// first non-silent frame reaches it after being armed.
struct JackListener {
  // Opened by BM_PlayRangeFirstSoundJack. The two ports are inputs connected to the player's out_0
  // and out_1.
  jack_client_t* client = nullptr;
  jack_port_t* in[2] = {nullptr, nullptr};
  // Set by the benchmark thread just before play_range. It keeps the process callback idle between
  // iterations.
  std::atomic<bool> armed{false};
  // Zero means nothing heard yet. Otherwise it holds the steady clock's nanoseconds at the first
  // non-silent sample.
  std::atomic<std::int64_t> heard_ns{0};

  // Runs on JACK's process thread. Once a time is recorded it does nothing until the benchmark
  // resets heard_ns to zero.
  static int process(jack_nframes_t frames, void* arg) {
    auto& self = *static_cast<JackListener*>(arg);
    // The acquire load pairs with the release store when arming, so the reset of heard_ns before
    // it is seen too.
    if (!self.armed.load(std::memory_order_acquire) || self.heard_ns.load(std::memory_order_relaxed) != 0) return 0;
    for (jack_port_t* port : self.in) {
      const auto* buffer = static_cast<const float*>(jack_port_get_buffer(port, frames));
      for (jack_nframes_t i = 0; i < frames; ++i) {
        if (buffer[i] != 0.0f) {
          // The frame's time within this period, as the server's clock places it.
          const auto now = Clock::now().time_since_epoch();
          self.heard_ns.store(std::chrono::duration_cast<std::chrono::nanoseconds>(now).count(),
                              std::memory_order_release);
          return 0;
        }
      }
    }
    return 0;
  }
};

// Opens a real JACK player and a listener client in this process, then times play_range to the
// first non-silent sample the listener gets.
void BM_PlayRangeFirstSoundJack(benchmark::State& state, const Format& format, double at_seconds) {
  static const std::string player_client = "ombrel-bench-" + std::to_string(getpid());
  // The comma expression sets the player's JACK client name once per process, before any player
  // opens. The listener then finds the player's ports under that name.
  static const bool named = (PaJack_SetClientName(player_client.c_str()), true);
  (void)named;
  auto player = player::create_audio_player(ombrel::config::AudioOutputConfig{"Jack", "system", std::nullopt, std::nullopt});
  if (!player) {
    state.SkipWithError(("no JACK player: " + player.error()).c_str());
    return;
  }
  JackListener listener;
  // JackNoStartServer makes the open fail, and the benchmark skip, when no server is running.
  listener.client = jack_client_open(("ombrel-bench-listen-" + std::to_string(getpid())).c_str(), JackNoStartServer,
                                     nullptr);
  if (listener.client == nullptr) {
    state.SkipWithError("no JACK client");
    return;
  }
  for (int c = 0; c < 2; ++c)
    listener.in[c] = jack_port_register(listener.client, ("in_" + std::to_string(c)).c_str(), JACK_DEFAULT_AUDIO_TYPE,
                                        JackPortIsInput, 0);
  jack_set_process_callback(listener.client, &JackListener::process, &listener);
  // Activated before connecting, then each listener input is joined to the player's output port of
  // the same index.
  jack_activate(listener.client);
  for (int c = 0; c < 2; ++c)
    jack_connect(listener.client, (player_client + ":out_" + std::to_string(c)).c_str(),
                 jack_port_name(listener.in[c]));

  player::set_player_audio(*player, read_tone(format), 0.0f);
  const float duration = player->duration_seconds.value_or(60.0f);
  const double a = at_seconds / duration, b = (at_seconds + 1.0) / duration;
  for (auto _ : state) {
    // Cleared before arming, so a time from the previous iteration cannot end this one's wait.
    listener.heard_ns.store(0);
    listener.armed.store(true, std::memory_order_release);
    const auto start = Clock::now();
    if (!player::play_range(*player, a, b)) {
      state.SkipWithError("play_range failed");
      break;
    }
    // Polls every 250 µs for up to 2000 times, so it waits at most about 0.5 s.
    for (int i = 0; i < 2000 && listener.heard_ns.load(std::memory_order_acquire) == 0; ++i)
      std::this_thread::sleep_for(std::chrono::microseconds(250));
    const std::int64_t heard = listener.heard_ns.load();
    listener.armed.store(false);
    // Both times come from the steady clock's epoch, so their difference is the latency from the
    // call to the heard sample.
    const auto since = std::chrono::nanoseconds(heard) - start.time_since_epoch();
    // An iteration that heard nothing is reported as a full second.
    state.SetIterationTime(heard == 0 ? 1.0 : std::chrono::duration<double>(since).count());
    player::stop_and_reset_playhead(*player);
    std::this_thread::sleep_for(std::chrono::milliseconds(30));  // the fade and a few silent periods
  }
  jack_client_close(listener.client);
}

// Runs during static initialization, before BENCHMARK_MAIN, so these names are registered when the
// run starts.
const bool registered = [] {
  for (const Format& f : formats()) {
    for (const double at : {0.0, 30.0}) {
      benchmark::RegisterBenchmark(
          ("BM_PlayRangeFirstSound/" + std::string(f.name) + "/" + std::to_string(static_cast<int>(at)) + "s").c_str(),
          [&f, at](benchmark::State& s) { BM_PlayRangeFirstSound(s, f, at); })
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond)
          ->Iterations(20);
    }
  }
  for (const Format& f : formats()) {
    benchmark::RegisterBenchmark(("BM_PlayLoopAudition/" + std::string(f.name)).c_str(),
                                 [&f](benchmark::State& s) { BM_PlayLoopAudition(s, f); })
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond)
        ->Iterations(20);
  }
  // The JACK variants are registered only when a server is named in the environment at start-up.
  if (std::getenv("JACK_DEFAULT_SERVER") != nullptr) {
    for (const Format& f : formats()) {
      for (const double at : {0.0, 30.0}) {
        benchmark::RegisterBenchmark(("BM_PlayRangeFirstSoundJack/" + std::string(f.name) + "/" +
                                      std::to_string(static_cast<int>(at)) + "s")
                                         .c_str(),
                                     [&f, at](benchmark::State& s) { BM_PlayRangeFirstSoundJack(s, f, at); })
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond)
            ->Iterations(20);
      }
    }
  }
  return true;
}();

}  // namespace

BENCHMARK_MAIN();
