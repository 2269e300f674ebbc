// Tasks: what an update, a start-up hook or a framework event handler asks of
// the runtime. The update function never acts itself; it appends tasks to its
// `UpdateContext`, and the runtime folds them into one task and executes it on
// the UI thread. A task owns its payload: dropping it drops the message, the
// batch, the job or the callbacks without running them.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

#include "application/runtime/external_drag.h"
#include "application/runtime/static_text.h"

namespace corvane::application::runtime {

// A one-shot job for a business worker; its return value comes back to the
// UI thread as a message.
template <class Msg>
using BusinessJob = std::move_only_function<Msg()>;

// A request to a platform service. This runtime serves none: the reply is
// always called with an error.
struct PlatformServiceRequest {
  std::string service;
};
using PlatformServiceResult = std::expected<std::string, std::string>;

// Variant numbers, as the runtime and its logs refer to them.
enum class TaskKind : std::uint8_t {
  None = 0,
  Message = 1,
  Batch = 2,
  Redraw = 3,
  KeepView = 4,
  SetUiScale = 5,
  ResizeWindow = 6,
  DelayedMessage = 7,
  Perform = 8,
  Focus = 9,
  ScrollTo = 10,
  ScrollIntoView = 11,
  ScrollByItems = 12,
  SetExternalDragPayload = 13,
  SetDragPreview = 14,
  ClearDragPreview = 15,
  PlatformRequest = 16,
  ClearExternalDragPayload = 17,
  Exit = 18,
};

template <class Msg>
class Task {
 public:
  struct None {};
  struct Message {
    Msg message;
  };
  struct Batch {
    std::vector<Task> tasks;
  };
  struct Redraw {};
  struct KeepView {};
  struct SetUiScale {
    float scale = 1.0f;
  };
  struct ResizeWindow {
    float width = 0.0f;  // requested inner size, logical pixels
    float height = 0.0f;
  };
  struct DelayedMessage {
    Msg message;
    std::chrono::nanoseconds delay{0};
  };
  struct Perform {
    StaticText name;
    BusinessJob<Msg> job;
  };
  struct Focus {
    std::uint64_t target = 0;
  };
  struct ScrollTo {
    std::uint64_t target = 0;
    float x = 0.0f;
    float y = 0.0f;
  };
  // Positions along the container's vertical axis, in content coordinates.
  struct ScrollIntoView {
    std::uint64_t target = 0;
    float item_start = 0.0f;
    float item_extent = 0.0f;
    float lead_before = 0.0f;
    float lead_after = 0.0f;
    bool snap = false;
    float step = 0.0f;
  };
  struct ScrollByItems {
    std::uint64_t target = 0;
    std::uint64_t index = 0;
    std::uint64_t lead_before = 0;
    std::uint64_t lead_after = 0;
    float item_extent = 0.0f;
    std::int32_t direction = 0;  // negative up, 0 none, positive down
  };
  struct SetExternalDragPayload {
    ExternalDragRequest<Msg> request;
  };
  // The preview is a chip with this label, drawn near the pointer.
  struct SetDragPreview {
    std::string label;
    float width = 0.0f;
    float height = 0.0f;
    float x = 0.0f;
    float y = 0.0f;
  };
  struct ClearDragPreview {};
  struct PlatformRequest {
    PlatformServiceRequest request;
    std::move_only_function<Msg(PlatformServiceResult)> reply;
  };
  struct ClearExternalDragPayload {};
  struct Exit {};

  // Alternatives in `TaskKind` order.
  using Variant = std::variant<None, Message, Batch, Redraw, KeepView, SetUiScale, ResizeWindow, DelayedMessage,
                               Perform, Focus, ScrollTo, ScrollIntoView, ScrollByItems, SetExternalDragPayload,
                               SetDragPreview, ClearDragPreview, PlatformRequest, ClearExternalDragPayload, Exit>;

  Task() = default;
  template <class V>
    requires(!std::is_same_v<std::remove_cvref_t<V>, Task> && std::is_constructible_v<Variant, V &&>)
  Task(V&& v) : value(std::forward<V>(v)) {}

  Task(Task&&) noexcept = default;
  Task& operator=(Task&&) noexcept = default;

  static Task message(Msg m) { return Task(Message{std::move(m)}); }
  template <class... Tasks>
  static Task batch(Tasks&&... tasks) {
    std::vector<Task> list;
    list.reserve(sizeof...(tasks));
    (list.push_back(Task(std::forward<Tasks>(tasks))), ...);
    return Task(Batch{std::move(list)});
  }

  TaskKind kind() const { return static_cast<TaskKind>(value.index()); }
  template <class V>
  bool is() const {
    return std::holds_alternative<V>(value);
  }
  template <class V>
  V* get_if() {
    return std::get_if<V>(&value);
  }
  template <class V>
  const V* get_if() const {
    return std::get_if<V>(&value);
  }

  Variant value;
};

// The tasks an update appends to, in the order of the calls. A fresh, empty
// context is made for every message.
template <class Msg>
class UpdateContext {
 public:
  void push(Task<Msg> task) { tasks_.push_back(std::move(task)); }
  template <class V>
    requires std::is_constructible_v<typename Task<Msg>::Variant, V &&>
  void push(V&& variant) {
    tasks_.push_back(Task<Msg>(std::forward<V>(variant)));
  }
  void push_message(Msg message) { tasks_.push_back(Task<Msg>::message(std::move(message))); }

  bool empty() const { return tasks_.empty(); }
  std::size_t size() const { return tasks_.size(); }
  const std::vector<Task<Msg>>& tasks() const { return tasks_; }
  std::vector<Task<Msg>> take_tasks() { return std::exchange(tasks_, {}); }

 private:
  std::vector<Task<Msg>> tasks_;
};

// Appends a `Perform` task that runs `job` on a business worker.
template <class Msg, class F>
  requires std::is_invocable_r_v<Msg, F&>
void push_task(UpdateContext<Msg>& context, StaticText name, F&& job) {
  context.push(typename Task<Msg>::Perform{name, BusinessJob<Msg>(std::forward<F>(job))});
}

namespace task_detail {

template <class Msg>
void append_flattened(std::vector<Task<Msg>>& out, Task<Msg>&& task) {
  if (task.template is<typename Task<Msg>::None>()) return;
  if (auto* batch = task.template get_if<typename Task<Msg>::Batch>()) {
    auto children = std::move(batch->tasks);
    for (auto& child : children) append_flattened(out, std::move(child));
    return;
  }
  out.push_back(std::move(task));
}

}  // namespace task_detail

// Flattens the list into one task: `None` when nothing is left, the task itself
// when one is, otherwise a `Batch` that holds neither batches nor `None`.
template <class Msg>
Task<Msg> fold_tasks(std::vector<Task<Msg>> tasks) {
  std::vector<Task<Msg>> flat;
  flat.reserve(tasks.size());
  for (auto& task : tasks) task_detail::append_flattened(flat, std::move(task));
  if (flat.empty()) return Task<Msg>();
  if (flat.size() == 1) return std::move(flat.front());
  return Task<Msg>(typename Task<Msg>::Batch{std::move(flat)});
}

// True for `None` and for a batch of nothing but empty tasks.
template <class Msg>
bool is_empty_command(const Task<Msg>& task) {
  if (task.template is<typename Task<Msg>::None>()) return true;
  if (const auto* batch = task.template get_if<typename Task<Msg>::Batch>()) {
    return std::ranges::all_of(batch->tasks, [](const Task<Msg>& t) { return is_empty_command(t); });
  }
  return false;
}

// Whether the task tree lets the current view stand: false when it redraws or
// changes scale or size, true when its only view-affecting tasks are
// `KeepView`, nothing when it holds no view-affecting task.
template <class Msg>
std::optional<bool> task_tree_keeps_view(const Task<Msg>& task) {
  switch (task.kind()) {
    case TaskKind::Redraw:
    case TaskKind::SetUiScale:
    case TaskKind::ResizeWindow:
      return false;
    case TaskKind::KeepView:
      return true;
    case TaskKind::Batch: {
      std::optional<bool> answer;
      for (const auto& child : task.template get_if<typename Task<Msg>::Batch>()->tasks) {
        if (auto a = task_tree_keeps_view(child)) answer = answer ? (*answer && *a) : *a;
      }
      return answer;
    }
    default:
      return std::nullopt;
  }
}

namespace task_detail {

template <class Msg>
void take_within_budget(Task<Msg>&& task, std::vector<Task<Msg>>& source, std::vector<Task<Msg>>& destination,
                        std::size_t budget) {
  const std::size_t room = destination.size() < budget ? budget - destination.size() : 0;
  if (room == 0) {
    source.push_back(std::move(task));
    return;
  }
  if (task.template is<typename Task<Msg>::None>()) return;
  if (auto* batch = task.template get_if<typename Task<Msg>::Batch>()) {
    auto children = std::move(batch->tasks);
    for (auto& child : children) take_within_budget(std::move(child), source, destination, budget);
    return;
  }
  destination.push_back(std::move(task));
}

}  // namespace task_detail

// Takes at most `budget` leaf tasks (0 counts as 1) out of `source` into
// `destination`, which the caller runs by popping from its end: tasks run in
// the order they were queued, and what does not fit stays in `source`, in
// order, for the next drain.
template <class Msg>
void flatten_task_batches(std::vector<Task<Msg>>& source, std::vector<Task<Msg>>& destination, std::size_t budget) {
  budget = std::max<std::size_t>(budget, 1);
  const bool has_batch = std::ranges::any_of(source, [](const Task<Msg>& t) { return t.kind() == TaskKind::Batch; });
  if (!has_batch) {
    const std::size_t n = std::min(budget, source.size());
    for (std::size_t i = n; i > 0; --i) destination.push_back(std::move(source[i - 1]));
    source.erase(source.begin(), source.begin() + static_cast<std::ptrdiff_t>(n));
    return;
  }
  auto queued = std::exchange(source, {});
  for (auto& task : queued) task_detail::take_within_budget(std::move(task), source, destination, budget);
  std::ranges::reverse(destination);
}

}  // namespace corvane::application::runtime
