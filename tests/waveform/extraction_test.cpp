/*
 * Tests for cutting a WAV's play range out to a new file. Each test builds a loaded WaveformState
 * from in-memory WAV bytes with state_of and calls the extraction functions. It then checks the
 * written file's header and data against the source frames, the naming of the output, and the
 * range recorded in extracted_ranges. Refusal cases check that the exact error texts come back and
 * that nothing is written or recorded. Failing writes and the merging of recorded ranges are
 * covered too.
 */
#include "gui_app/waveform/extraction.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "testing/temp_dir.h"
#include "wav_edit_support.h"

namespace {

using namespace wav_edit_test;
using namespace ombrel::gui_app::waveform;
using audio_decode_test::read_file;
using ombrel::audio::new_edit_selection;

// A fixed-seed xorshift64 stream. The top 53 bits over 2^53 give a value in [0, 1), which is
// scaled to [−0.9, 0.9), so every run writes the same bytes.
std::vector<float> noise(std::size_t count) {
  std::vector<float> out(count);
  std::uint64_t x = 2463534242ull;
  for (auto& v : out) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    v = static_cast<float>(static_cast<double>(x >> 11) / 9007199254740992.0 * 1.8 - 0.9);
  }
  return out;
}

// A loaded state of the WAV `bytes` at `path` with a play range; `frames`
// is the loaded record's count (a streamed file counts envelope values).
WaveformState state_of(const fs::path& path, std::vector<std::uint8_t> bytes, float start, float end,
                       std::uint64_t frames = 0) {
  // An unreadable header leaves one channel and one frame. The sample rate is always 44100
  // whatever the file says.
  LoadedSample sample = audio_file::empty_loaded_sample();
  sample.path = path;
  const auto header = wav::read_header(bytes);
  sample.channels = header ? header->spec.channels : 1;
  sample.frames = frames != 0 ? frames : (header ? header->sample_count / header->spec.channels : 1);
  sample.sample_rate = 44100;
  sample.bytes = ombrel::audio::make_shared_bytes(std::move(bytes));
  WaveformState state = new_waveform_state(std::make_shared<const LoadedSample>(std::move(sample)));
  state.play_range = new_edit_selection(start, end);
  return state;
}

// The frames [first, last) of a WAV's data, as bytes.
std::vector<std::uint8_t> frame_slice(const std::vector<std::uint8_t>& bytes, std::uint64_t first,
                                      std::uint64_t last) {
  // A frame is channels × bytes per sample. For example, stereo 16-bit frames are 4 bytes, so
  // frames 250..500 are data bytes 1000..2000.
  const auto spec = wav::read_header(bytes).value().spec;
  const auto data = data_bytes(bytes);
  const std::size_t frame = std::size_t{spec.channels} * spec.bytes_per_sample;
  return {data.begin() + static_cast<std::ptrdiff_t>(first * frame),
          data.begin() + static_cast<std::ptrdiff_t>(last * frame)};
}

// Each case writes 1000 frames. The fractions times 1000 give the first and last frame: the start
// rounds down, so 0.9995 gives 999, and the end rounds up, giving 1000.
TEST(WavExtraction, CopiesTheFileRangeBitExact) {
  ombrel_testing::TempDir dir;
  const struct {
    const char* name;
    wav::WavSpec spec;
    float start, end;
    std::uint64_t loaded_frames;  // 0: the file's
    std::uint64_t first, last;
  } cases[] = {
      {"stereo 16-bit quarter", {2, 44100, 16, wav::SampleFormat::Int}, 0.25f, 0.5f, 0, 250, 500},
      {"the last frame", {2, 44100, 16, wav::SampleFormat::Int}, 0.9995f, 1.0f, 0, 999, 1000},
      {"8-bit", {1, 22050, 8, wav::SampleFormat::Int}, 0.125f, 0.375f, 0, 125, 375},
      {"24-bit", {2, 48000, 24, wav::SampleFormat::Int}, 0.5f, 0.75f, 0, 500, 750},
      {"20 bits in 24", {1, 48000, 20, wav::SampleFormat::Int, 3}, 0.0f, 0.125f, 0, 0, 125},
      {"32-bit float", {2, 96000, 32, wav::SampleFormat::Float}, 0.25f, 0.625f, 0, 250, 625},
      {"a streamed file's record", {2, 44100, 16, wav::SampleFormat::Int}, 0.25f, 0.5f, 10, 250, 500},
  };
  // (Fractions that floats hold exactly: the end frame is the ceiling of
  // end x frames, so 0.3f would reach frame 301.)
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path folder = dir.path() / c.name;
    fs::create_directories(folder);
    // noise(1000 × channels) gives 1000 frames whatever the channel count.
    const auto bytes = make_wav(c.spec, noise(1000 * c.spec.channels));
    // The streamed case claims 10 loaded frames, yet the cut still covers frames 250..500. The
    // fractions apply to the file's own frame count, not to the record's.
    WaveformState state = state_of(folder / "kick.wav", bytes, c.start, c.end, c.loaded_frames);
    const auto made = extract_play_range_beside_source(state);
    ASSERT_TRUE(made.has_value()) << made.error();
    // The output sits beside the source and is named after its stem plus "_extraction.wav".
    EXPECT_EQ(*made, folder / "kick_extraction.wav");
    const auto out = read_file(*made);
    const auto header = wav::read_header(out);
    ASSERT_TRUE(header.has_value());
    auto source_spec = wav::read_header(bytes).value().spec;
    // The output header must carry the source's spec unchanged, including the 20-in-24 container
    // and float format.
    EXPECT_EQ(header->spec, source_spec);
    EXPECT_EQ(data_bytes(out), frame_slice(bytes, c.first, c.last));
    // A successful extraction records exactly the play range it cut.
    ASSERT_EQ(state.extracted_ranges.size(), 1u);
    EXPECT_EQ(state.extracted_ranges[0], new_edit_selection(c.start, c.end));
  }
}

TEST(WavExtraction, NamesAndRefusals) {
  ombrel_testing::TempDir dir;
  const auto bytes = make_wav({1, 44100, 16, wav::SampleFormat::Int}, noise(1000));
  const fs::path kick = dir.path() / "kick.wav";
  WaveformState state = state_of(kick, bytes, 0.2f, 0.4f);
  EXPECT_EQ(extract_range_to_folder(state, dir.path()).value(), dir.path() / "kick_extraction.wav");
  // The name is taken now, so the second cut gets a "_1" suffix.
  EXPECT_EQ(extract_range_to_folder(state, dir.path()).value(), dir.path() / "kick_extraction_1.wav");

  WaveformState upper = state_of(dir.path() / "KICK.WAV", bytes, 0.2f, 0.4f);
  ombrel_testing::TempDir other;
  // The stem keeps its case, while the suffix and extension are written in lower case.
  EXPECT_EQ(extract_range_to_folder(upper, other.path()).value(), other.path() / "KICK_extraction.wav");

  // A dangling link holds its name: it is skipped, and what it points at is
  // never created.
  ombrel_testing::TempDir linked;
  fs::create_symlink(linked.path() / "elsewhere.wav", linked.path() / "kick_extraction.wav");
  EXPECT_EQ(extract_range_to_folder(state, linked.path()).value(), linked.path() / "kick_extraction_1.wav");
  EXPECT_FALSE(fs::exists(linked.path() / "elsewhere.wav"));

  WaveformState no_range = state_of(kick, bytes, 0.2f, 0.4f);
  no_range.play_range.reset();
  WaveformState zero_width = state_of(kick, bytes, 0.3f, 0.3f);
  WaveformState placeholder = new_empty_waveform_state();
  placeholder.play_range = new_edit_selection(0.1f, 0.2f);
  WaveformState mp3 = state_of(dir.path() / "kick.mp3", bytes, 0.1f, 0.2f);
  // Sixty-four 'x' bytes have no RIFF tag. The empty WAV below has a valid header but no frames.
  WaveformState garbage = state_of(dir.path() / "g.wav", std::vector<std::uint8_t>(64, 'x'), 0.1f, 0.2f);
  WaveformState empty = state_of(dir.path() / "e.wav", make_wav({2, 44100, 16, wav::SampleFormat::Int}, {}), 0.1f,
                                 0.2f);
  WaveformState no_stem = state_of(dir.path() / ".wav", bytes, 0.1f, 0.2f);
  WaveformState no_parent = state_of("kick.wav", bytes, 0.1f, 0.2f);
  const struct {
    const char* name;
    WaveformState* state;
    const char* error;
  } refusals[] = {
      {"no play range", &no_range, "Mark a play range before extracting"},
      {"zero width", &zero_width, "Mark a play range before extracting"},
      {"nothing loaded", &placeholder, "Load a sample before extracting"},
      {"an MP3", &mp3, "Extraction currently supports WAV files"},
      {"not a WAV inside", &garbage, "failed to open WAV: no RIFF tag found"},
      {"no frames", &empty, "WAV contains no complete frames"},
      {"no parent", &no_parent, "Source sample has no parent folder"},
  };
  ombrel_testing::TempDir target;
  for (const auto& r : refusals) {
    SCOPED_TRACE(r.name);
    // Only the beside-the-source form needs a parent folder, so that refusal goes through it. All
    // the others write into `target`.
    const auto result = r.name == std::string("no parent") ? extract_play_range_beside_source(*r.state)
                                                           : extract_range_to_folder(*r.state, target.path());
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), r.error);
    // A refused extraction must record no range.
    EXPECT_TRUE(r.state->extracted_ranges.empty());
  }
  // A name of only an extension has no stem (".wav" is a hidden file with
  // no extension, so it is refused before the name is looked at).
  EXPECT_EQ(extract_range_to_folder(no_stem, target.path()).error(), "Extraction currently supports WAV files");
  // A path ending in a separator has no file name, and a name made of raw non-text bytes is
  // refused with the same text.
  for (const fs::path& source : {dir.path() / "", dir.path() / "\xff\xfe.wav"}) {
    EXPECT_EQ(copy_wav_frame_range(source, target.path(), bytes, {new_edit_selection(0.1f, 0.2f)}).error(),
              "Source sample has no file name");
  }
  // None of the refusals may leave a file in the target folder.
  EXPECT_TRUE(fs::is_empty(target.path()));
}

TEST(WavExtraction, FailingWriteLeavesNoFile) {
  ombrel_testing::TempDir dir;
  const auto bytes = make_wav({2, 44100, 16, wav::SampleFormat::Int}, noise(400000));
  // The write limit is set in a forked child so that it binds only there. std::_Exit ends the
  // child without running the test framework's exit handlers.
  const pid_t pid = ::fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    ::signal(SIGXFSZ, SIG_IGN);
    // 400,000 stereo 16-bit samples are 800,000 bytes of data, far beyond the 100,000-byte limit.
    const rlimit lim{100000, 100000};
    ::setrlimit(RLIMIT_FSIZE, &lim);
    WaveformState state = state_of(dir.path() / "kick.wav", bytes, 0.0f, 1.0f);
    const auto result = extract_range_to_folder(state, dir.path());
    const bool expected = !result && result.error() == "failed to write extraction: File too large" &&
                          state.extracted_ranges.empty();
    std::_Exit(expected ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // The failed write must not leave a partial file behind.
  EXPECT_TRUE(fs::is_empty(dir.path()));
}

TEST(WavExtraction, RecordedRangesMerge) {
  const struct {
    const char* name;
    std::vector<std::pair<double, double>> added;
    std::vector<std::pair<double, double>> expected;
  } cases[] = {
      {"touching ranges merge", {{0.2, 0.4}, {0.4, 0.6}}, {{0.2, 0.6}}},
      {"apart ranges stay, sorted", {{0.5, 0.6}, {0.1, 0.2}}, {{0.1, 0.2}, {0.5, 0.6}}},
      {"a range inside another", {{0.1, 0.9}, {0.3, 0.4}}, {{0.1, 0.9}}},
      {"a bridge joins two", {{0.1, 0.2}, {0.5, 0.6}, {0.15, 0.55}}, {{0.1, 0.6}}},
      {"zero width is ignored", {{0.3, 0.3}}, {}},
      {"reversed and out of range are ordered and clamped", {{0.8, 1.5}}, {{0.8, 1.0}}},
  };
  // Ranges are added in order. Overlapping or touching ones merge, apart ones stay sorted, and
  // zero-width ones are dropped. Each stored range has no fades and a gain of 1.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<ombrel::audio::EditSelection> ranges;
    for (const auto& [s, e] : c.added) record_extracted_range(ranges, s, e);
    ASSERT_EQ(ranges.size(), c.expected.size());
    for (std::size_t i = 0; i < ranges.size(); ++i) {
      EXPECT_NEAR(ranges[i].start, c.expected[i].first, 1e-6);
      EXPECT_NEAR(ranges[i].end, c.expected[i].second, 1e-6);
      EXPECT_FALSE(ranges[i].fade_in || ranges[i].fade_out);
      EXPECT_EQ(ranges[i].gain, 1.0f);
    }
  }
}

}  // namespace
