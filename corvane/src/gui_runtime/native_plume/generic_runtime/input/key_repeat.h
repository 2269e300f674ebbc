// Auto-repeat of held keys. GDK marks no press as a repeat: a repeat is a
// press of a key code that is already held. Only ArrowUp and ArrowDown
// repeat, at most one accepted repeat per 45 ms; every other held key gives
// one press.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <unordered_set>

#include "gui_runtime/native_plume/generic_runtime/input/keys.h"

namespace corvane::gui_runtime::native_plume::generic_runtime::input {

using InputClock = std::chrono::steady_clock;
using InputInstant = InputClock::time_point;

inline constexpr std::chrono::milliseconds kArrowRepeatInterval{45};

// The hardware key codes held down in a window.
class HeldKeys {
 public:
  // True when the press is a repeat (the code was held already).
  bool press(std::uint32_t keycode) { return !held_.insert(keycode).second; }
  void release(std::uint32_t keycode) { held_.erase(keycode); }
  // The window lost the keyboard: releases it will never see must not make
  // the next press a repeat.
  void clear() { held_.clear(); }
  bool empty() const { return held_.empty(); }

 private:
  std::unordered_set<std::uint32_t> held_;
};

// Whether a press of `key` goes on; keeps the instant of the last accepted
// arrow repeat in `last_repeat`.
bool accept_key_repeat(Key key, bool repeat, std::optional<InputInstant>& last_repeat, InputInstant now);

}  // namespace corvane::gui_runtime::native_plume::generic_runtime::input
