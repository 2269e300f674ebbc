// The output callback in its steady state allocates nothing (allocations
// counted per thread by the test program's replaced operator new).
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "audio/envelope_control.h"
#include "audio/loop_diagnostic.h"
#include "audio/output/stream.h"
#include "audio/source/looping_source.h"
#include "audio/source/output_adapter.h"
#include "audio/source/stoppable_source.h"
#include "../allocation_counter.h"
#include "output_test_support.h"
#include "test_sources.h"

namespace {
using ombrel_testing::allocations;
using ombrel_testing::counting_allocations;
}  // namespace

namespace ombrel::audio::output {
namespace {

TEST(OutputSteadyState, CallbacksAllocateNothing) {
  host::FakeBackend backend = testing::single_device_backend(testing::fake_device("Speakers", 2, 48000));
  auto output = open_output_stream(backend, {});
  ASSERT_TRUE(output);
  host::FakeStream& stream = *backend.streams().back();

  // A one-shot chain through the adapter (mono 44.1 kHz to stereo 48 kHz)
  // and a loop chain with an active envelope and cycle records.
  auto control = std::make_shared<EnvelopeControl>();
  write_playback_envelope(*control, set_fade_in_length(new_edit_selection(0.1f, 0.9f), 0.2f, 0.0f), 1.0f);
  std::vector<float> tone(300000);
  for (std::size_t i = 0; i < tone.size(); ++i) tone[i] = static_cast<float>(i % 100) / 100.0f;
  BoxedSource one_shot = adapt_to_output(std::make_unique<testing::VectorSource>(tone, 1, 44100), 2, 48000);
  ASSERT_TRUE(output->send_add_source(
      std::make_unique<StoppableSource>(std::move(one_shot), std::make_shared<StopControl>()), 1.0f));

  const std::uint64_t loop_frames = 4800;
  std::vector<float> loop_samples(loop_frames * 2, 0.25f);
  LiveEnvelope envelope = make_live_envelope(control, 48000, 2, 0.0f, 0, loop_frames);
  RepeatingBufferSource repeating(make_enveloped_buffer_source(
      std::make_shared<const std::vector<float>>(std::move(loop_samples)), 48000, 2, std::move(envelope)));
  auto loop = std::make_unique<LoopDiagnosticSource>(
      looped_source_with_diagnostics(std::move(repeating), loop_frames * 2, output->loop_cycle_recorder(), true));
  ASSERT_TRUE(output->send_add_source(
      std::make_unique<StoppableSource>(std::move(loop), std::make_shared<StopControl>()), 0.5f));

  std::vector<float> device(512);
  for (int i = 0; i < 4; ++i) ASSERT_TRUE(stream.run(device.data(), device.size()));
  ASSERT_EQ(output->active_sources(), 2u);

  allocations = 0;
  counting_allocations = true;
  for (int i = 0; i < 1000; ++i) stream.run(device.data(), device.size());
  counting_allocations = false;
  EXPECT_EQ(allocations, 0u);
  EXPECT_EQ(output->active_sources(), 2u);

  // The counter itself works: a plain allocation is seen.
  counting_allocations = true;
  auto probe = std::make_unique<int>(1);
  counting_allocations = false;
  EXPECT_EQ(allocations, 1u);
}

}  // namespace
}  // namespace ombrel::audio::output
