// A sample selected through the application state, heard on the JACK dummy
// server: it loads on a worker thread and plays at once through host "Jack",
// device "system"; jack_rec records PortAudio's output ports.
#include <gtest/gtest.h>
#include <pa_jack.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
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
#include "jack_recording.h"
#include "testing/child_process.h"
#include "testing/temp_dir.h"

namespace ombrel::gui_app {
namespace {

namespace rt = corvane::application::runtime;
namespace device_testing = ombrel::audio::device_testing;
using namespace std::chrono_literals;
using device_testing::sound_runs;
using device_testing::wait_for;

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

std::vector<std::int16_t> channel_of(const std::filesystem::path& path, std::uint16_t channel) {
  return device_testing::recorded_channel(path, channel);
}

std::vector<std::int16_t> left_channel(const std::filesystem::path& path) { return channel_of(path, 0); }

// The largest move from one sample to the next.
int largest_step(const std::vector<std::int16_t>& x, std::size_t from = 0, std::size_t to = SIZE_MAX) {
  int step = 0;
  to = std::min(to, x.size());
  for (std::size_t i = std::max<std::size_t>(from, 1); i < to; ++i) step = std::max(step, std::abs(x[i] - x[i - 1]));
  return step;
}

// The position in `rec` where `file` (from its frame 0) lines up best, by
// cross-correlation of both channels over the file's first `window` frames,
// searched near the onset `near`. Both channels, and a reach under one
// period of the stereo pair (218 frames), so the lag of a whole cycle of one
// sine is never taken for the start.
std::size_t align(const std::vector<std::int16_t> (&rec)[2], const std::vector<std::int16_t> (&file)[2],
                  std::size_t near, std::size_t window = 4800, long reach = 64) {
  double best = -1e300;
  std::size_t at = near;
  for (long lag = -reach; lag <= reach; ++lag) {
    const long start = static_cast<long>(near) + lag;
    if (start < 0 || static_cast<std::size_t>(start) + window > rec[0].size()) continue;
    double sum = 0;
    for (int ch = 0; ch < 2; ++ch) {
      for (std::size_t k = 0; k < window && k < file[ch].size(); ++k) {
        sum += static_cast<double>(rec[ch][static_cast<std::size_t>(start) + k]) * file[ch][k];
      }
    }
    if (sum > best) {
      best = sum;
      at = static_cast<std::size_t>(start);
    }
  }
  return at;
}

// Selects `wav` and runs its load job on a thread as a business worker
// would: the message that finishes the load, not yet applied.
std::optional<GuiMessage> select_and_load(GuiApp& app, UpdateContext& context, const std::filesystem::path& wav) {
  update(app, messages::SelectSample{wav.string(), {}}, context);
  auto tasks = context.take_tasks();
  EXPECT_EQ(tasks.size(), 1u);
  if (tasks.size() != 1) return std::nullopt;
  auto* perform = tasks[0].get_if<rt::Task<GuiMessage>::Perform>();
  EXPECT_NE(perform, nullptr);
  if (perform == nullptr) return std::nullopt;
  std::optional<GuiMessage> finished;
  std::thread worker([&] { finished.emplace(perform->job()); });
  worker.join();
  return finished;
}

constexpr std::size_t kFadeFrames = 96;  // 2 ms at 48 kHz

// What each case sets up in its child: PortAudio's client name (before
// PortAudio starts), a folder with the two sines, and the application on
// host "Jack", device "system".
struct Session {
  explicit Session(const std::string& name) : client(name + "-" + std::to_string(getpid())) {
    PaJack_SetClientName(client.c_str());  // PortAudio keeps the pointer
    write_two_sines(wav);
    app.audio_output = {"Jack", "system", std::nullopt, std::nullopt};
  }
  // jack_rec on PortAudio's two output ports for `seconds`.
  pid_t record(const std::filesystem::path& to, const std::string& seconds) const {
    return device_testing::record_ports(client, to, seconds);
  }

  std::string client;
  ombrel_testing::TempDir dir;
  std::filesystem::path wav = dir.path() / "sines.wav";
  std::pair<support::Sender<GuiMessage>, support::Receiver<GuiMessage>> channel =
      support::unbounded_channel<GuiMessage>();
  GuiApp app{std::move(channel.first)};
  UpdateContext context;
};

TEST(PlaybackEndToEnd, ASelectedSamplePlaysAndItsLoopRepeats) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    Session session("ombrel-select");
    auto& [client, dir, wav, channel, app, context] = session;
    auto finished = select_and_load(app, context, wav);
    ASSERT_TRUE(finished.has_value());

    const auto recording = dir.path() / "rec.wav";
    // The output opens with the first playback; the recorder waits for its ports.
    app.loop_enabled = true;
    app.waveform.play_range.reset();
    update(app, std::move(*finished), context);
    ASSERT_TRUE(app.waveform.playing) << app.status;
    ASSERT_EQ(app.status, "Playing sines.wav");
    app.waveform.play_range = audio::new_edit_selection(0.25f, 0.5f);
    const pid_t rec = session.record(recording, "3");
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

// Moving a loop while it plays (loop off, then on again over the play range)
// fades the old sound out while the new one fades in: no click. Where the
// two overlap, a step may exceed the signal's own by what the crossfade
// itself moves in a frame (twice the peak over the 96 frames); a cut or an
// abrupt start moves by up to the peak at once.
TEST(PlaybackEndToEnd, MovingALoopWhilePlayingGivesNoClick) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    Session session("ombrel-move");
    auto& [client, dir, wav, channel, app, context] = session;
    const std::vector<std::int16_t> file = left_channel(wav);
    int peak = 0;
    for (auto v : file) peak = std::max(peak, std::abs(static_cast<int>(v)));
    const int allowed = largest_step(file) + 2 * peak / static_cast<int>(kFadeFrames) + 1;

    app.loop_enabled = true;
    auto finished = select_and_load(app, context, wav);
    ASSERT_TRUE(finished.has_value());
    update(app, std::move(*finished), context);
    ASSERT_TRUE(app.waveform.playing) << app.status;

    // A period the server or the recorder drops on a loaded machine also
    // makes a step; a click is there every time.
    const auto record_once = [&](int attempt) -> std::string {
      const auto recording = dir.path() / ("move" + std::to_string(attempt) + ".wav");
      const pid_t rec = session.record(recording, "1.2");
      if (rec <= 0) return "jack_rec could not start";
      std::this_thread::sleep_for(300ms);
      // The playhead stays inside the range, so each move restarts the loop
      // where it is, mid-wave (the range's ends are zero crossings of both
      // sines: a start there would hide a cut).
      app.waveform.play_range = audio::new_edit_selection(0.1f, 0.9f);
      for (int move = 0; move < 4; ++move) {
        update(app, messages::ToggleLoop{}, context);
        update(app, messages::ToggleLoop{}, context);
        if (!app.loop_enabled || !app.waveform.playing) return "the loop stopped: " + app.status;
        std::this_thread::sleep_for(150ms);
      }
      if (wait_for(rec) != 0) return "jack_rec failed";
      const std::vector<std::int16_t> left = left_channel(recording);
      const auto runs = sound_runs(left, std::int16_t{0});
      if (runs.empty()) return "no sound";
      const int step = largest_step(left, runs.front().begin, runs.back().end);
      if (step > allowed) return "a step of " + std::to_string(step) + " (at most " + std::to_string(allowed) + ")";
      return {};
    };
    EXPECT_EQ(device_testing::first_clean_take(3, record_once), "");
    update(app, messages::StopPlayback{}, context);
    return;
  }
  auto r = ombrel_testing::run_in_child("move");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

// The whole file as heard: aligned with the file by cross-correlation, every
// frame between the 2 ms edge fades within one 16-bit step of it, on both
// channels. Then a stop in the middle of a play: the sound follows the file
// until the stop, then ends within the 96-frame fade, never stepping more
// than the signal itself does.
TEST(PlaybackEndToEnd, TheWholeFileIsHeardAsWrittenAndAStopFadesOut) {
  if (ombrel_testing::child_case()) {
    ASSERT_TRUE(std::getenv("JACK_DEFAULT_SERVER")) << "no JACK server named in JACK_DEFAULT_SERVER";
    Session session("ombrel-whole");
    auto& [client, dir, wav, channel, app, context] = session;
    const std::vector<std::int16_t> file[2] = {channel_of(wav, 0), channel_of(wav, 1)};
    ASSERT_EQ(file[0].size(), 48000u);
    const int own = std::max(largest_step(file[0]), largest_step(file[1]));

    app.loop_enabled = false;
    // The first play opens the output, so the recorder finds its ports.
    auto finished = select_and_load(app, context, wav);
    ASSERT_TRUE(finished.has_value());
    update(app, std::move(*finished), context);
    ASSERT_TRUE(app.waveform.playing) << app.status;
    update(app, messages::StopPlayback{}, context);
    app.waveform.play_range.reset();

    // What differs from the file in one recording, or nothing. A period the
    // server drops on a loaded machine spoils a recording; a fault spoils
    // every one.
    const auto record_once = [&](int attempt) -> std::string {
      const auto recording = dir.path() / ("rec" + std::to_string(attempt) + ".wav");
      const pid_t rec = session.record(recording, "2.6");
      if (rec <= 0) return "jack_rec could not start";
      std::this_thread::sleep_for(300ms);
      update(app, messages::PlaySelectedSample{}, context);
      if (!app.waveform.playing) return "no play: " + app.status;
      std::this_thread::sleep_for(1300ms);  // the whole second, and its end
      update(app, messages::PlaySelectedSample{}, context);
      std::this_thread::sleep_for(400ms);
      update(app, messages::StopPlayback{}, context);
      if (wait_for(rec) != 0) return "jack_rec failed";
      const std::vector<std::int16_t> heard[2] = {channel_of(recording, 0), channel_of(recording, 1)};
      const auto runs = sound_runs(heard[0], std::int16_t{0});
      const int tolerance = 1;  // a recording in 16 bits is within one step
      if (runs.size() != 2) return std::to_string(runs.size()) + " runs of sound";

      // The whole play.
      const std::size_t at = align(heard, file, runs[0].begin);
      if (at + file[0].size() > heard[0].size()) return "the play runs past the recording";
      for (int ch = 0; ch < 2; ++ch) {
        for (std::size_t k = kFadeFrames; k + kFadeFrames < file[ch].size(); ++k) {
          if (std::abs(heard[ch][at + k] - file[ch][k]) > tolerance) {
            return "channel " + std::to_string(ch) + " frame " + std::to_string(k) + " is " +
                   std::to_string(heard[ch][at + k]) + ", the file has " + std::to_string(file[ch][k]);
          }
        }
      }
      if (largest_step(heard[0], runs[0].begin, runs[0].end + 1) > own + 1) return "a step in the whole play";

      // The stopped play: the file until the fade begins, then silence
      // within the fade's 96 frames.
      const std::size_t from = align(heard, file, runs[1].begin);
      std::size_t departs = from + kFadeFrames;
      while (departs < runs[1].end && departs - from < file[0].size() &&
             std::abs(heard[0][departs] - file[0][departs - from]) <= tolerance) {
        ++departs;
      }
      const std::size_t played = departs - from;
      if (played < 9600 || played > 28800) return "the stop came after " + std::to_string(played) + " frames";
      if (runs[1].end > departs + kFadeFrames + 1) {
        return "sound went on " + std::to_string(runs[1].end - departs) + " frames after the fade began";
      }
      for (int ch = 0; ch < 2; ++ch) {
        if (largest_step(heard[ch], runs[1].begin, runs[1].end + 1) > own + 1)
          return "a step larger than the signal's own on channel " + std::to_string(ch);
      }
      return {};
    };
    EXPECT_EQ(device_testing::first_clean_take(3, record_once), "");
    return;
  }
  auto r = ombrel_testing::run_in_child("whole");
  EXPECT_EQ(r.exit_code, 0) << r.output();
}

}  // namespace
}  // namespace ombrel::gui_app
