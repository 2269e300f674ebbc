/*
 * Builds the bottom status bar and the job details popover from GuiApp. A scan job (app.job) takes
 * precedence over a normalize job. With neither job, the bar shows app.status and a zero-width
 * placeholder instead of a progress bar. status_bar_text and status_progress_value check the jobs
 * in the same order, so the text and the bar describe the same job. The popover exists only for a
 * scan job, and only while job_details_open is set.
 */
#include "gui_app/views/status_bar.h"

#include <algorithm>
#include <cmath>
#include <fmt/format.h>
#include <memory>
#include <utility>

#include "gui_app/child_lists/child_lists.h"
#include "gui_app/elements/constructors.h"
#include "gui_app/elements/view_helpers.h"
#include "gui_app/folder_browser/file_selection.h"

namespace ombrel::gui_app::views {

namespace ce = corvane::gui::element;
namespace m = messages;
using ce::Length;
using child_lists::collect_children;
using child_lists::collect_three_children;
using child_lists::collect_two_children;
using elements::sized;
using widgets::StatusProgressBar;

namespace {

constexpr float kLineHeight = 20.0f;

// Reduces any phase into [0, 1): 2.25 gives 0.25, and −0.25 gives fmod's −0.25 plus 1, which is
// 0.75.
float spinner_fraction(float phase) {
  float r = std::fmod(phase, 1.0f);
  if (r < 0.0f) r += 1.0f;
  // A remainder just under 0 rounds up to 1 once 1 is added.
  if (r >= 1.0f) r = 0.0f;
  return r;
}

// A total of 0 means the total is unknown, so the bar spins instead. A known total caps the
// fraction at 1: 3 of 4 gives 0.75, and 12 of 10 gives 1.0.
ProgressValue progress_of(std::uint64_t done, std::uint64_t total, float spinner_phase) {
  if (total == 0) return {StatusProgressBar::Mode::Indeterminate, spinner_fraction(spinner_phase)};
  return {StatusProgressBar::Mode::Determinate,
          std::min(1.0f, static_cast<float>(done) / static_cast<float>(total))};
}

// One text line of fixed 20 px height, filling the width unless a width is given.
Element line(std::string text, Length width = Length::fill(1.0f)) {
  return sized(elements::new_text_label_owned(std::move(text)), width, Length::fixed(kLineHeight));
}

}  // namespace

// Only exactly one is singular: 0 gives "0 samples".
std::string selected_count_text(std::size_t count) {
  return fmt::format("{} sample{}", count, count == 1 ? "" : "s");
}

std::string status_bar_text(const GuiApp& app) {
  if (const auto& job = app.job) {
    // done is capped at total in the count: 12 done of 10 shows "10/10". An unknown total shows
    // the number found so far.
    if (job->total > 0) {
      return fmt::format("{} {} | {}/{} | {}", job->kind, job->source, std::min(job->done, job->total), job->total,
                         job->current);
    }
    return fmt::format("{} {} | {} items found", job->kind, job->source, job->done);
  }
  if (const auto& job = app.normalize_job) {
    if (job->total > 0) {
      return fmt::format("Normalizing {} | {}/{} | {}", job->label, std::min(job->done, job->total), job->total,
                         job->current);
    }
    // A normalize job with no total shows only the item in progress.
    return fmt::format("Normalizing {} | {}", job->label, job->current);
  }
  return app.status;
}

// Same order as status_bar_text: the scan first, then the normalize job.
std::optional<ProgressValue> status_progress_value(const GuiApp& app) {
  if (app.job) return progress_of(app.job->done, app.job->total, app.spinner_phase);
  if (app.normalize_job) return progress_of(app.normalize_job->done, app.normalize_job->total, app.spinner_phase);
  return std::nullopt;
}

// Layout: the count at a fixed 120 px, the text filling the rest, and the bar at 180 × 10, with 8
// px between them. The 30 px row minus 4 px of padding at top and bottom leaves 22 px for the 20
// px lines.
Element status_bar_view(const GuiApp& app) {
  Element count = line(selected_count_text(folder_browser::count_selected_files(app.browser)), Length::fixed(120.0f));
  Element text = line(status_bar_text(app));
  Element progress;
  if (const std::optional<ProgressValue> value = status_progress_value(app)) {
    progress = elements::new_message_widget_element(std::make_unique<StatusProgressBar>(value->mode, value->value));
    progress = ce::set_element_id_str(std::move(progress), "bottom-status-progress-bar");
    progress = sized(std::move(progress), Length::fixed(180.0f), Length::fixed(10.0f));
  } else {
    // A zero-width placeholder keeps the row's shape without taking room.
    progress = sized(elements::new_text_label(""), Length::fixed(0.0f), Length::fixed(10.0f));
  }
  Element bar =
      child_lists::row_of(collect_three_children(std::move(count), std::move(text), std::move(progress)), 8.0f);
  bar.padding = ce::Edges{12.0f, 12.0f, 4.0f, 4.0f};
  return sized(std::move(bar), Length::fill(1.0f), Length::fixed(30.0f));
}

std::optional<Element> job_popover_layer(const GuiApp& app) {
  // The popover describes only the scan job, so a running normalize job alone shows nothing.
  if (!app.job_details_open || !app.job) return std::nullopt;
  const JobStatus& job = *app.job;
  const std::string progress = job.total > 0 ? fmt::format("{}/{}", std::min(job.done, job.total), job.total)
                                             : fmt::format("{} found", job.done);
  // An empty current item reads as waiting instead of leaving the field blank.
  const std::string current = job.current.empty() ? std::string("Waiting for next item") : job.current;

  // The "x" button sends CloseJobDetails.
  Element close = elements::new_styled_text_button("x", m::CloseJobDetails{}, {elements::surface_style(0, 0)});
  close = sized(std::move(close), Length::fixed(24.0f), Length::fixed(kLineHeight));
  Element header = child_lists::row_of(collect_two_children(line("Job Details"), std::move(close)), 4.0f);
  header = sized(std::move(header), Length::fill(1.0f), Length::fixed(22.0f));

  std::vector<Element> rows;
  rows.push_back(std::move(header));
  rows.push_back(line(fmt::format("Type: {}", job.kind)));
  rows.push_back(line(fmt::format("Source: {}", job.source)));
  rows.push_back(line(fmt::format("Progress: {}", progress)));
  rows.push_back(line(fmt::format("Current: {}", current)));
  Element popover = child_lists::column_of(collect_children(std::move(rows)), 5.0f);
  popover = ce::set_element_id_str(std::move(popover), "bottom-job-details-popover");
  popover.style = elements::surface_style(2, 0);
  popover.padding = ce::Edges{8.0f, 8.0f, 8.0f, 8.0f};
  popover = sized(std::move(popover), Length::fixed(300.0f), Length::fixed(132.0f));

  // The row's inner height (96) is less than the popover's 132: aligned to
  // the end it keeps its size and its bottom stays 38 px above the window's.
  Element anchor = child_lists::row_of(
      collect_two_children(elements::new_pointer_filler(Length::fill(1.0f), Length::automatic()), std::move(popover)), 4.0f);
  anchor.padding = ce::Edges{14.0f, 14.0f, 38.0f, 38.0f};
  anchor.cross_alignment = corvane::gui::layout_core::CrossAxisAlignment::End;
  anchor = sized(std::move(anchor), Length::fill(1.0f), Length::fixed(172.0f));

  // The outer column puts a filler of fill height above the 172 px anchor, which pushes the anchor
  // to the window's bottom.
  Element layer = child_lists::column_of(
      collect_two_children(elements::new_pointer_filler(Length::automatic(), Length::fill(1.0f)), std::move(anchor)), 4.0f);
  return sized(std::move(layer), Length::fill(1.0f), Length::fill(1.0f));
}

}  // namespace ombrel::gui_app::views
