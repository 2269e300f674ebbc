// Loads hand their record back before its cache file is written; the
// background writer then puts the file in place whole.
#include "gui_app/waveform/audio_file/cache_writer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cstring>

#include <fmt/format.h>

#include "gui_app/waveform/audio_file/file_io.h"
#include "gui_app/waveform/audio_file/load.h"
#include "waveform/decode/cache.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;
namespace decode_cache = ombrel::waveform::decode::cache;

std::uint64_t decodes() { return decode_cache::decode_cache_counters().misses; }

class WaveformCacheWriter : public ::testing::Test {
 protected:
  AppDirScope app;
  ombrel_testing::TempDir dir;

  fs::path write_tone(const std::string& name, std::uint64_t frames, double hz = 440) {
    const auto path = dir / name;
    audio_decode_test::write_file(
        path, audio_decode_test::wav_16(44100, 2, audio_decode_test::tone(44100, 2, frames, hz, 0.5)));
    return path;
  }
  fs::path cache_file(const fs::path& path) {
    return waveform_cache_file_in(app.waveforms(), path, *file_len_and_modified_ns(path));
  }
  // Every name in the cache folder that is not a finished cache file.
  std::vector<std::string> temporaries() {
    std::vector<std::string> out;
    for (const auto& name : names_in(app.waveforms())) {
      if (!name.ends_with(".wfc")) out.push_back(name);
    }
    return out;
  }
};

TEST_F(WaveformCacheWriter, ALoadDuringAPendingStoreIsAnsweredFromMemoryThenTheFileHits) {
  const auto path = write_tone("pending.wave", 20000);
  std::optional<LoadedSample> first, during;
  std::uint64_t decodes_during = 0;
  {
    CacheWriterHold hold;
    auto loaded = load_sample_quiet(path);
    ASSERT_TRUE(loaded.has_value()) << loaded.error();
    first = *loaded;
    // The load came back; its cache file is not there yet, not even in part.
    EXPECT_FALSE(fs::exists(cache_file(path)));
    EXPECT_TRUE(temporaries().empty());

    const auto before = decodes();
    const auto hits_before = cache_writer_counters().pending_hits;
    auto again = load_sample_quiet(path);
    ASSERT_TRUE(again.has_value()) << again.error();
    decodes_during = decodes() - before;
    EXPECT_EQ(cache_writer_counters().pending_hits, hits_before + 1);
    during = *again;
  }
  EXPECT_EQ(decodes_during, 0u);
  expect_same_sample(*first, *during);

  wait_for_cache_writes();
  ASSERT_TRUE(fs::exists(cache_file(path)));
  EXPECT_TRUE(temporaries().empty());
  const auto before = decodes();
  auto hit = load_cached_waveform_in(app.waveforms(), path, first->bytes);
  ASSERT_TRUE(hit.has_value());
  expect_same_sample(*first, *hit);
  auto loaded = load_sample_quiet(path);
  ASSERT_TRUE(loaded.has_value());
  EXPECT_EQ(decodes(), before);
  expect_same_sample(*first, *loaded);
}

// A pending record answers only the bytes it was made from: a file rewritten
// with the same length and time is decoded again.
TEST_F(WaveformCacheWriter, APendingRecordOfOtherContentIsAMiss) {
  const auto path = write_tone("same-stamp.wave", 8000, 440);
  struct stat st{};
  ASSERT_EQ(::stat(path.c_str(), &st), 0);
  CacheWriterHold hold;
  auto first = load_sample_quiet(path);
  ASSERT_TRUE(first.has_value());
  write_tone("same-stamp.wave", 8000, 660);
  const struct timespec times[2] = {st.st_mtim, st.st_mtim};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);

  const auto before = decodes();
  auto second = load_sample_quiet(path);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(decodes() - before, 1u);
  EXPECT_NE(second->content_revision, first->content_revision);
  EXPECT_EQ(second->content_revision, hash_audio_content(*second->bytes));
}

// A store of a file already waiting replaces it; past the limit the oldest
// waiting store is dropped. Whatever is written is whole.
TEST_F(WaveformCacheWriter, WaitingStoresAreReplacedAndBounded) {
  std::vector<LoadedSample> samples;
  const auto before = cache_writer_counters();
  {
    CacheWriterHold hold;
    for (std::size_t i = 0; i < kMaxPendingStores + 2; ++i) {
      auto loaded = load_sample_quiet(write_tone(fmt::format("t{}.wave", i), 3000 + 100 * i));
      ASSERT_TRUE(loaded.has_value());
      samples.push_back(*loaded);
    }
    store_cached_waveform_later(samples.back());
  }
  wait_for_cache_writes();
  const auto after = cache_writer_counters();
  EXPECT_EQ(after.replaced - before.replaced, 1u);
  EXPECT_EQ(after.dropped - before.dropped, 2u);
  EXPECT_TRUE(temporaries().empty());
  for (std::size_t i = 0; i < samples.size(); ++i) {
    const bool kept = i >= 2;
    auto hit = load_cached_waveform_in(app.waveforms(), samples[i].path, samples[i].bytes);
    EXPECT_EQ(hit.has_value(), kept) << i;
    if (hit) expect_same_sample(samples[i], *hit);
  }
}

// A cache file damaged after it was written is a miss: the load decodes
// again and the writer puts a whole file back.
TEST_F(WaveformCacheWriter, ADamagedCacheFileIsDecodedAgainAndRewritten) {
  const auto path = write_tone("damaged.wave", 6000);
  auto first = load_sample_quiet(path);
  ASSERT_TRUE(first.has_value());
  wait_for_cache_writes();
  const auto good = file_bytes(cache_file(path));
  struct Damage {
    const char* name;
    std::vector<std::uint8_t> bytes;
  };
  std::vector<std::uint8_t> infinite = good;
  const std::uint32_t inf_bits = 0x7f800000u;
  std::memcpy(infinite.data() + good.size() - 4, &inf_bits, 4);  // the last level's last max
  std::vector<std::uint8_t> huge_count = good;
  const std::size_t first_count = 88 + path.native().size() + 8;  // the first level's bucket count
  std::memset(huge_count.data() + first_count, 0xff, 8);
  const std::vector<Damage> cases = {
      {"cut in half", {good.begin(), good.begin() + static_cast<std::ptrdiff_t>(good.size() / 2)}},
      {"cut by one byte", {good.begin(), good.end() - 1}},
      {"an infinite max", infinite},
      {"a count near 2^64", huge_count},
      {"empty", {}},
  };
  for (const auto& c : cases) {
    audio_decode_test::write_file(cache_file(path), c.bytes);
    const auto before = decodes();
    auto loaded = load_sample_quiet(path);
    ASSERT_TRUE(loaded.has_value()) << c.name;
    EXPECT_EQ(decodes() - before, 1u) << c.name;
    expect_same_sample(*first, *loaded);
    wait_for_cache_writes();
    EXPECT_EQ(file_bytes(cache_file(path)), good) << c.name;
  }
}

}  // namespace
