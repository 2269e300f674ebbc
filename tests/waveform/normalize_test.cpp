/*
 * Tests in-place WAV normalization end to end. Each case writes a file, runs
 * normalize_wav_in_place and compares the result against an independent reference: source_floats
 * decodes the source samples and normalized applies the expected gain. The cases cover the
 * extension check, every integer and float layout, refusals that must leave the bytes identical,
 * the padded fmt chunk repair, kept chunks, permissions and symlinks, NaN and infinity, and stale
 * temporary files. The kill and write-failure tests re-execute this binary filtered to the current
 * test; child_case() sends that child into run_normalize_child.
 */
#include "gui_app/waveform/normalize.h"

#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <thread>

#include <gtest/gtest.h>

#include "testing/child_process.h"
#include "testing/run_capture.h"
#include "testing/temp_dir.h"
#include "wav_edit_support.h"

// The process environment, copied into each spawned child so it runs under the same settings.
extern char** environ;

namespace {

using namespace wav_edit_test;
using ombrel::gui_app::waveform::normalize_wav_in_place;
using ombrel::gui_app::waveform::open_wav_with_header_fix;
using ombrel::gui_app::waveform::trim_padded_fmt_chunk;
using audio_decode_test::read_file;
using audio_decode_test::write_file;

// Sine samples at two loudness levels, where every third sample is at `peak` scale and the rest at
// half. The middle sample is forced to -peak, so the largest magnitude is exactly `peak`. `count`
// must be non-zero, because the middle element is always written.
std::vector<float> ramp(std::size_t count, float peak) {
  std::vector<float> out(count);
  for (std::size_t i = 0; i < count; ++i) {
    out[i] = peak * std::sin(static_cast<float>(i) * 0.37f) * (i % 3 == 0 ? 1.0f : 0.5f);
  }
  out[count / 2] = -peak;
  return out;
}

// The source's samples as floats, read one by one by the WAV reader.
std::vector<float> source_floats(const std::vector<std::uint8_t>& bytes) {
  std::vector<float> out;
  auto reader = wav::WavReader::open_memory(bytes);
  EXPECT_TRUE(reader.has_value());
  const auto spec = reader->spec();
  // Read failures and end of data both stop the loop: the outer value is the error and the inner
  // one is empty at the end.
  while (true) {
    if (spec.sample_format == wav::SampleFormat::Float) {
      auto v = reader->read_f32();
      if (!v || !*v) break;
      out.push_back(**v);
    } else {
      auto v = reader->read_i32();
      if (!v || !*v) break;
      // Integers scale by 2^(bits-1), so a 16-bit 16384 becomes 16384 / 32768 = 0.5. The division
      // is done in double so 32-bit values keep their precision.
      out.push_back(static_cast<float>(static_cast<double>(**v) / std::ldexp(1.0, spec.bits_per_sample - 1)));
    }
  }
  return out;
}

// Reference gain: the peak magnitude is found, then every sample is multiplied by 1/peak and
// clamped to [-1, 1]. A peak at or below float epsilon, such as all-zero input, returns the
// samples unchanged. The tests compare with EXPECT_EQ, so this arithmetic must match the
// implementation bit for bit.
std::vector<float> normalized(std::vector<float> samples) {
  float peak = 0.0f;
  for (float s : samples) peak = std::max(peak, std::fabs(s));
  if (peak <= 1.1920929e-7f) return samples;
  for (float& s : samples) s = std::min(1.0f, std::max(-1.0f, s * (1.0f / peak)));
  return samples;
}

// A 16-bit mono file whose fmt chunk carries `pad` (2 bytes after the
// extension size); with an empty pad, the standard 18-byte form.
std::vector<std::uint8_t> padded_fmt_wav(std::size_t samples, std::vector<std::uint8_t> pad) {
  // The writer's header is RIFF, size, WAVE, "fmt ", then size at offset 16 and data at 20 to 35.
  // Bytes inserted at 36 therefore extend the fmt chunk.
  auto bytes = make_wav({1, 44100, 16, wav::SampleFormat::Int}, ramp(samples, 0.4f));
  // The writer's fmt chunk has 16 data bytes at offset 20.
  std::vector<std::uint8_t> extra = {0, 0};
  extra.insert(extra.end(), pad.begin(), pad.end());
  bytes.insert(bytes.begin() + 36, extra.begin(), extra.end());
  // The two leading zero bytes form the extension size. A pad of {0, 0} gives fmt size 16 + 4 =
  // 20, and an empty pad gives 18.
  const std::uint32_t fmt_size = static_cast<std::uint32_t>(16 + extra.size());
  const std::uint32_t riff = static_cast<std::uint32_t>(bytes.size() - 8);
  // Both size fields are rewritten little-endian: the fmt size at offset 16 and the RIFF size
  // (total minus 8) at offset 4.
  for (int i = 0; i < 4; ++i) {
    bytes[16 + i] = static_cast<std::uint8_t>(fmt_size >> (8 * i));
    bytes[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
  }
  return bytes;
}

// Only a .wav extension is accepted, in any letter case. Other extensions are named in the error,
// while a missing or undecodable extension gets the generic text. A refused file must be
// byte-identical afterwards.
TEST(WavNormalize, ExtensionRule) {
  ombrel_testing::TempDir dir;
  const auto bytes = make_wav({1, 44100, 16, wav::SampleFormat::Int}, ramp(100, 0.5f));
  const struct {
    const char* name;
    const char* error;  // empty: accepted
  } cases[] = {
      {"Drum.WAV", ""},
      {"drum.wave", "Normalize overwrite only supports WAV files; .wave is not supported"},
      {"drum.wa", "Normalize overwrite only supports WAV files; .wa is not supported"},
      {"drum", "Normalize overwrite only supports WAV files; this file type is not supported"},
      {"drum.\xff\xfe\xfd", "Normalize overwrite only supports WAV files; this file type is not supported"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / c.name;
    write_file(path, bytes);
    const auto result = normalize_wav_in_place(path);
    if (*c.error == 0) {
      EXPECT_TRUE(result.has_value()) << result.error();
      EXPECT_EQ(read_float_wav(read_file(path)).spec.sample_format, wav::SampleFormat::Float);
    } else {
      ASSERT_FALSE(result.has_value());
      EXPECT_EQ(result.error(), c.error);
      EXPECT_EQ(read_file(path), bytes);
    }
  }
}

// Every source layout must come out as 32-bit float with its channel count and sample rate
// unchanged, and with samples exactly equal to the reference normalization.
TEST(WavNormalize, RewritesEveryFormatAtFullScale) {
  ombrel_testing::TempDir dir;
  // All zeros except 16384 (0.5) and -8192 (-0.25), so the gain is exactly 2.
  std::vector<std::int32_t> half(200, 0);
  half[17] = 16384;
  half[18] = -8192;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"8-bit", make_wav({1, 22050, 8, wav::SampleFormat::Int}, ramp(300, 0.6f))},
      {"16-bit peak 16384", make_int_wav({1, 44100, 16, wav::SampleFormat::Int}, half)},
      {"16-bit stereo 44.1 kHz", make_wav({2, 44100, 16, wav::SampleFormat::Int}, ramp(600, 0.3f))},
      {"24-bit", make_wav({1, 48000, 24, wav::SampleFormat::Int}, ramp(300, 0.25f))},
      {"20 bits in 24, extensible", make_wav({2, 48000, 20, wav::SampleFormat::Int, 3}, ramp(300, 0.7f))},
      {"32-bit int, 3 channels", make_wav({3, 96000, 32, wav::SampleFormat::Int}, ramp(300, 0.1f))},
      {"32-bit float", make_wav({2, 44100, 32, wav::SampleFormat::Float}, ramp(300, 1.7f))},
      {"all zero", make_wav({1, 44100, 16, wav::SampleFormat::Int}, std::vector<float>(100, 0.0f))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "sample.wav";
    write_file(path, c.bytes);
    ASSERT_TRUE(normalize_wav_in_place(path).has_value());
    // The expected spec comes from the original bytes, because the file on disk has been replaced.
    const auto source = wav::read_header(c.bytes).value().spec;
    const FloatWav out = read_float_wav(read_file(path));
    EXPECT_EQ(out.spec.sample_format, wav::SampleFormat::Float);
    EXPECT_EQ(out.spec.bits_per_sample, 32);
    EXPECT_EQ(out.spec.channels, source.channels);
    EXPECT_EQ(out.spec.sample_rate, source.sample_rate);
    EXPECT_EQ(out.samples, normalized(source_floats(c.bytes)));
  }
  // The 16-bit peak of 16384 is 0.5 and becomes exactly 1.0.
  write_file(dir.path() / "half.wav", cases[1].bytes);
  ASSERT_TRUE(normalize_wav_in_place(dir.path() / "half.wav").has_value());
  const FloatWav out = read_float_wav(read_file(dir.path() / "half.wav"));
  EXPECT_EQ(out.samples[17], 1.0f);
  EXPECT_EQ(out.samples[18], -0.5f);
  // No temporary file is left beside the result.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// Every refusal must return its exact error text and leave the file's bytes as they were.
TEST(WavNormalize, RefusalsLeaveTheFileUntouched) {
  ombrel_testing::TempDir dir;
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
    std::string error;
  } cases[] = {
      {"empty data", make_wav({2, 44100, 16, wav::SampleFormat::Int}, {}), "No audio data to normalize"},
      {"padded fmt with a non-zero byte", padded_fmt_wav(100, {0, 7}), "Invalid wav: invalid fmt chunk size"},
      {"not RIFF", std::vector<std::uint8_t>(64, 'x'), "Invalid wav: no RIFF tag found"},
      {"empty file", {}, "Invalid wav: Failed to read enough bytes."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const fs::path path = dir.path() / "x.wav";
    write_file(path, c.bytes);
    const auto result = normalize_wav_in_place(path);
    ASSERT_FALSE(result.has_value());
    EXPECT_EQ(result.error(), c.error);
    EXPECT_EQ(read_file(path), c.bytes);
  }
  // A missing path reports the system error text. Nothing is created, so x.wav stays the only
  // entry.
  const auto missing = normalize_wav_in_place(dir.path() / "missing.wav");
  ASSERT_FALSE(missing.has_value());
  EXPECT_EQ(missing.error(), "Failed to open " + (dir.path() / "missing.wav").string() + ": No such file or directory");
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 1);
}

TEST(WavNormalize, PaddedFmtChunkRepair) {
  ombrel_testing::TempDir dir;
  // A file longer than the 4,096 bytes the repair reads: the corrected bytes
  // and then the file from offset 4,096 on, nothing lost or repeated.
  for (const std::size_t samples : {std::size_t{5000}, std::size_t{100}}) {
    SCOPED_TRACE(samples);
    const auto padded = padded_fmt_wav(samples, {0, 0});
    const auto standard = padded_fmt_wav(samples, {});
    // The padded form is exactly the two zero pad bytes longer.
    ASSERT_EQ(standard.size() + 2, padded.size());
    const fs::path path = dir.path() / "pad.wav";
    write_file(path, padded);

    // The head is capped at 4096 bytes, but the full file size is passed so the repair can fix the
    // RIFF size too.
    std::vector<std::uint8_t> head(padded.begin(), padded.begin() + std::min<std::size_t>(4096, padded.size()));
    EXPECT_TRUE(trim_padded_fmt_chunk(head, padded.size()));

    auto input = open_wav_with_header_fix(path);
    ASSERT_TRUE(input.has_value()) << input.error();
    std::vector<std::uint8_t> seen;
    // Pieces of 1000 bytes do not line up with 4096, so one read spans the repaired head and the
    // file's remainder.
    std::vector<std::uint8_t> piece(1000);
    while (true) {
      auto n = (*input)->read(piece);
      ASSERT_TRUE(n.has_value());
      if (*n == 0) break;
      seen.insert(seen.end(), piece.begin(), piece.begin() + static_cast<std::ptrdiff_t>(*n));
    }
    EXPECT_EQ(seen, standard);
    // A read after the end must still return 0. If it errors, value_or yields 99 and the check
    // fails.
    EXPECT_EQ((*input)->read(piece).value_or(99), 0u);

    ASSERT_TRUE(normalize_wav_in_place(path).has_value());
    const FloatWav out = read_float_wav(read_file(path));
    EXPECT_EQ(out.samples, normalized(source_floats(standard)));
    // The repaired file normalizes like the standard one and comes out with fmt, fact and data in
    // that order.
    EXPECT_EQ(chunk_ids(path), (std::vector<std::string>{"fmt ", "fact", "data"}));
  }
  // What does not qualify is left alone.
  const struct {
    const char* name;
    std::vector<std::uint8_t> bytes;
  } unchanged[] = {
      {"standard 18 bytes", padded_fmt_wav(10, {})},
      {"non-zero pad", padded_fmt_wav(10, {0, 1})},
      {"odd size", padded_fmt_wav(10, {0})},
      {"too short", std::vector<std::uint8_t>{'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E'}},
  };
  for (const auto& c : unchanged) {
    SCOPED_TRACE(c.name);
    auto bytes = c.bytes;
    EXPECT_FALSE(trim_padded_fmt_chunk(bytes, bytes.size()));
    EXPECT_EQ(bytes, c.bytes);
  }
}

// Builds a LIST body: the INFO form type and one INAM entry holding `title` plus a terminator,
// padded to even length. "Kick Title" gives size 11, so one pad byte is added, for 24 bytes in
// total.
std::vector<std::uint8_t> info_list(const std::string& title) {
  std::vector<std::uint8_t> out = {'I', 'N', 'F', 'O', 'I', 'N', 'A', 'M'};
  const std::uint32_t size = static_cast<std::uint32_t>(title.size() + 1);
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(size >> (8 * i)));
  out.insert(out.end(), title.begin(), title.end());
  out.push_back(0);
  if (size & 1u) out.push_back(0);
  return out;
}

// Normalizing through a symlink must replace the target kick.wav, keep the link pointing at it,
// and keep mode 0640.
TEST(WavNormalize, KeepsChunksPermissionsAndLinks) {
  ombrel_testing::TempDir dir;
  wav::ExtraChunks extra;
  extra.before_data = {chunk("bext", std::string(602, 'b')), chunk("LIST", info_list("Kick Title")),
                       chunk("PEAK", std::vector<std::uint8_t>(16, 3)), chunk("cue ", std::string(28, 'c'))};
  extra.after_data = {chunk("smpl", std::string(36, 's')), chunk("iXML", "<BWFXML>odd</BWFXML>x"),
                      chunk("acid", std::string(24, 'a'))};
  const auto bytes = make_wav({2, 44100, 16, wav::SampleFormat::Int}, ramp(999, 0.5f), extra);
  const fs::path real = dir.path() / "kick.wav";
  write_file(real, bytes);
  ASSERT_EQ(::chmod(real.c_str(), 0640), 0);
  const fs::path link = dir.path() / "link.wav";
  fs::create_symlink("kick.wav", link);

  ASSERT_TRUE(normalize_wav_in_place(link).has_value());
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_EQ(fs::read_symlink(link), "kick.wav");
  struct stat st {};
  ASSERT_EQ(::stat(real.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0640u);

  // fmt and fact lead the file. PEAK is absent, and the other chunks keep their places before or
  // after data.
  EXPECT_EQ(chunk_ids(real), (std::vector<std::string>{"fmt ", "fact", "bext", "LIST", "cue ", "data", "smpl",
                                                       "iXML", "acid"}));
  auto chunks = wav::list_wav_chunks(real).value();
  std::vector<wav::WavChunk> kept;
  for (const auto& c : chunks) {
    if (!c.is("fmt ") && !c.is("fact") && !c.is("data")) kept.push_back(c);
  }
  std::vector<wav::RawChunk> expected = extra.before_data;
  // PEAK sits at index 2 of before_data and is missing from the output, so it is dropped from the
  // expected list.
  expected.erase(expected.begin() + 2);  // PEAK
  expected.insert(expected.end(), extra.after_data.begin(), extra.after_data.end());
  EXPECT_EQ(wav::read_wav_chunks(real, kept).value(), expected);
  EXPECT_EQ(read_float_wav(read_file(real)).samples, normalized(source_floats(bytes)));

  // An outside tool must still read the title from the rewritten LIST chunk, which needs ffprobe
  // on the PATH.
  const auto title = ombrel_testing::run_capture(
      {"ffprobe", "-v", "error", "-show_entries", "format_tags=title", "-of", "default=nw=1:nk=1", real.string()});
  ASSERT_TRUE(title.has_value());
  EXPECT_EQ(*title, "Kick Title\n");
  // Only kick.wav and link.wav remain.
  EXPECT_EQ(std::distance(fs::directory_iterator(dir.path()), fs::directory_iterator()), 2);
}

// The NaN does not count toward the peak, which is 0.5, so the gain is 2. The output is {0.5, 0,
// -1}, with the NaN written as 0.
TEST(WavNormalize, NanBecomesZeroInTheGainStep) {
  ombrel_testing::TempDir dir;
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const fs::path path = dir.path() / "nan.wav";
  write_file(path, make_wav({1, 44100, 32, wav::SampleFormat::Float}, {0.25f, nan, -0.5f}));
  ASSERT_TRUE(normalize_wav_in_place(path).has_value());
  EXPECT_EQ(read_float_wav(read_file(path)).samples, (std::vector<float>{0.5f, 0.0f, -1.0f}));
  // Without gain (an infinite peak) the samples are written as they are.
  const float inf = std::numeric_limits<float>::infinity();
  write_file(path, make_wav({1, 44100, 32, wav::SampleFormat::Float}, {0.25f, inf}));
  ASSERT_TRUE(normalize_wav_in_place(path).has_value());
  EXPECT_EQ(read_float_wav(read_file(path)).samples, (std::vector<float>{0.25f, inf}));
}

// Temporary names are a dot, the file name, ".ombrel-", two numbers separated by a dash, then
// ".tmp". Each foreign name breaks one part of that form: no leading dot, an empty or non-numeric
// number, a trailing suffix, no file name, or no ombrel part.
TEST(WavNormalize, StaleTemporaryFiles) {
  using ombrel::gui_app::waveform::is_normalize_temp_name;
  using ombrel::gui_app::waveform::normalize_temp_name;
  EXPECT_EQ(normalize_temp_name("kick.wav", 42, 7), ".kick.wav.ombrel-42-7.tmp");
  EXPECT_TRUE(is_normalize_temp_name(".kick.wav.ombrel-42-7.tmp"));
  for (const char* foreign : {"kick.wav.ombrel-42-7.tmp", ".kick.wav.ombrel-42-.tmp", ".kick.wav.ombrel-x-7.tmp",
                              ".kick.wav.ombrel-42-7.tmp~", ".ombrel-42-7.tmp", ".kick.tmp"}) {
    EXPECT_FALSE(is_normalize_temp_name(foreign)) << foreign;
  }
  ombrel_testing::TempDir dir;
  const fs::path path = dir.path() / "kick.wav";
  write_file(path, make_wav({1, 44100, 16, wav::SampleFormat::Int}, ramp(50, 0.5f)));
  // Every stale file is aged two hours except .kick.wav.ombrel-2-2.tmp.
  const auto old = fs::file_time_type::clock::now() - std::chrono::hours(2);
  for (const char* name : {".kick.wav.ombrel-1-1.tmp", ".snare.wav.ombrel-9-3.tmp", ".kick.wav.ombrel-2-2.tmp",
                           "keep.tmp", ".kick.wav.ombrel-1-1.tmpx"}) {
    write_file(dir.path() / name, {1, 2, 3});
    if (std::string(name) != ".kick.wav.ombrel-2-2.tmp") fs::last_write_time(dir.path() / name, old);
  }
  ASSERT_TRUE(normalize_wav_in_place(path).has_value());
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir.path())) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  // The aged matching names are removed, whichever WAV they belong to. The fresh temporary file
  // and the non-matching names survive even when old.
  EXPECT_EQ(names, (std::vector<std::string>{".kick.wav.ombrel-1-1.tmpx", ".kick.wav.ombrel-2-2.tmp", "keep.tmp",
                                             "kick.wav"}));
}

// The child's side of the process tests: normalizes the file named in the
// environment, optionally under a file size limit, and writes the error text.
void run_normalize_child() {
  const char* path = std::getenv("OMBREL_NORMALIZE_PATH");
  // SIGXFSZ is ignored, so writing past the limit fails with an error ("File too large") instead
  // of killing the child. Both the soft and hard limits are set.
  if (const char* limit = std::getenv("OMBREL_NORMALIZE_FSIZE")) {
    ::signal(SIGXFSZ, SIG_IGN);
    const rlimit lim{static_cast<rlim_t>(std::strtoull(limit, nullptr, 10)),
                     static_cast<rlim_t>(std::strtoull(limit, nullptr, 10))};
    ::setrlimit(RLIMIT_FSIZE, &lim);
  }
  const auto result = normalize_wav_in_place(path);
  // The error text goes to a file, because the parent sees only the exit status.
  if (const char* out = std::getenv("OMBREL_NORMALIZE_ERROR")) {
    const std::string text = result ? "" : result.error();
    FILE* f = std::fopen(out, "w");
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  // _Exit skips test teardown and static destructors. Status 3 marks a refusal and 0 success.
  std::_Exit(result ? 0 : 3);
}

// Relaunches this executable through /proc/self/exe, filtered to the running test. The child gets
// the parent's environment plus the child-case marker and `vars`. The returned pid is -1 if
// spawning fails, which the EXPECT also records.
pid_t spawn_self(const std::vector<std::string>& vars) {
  const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
  std::string filter = std::string("--gtest_filter=") + info->test_suite_name() + "." + info->name();
  std::string exe = fs::read_symlink("/proc/self/exe").string();
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string(ombrel_testing::kChildCaseVariable) + "=normalize");
  env.insert(env.end(), vars.begin(), vars.end());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  char* argv[] = {exe.data(), filter.data(), nullptr};
  pid_t pid = -1;
  EXPECT_EQ(posix_spawn(&pid, exe.c_str(), nullptr, nullptr, argv, envp.data()), 0);
  return pid;
}

// Retries waitpid when a signal interrupts it, and returns the raw status for the W* macros.
int wait_for(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  return status;
}

// 30 MB of 16-bit stereo noise.
std::vector<std::uint8_t> big_wav() {
  std::vector<float> none;
  auto bytes = make_wav({2, 44100, 16, wav::SampleFormat::Int}, none);
  const std::size_t data = 30u * 1000 * 1000;
  const std::size_t header = bytes.size();
  bytes.resize(header + data);
  std::uint64_t x = 88172645463325252ull;
  for (std::size_t i = header; i < bytes.size(); ++i) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    // Each byte is at most 127. The high byte of every 16-bit sample is therefore below 0x80,
    // which keeps the peak short of full scale, so the normalized output differs from the input.
    bytes[i] = static_cast<std::uint8_t>(x >> 32) / 2;  // peak below full scale
  }
  const auto riff = static_cast<std::uint32_t>(bytes.size() - 8);
  const auto size = static_cast<std::uint32_t>(data);
  for (int i = 0; i < 4; ++i) {
    bytes[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    bytes[header - 4 + i] = static_cast<std::uint8_t>(size >> (8 * i));
  }
  return bytes;
}

bool only_file_is(const fs::path& dir, const std::string& name) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
  return names == std::vector<std::string>{name};
}

// The file must be either the untouched original or the finished result after a kill at any
// moment, never a partial write.
TEST(WavNormalize, KilledMidwayLeavesOriginalOrResult) {
  // In the spawned child this test body only performs the normalization.
  if (ombrel_testing::child_case()) return run_normalize_child();
  ombrel_testing::TempDir dir;
  const fs::path path = dir.path() / "long.wav";
  const auto original = big_wav();
  write_file(path, original);

  // One whole run in a child gives the result and the run's length.
  const auto begin = std::chrono::steady_clock::now();
  // A full uninterrupted run gives both the expected result and the duration used to place the
  // kills.
  const int status = wait_for(spawn_self({"OMBREL_NORMALIZE_PATH=" + path.string()}));
  const auto run = std::chrono::steady_clock::now() - begin;
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  const auto result = slurp(path);
  ASSERT_NE(result, original);

  int saw_original = 0;
  int saw_result = 0;
  constexpr int kTrials = 20;
  for (int i = 0; i < kTrials; ++i) {
    write_file(path, original);
    const pid_t pid = spawn_self({"OMBREL_NORMALIZE_PATH=" + path.string()});
    // Kills land at (i + 0.5)/20 of the measured run, from 2.5% in trial 0 to 97.5% in trial 19.
    std::this_thread::sleep_for(run * (i + 0.5) / kTrials);
    ::kill(pid, SIGKILL);
    wait_for(pid);
    const auto now = slurp(path);
    const bool is_original = now == original;
    const bool is_result = now == result;
    EXPECT_TRUE(is_original || is_result) << "trial " << i << ": " << now.size() << " bytes";
    saw_original += is_original;
    saw_result += is_result;
    // A killed run may leave its temporary file; the next run in an hour
    // removes it. Clear it here so each trial starts alike.
    for (const auto& e : fs::directory_iterator(dir.path())) {
      if (e.path() != path) fs::remove(e.path());
    }
  }
  // At least one kill must land before the replacement. Results are not required, since timing
  // varies between machines, and the counts are only recorded.
  EXPECT_GT(saw_original, 0);
  RecordProperty("original_then_result", std::to_string(saw_original) + "/" + std::to_string(saw_result));
}

// The file size limit equals the original's size. The float output (about twice the 16-bit data)
// cannot fit, so the write fails: status 3, the error text, the original intact and no temporary
// file left.
TEST(WavNormalize, FailingWriteKeepsOriginal) {
  if (ombrel_testing::child_case()) return run_normalize_child();
  ombrel_testing::TempDir dir;
  const fs::path path = dir.path() / "kick.wav";
  const auto original = make_wav({2, 44100, 16, wav::SampleFormat::Int}, ramp(600000, 0.5f));
  write_file(path, original);
  ombrel_testing::TempDir out;
  const fs::path error_file = out.path() / "error.txt";
  const int status = wait_for(spawn_self({"OMBREL_NORMALIZE_PATH=" + path.string(),
                                          "OMBREL_NORMALIZE_FSIZE=" + std::to_string(original.size()),
                                          "OMBREL_NORMALIZE_ERROR=" + error_file.string()}));
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 3);
  const auto text = ombrel_testing::read_whole_file(error_file);
  EXPECT_EQ(text, "Failed to write sample: File too large");
  EXPECT_EQ(read_file(path), original);
  EXPECT_TRUE(only_file_is(dir.path(), "kick.wav"));
}

}  // namespace
