/*
 * Tests the on-disk waveform cache: a decoded WAV's record is stored, found again by a name built
 * from the file's path, length and modification time, and loaded back only when every rule holds
 * and the record matches the audio bytes. The fixture decodes a noise WAV in one temporary folder
 * and keeps cache files in another. Tests damage records through the encoder or write raw bytes
 * under the expected name with put, then expect a miss rather than a crash. Further tests check
 * the hash inputs against Python's hash, two concurrent writers of one key, and pruning by last
 * use.
 */
#include "gui_app/waveform/audio_file/file_io.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>
#include <thread>

#include <fmt/format.h>

#include "gui_app/waveform/audio_file/wav_decode.h"
#include "testing/run_capture.h"
#include "waveform_test_support.h"

namespace {

using namespace waveform_test;

// Sets both access and modification time, since utimensat takes them in that order; flag 0 follows
// symlinks.
void set_mtime(const fs::path& path, std::int64_t sec, long nsec = 0) {
  struct timespec times[2] = {{sec, nsec}, {sec, nsec}};
  ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0);
}

class WaveformCacheFile : public ::testing::Test {
 protected:
  // Holds the WAV files; cache holds only what the code under test writes, so its listing can be
  // compared exactly.
  ombrel_testing::TempDir dir;
  ombrel_testing::TempDir cache;

  // A small decoded WAV and its record, as a load would store it.
  LoadedSample sample_at(const std::string& name, std::size_t frames, std::uint64_t seed = 1) {
    const auto path = dir / name;
    // 8000 Hz stereo 16-bit, so frames * 2 values give one per channel per frame; the seed makes
    // two samples of equal length differ in content.
    audio_decode_test::write_file(path, audio_decode_test::wav_16(8000, 2, noise(frames * 2, 0.7f, seed)));
    auto loaded = decode_wav_frames(path, ombrel::audio::make_shared_bytes(file_bytes(path)));
    EXPECT_TRUE(loaded.has_value());
    return *loaded;
  }
  // Passes the sample's own bytes, so a record whose content revision does not match these bytes
  // must be a miss.
  std::optional<LoadedSample> load(const LoadedSample& s) { return load_cached_waveform_in(cache.path(), s.path, s.bytes); }
  fs::path cache_file(const LoadedSample& s) {
    // Dereferences the stamp, so the WAV must exist with a modification time the stamp accepts;
    // the name follows the file's current time, not the one at store.
    return waveform_cache_file_in(cache.path(), s.path, *file_len_and_modified_ns(s.path));
  }
  // Decodes the stored file directly, without the identity checks a load applies, to get a known
  // good record to damage.
  CachedWaveformFile stored_record(const LoadedSample& s) {
    auto record = decode_cached_waveform_file(file_bytes(cache_file(s)));
    EXPECT_TRUE(record.has_value());
    return *record;
  }
  // Overwrites whatever sits at the sample's current cache name, letting a test plant any bytes
  // where a load will look.
  void put(const LoadedSample& s, const std::vector<std::uint8_t>& bytes) {
    audio_decode_test::write_file(cache_file(s), bytes);
  }
};

TEST_F(WaveformCacheFile, RoundTripsWithTheExactSize) {
  const auto s = sample_at("a.wav", 37);
  store_cached_waveform_in(cache.path(), s);
  const auto bytes = file_bytes(cache_file(s));
  // The file is 88 bytes plus the path plus 16 bytes and 8 per bucket for each level; a 20-byte
  // path with one 10-bucket level gives 88 + 20 + 16 + 80 = 204.
  std::uint64_t expected = 88 + s.path.native().size();
  for (const auto& level : s.summary->levels) expected += 16 + 8 * level.buckets->size();
  EXPECT_EQ(bytes.size(), expected);

  const auto record = decode_cached_waveform_file(bytes);
  ASSERT_TRUE(record.has_value());
  // The bytes the store wrote must equal a fresh encode of the decoded record, byte for byte.
  EXPECT_EQ(encode_cached_waveform_file(*record).value(), bytes) << "the streamed writer and the encoder agree";
  EXPECT_EQ(record->version, 1u);
  EXPECT_EQ(record->path, s.path);
  EXPECT_EQ(record->file_len, fs::file_size(s.path));
  EXPECT_EQ(record->content_revision, s.content_revision);

  auto hit = load(s);
  ASSERT_TRUE(hit.has_value());
  expect_same_sample(*hit, s);
  // Exactly one name in the folder: the finished file, with no temporary left behind.
  EXPECT_EQ(names_in(cache.path()), std::vector<std::string>{cache_file(s).filename().string()});
}

TEST_F(WaveformCacheFile, RejectsABrokenRuleOrAnotherIdentityWhole) {
  const auto s = sample_at("r.wav", 20);
  store_cached_waveform_in(cache.path(), s);
  const auto good = stored_record(s);
  struct Case {
    const char* name;
    std::function<void(CachedWaveformFile&)> damage;
  };
  const float inf = std::numeric_limits<float>::infinity();
  // Copies the buckets before changing them: each case copies good, which shares the same bucket
  // storage, so an in-place change would damage good for every later case.
  auto with_buckets = [](CachedGpuSignalSummaryLevel& level, std::function<void(SummaryBuckets&)> change) {
    auto copy = std::make_shared<SummaryBuckets>(*level.buckets);
    change(*copy);
    level.buckets = copy;
  };
  const std::vector<Case> cases = {
      {"version 2", [](auto& f) { f.version = 2; }},
      {"lanes 0", [](auto& f) { f.summary.lanes = 0; }},
      {"6 buckets with 4 lanes", [&](auto& f) { with_buckets(f.summary.levels.back(), [](auto& b) { b.resize(6); }); }},
      {"an infinite max", [&](auto& f) { with_buckets(f.summary.levels[1], [&](auto& b) { b[2].second = inf; }); }},
      {"a NaN min", [&](auto& f) { with_buckets(f.summary.levels[0], [&](auto& b) { b[0].first = NAN; }); }},
      {"a negative infinite min",
       [&](auto& f) { with_buckets(f.summary.levels[0], [&](auto& b) { b.back().first = -inf; }); }},
      {"a NaN with its sign set",
       [&](auto& f) {
         with_buckets(f.summary.levels[0], [&](auto& b) { b[41].second = std::bit_cast<float>(0xffc00001u); });
       }},
      {"bucket_frames 0", [](auto& f) { f.summary.levels[2].bucket_frames = 0; }},
      {"no levels", [](auto& f) { f.summary.levels.clear(); }},
      {"frames 0", [](auto& f) { f.frames = 0; }},
      {"sample rate 0", [](auto& f) { f.sample_rate = 0; }},
      {"another path", [&](auto& f) { f.path = dir / "other.wav"; }},
      {"another length", [](auto& f) { f.file_len += 1; }},
      {"another time", [](auto& f) { f.modified_ns += 1; }},
      {"another content revision", [](auto& f) { f.content_revision ^= 1; }},
  };
  for (const auto& c : cases) {
    auto damaged = good;
    c.damage(damaged);
    // The encoder accepts each damaged record, since value() would throw otherwise; the rules are
    // enforced when a load reads the file.
    put(s, encode_cached_waveform_file(damaged).value());
    EXPECT_FALSE(load(s).has_value()) << c.name;
  }
  // The largest finite values are values.
  auto largest = good;
  with_buckets(largest.summary.levels[0], [](auto& b) {
    // Plus and minus the largest finite float must still load; only infinities and NaNs are
    // refused.
    b[3] = {-std::numeric_limits<float>::max(), std::numeric_limits<float>::max()};
  });
  put(s, encode_cached_waveform_file(largest).value());
  EXPECT_TRUE(load(s).has_value()) << "the largest finite values";
  // Extra bytes after the last level are ignored.
  auto longer = encode_cached_waveform_file(good).value();
  // Five trailing bytes after the last level leave the record loadable.
  longer.insert(longer.end(), {1, 2, 3, 4, 5});
  put(s, longer);
  EXPECT_TRUE(load(s).has_value());
}

TEST_F(WaveformCacheFile, ACutOrDamagedFileIsAMissNeverACrash) {
  const auto s = sample_at("c.wav", 5);
  store_cached_waveform_in(cache.path(), s);
  const auto good = file_bytes(cache_file(s));
  // Every proper prefix, from empty to one byte short, must fail to decode.
  for (std::size_t cut = 0; cut < good.size(); ++cut) {
    const std::vector<std::uint8_t> part(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(cut));
    EXPECT_FALSE(decode_cached_waveform_file(part).has_value()) << "cut at " << cut;
    // Only every seventh cut also goes through the file path, which writes to disk.
    if (cut % 7 == 0) {
      put(s, part);
      EXPECT_FALSE(load(s).has_value()) << "cut at " << cut;
    }
  }

  // Flipped bytes and counts near 2^64, in memory and through the file reader.
  std::mt19937_64 rng(20261216);
  // The path's bytes end 12 bytes into the file; with the 88 + path size header, path_end + 76 is
  // where the first level begins.
  const std::size_t path_end = 12 + s.path.native().size();
  // Three count fields: offset 4, 68 past the path's end, and 8 bytes into the first level's
  // 16-byte header.
  const std::vector<std::size_t> count_offsets = {4, path_end + 68, path_end + 76 + 8};
  for (int trial = 0; trial < 3000; ++trial) {
    auto bytes = good;
    if (trial % 3 == 0) {
      const std::size_t at = count_offsets[rng() % count_offsets.size()];
      // A value within 63 of 2^64 - 1, written little-endian and cut short if it would run past
      // the end.
      const std::uint64_t v = ~std::uint64_t{0} - (rng() % 64);
      for (int i = 0; i < 8 && at + i < bytes.size(); ++i) bytes[at + i] = static_cast<std::uint8_t>(v >> (8 * i));
    } else {
      // One to four single-bit flips at random positions.
      for (int flips = 1 + static_cast<int>(rng() % 4); flips > 0; --flips) bytes[rng() % bytes.size()] ^= 1u << (rng() % 8);
    }
    const auto record = decode_cached_waveform_file(bytes);
    // Any record that decodes and passes the well-formed check must split every level evenly
    // across its lanes.
    if (record && cached_waveform_is_well_formed(*record)) {
      for (const auto& level : record->summary.levels) {
        EXPECT_EQ(level.buckets->size() % record->summary.lanes, 0u);
      }
    }
    // Every tenth trial also goes through the file and the identity checks.
    if (trial % 10 == 0) {
      put(s, bytes);
      if (auto hit = load(s)) {
        // Only a record that passes every rule and matches the file is a hit.
        EXPECT_EQ(hit->content_revision, s.content_revision);
        for (const auto& level : hit->summary->levels) {
          EXPECT_NE(level.bucket_frames, 0u);
          for (const auto& [lo, hi] : *level.buckets) EXPECT_TRUE(std::isfinite(lo) && std::isfinite(hi));
        }
      }
    }
  }
}

TEST_F(WaveformCacheFile, ATouchGivesANewNameAndNewContentOverwrites) {
  const auto s = sample_at("t.wav", 50);
  set_mtime(s.path, 1'700'000'000, 5);
  // Reading again rewrites the WAV with the same bytes, which moves its time, hence the second
  // set_mtime.
  auto stored = sample_at("t.wav", 50);  // same bytes, read again
  set_mtime(s.path, 1'700'000'000, 5);
  store_cached_waveform_in(cache.path(), stored);
  const auto first_name = cache_file(stored);
  ASSERT_TRUE(load(stored).has_value());

  // A new time gives a new name, so the first file is no longer found and a store adds a second
  // file.
  set_mtime(s.path, 1'700'000'100, 5);
  EXPECT_NE(cache_file(stored), first_name);
  EXPECT_FALSE(load(stored).has_value());
  store_cached_waveform_in(cache.path(), stored);
  EXPECT_EQ(names_in(cache.path()).size(), 2u);

  // New content of the same length under the same time: same name, a miss,
  // then overwritten.
  auto other = sample_at("t.wav", 50, 99);
  set_mtime(s.path, 1'700'000'100, 5);
  EXPECT_EQ(cache_file(other), cache_file(stored));
  EXPECT_FALSE(load(other).has_value());
  store_cached_waveform_in(cache.path(), other);
  EXPECT_TRUE(load(other).has_value());
  // The one file at that name now holds other's record, whose content revision does not match
  // stored's bytes.
  EXPECT_FALSE(load(stored).has_value());
  EXPECT_EQ(names_in(cache.path()).size(), 2u);

  // Before 1970 there is no stamp: a miss, and nothing is written.
  set_mtime(s.path, -10);
  EXPECT_FALSE(file_len_and_modified_ns(s.path).has_value());
  store_cached_waveform_in(cache.path(), other);
  EXPECT_EQ(names_in(cache.path()).size(), 2u);
}

TEST_F(WaveformCacheFile, ThePlaceholderAndANonUtf8PathWriteNothing) {
  store_cached_waveform_in(cache.path(), empty_loaded_sample());
  // A name containing bytes that are not UTF-8: the WAV decodes, but its record cannot be encoded,
  // so the store writes nothing.
  const auto s = sample_at(std::string("bad\xff\xfe.wav"), 10);
  store_cached_waveform_in(cache.path(), s);
  EXPECT_TRUE(names_in(cache.path()).empty());
  CachedWaveformFile record;
  record.path = s.path;
  auto encoded = encode_cached_waveform_file(record);
  ASSERT_FALSE(encoded.has_value());
  EXPECT_EQ(encoded.error(), "path contains invalid UTF-8 characters");
}

// Python's hash of bytes is SipHash-1-3 with the zero key under PYTHONHASHSEED=0.
std::uint64_t python_hash(const std::vector<std::uint8_t>& bytes) {
  std::string hex;
  // Two lowercase hex digits per byte, which bytes.fromhex reads back into the same bytes.
  for (auto b : bytes) hex += fmt::format("{:02x}", b);
  // Python's hash is signed; taking it modulo 2^64 prints the same bits as an unsigned value.
  auto out = ombrel_testing::run_capture(
      {"python3", "-c", "import sys; print(hash(bytes.fromhex(sys.argv[1])) % (1 << 64))", hex},
      std::vector<std::string>{"PYTHONHASHSEED=0", "PATH=/usr/bin:/bin"});
  EXPECT_TRUE(out.has_value()) << "python3 did not run";
  // Returns 0 when Python did not run, so the comparison fails too instead of reading an empty
  // result.
  return out ? std::stoull(*out) : 0;
}

TEST_F(WaveformCacheFile, KeyAndContentRevisionAreZeroKeySipHash13) {
  const fs::path path = "/samples/Kick 01 \xc3\xa9.wav";
  // A modification time above 2^64 nanoseconds, so the key must hash all 16 bytes of the stamp's
  // time.
  const FileStamp stamp{123456, (static_cast<u128>(1) << 64) + 1'700'000'000'123'456'789ull};
  std::vector<std::uint8_t> key_input = {1, 0, 0, 0};
  // Key input: four fixed leading bytes, the raw path, a 0xFF byte, the length as 8 little-endian
  // bytes and the time as 16.
  key_input.insert(key_input.end(), path.native().begin(), path.native().end());
  key_input.push_back(0xFF);
  for (int i = 0; i < 8; ++i) key_input.push_back(static_cast<std::uint8_t>(stamp.len >> (8 * i)));
  for (int i = 0; i < 16; ++i) key_input.push_back(static_cast<std::uint8_t>(stamp.modified_ns >> (8 * i)));
  EXPECT_EQ(waveform_cache_key(path, stamp), python_hash(key_input));
  EXPECT_EQ(waveform_cache_file_in("/c", path, stamp).filename().string(),
            fmt::format("{:016x}.wfc", waveform_cache_key(path, stamp)));

  const std::vector<std::uint8_t> content = {'R', 'I', 'F', 'F', 0, 1, 2, 3, 250, 251};
  // The content hash input is the 10-byte length as 8 little-endian bytes, then the bytes
  // themselves.
  std::vector<std::uint8_t> content_input = {10, 0, 0, 0, 0, 0, 0, 0};
  content_input.insert(content_input.end(), content.begin(), content.end());
  EXPECT_EQ(hash_audio_content(content), python_hash(content_input));
}

TEST_F(WaveformCacheFile, TwoWritersOfOneKeyLeaveOneWholeFile) {
  const auto s = sample_at("race.wav", 400);
  auto writer = [&] {
    for (int i = 0; i < 100; ++i) store_cached_waveform_in(cache.path(), s);
  };
  // Two threads store the same sample 100 times each; afterwards there must be one finished file,
  // no temporaries, and it must load.
  std::thread a(writer), b(writer);
  a.join();
  b.join();
  EXPECT_EQ(names_in(cache.path()), std::vector<std::string>{cache_file(s).filename().string()});
  auto hit = load(s);
  ASSERT_TRUE(hit.has_value());
  expect_same_sample(*hit, s);
}

TEST_F(WaveformCacheFile, PruningRemovesTheLeastRecentlyUsedAndStaleTemporaries) {
  const auto a = sample_at("a.wav", 300, 1);
  const auto b = sample_at("b.wav", 300, 2);
  const auto c = sample_at("c.wav", 300, 3);
  for (const auto* s : {&a, &b, &c}) store_cached_waveform_in(cache.path(), *s);
  const std::int64_t now = std::chrono::duration_cast<std::chrono::seconds>(
                               std::chrono::system_clock::now().time_since_epoch())
                               .count();
  // Ages the three cache files so that, before the load, a is the least recently used and c the
  // most recent.
  set_mtime(cache_file(a), now - 300);
  set_mtime(cache_file(b), now - 200);
  set_mtime(cache_file(c), now - 100);
  ASSERT_TRUE(load(a).has_value());  // a hit refreshes a's time

  // Both temporaries carry cache-style names; only stale is aged, two hours back.
  const auto stale = cache.path() / "0123456789abcdef.11-12-3.tmp";
  const auto fresh = cache.path() / "0123456789abcdef.11-12-4.tmp";
  const auto foreign = cache.path() / "notes.txt";
  const auto foreign_tmp = cache.path() / "someone-else.tmp";
  for (const auto& p : {stale, fresh, foreign, foreign_tmp}) audio_decode_test::write_file(p, {1, 2, 3});
  set_mtime(stale, now - 7200);
  set_mtime(foreign, now - 7200);
  set_mtime(foreign_tmp, now - 7200);

  const std::uint64_t one = fs::file_size(cache_file(a));
  // All three files have equal size, since each name has the same length, so a limit of 2.5 files
  // forces one removal; after a's hit that is b.
  prune_waveform_cache(cache.path(), 2 * one + one / 2);
  const auto names = names_in(cache.path());
  auto has = [&](const fs::path& p) { return std::find(names.begin(), names.end(), p.filename().string()) != names.end(); };
  EXPECT_TRUE(has(cache_file(a))) << "refreshed by its hit";
  EXPECT_FALSE(has(cache_file(b))) << "the least recently used";
  EXPECT_TRUE(has(cache_file(c)));
  EXPECT_FALSE(has(stale));
  EXPECT_TRUE(has(fresh));
  // Files the cache did not name are kept however old, including a .tmp without the cache's name
  // form.
  EXPECT_TRUE(has(foreign));
  EXPECT_TRUE(has(foreign_tmp));

  // A store prunes too, sparing what it just wrote.
  store_cached_waveform_in(cache.path(), b, one);
  EXPECT_TRUE(fs::exists(cache_file(b)));
  EXPECT_FALSE(fs::exists(cache_file(a)));
  EXPECT_FALSE(fs::exists(cache_file(c)));
}

}  // namespace
