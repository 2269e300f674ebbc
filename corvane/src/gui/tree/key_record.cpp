/*
 * Answers queries over a KeyRecord and holds the thread-local pointer that switches recording on.
 * ScopedKeyRecording saves the current pointer and restores it on destruction, so nested scopes
 * behave as a stack. key_rect chains find with the layout output's rect_of.
 */
#include "gui/tree/key_record.h"

#include <algorithm>
#include <utility>

#include "gui/tree/conversion.h"

namespace corvane::gui::tree {

namespace {
thread_local KeyRecord* t_record = nullptr;
}  // namespace

// Counts matches down in pre-order: with keys a, b, a, the call find("a", 1) skips the first match
// and returns the third entry's id. Too few matches, or an empty record, gives none.
std::optional<NodeId> KeyRecord::find(std::string_view key, std::size_t occurrence) const {
  for (const KeyRecordEntry& e : entries) {
    if (e.key != key) continue;
    if (occurrence == 0) return e.id;
    --occurrence;
  }
  return std::nullopt;
}

std::size_t KeyRecord::count(std::string_view key) const {
  return static_cast<std::size_t>(
      std::count_if(entries.begin(), entries.end(), [&](const KeyRecordEntry& e) { return e.key == key; }));
}

std::vector<KeyRecordEntry> KeyRecord::with_prefix(std::string_view prefix) const {
  std::vector<KeyRecordEntry> out;
  for (const KeyRecordEntry& e : entries)
    if (std::string_view(e.key).starts_with(prefix)) out.push_back(e);
  return out;
}

// Scopes must end in the reverse order of their creation, or a stale pointer would be restored.
ScopedKeyRecording::ScopedKeyRecording(KeyRecord& record) : previous_(t_record) { t_record = &record; }
ScopedKeyRecording::~ScopedKeyRecording() { t_record = previous_; }

KeyRecord* active_key_record() { return t_record; }

ViewNode build_element_tree_recorded(element::Element&& root, KeyRecord& record) {
  // The scope lives until the return, so recording covers exactly this one build.
  ScopedKeyRecording scope(record);
  return build_element_tree(std::move(root));
}

std::optional<layout_core::Rect> key_rect(const KeyRecord& record, const layout_core::engine::LayoutOutput& layout,
                                          std::string_view key, std::size_t occurrence) {
  const std::optional<NodeId> id = record.find(key, occurrence);
  if (!id) return std::nullopt;
  const layout_core::Rect* rect = layout.rect_of(*id);
  // A recorded id with no rect means the element was not laid out.
  if (rect == nullptr) return std::nullopt;
  return *rect;
}

}  // namespace corvane::gui::tree
