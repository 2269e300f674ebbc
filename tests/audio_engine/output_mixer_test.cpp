/*
 * Tests the output mixer both directly and through an opened output. Rig takes the two halves from
 * create_mixer: MixerState, passed to each callback, and MixerEnds, the test's side. MixerEnds
 * holds the command queue, the leaving ring that hands ended sources back, and the message slot.
 * Both halves read OutputShared for the active count, generation, pending clear and master volume.
 * Direct tests push Add and Clear commands, then run mix_output_callback on a buffer prefilled
 * with 7.0. The AudioOutputQueue tests go through open_output_stream on a FakeBackend to check a
 * refused clear, teardown, error logging and text delivery.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "audio/output/stream.h"
#include "audio/output/stream/builder.h"
#include "output_test_support.h"
#include "support/slog.h"

namespace ombrel::audio::output {
namespace {

using testing::counting;
using testing::SourceLog;

// A mixer driven directly: commands go in by hand, callbacks run here.
struct Rig {
  std::shared_ptr<OutputShared> shared = std::make_shared<OutputShared>();
  MixerState state;
  MixerEnds ends;

  // The callback half and the UI half are kept apart as they would be across threads; the test
  // plays the UI side.
  Rig() {
    auto [s, e] = create_mixer(shared, 2);
    state = std::move(s);
    ends = std::move(e);
  }
  // Each Add carries the generation it belongs to; the mixer compares it with its own current
  // generation.
  void add(std::uint64_t generation, BoxedSource source, float gain = 1.0f) {
    ASSERT_EQ(ends.commands.try_push(AudioCommand{audio_command::Add{generation, std::move(source), gain}}),
              support::PushResult::pushed);
  }
  void clear(std::uint64_t generation) {
    ASSERT_EQ(ends.commands.try_push(AudioCommand{audio_command::Clear{generation}}), support::PushResult::pushed);
  }
  std::vector<float> callback(std::size_t samples) {
    std::vector<float> buffer(samples, 7.0f);  // not silence: the mixer must clear it
    mix_output_callback(state, buffer);
    return buffer;
  }
  // Reads the shared counter, which can differ from state.sources: sources waiting for room in the
  // leaving ring stay listed but are no longer counted.
  std::size_t active() const { return shared->active_sources.load(); }
  // Popping ended sources here destroys them on the test's thread, as the UI side would.
  void drain() {
    while (ends.leaving.try_pop()) {
    }
  }
};

// The mixer keeps current_generation. An Add below it is released without being played. An Add
// above it first releases every listed source and adopts the new number. A Clear below it changes
// nothing. A raised clear_pending makes the next callback adopt the shared generation and drop old
// sources, and a Clear with that same number then releases nothing more.
TEST(Mixer, GenerationRule) {
  enum class Op { Add, Clear, ClearFlag, Callback };
  struct Step {
    Op op;
    std::uint64_t generation = 0;
    // Index into logs, naming which source an Add pushes.
    int source = 0;
  };
  struct Expect {
    bool played;
    // releases counts how often the mixer gave the source up; played means it was pulled at least
    // once.
    int releases;
  };
  struct Case {
    const char* name;
    std::vector<Step> steps;
    std::vector<Expect> sources;
    std::size_t active;
    std::uint64_t generation;
  };
  // First case: Clear 2 raises the mixer to generation 2, so Add 1 is older. Its source is
  // released once and never pulled, and nothing stays active.
  const std::vector<Case> cases = {
      {"an add older than the mixer is dropped unplayed",
       {{Op::Clear, 2}, {Op::Add, 1, 0}, {Op::Callback}},
       {{false, 1}},
       0,
       2},
      {"a newer add clears first",
       {{Op::Add, 1, 0}, {Op::Callback}, {Op::Add, 2, 1}, {Op::Callback}},
       {{true, 1}, {true, 0}},
       1,
       2},
      {"an older clear changes nothing",
       {{Op::Clear, 2}, {Op::Add, 2, 0}, {Op::Clear, 1}, {Op::Callback}},
       {{true, 0}},
       1,
       2},
      {"the clear flag adopts the shared generation",
       {{Op::Add, 1, 0}, {Op::Callback}, {Op::ClearFlag}, {Op::Add, 2, 1}, {Op::Callback}},
       {{true, 1}, {true, 0}},
       1,
       2},
      {"flag and its Clear command drop the old source once",
       {{Op::Add, 1, 0}, {Op::Callback}, {Op::ClearFlag}, {Op::Clear, 2}, {Op::Add, 2, 1}, {Op::Callback}},
       {{true, 1}, {true, 0}},
       1,
       2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    std::vector<std::shared_ptr<SourceLog>> logs;
    for (std::size_t i = 0; i < c.sources.size(); ++i) logs.push_back(std::make_shared<SourceLog>());
    for (const Step& s : c.steps) {
      switch (s.op) {
        // A constant 0.25 source with no end, logging its pulls, releases and destruction.
        case Op::Add: rig.add(s.generation, counting(0.25f, std::nullopt, logs[s.source])); break;
        case Op::Clear: rig.clear(s.generation); break;
        case Op::ClearFlag:
          // Mimics the UI side's immediate clear: bump the shared generation, then raise the flag.
          rig.shared->generation.fetch_add(1);
          rig.shared->clear_pending.store(true);
          break;
        case Op::Callback: rig.callback(8); break;
      }
    }
    for (std::size_t i = 0; i < c.sources.size(); ++i) {
      SCOPED_TRACE(i);
      EXPECT_EQ(logs[i]->pulled > 0, c.sources[i].played);
      EXPECT_EQ(logs[i]->releases, c.sources[i].releases);
    }
    EXPECT_EQ(rig.active(), c.active);
    EXPECT_EQ(rig.state.current_generation, c.generation);
    // Every case leaves the clear flag lowered.
    EXPECT_FALSE(rig.shared->clear_pending.load());
  }
}

// With 65 queued Adds, one callback takes 64. The last is neither counted nor pulled until the
// second callback takes it and pulls its 4 samples.
TEST(Mixer, TakesAtMost64CommandsPerCallback) {
  Rig rig;
  std::vector<std::shared_ptr<SourceLog>> logs;
  for (int i = 0; i < 65; ++i) {
    logs.push_back(std::make_shared<SourceLog>());
    rig.add(1, counting(0.0f, std::nullopt, logs.back()));
  }
  rig.callback(4);
  EXPECT_EQ(rig.active(), 64u);
  EXPECT_EQ(logs[64]->pulled, 0u);
  rig.callback(4);
  EXPECT_EQ(rig.active(), 65u);
  EXPECT_EQ(logs[64]->pulled, 4u);
}

TEST(Mixer, GainAndVolume) {
  struct Case {
    float gain;
    float volume;
    float expected;  // for a source of constant 1.0
  };
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Gain times volume scales the source, so 2.0 × 0.5 gives 1.0. A negative, NaN or infinite gain,
  // or zero volume, yields silence.
  const std::vector<Case> cases = {
      {0.5f, 1.0f, 0.5f}, {2.0f, 0.5f, 1.0f}, {0.0f, 1.0f, 0.0f}, {-1.0f, 1.0f, 0.0f},
      {nan, 1.0f, 0.0f},  {inf, 1.0f, 0.0f},  {-inf, 1.0f, 0.0f}, {0.5f, 0.0f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "gain " << c.gain << " volume " << c.volume);
    Rig rig;
    // Master volume is stored as the float's bit pattern in an atomic integer.
    rig.shared->master_volume_bits.store(std::bit_cast<std::uint32_t>(c.volume));
    auto log = std::make_shared<SourceLog>();
    // The source ends after 6 samples: 4 in this callback and 2 in the next, which also removes
    // it.
    rig.add(1, counting(1.0f, 6, log), c.gain);
    EXPECT_EQ(rig.callback(4), std::vector<float>(4, c.expected));
    // Silent or not, the source is consumed and ends.
    EXPECT_EQ(log->pulled, 4u);
    rig.callback(4);
    EXPECT_EQ(log->pulled, 6u);
    EXPECT_EQ(rig.active(), 0u);
  }
}

TEST(Mixer, MixesInListOrderAndRemovesEndedSources) {
  Rig rig;
  auto a = std::make_shared<SourceLog>();
  auto b = std::make_shared<SourceLog>();
  // Source a ends after 3 samples, so the first three outputs are 0.25+0.5=0.75 and the rest are
  // 0.5 from b alone.
  rig.add(1, counting(0.25f, 3, a));  // ends halfway through the buffer
  rig.add(1, counting(0.5f, std::nullopt, b));
  EXPECT_EQ(rig.callback(6), (std::vector<float>{0.75f, 0.75f, 0.75f, 0.5f, 0.5f, 0.5f}));
  EXPECT_EQ(a->releases, 1);
  EXPECT_EQ(rig.active(), 1u);
  // The ended source is destroyed on the UI side, not in the callback.
  EXPECT_FALSE(a->destroyed);
  // Draining the leaving ring is what destroys a.
  rig.drain();
  EXPECT_TRUE(a->destroyed);
  EXPECT_EQ(rig.callback(2), (std::vector<float>{0.5f, 0.5f}));
}

TEST(Mixer, NoSourcesGiveSilenceAndAnEmptyRequestPollsNothing) {
  Rig rig;
  // With no sources, the 7.0 prefill is overwritten with silence.
  EXPECT_EQ(rig.callback(4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(rig.active(), 0u);

  auto log = std::make_shared<SourceLog>();
  rig.add(1, counting(1.0f, 0, log));  // would end at its first pull
  // A zero-length callback still takes the Add, so the active count is 1, but it pulls nothing.
  // The source is only found ended at callback(1).
  rig.callback(0);
  EXPECT_EQ(log->pulled, 0u);
  EXPECT_EQ(log->releases, 0);
  EXPECT_EQ(rig.active(), 1u);
  rig.callback(1);
  EXPECT_EQ(rig.active(), 0u);
}

TEST(Mixer, LastErrorTextOfACallbackWins) {
  Rig rig;
  // Within one callback the last error text recorded wins, here the source later in list order. A
  // source ending without text leaves the slot untouched, and take returns the text once and then
  // nothing.
  rig.add(1, counting(0.0f, 1, std::make_shared<SourceLog>(), "first failure"));
  rig.add(1, counting(0.0f, 2, std::make_shared<SourceLog>(), "second failure"));
  rig.add(1, counting(0.0f, 1, std::make_shared<SourceLog>()));  // ends with no text
  rig.callback(4);
  EXPECT_EQ(rig.ends.messages->take(), "second failure");
  EXPECT_EQ(rig.ends.messages->take(), std::nullopt);

  // A source that ends without a text sends nothing.
  rig.add(1, counting(0.0f, 1, std::make_shared<SourceLog>()));
  rig.callback(4);
  EXPECT_EQ(rig.ends.messages->take(), std::nullopt);
}

TEST(Mixer, SourcesWaitForRoomInTheRingBack) {
  // More sources end in one callback than the ring back to the UI side holds:
  // the rest stay listed, silent and uncounted, until the ring has room.
  Rig rig;
  // Six more sources than the ring back to the UI side can hold.
  const std::size_t n = kLeavingRingCapacity + 6;
  std::vector<std::shared_ptr<SourceLog>> logs;
  for (std::size_t i = 0; i < n; ++i) {
    logs.push_back(std::make_shared<SourceLog>());
    rig.add(1, counting(0.0f, 1, logs.back()));
  }
  // Three zero-length callbacks take up to 3×64 Adds under the per-callback limit and pull
  // nothing, so every source is counted before any ends.
  for (int i = 0; i < 3; ++i) rig.callback(0);  // takes the commands, polls nothing
  ASSERT_EQ(rig.active(), n);
  // Every source ends at its first sample. A ring's worth leave, and the 6 left over stay in
  // state.sources, already released and no longer counted.
  rig.callback(2);
  EXPECT_EQ(rig.active(), 0u);
  EXPECT_EQ(rig.state.sources.size(), 6u);
  for (const auto& log : logs) EXPECT_EQ(log->releases, 1);
  rig.drain();
  // With the ring drained, the next callback hands over the remaining six without releasing them
  // again.
  rig.callback(2);
  EXPECT_TRUE(rig.state.sources.empty());
  rig.drain();
  for (const auto& log : logs) {
    EXPECT_EQ(log->releases, 1);
    EXPECT_TRUE(log->destroyed);
  }
}

// output_data_callback sizes scratch to the requested sample count. A smaller request keeps the
// capacity already reserved, so later callbacks of that size or smaller don't reallocate.
TEST(Mixer, ScratchFollowsTheRequestSize) {
  Rig rig;
  auto log = std::make_shared<SourceLog>();
  rig.add(1, counting(0.5f, std::nullopt, log));
  std::vector<float> device(600, -9.0f);
  output_data_callback(rig.state, OutputSampleFormat::F32, device.data(), 512);
  EXPECT_EQ(rig.state.scratch.size(), 512u);
  const std::size_t capacity = rig.state.scratch.capacity();
  EXPECT_EQ(log->pulled, 512u);

  std::fill(device.begin(), device.end(), -9.0f);
  output_data_callback(rig.state, OutputSampleFormat::F32, device.data(), 256);
  EXPECT_EQ(rig.state.scratch.size(), 256u);
  EXPECT_EQ(rig.state.scratch.capacity(), capacity);
  EXPECT_EQ(log->pulled, 768u);
  // F32 output copies the mix unchanged: 0.5 for every requested sample.
  for (std::size_t i = 0; i < 256; ++i) ASSERT_EQ(device[i], 0.5f) << i;
  EXPECT_EQ(device[256], -9.0f);  // nothing written past the request
}

// Fills the command queue until an Add is refused, after exactly kCommandQueueCapacity are
// accepted. The Clear sent then is refused too, yet the next pull is silent. The playing source is
// released, the queued Adds are never pulled, and a later Add still plays.
TEST(AudioOutputQueue, ClearWithAFullQueueStillTakesEffect) {
  host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Speakers"));
  auto output = open_output_stream(backend, {});
  ASSERT_TRUE(output) << fmt_audio_output_error(output.error());
  host::FakeStream& stream = *backend.streams().back();

  auto playing = std::make_shared<SourceLog>();
  ASSERT_TRUE(output->send_add_source(counting(0.25f, std::nullopt, playing), 1.0f));
  stream.pull<float>(4);
  ASSERT_EQ(output->active_sources(), 1u);

  std::vector<std::shared_ptr<SourceLog>> queued;
  while (true) {
    auto log = std::make_shared<SourceLog>();
    auto sent = output->send_add_source(counting(1.0f, std::nullopt, log), 1.0f);
    if (!sent) {
      EXPECT_EQ(sent.error(), CommandSendError::QueueFull);
      EXPECT_TRUE(log->destroyed);  // a refused source is dropped at once
      break;
    }
    queued.push_back(log);
  }
  EXPECT_EQ(queued.size(), kCommandQueueCapacity);
  auto cleared = output->send_clear_sources();
  ASSERT_FALSE(cleared);
  EXPECT_EQ(cleared.error(), CommandSendError::QueueFull);

  EXPECT_EQ(stream.pull<float>(4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(output->active_sources(), 0u);
  EXPECT_EQ(playing->releases, 1);

  auto after = std::make_shared<SourceLog>();
  ASSERT_TRUE(output->send_add_source(counting(0.5f, std::nullopt, after), 1.0f));
  std::vector<float> heard;
  // The new Add may sit behind the queued backlog, so up to 16 pulls of 4 are tried. heard keeps
  // the first buffer in which it played.
  for (int i = 0; i < 16 && after->pulled == 0; ++i) heard = stream.pull<float>(4);
  EXPECT_EQ(heard, std::vector<float>(4, 0.5f));
  for (const auto& log : queued) EXPECT_EQ(log->pulled, 0u);
  EXPECT_EQ(output->active_sources(), 1u);
}

// While the output lives, the source survives. Once the output goes out of scope, the stream is
// closed, the source is destroyed, and running the closed stream reports failure.
TEST(AudioOutputQueue, DroppingTheOutputClosesTheStreamBeforeItsSources) {
  host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Speakers"));
  auto log = std::make_shared<SourceLog>();
  {
    auto output = open_output_stream(backend, {});
    ASSERT_TRUE(output);
    ASSERT_TRUE(output->send_add_source(counting(0.5f, std::nullopt, log), 1.0f));
    backend.streams().back()->pull<float>(8);
    EXPECT_FALSE(log->destroyed);
  }
  EXPECT_TRUE(backend.streams().back()->closed);
  EXPECT_TRUE(log->destroyed);
  std::vector<float> buffer(4);
  EXPECT_FALSE(backend.streams().back()->run(buffer.data(), buffer.size()));
}

TEST(AudioOutputQueue, StreamErrorsAreLogged) {
  host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Speakers"));
  auto output = open_output_stream(backend, {});
  ASSERT_TRUE(output);
  // The capture starts after open, so only the error event is counted.
  slog::CaptureGuard capture;
  // A device error raised on the stream is logged at Error level under kBuilderTarget with a
  // Stream error: prefix.
  backend.streams().back()->raise_error("device unplugged");
  const auto events = capture.events(kBuilderTarget);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0].level, slog::Level::Error);
  EXPECT_EQ(events[0].message, "Stream error: device unplugged");
}

TEST(AudioOutputQueue, ErrorTextsReachTheUiSide) {
  host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Speakers"));
  auto output = open_output_stream(backend, {});
  ASSERT_TRUE(output);
  host::FakeStream& stream = *backend.streams().back();
  // Each source ends at its first sample with a text, one pull apart; only the latest text is kept
  // for the UI side.
  for (const char* text : {"one", "two", "three"}) {
    ASSERT_TRUE(output->send_add_source(counting(0.0f, 1, std::make_shared<SourceLog>(), text), 1.0f));
    stream.pull<float>(4);
  }
  EXPECT_EQ(output->take_last_error(), "three");
  EXPECT_EQ(output->take_last_error(), std::nullopt);

  // A text beyond the slot's size is cut at a character boundary.
  std::string long_text(kMessageTextCapacity - 1, 'a');
  // The a's reach right up to the slot's limit. The multi-byte character after them would not fit
  // whole, so the delivered text stops before it and the tail is lost.
  long_text += "\xC3\xA9tail";
  ASSERT_TRUE(output->send_add_source(counting(0.0f, 1, std::make_shared<SourceLog>(), long_text), 1.0f));
  stream.pull<float>(4);
  EXPECT_EQ(output->take_last_error(), std::string(kMessageTextCapacity - 1, 'a'));
}

}  // namespace
}  // namespace ombrel::audio::output
