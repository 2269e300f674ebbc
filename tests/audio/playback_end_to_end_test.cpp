// A sample selected through the application state, heard on the JACK dummy
// server: it loads on a worker thread and plays at once through host "Jack",
// device "system"; jack_rec records PortAudio's output ports.
#include <gtest/gtest.h>
#include <pa_jack.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "audio/wav/wav.h"
#include "gui_app/update.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

extern char** environ;

namespace ombrel::gui_app {
namespace {

namespace rt = corvane::application::runtime;
using namespace std::chrono_literals;

pid_t start(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawnp(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int wait_for(pid_t pid) {
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

// Two sines at -10 dB each side, 1 s, 48 kHz stereo 16-bit.
void write_two_sines(const std::filesystem::path& path) {
  auto writer = audio::wav::WavWriter::create_file(path, {2, 48000, 16, audio::wav::SampleFormat::Int});
  ASSERT_TRUE(writer);
  const double a = std::pow(10.0, -10.0 / 20.0) / 2.0;
  for (int i = 0; i < 48000; ++i) {
    const double t = i / 48000.0;
    ASSERT_TRUE(writer->write_int(static_cast<std::int32_t>(std::lround(a * std::sin(2 * M_PI * 440 * t) * 32767))));
    ASSERT_TRUE(writer->write_int(static_cast<std::int32_t>(std::lround(a * std::sin(2 * M_PI * 660 * t) * 32767))));
  }
  ASSERT_TRUE(writer->finalize());
}

std::vector<std::int16_t> left_channel(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)), {});
  auto reader = audio::wav::WavReader::open_memory(bytes);
  EXPECT_TRUE(reader);
  std::vector<std::int16_t> left;
  if (!reader) return left;
  const std::uint16_t channels = reader->spec().channels;
  for (std::uint64_t i = 0;; ++i) {
    auto s = reader->read_i16();
    if (!s || !*s) break;
    if (i % channels == 0) left.push_back(**s);
  }
  return left;
}

TEST(PlaybackEndToEnd, ASelectedSamplePlaysAndItsLoopRepeats) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    const std::string client = "ombrel-select-" + std::to_string(getpid());
    PaJack_SetClientName(client.c_str());
    ombrel_testing::TempDir dir;
    const auto wav = dir.path() / "sines.wav";
    write_two_sines(wav);

    auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
    GuiApp app(std::move(sender));
    app.audio_output = {"Jack", "system", std::nullopt, std::nullopt};
    UpdateContext context;
    update(app, messages::SelectSample{wav.string(), {}}, context);
    auto tasks = context.take_tasks();
    ASSERT_EQ(tasks.size(), 1u);
    auto* perform = tasks[0].get_if<rt::Task<GuiMessage>::Perform>();
    ASSERT_NE(perform, nullptr);
    std::optional<GuiMessage> finished;
    std::thread worker([&] { finished.emplace(perform->job()); });
    worker.join();

    const auto recording = dir.path() / "rec.wav";
    // The output opens with the first playback; the recorder waits for its ports.
    app.loop_enabled = true;
    app.waveform.play_range.reset();
    update(app, std::move(*finished), context);
    ASSERT_TRUE(app.waveform.playing) << app.status;
    ASSERT_EQ(app.status, "Playing sines.wav");
    app.waveform.play_range = audio::new_edit_selection(0.25f, 0.5f);
    const pid_t rec = start({"jack_rec", "-f", recording.string(), "-d", "3", "-b", "16", client + ":out_0",
                             client + ":out_1"});
    ASSERT_GT(rec, 0);
    std::this_thread::sleep_for(300ms);
    // The loop moves to the play range 0.25..0.5 (12,000 frames) and repeats.
    update(app, messages::ToggleLoop{}, context);
    update(app, messages::ToggleLoop{}, context);
    ASSERT_TRUE(app.loop_enabled) << app.status;
    EXPECT_EQ(app.play_span, (std::pair{0.25f, 0.5f}));
    for (int i = 0; i < 120; ++i) {
      update(app, messages::PlaybackTick{}, context);
      std::this_thread::sleep_for(16ms);
    }
    EXPECT_TRUE(app.waveform.playing);
    EXPECT_TRUE(app.player->looping);
    update(app, messages::StopPlayback{}, context);
    ASSERT_EQ(wait_for(rec), 0);

    // Find one period of the loop: a block of 12,000 frames that the next
    // 12,000 repeat exactly, at least three times in a row.
    const std::vector<std::int16_t> left = left_channel(recording);
    int best = 0;
    for (std::size_t start = 0; start + 24000 <= left.size() && best < 3; start += 256) {
      int repeats = 0;
      for (std::size_t at = start; at + 24000 <= left.size(); at += 12000) {
        if (!std::equal(left.begin() + at, left.begin() + at + 12000, left.begin() + at + 12000)) break;
        ++repeats;
      }
      best = std::max(best, repeats);
    }
    EXPECT_GE(best, 3) << "the loop did not repeat exactly";
    return;
  }
  auto r = ombrel_testing::run_in_child("select");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

}  // namespace
}  // namespace ombrel::gui_app
