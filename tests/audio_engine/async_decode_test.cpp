/*
 * Tests the background decode path, in which a producer runs on a thread owned by DecodeThreads
 * and fills a ring that an AsyncDecodeSource drains during playback. TestProducer stands in for a
 * decoder and can be held at an index, made endless or made to throw, so each test controls how
 * far the thread gets. Helpers wait for the thread and drain a source. The tests cover ring
 * sizing, range length when the stream ends early or decodes slowly, release of a blocked thread
 * and the edge-fade gain curve.
 */
#include "audio/source/async_decode_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <thread>
#include <vector>

#include "audio/envelope_control.h"

namespace ombrel::audio {
namespace {

using namespace std::chrono_literals;

// A producer over a fixed list; optionally held back after `allowed`
// samples until the test lets it go on, or failing after them.
class TestProducer final : public decoder::SampleProducer {
 public:
  TestProducer(std::vector<float> samples, std::uint16_t channels, std::uint32_t rate)
      : samples_(std::move(samples)), channels_(channels), rate_(rate) {}

  // An endless producer never waits or ends. Otherwise it polls the shared atomic every 100 µs, so
  // a test can hold it at an index and let it go later; with throw_when_held set, the hold becomes
  // a thrown failure instead.
  std::optional<float> next_sample() override {
    if (endless) return 0.5f;
    while (index_ >= allowed->load()) {
      if (throw_when_held) throw std::runtime_error("decoder exploded");
      std::this_thread::sleep_for(100us);
    }
    // The end of the list is reported only while allowed is above the list's length.
    if (index_ >= samples_.size()) return std::nullopt;
    return samples_[index_++];
  }
  std::uint16_t channels() const override { return channels_; }
  std::uint32_t sample_rate() const override { return rate_; }

  // Shared so that the test keeps a handle after the producer is moved into the thread; the
  // default maximum never holds it.
  std::shared_ptr<std::atomic<std::size_t>> allowed =
      std::make_shared<std::atomic<std::size_t>>(std::numeric_limits<std::size_t>::max());
  bool endless = false;
  bool throw_when_held = false;

 private:
  std::vector<float> samples_;
  std::size_t index_ = 0;
  std::uint16_t channels_;
  std::uint32_t rate_;
};

std::vector<float> ones(std::size_t n) { return std::vector<float>(n, 1.0f); }

// A source with no envelope and no edge fades, so samples pass unchanged.
std::unique_ptr<AsyncDecodeSource> plain_source(AsyncDecodeHandle handle, std::uint64_t remaining) {
  const auto rate = handle.sample_rate;
  const auto channels = handle.channels;
  LiveEnvelope env = make_live_envelope(std::make_shared<EnvelopeControl>(), rate, channels, 0.0f);
  return std::make_unique<AsyncDecodeSource>(std::move(handle), remaining, std::move(env),
                                             edge_fades_for_range(remaining, channels, rate, 0.0f));
}

// Waits (generously) until the thread has finished its stream.
void wait_finished(const AsyncDecodeHandle& handle, DecodeThreads& threads) {
  // An unreachable target means the wait can end only when the stream ends or the 10 s pass; the
  // assertion tells the two apart.
  await_prefill(handle, std::numeric_limits<std::uint64_t>::max(), 10s, threads);
  ASSERT_TRUE(handle.flags->thread_finished.load());
}

std::vector<float> pull_all(PlaybackSource& s) {
  // Loops until the source gives no value, so it needs a source that ends.
  std::vector<float> out;
  while (auto x = s.next()) out.push_back(*x);
  return out;
}

TEST(DecodeRing, CapacityAndPrefillTarget) {
  struct Case {
    std::uint16_t channels;
    std::uint32_t rate;
    float seconds;
    std::size_t capacity;
  };
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<Case> cases = {
      {2, 48000, 1.0f, 96000}, {2, 48000, 0.001f, 960}, {2, 48000, 0.0f, 960}, {2, 48000, -1.0f, 960},
      {2, 48000, nan, 96000},  {2, 48000, std::numeric_limits<float>::infinity(), 96000},
      {0, 0, 1.0f, 1},         {1, 44100, 0.5f, 22050},
  };
  // Capacity is channels × rate × seconds, with a floor of 0.01 s. So 0.001 s, which would be 96
  // samples, gives 960, as do zero and negative seconds. NaN and infinity fall back to 1 s
  // (96000), and zero channels and rate still give a ring of 1.
  for (const Case& c : cases)
    EXPECT_EQ(decode_ring_capacity(c.channels, c.rate, c.seconds), c.capacity)
        << c.channels << "ch " << c.rate << "Hz " << c.seconds << "s";
  // The target is 5 ms of samples rounded up: 96000 × 0.005 = 480, and 44100 × 0.005 = 220.5 gives
  // 221.
  EXPECT_EQ(prefill_target(2, 48000), 480u);
  EXPECT_EQ(prefill_target(1, 44100), 221u);
}

TEST(AsyncDecode, StopsAfterTheRangeOrWhenTheStreamEnds) {
  struct Case {
    const char* name;
    std::size_t file_samples;
    std::uint64_t remaining;
    std::size_t played;
  };
  const std::vector<Case> cases = {
      {"a range shorter than the file", 1000, 100, 100},
      {"a file shorter than the range ends with the decoder", 50, 100, 50},
      {"an empty range", 10, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DecodeThreads threads;
    std::vector<float> samples(c.file_samples);
    // Samples are numbered from 1, so the check below catches dropped, repeated or reordered
    // samples.
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<float>(i + 1);
    auto handle = spawn_async_decode(std::make_unique<TestProducer>(samples, 2, 48000), 1.0f, threads);
    wait_finished(handle, threads);
    auto source = plain_source(std::move(handle), c.remaining);
    // Before playback the span length is unknown; after the end it is 0.
    EXPECT_EQ(source->current_span_len(), std::nullopt);
    const std::vector<float> got = pull_all(*source);
    ASSERT_EQ(got.size(), c.played);
    for (std::size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], static_cast<float>(i + 1));
    EXPECT_EQ(source->next(), std::nullopt);
    EXPECT_EQ(source->current_span_len(), 0u);
    EXPECT_EQ(source->take_error(), std::nullopt);
    // join_finished collects the finished thread, leaving none running.
    threads.join_finished();
    EXPECT_EQ(threads.running(), 0u);
  }
}

TEST(AsyncDecode, ASlowDecoderPlaysSilenceAndKeepsTheRangeLength) {
  DecodeThreads threads;
  auto producer = std::make_unique<TestProducer>(ones(1000), 1, 1000);
  auto allowed = producer->allowed;
  // Only 10 samples may be decoded; after them the producer waits inside the thread.
  allowed->store(10);
  auto handle = spawn_async_decode(std::move(producer), 1.0f, threads);
  EXPECT_EQ(await_prefill(handle, 10, 10s, threads), 10u);
  auto source = plain_source(std::move(handle), 25);
  std::vector<float> expected(25, 0.0f);
  std::fill(expected.begin(), expected.begin() + 10, 1.0f);
  // The 15 samples never delivered play as silence, so the range keeps its 25 samples.
  EXPECT_EQ(pull_all(*source), expected);
  source->release();
  // Raising the limit after release lets the producer leave its wait, so the thread can reach the
  // stop and join_all can return.
  allowed->store(1000);
  threads.join_all();
}

TEST(AsyncDecode, ALateFirstSampleDelaysTheRangeWholeWithItsFadeIn) {
  DecodeThreads threads;
  auto producer = std::make_unique<TestProducer>(ones(1000), 1, 1000);
  auto allowed = producer->allowed;
  // At 0 the producer is held before its first sample.
  allowed->store(0);
  auto handle = spawn_async_decode(std::move(producer), 1.0f, threads);
  const EdgeFades fades = edge_fades_for_range(20, 1, 1000, 0.005f);
  LiveEnvelope env = make_live_envelope(std::make_shared<EnvelopeControl>(), 1000, 1, 0.0f);
  AsyncDecodeSource source(std::move(handle), 20, std::move(env), fades);
  // Nothing decoded yet: silence, by sample and by block, none of it counted.
  for (int i = 0; i < 7; ++i) EXPECT_EQ(source.next(), 0.0f);
  std::vector<float> block(16, 1.0f);
  EXPECT_EQ(source.next_block(block), block.size());
  EXPECT_EQ(block, std::vector<float>(16, 0.0f));
  // The 23 silent samples did not count against the range, which still has all 20.
  EXPECT_EQ(source.remaining(), 20u);

  allowed->store(std::numeric_limits<std::size_t>::max());
  EXPECT_GE(await_prefill(source.handle(), 20, 10s, threads), 20u);
  EdgeFades reference = fades;
  std::vector<float> expected;
  // The reference is its own copy of the fades, advanced once per expected sample; with all-ones
  // input the output equals the gain curve.
  for (int i = 0; i < 20; ++i) expected.push_back(edge_fade_gain(reference));
  EXPECT_EQ(expected.front(), 0.0f) << "the range starts at the bottom of its fade-in";
  EXPECT_EQ(pull_all(source), expected);
  source.release();
  threads.join_all();
}

TEST(AsyncDecode, ReleasingWithAFullRingStopsTheThreadWithoutWaiting) {
  DecodeThreads threads;
  auto producer = std::make_unique<TestProducer>(std::vector<float>{}, 1, 100);
  producer->endless = true;
  auto handle = spawn_async_decode(std::move(producer), 0.0f, threads);  // 0.01 s: one sample
  ASSERT_EQ(handle.ring.capacity(), 1u);
  // The one-sample ring is now full, so the endless producer waits at its next push.
  EXPECT_EQ(await_prefill(handle, 1, 10s, threads), 1u);
  auto source = plain_source(std::move(handle), 1000);
  const auto flags = source->handle().flags;
  source->release();  // only marks: returns at once
  EXPECT_TRUE(flags->stop_requested.load());
  // The thread sees the request at its next push attempt and ends by itself.
  for (int i = 0; i < 10000 && !flags->returned.load(); ++i) std::this_thread::sleep_for(1ms);
  EXPECT_TRUE(flags->returned.load());
  threads.join_finished();
  EXPECT_EQ(threads.running(), 0u);
}

TEST(AsyncDecode, AFailingDecoderEndsTheStream) {
  DecodeThreads threads;
  auto producer = std::make_unique<TestProducer>(ones(100), 1, 1000);
  // After 5 samples the producer throws instead of waiting.
  producer->allowed->store(5);
  producer->throw_when_held = true;
  auto handle = spawn_async_decode(std::move(producer), 1.0f, threads);
  wait_finished(handle, threads);
  auto source = plain_source(std::move(handle), 100);
  // The throw ends the stream after the 5 decoded samples; unlike a decoder that has not finished,
  // the rest of the 100-sample range is not filled with silence.
  EXPECT_EQ(pull_all(*source), ones(5));
}

TEST(EdgeFades, LengthFollowsTheRange) {
  struct Case {
    std::uint64_t remaining;
    float fade;
  };
  // Stereo at 48 kHz with the 2 ms stop fade.
  for (const Case& c : {Case{96, 0.0005f}, Case{96000, 0.002f}}) {
    // 96 stereo samples at 48 kHz last 1 ms, and the fade shrinks to 0.5 ms, half of that; a 1 s
    // range keeps the full 2 ms.
    const EdgeFades f = edge_fades_for_range(c.remaining, 2, 48000, 0.002f);
    EXPECT_FLOAT_EQ(f.fade_seconds, c.fade) << c.remaining;
    ASSERT_TRUE(f.fade_out);
    EXPECT_TRUE(f.fade_out->enabled);
    // The fade-out starts fade_seconds before its end.
    EXPECT_FLOAT_EQ(f.fade_out->start_seconds, f.fade_out->end_seconds - c.fade);
  }
}

TEST(EdgeFades, AdvancePerSampleAndStartAtZero) {
  // 1 s at 1 kHz stereo with 4 ms fades: t rises by 1/2000 s per sample.
  EdgeFades f = edge_fades_for_range(2000, 2, 1000, 0.004f);
  std::vector<float> gains;
  for (int i = 0; i < 10; ++i) gains.push_back(edge_fade_gain(f));
  // A 4 ms fade at 1 kHz is 4 frames or 8 samples, so gain i is i/8 and the ninth sample reaches
  // 1.
  EXPECT_EQ(gains[0], 0.0f);
  for (int i = 0; i < 8; ++i) EXPECT_FLOAT_EQ(gains[i], static_cast<float>(i) / 8.0f) << i;
  EXPECT_EQ(gains[8], 1.0f);
  // The last samples fade out towards 0 at the range end (the last one at 1/8).
  for (int i = 10; i < 1992; ++i) edge_fade_gain(f);
  std::vector<float> tail;
  for (int i = 1992; i < 2000; ++i) tail.push_back(edge_fade_gain(f));
  // Sample 1992 + i gets (8 − i)/8, from 1 at the start of the fade-out down to 1/8; the tolerance
  // absorbs float rounding.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(tail[i], static_cast<float>(8 - i) / 8.0f, 1e-5f) << i;
}

}  // namespace
}  // namespace ombrel::audio
