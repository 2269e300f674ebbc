// The application's background jobs: each is a one-shot closure that owns
// what it needs, runs on a business worker and returns the message that
// carries its result back to the UI thread. Progress travels over the
// job-message channel while the job runs.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "application/runtime/static_text.h"
#include "gui_app/jobs/normalize_records.h"
#include "gui_app/messages/messages.h"
#include "gui_app/state/update_context.h"
#include "support/channel.h"

namespace ombrel::gui_app::jobs {

inline constexpr corvane::application::runtime::StaticText kSampleLoadJob = "gui-sample-load";
inline constexpr corvane::application::runtime::StaticText kNormalizeJob = "gui-normalize-selected-samples";

// What the normalize job owns.
struct NormalizeJobInput {
  support::Sender<GuiMessage> sender;
  std::vector<std::filesystem::path> files;  // in the order the command collected them
  std::uint64_t job_id = 0;
  NormalizeHandBack hand_back;
};

// "1 sample", "3 samples".
std::string normalize_label(std::size_t count);

// Normalizes each file in place, in order, with a progress report before and
// after each; a failure does not stop the batch and only the last error is
// kept ("{name}: {error}").
NormalizeFinished run_normalize_job(const NormalizeJobInput& input);

// The sample load: its progress reports go out as SampleLoadProgress with the
// load id; the result carries the path text as given.
messages::SampleLoadFinished run_sample_load_job(const support::Sender<GuiMessage>& sender, std::string path,
                                                 std::uint64_t load_id);

// Queue the jobs on the business workers.
void queue_sample_load_job(UpdateContext& context, support::Sender<GuiMessage> sender, std::string path,
                           std::uint64_t load_id);
void queue_normalize_job(UpdateContext& context, NormalizeJobInput input);

}  // namespace ombrel::gui_app::jobs
