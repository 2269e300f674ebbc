/*
 * Implements the sample-load and normalize jobs. Each queue function moves its inputs into a
 * closure pushed onto the runtime's task list. That closure calls the matching run function, which
 * sends progress over the GUI sender while it works and returns the finished message for the UI
 * thread.
 */
#include "gui_app/jobs/jobs.h"

#include <fmt/format.h>

#include <utility>

#include "gui_app/folder_browser/reveal.h"
#include "gui_app/waveform/audio_file/progress.h"
#include "gui_app/waveform/normalize.h"
#include "gui_app/waveform/state.h"

namespace ombrel::gui_app::jobs {

namespace rt = corvane::application::runtime;

// A count of 1 gives "1 sample"; 0 or 3 gives "0 samples" or "3 samples".
std::string normalize_label(std::size_t count) { return fmt::format("{} sample{}", count, count == 1 ? "" : "s"); }

NormalizeFinished run_normalize_job(const NormalizeJobInput& input) {
  NormalizeFinished finished{input.hand_back, input.job_id, {}, std::nullopt};
  const std::string label = normalize_label(input.files.size());
  const std::uint64_t total = input.files.size();
  // Each file is reported twice, as done and then done + 1; with 3 files the counts go 0,1 then
  // 1,2 then 2,3.
  std::uint64_t done = 0;
  auto report = [&](const std::string& name, std::uint64_t count) {
    // The channel is unbounded: a send never blocks, and one whose receiver
    // is gone is dropped.
    (void)input.sender.send(GuiMessage(messages::NormalizeProgress{{label, name, input.job_id, count, total}}));
  };
  for (const auto& file : input.files) {
    const std::string name = folder_browser::pathbuf_display_name(file);
    report(name, done);
    if (auto normalized = waveform::normalize_wav_in_place(file)) {
      finished.normalized.push_back(file);
    } else {
      // Each failure overwrites this, so a batch with two failures keeps only the second.
      finished.last_error = fmt::format("{}: {}", name, normalized.error());
    }
    ++done;
    report(name, done);
  }
  return finished;
}

messages::SampleLoadFinished run_sample_load_job(const support::Sender<GuiMessage>& sender, std::string path,
                                                 std::uint64_t load_id) {
  // Declared outside the block, so the reporter and its sender clone are destroyed before the
  // result is returned.
  std::expected<waveform::WaveformState, std::string> result;
  {
    // The reporter, and its clone of the sender, go before the result does.
    auto reporter = waveform::audio_file::new_progress_reporter(
        load_id, [sender](std::uint64_t id, float value) {
          // Tells the reporter whether the send reached a live receiver.
          return sender.send(GuiMessage(messages::SampleLoadProgress{id, value})).has_value();
        });
    result = waveform::load_waveform_state(std::filesystem::path(path), reporter);
  }
  return {std::move(path), std::move(result), load_id};
}

void queue_sample_load_job(UpdateContext& context, support::Sender<GuiMessage> sender, std::string path,
                           std::uint64_t load_id) {
  rt::push_task(context, kSampleLoadJob,
                [sender = std::move(sender), path = std::move(path), load_id]() mutable -> GuiMessage {
                  return run_sample_load_job(sender, std::move(path), load_id);
                });
}

void queue_normalize_job(UpdateContext& context, NormalizeJobInput input) {
  rt::push_task(context, kNormalizeJob, [input = std::move(input)]() mutable -> GuiMessage {
    return messages::NormalizeFinished{run_normalize_job(input)};
  });
}

}  // namespace ombrel::gui_app::jobs
