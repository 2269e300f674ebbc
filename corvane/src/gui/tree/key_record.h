// The key record: while switched on, every conversion of an element tree on
// this thread writes down, in pre-order, the node id and the text id (key) of
// each element that has one. With the layout output of the converted tree a
// text id then gives its laid-out rectangle, which is how tests and driving
// code find an element without knowing how its id was derived.
//
// Off by default: a conversion then reads one thread-local pointer.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "gui/element/element.h"
#include "gui/layout_core/engine/output.h"
#include "gui/node_id.h"
#include "gui/tree/view_node.h"

namespace corvane::gui::tree {

struct KeyRecordEntry {
  NodeId id = 0;
  std::string key;
  friend bool operator==(const KeyRecordEntry&, const KeyRecordEntry&) = default;
};

struct KeyRecord {
  std::vector<KeyRecordEntry> entries;  // pre-order

  // The node id of the n-th element (from 0) keyed `key`, or none.
  std::optional<NodeId> find(std::string_view key, std::size_t occurrence = 0) const;
  std::size_t count(std::string_view key) const;
  // The keyed entries whose key starts with `prefix`, in order.
  std::vector<KeyRecordEntry> with_prefix(std::string_view prefix) const;
};

// Records into `record` every `build_element_tree` on the calling thread for
// as long as it lives; each build starts the record afresh, so it always
// describes the last tree built. Scopes nest: the inner one wins until it ends.
class ScopedKeyRecording {
 public:
  explicit ScopedKeyRecording(KeyRecord& record);
  ~ScopedKeyRecording();
  ScopedKeyRecording(const ScopedKeyRecording&) = delete;
  ScopedKeyRecording& operator=(const ScopedKeyRecording&) = delete;

 private:
  KeyRecord* previous_;
};

// The record the current thread writes to, or null when recording is off.
KeyRecord* active_key_record();

// One conversion, recorded into `record` (which is cleared first).
ViewNode build_element_tree_recorded(element::Element&& root, KeyRecord& record);

// The laid-out rectangle of the n-th element keyed `key`; none when no such
// element was recorded or it was not laid out.
std::optional<layout_core::Rect> key_rect(const KeyRecord& record, const layout_core::engine::LayoutOutput& layout,
                                          std::string_view key, std::size_t occurrence = 0);

}  // namespace corvane::gui::tree
