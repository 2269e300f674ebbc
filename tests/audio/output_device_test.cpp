// The PortAudio back end against a real JACK server with the dummy driver
// (scripts/test starts one and names it in JACK_DEFAULT_SERVER). The device
// "system" is asked for by name, never the default output, so a machine with
// a sound card plays nothing through it.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <atomic>
#include <cmath>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <thread>
#include <utility>

#include "audio/host/host.h"
#include "audio/output/choices.h"
#include "audio/output/stream.h"
#include "audio/output/stream/builder.h"
#include "audio/player/helpers.h"
#include "audio/wav/wav.h"
#include "support/slog.h"
#include "testing/child_process.h"

namespace ombrel::audio::output {
namespace {

using namespace std::chrono_literals;

// An endless silent source that counts the samples pulled on the device thread.
class CountingSilence final : public PlaybackSource {
 public:
  explicit CountingSilence(std::shared_ptr<std::atomic<std::uint64_t>> pulled) : pulled_(std::move(pulled)) {}
  std::optional<float> next() override {
    pulled_->fetch_add(1, std::memory_order_relaxed);
    return 0.0f;
  }
  std::uint16_t channels() const override { return 2; }
  std::uint32_t sample_rate() const override { return 48000; }

 private:
  std::shared_ptr<std::atomic<std::uint64_t>> pulled_;
};

// Frames per second pulled over `span`, measured by the clock.
double measured_rate(const std::atomic<std::uint64_t>& samples, std::uint16_t channels,
                     std::chrono::milliseconds span = 1s) {
  const std::uint64_t start = samples.load();
  const auto t0 = std::chrono::steady_clock::now();
  std::this_thread::sleep_for(span);
  const std::uint64_t end = samples.load();
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
  return static_cast<double>(end - start) / channels / seconds;
}

const config::AudioOutputConfig kJackSystem{"Jack", "system", std::nullopt, std::nullopt};

class JackOutput : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* server = std::getenv("JACK_DEFAULT_SERVER");
    ASSERT_TRUE(server && *server) << "no JACK server named in JACK_DEFAULT_SERVER: run the audio tests through "
                                      "scripts/test, which starts one";
    const auto hosts = list_output_hosts();
    bool jack = false;
    for (const auto& h : hosts) jack = jack || (h.id == "Jack" && h.label == "JACK");
    ASSERT_TRUE(jack) << "PortAudio offers no JACK host: is the server " << server << " running?";
  }

};

TEST_F(JackOutput, ListsTheServersDeviceAndRate) {
  const auto devices = list_output_devices("Jack");
  ASSERT_TRUE(devices) << fmt_audio_output_error(devices.error());
  bool system = false;
  for (const auto& d : *devices) system = system || d.name == "system";
  EXPECT_TRUE(system);
  EXPECT_EQ(list_output_sample_rates("Jack", "system"), (std::vector<std::uint32_t>{48000}));
}

TEST_F(JackOutput, PlaysAtTheServersRateAndStopsWhenDropped) {
  auto pulled = std::make_shared<std::atomic<std::uint64_t>>(0);
  {
    auto output = open_output_stream(kJackSystem);
    ASSERT_TRUE(output) << fmt_audio_output_error(output.error());
    EXPECT_EQ(output->host_name(), "Jack");
    EXPECT_EQ(output->device_name(), "system");
    EXPECT_EQ(output->sample_rate(), 48000u);
    EXPECT_EQ(output->channels(), 2u);
    EXPECT_EQ(output->buffer_size(), std::nullopt);
    EXPECT_FALSE(output->fallback());
    ASSERT_TRUE(output->send_add_source(std::make_unique<CountingSilence>(pulled), 1.0f));
    EXPECT_NEAR(measured_rate(*pulled, 2), 48000.0, 4800.0);
    EXPECT_EQ(output->active_sources(), 1u);
  }
  const std::uint64_t after_drop = pulled->load();
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(pulled->load(), after_drop);
}

TEST_F(JackOutput, BuildsOtherFormatsDirectly) {
  host::AudioBackend& backend = host::portaudio_backend();
  auto jack = select_output_host(backend, std::string("Jack"));
  ASSERT_TRUE(jack);
  auto device = select_output_device(*jack->host, std::string("system"));
  ASSERT_TRUE(device);
  ASSERT_FALSE(device->fallback);

  for (const OutputSampleFormat format : {OutputSampleFormat::I16, OutputSampleFormat::I24}) {
    SCOPED_TRACE(host::sample_format_name(format));
    auto shared = std::make_shared<OutputShared>();
    auto built = build_output_stream_for_format(*device->device, {2, 48000, std::nullopt}, format, shared);
    ASSERT_TRUE(built) << built.error().message;
    ASSERT_TRUE(built->stream->play());
    AudioOutput output(shared, std::move(built->ends), std::move(built->stream), {"Jack", "system", {}, 48000, 2, false});
    auto pulled = std::make_shared<std::atomic<std::uint64_t>>(0);
    ASSERT_TRUE(output.send_add_source(std::make_unique<CountingSilence>(pulled), 1.0f));
    EXPECT_NEAR(measured_rate(*pulled, 2), 48000.0, 4800.0);
  }

  // Formats PortAudio has no buffer type for are refused at build time.
  auto shared = std::make_shared<OutputShared>();
  auto refused = build_output_stream_for_format(*device->device, {2, 48000, std::nullopt}, OutputSampleFormat::F64, shared);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().message, "The sample format F64 is not supported by PortAudio");
}

}  // namespace
}  // namespace ombrel::audio::output

namespace ombrel::audio::output {
namespace {

// The server going away under an open stream: the stream is reported as
// stopped unexpectedly from the UI side. Runs against a server of its own,
// so the shared one stays up for the other tests.
// Starts a JACK server (dummy driver) under the name in JACK_DEFAULT_SERVER
// and waits until PortAudio offers its host; -1 when it did not come up.
pid_t start_own_jack_server() {
  const std::string name = std::getenv("JACK_DEFAULT_SERVER");
  std::vector<std::string> args = {"jackd", "-n", name, "-r", "-d", "dummy", "-r", "48000", "-p", "256"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  pid_t server = -1;
  const int spawned = posix_spawnp(&server, "jackd", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return -1;
  bool up = false;
  for (int i = 0; i < 100 && !up; ++i) {
    for (const auto& h : list_output_hosts()) up = up || h.id == "Jack";
    if (!up) std::this_thread::sleep_for(50ms);
  }
  if (up) return server;
  kill(server, SIGTERM);
  waitpid(server, nullptr, 0);
  return -1;
}

void stop_jack_server(pid_t server) {
  kill(server, SIGTERM);
  int status = 0;
  waitpid(server, &status, 0);
}

ombrel_testing::ChildEnv own_jack_server_env(const std::string& prefix) {
  return {.set = {{"JACK_DEFAULT_SERVER", prefix + std::to_string(getpid())}, {"JACK_NO_START_SERVER", "1"}}};
}

TEST(JackServerLoss, AStreamThatStopsByItselfIsReported) {
  if (auto c = ombrel_testing::child_case()) {
    const pid_t server = start_own_jack_server();
    ASSERT_GT(server, 0) << "own JACK server did not come up";

    slog::CaptureGuard capture;
    auto output = open_output_stream(kJackSystem);
    ASSERT_TRUE(output) << fmt_audio_output_error(output.error());
    auto pulled = std::make_shared<std::atomic<std::uint64_t>>(0);
    ASSERT_TRUE(output->send_add_source(std::make_unique<CountingSilence>(pulled), 1.0f));
    for (int i = 0; i < 200 && pulled->load() == 0; ++i) std::this_thread::sleep_for(10ms);
    ASSERT_GT(pulled->load(), 0u);

    stop_jack_server(server);
    const std::string message = "Stream error: stream stopped unexpectedly";
    for (int i = 0; i < 200 && capture.count(message, kBuilderTarget) == 0; ++i) {
      output->active_sources();  // a UI-side call looks at the stream
      std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(capture.count(message, kBuilderTarget), 1u);
    output->active_sources();
    EXPECT_EQ(capture.count(message, kBuilderTarget), 1u);  // reported once
    return;
  }
  auto r = ombrel_testing::run_in_child("server-loss", own_jack_server_env("ombrel-loss-"));
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// A 3 s stereo tone at the server's rate, as a float WAV file's bytes.
SharedBytes three_second_tone() {
  std::vector<float> tone(2 * 48000 * 3);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(0.25 * std::sin(i * 0.03));
  auto bytes = wav::encode_wav(wav::WavSpec{2, 48000, 32, wav::SampleFormat::Float, 4}, std::span<const float>(tone));
  return make_shared_bytes(bytes ? std::move(*bytes) : std::vector<std::uint8_t>{});
}

bool lists_jack() {
  for (const auto& h : list_output_hosts())
    if (h.id == "Jack") return true;
  return false;
}

// The player on a stream whose server is killed while a range plays: every
// UI-side call answers at once, the player stops and reports the stream's
// error once.
TEST(OutputRecovery, AKilledServerStopsThePlayerWhichReportsItOnce) {
  if (auto c = ombrel_testing::child_case()) {
    const pid_t server = start_own_jack_server();
    ASSERT_GT(server, 0) << "own JACK server did not come up";
    auto player = player::create_audio_player(kJackSystem);
    ASSERT_TRUE(player) << player.error();
    player::set_player_audio(*player, three_second_tone(), 0.0f);
    ASSERT_TRUE(player::play_range(*player, 0.0, 1.0));
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(player::is_playing(*player));

    stop_jack_server(server);
    std::optional<std::string> error;
    for (int i = 0; i < 300 && !error; ++i) {
      const auto t0 = std::chrono::steady_clock::now();
      error = player::take_last_playback_error(*player);
      EXPECT_LT(std::chrono::steady_clock::now() - t0, 100ms) << "a UI-side call waited for the dead server";
      if (!error) std::this_thread::sleep_for(10ms);
    }
    EXPECT_EQ(error, "Stream error: stream stopped unexpectedly");
    EXPECT_FALSE(player::is_playing(*player));
    EXPECT_EQ(player::playback_progress(*player), std::nullopt);
    EXPECT_EQ(player::take_last_playback_error(*player), std::nullopt) << "reported once";
    EXPECT_FALSE(player::play_range(*player, 0.0, 1.0));
    return;
  }
  auto r = ombrel_testing::run_in_child("server-killed", own_jack_server_env("ombrel-recovery-"));
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// The server killed under a playing range and started again under its
// name, twice: each time the dead player stops and reports once, the listing
// drops the host while the server is gone and finds it again once it is back,
// and a new player plays a range to its end while a new stream is called at
// the server's full rate (a stuck client of the same name would take every
// other period). The first time the player notices the loss before the
// listing asks; the second time the listing asks first, while nothing has
// polled the dead stream.
TEST(OutputRecovery, ARestartedServerIsFoundAgainAndANewPlayerPlays) {
  if (auto c = ombrel_testing::child_case()) {
    pid_t server = start_own_jack_server();
    // A failed check returns early: the server still running goes with it.
    struct StopsServer {
      pid_t& pid;
      ~StopsServer() {
        if (pid > 0) stop_jack_server(pid);
      }
    } stops_server{server};
    ASSERT_GT(server, 0) << "own JACK server did not come up";
    auto victim = player::create_audio_player(kJackSystem);
    ASSERT_TRUE(victim) << victim.error();
    std::vector<player::AudioPlayer> dead;
    for (int round = 0; round < 2; ++round) {
      SCOPED_TRACE("round " + std::to_string(round));
      player::set_player_audio(*victim, three_second_tone(), 0.0f);
      ASSERT_TRUE(player::play_range(*victim, 0.0, 2.0));
      // The mixer counts the range once its next callback has taken it.
      for (int i = 0; i < 100 && !player::is_playing(*victim); ++i) std::this_thread::sleep_for(10ms);
      ASSERT_TRUE(player::is_playing(*victim)) << player::take_last_playback_error(*victim).value_or("no error");

      stop_jack_server(std::exchange(server, -1));
      const bool listing_first = round == 1;
      if (listing_first) {
        bool listed = true;
        for (int i = 0; i < 300 && listed; ++i) {
          listed = lists_jack();
          if (listed) std::this_thread::sleep_for(10ms);
        }
        EXPECT_FALSE(listed) << "the listing still shows the server that is gone";
      }
      std::optional<std::string> error;
      for (int i = 0; i < 300 && !error; ++i) {
        error = player::take_last_playback_error(*victim);
        if (!error) std::this_thread::sleep_for(10ms);
      }
      EXPECT_EQ(error, "Stream error: stream stopped unexpectedly");
      EXPECT_EQ(player::take_last_playback_error(*victim), std::nullopt) << "reported once";
      EXPECT_FALSE(player::is_playing(*victim));
      EXPECT_FALSE(lists_jack()) << "the listing still shows the server that is gone";
      dead.push_back(std::move(*victim));

      server = start_own_jack_server();
      ASSERT_GT(server, 0) << "the restarted server was never listed";
      victim = player::create_audio_player(kJackSystem);
      ASSERT_TRUE(victim) << victim.error();
      player::set_player_audio(*victim, three_second_tone(), 0.0f);
      ASSERT_TRUE(player::play_range(*victim, 0.0, 0.25));
      bool started = false;
      bool ended = false;
      for (int i = 0; i < 300 && !ended; ++i) {
        started = started || player::is_playing(*victim);
        ended = started && !player::is_playing(*victim);
        if (!ended) std::this_thread::sleep_for(10ms);
      }
      EXPECT_TRUE(ended) << "the new player's range did not play to its end";
      EXPECT_EQ(player::take_last_playback_error(*victim), std::nullopt);

      auto output = open_output_stream(kJackSystem);
      ASSERT_TRUE(output) << fmt_audio_output_error(output.error());
      auto pulled = std::make_shared<std::atomic<std::uint64_t>>(0);
      ASSERT_TRUE(output->send_add_source(std::make_unique<CountingSilence>(pulled), 1.0f));
      for (int i = 0; i < 200 && pulled->load() == 0; ++i) std::this_thread::sleep_for(10ms);
      EXPECT_NEAR(measured_rate(*pulled, 2, 500ms), 48000.0, 4800.0);
    }
    // Dropping the players of the dead servers returns at once.
    const auto t0 = std::chrono::steady_clock::now();
    dead.clear();
    EXPECT_LT(std::chrono::steady_clock::now() - t0, 1s);
    return;
  }
  auto r = ombrel_testing::run_in_child("server-restarted", own_jack_server_env("ombrel-restart-"));
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

}  // namespace
}  // namespace ombrel::audio::output
