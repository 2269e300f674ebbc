// Shared helpers for the layout engine tests: a pass context over a fresh
// engine, and short builders for placements and container layouts.
#pragma once

#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string_view>
#include <vector>

#include "gui/layout_core/engine/engine.h"

namespace layout_test {

using namespace corvane::gui::layout_core;
using namespace corvane::gui::layout_core::engine;

inline constexpr float kInf = std::numeric_limits<float>::infinity();
inline const float kNaN = std::numeric_limits<float>::quiet_NaN();

// A pass over its own engine, offsets and output, for calling single steps.
struct PassFixture {
  LayoutEngine engine;
  ScrollOffsets offsets;
  LayoutOutput output;
  LayoutPass pass{engine, offsets, output, nullptr, LayoutOptions{}};

  std::vector<std::string_view> messages() const {
    std::vector<std::string_view> out;
    for (const auto& w : output.warnings) out.push_back(w.message);
    return out;
  }
  std::size_t count(std::string_view message) const {
    std::size_t n = 0;
    for (const auto& w : output.warnings) n += w.message == message ? 1 : 0;
    return n;
  }
};

inline ChildPlacement place(MainLength main, CrossLength cross = CrossLength::fill()) {
  ChildPlacement p;
  p.main = main;
  p.cross = cross;
  return p;
}

inline ContainerLayout container(ContainerKind kind, float spacing = 0.0f) {
  ContainerLayout l;
  l.kind = kind;
  l.spacing = spacing;
  return l;
}

inline std::size_t count_code(const LayoutOutput& out, LayoutWarningCode code) {
  std::size_t n = 0;
  for (const auto& w : out.warnings) n += w.code == code ? 1 : 0;
  return n;
}

inline std::size_t count_message(const LayoutOutput& out, std::string_view message) {
  std::size_t n = 0;
  for (const auto& w : out.warnings) n += w.message == message ? 1 : 0;
  return n;
}

inline std::uint32_t bits_of(float v) { return std::bit_cast<std::uint32_t>(v); }

inline Rect rect_of(const LayoutOutput& out, std::uint64_t id) {
  const Rect* r = out.rect_of(id);
  EXPECT_NE(r, nullptr) << "no rect for node " << id;
  return r ? *r : Rect{kNaN, kNaN, kNaN, kNaN};
}

// A virtualized vertical scroll container (id `scroll_id`) around a Column
// (id `column_id`) of rows with ids first_row_id, first_row_id + 1, ...
// `row_height(i)` gives each row's fixed height.
template <class RowHeight>
LayoutTree virtual_column(std::uint64_t scroll_id, std::uint64_t column_id, std::uint64_t first_row_id,
                          std::size_t rows, RowHeight row_height, float overscan = 0.0f, bool virtualized = true,
                          float spacing = 0.0f) {
  LayoutTreeBuilder b;
  b.reserve(rows + 2, 2);
  ContainerLayout scroll = container(ContainerKind::Scroll);
  scroll.overflow = OverflowPolicy::Scroll;
  if (virtualized) scroll.virtualization = VirtualizationConfig{overscan, true, VirtualizationAxis::Vertical};
  b.begin_container(scroll_id, scroll);
  b.begin_container(column_id, container(ContainerKind::Column, spacing));
  for (std::size_t i = 0; i < rows; ++i) {
    b.leaf(first_row_id + i, Size{10.0f, 10.0f}, place(MainLength::fixed(row_height(i))));
  }
  b.end_container();
  b.end_container();
  return b.finish();
}

}  // namespace layout_test
