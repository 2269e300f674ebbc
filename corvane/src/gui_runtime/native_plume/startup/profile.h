// The instants of a window's start-up steps, and the sink a window hands them
// to at its first present and at its end (summary.h has the one that logs
// the start-up summary; by default nothing is done).
#pragma once

#include <array>
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>

namespace corvane::gui_runtime::native_plume::startup {

enum class StartupMark : std::uint8_t {
  WindowCreationStarted = 0,
  WindowCreated,
  WindowRevealed,
  KilnSurfaceCreated,
  KilnDeviceReady,
  SurfaceReady,
  RendererBuildStarted,
  RendererReady,
  FirstSceneReady,
  FirstRedrawStarted,
  FirstPresent,
  DeferredModelRefresh,
};
inline constexpr std::size_t kStartupMarkCount = 12;

class StartupProfile {
 public:
  using Instant = std::chrono::steady_clock::time_point;

  // Overwritten every time its step runs.
  void mark(StartupMark which, Instant at) { marks_[index(which)] = at; }
  // Kept from the first time.
  void mark_first(StartupMark which, Instant at) {
    if (!marks_[index(which)]) marks_[index(which)] = at;
  }
  std::optional<Instant> get(StartupMark which) const { return marks_[index(which)]; }

  // Whether the summary line goes to standard error too, read from
  // CORVANE_NATIVE_STARTUP_PROFILE when the window record is made.
  bool enabled = false;
  bool summary_emitted = false;

 private:
  static std::size_t index(StartupMark m) { return static_cast<std::size_t>(m); }
  std::array<std::optional<Instant>, kStartupMarkCount> marks_{};
};

// Receives a window's profile at its first present and at its end.
class ProfileSink {
 public:
  virtual ~ProfileSink() = default;
  virtual void first_present(StartupProfile&) {}
  // The window ends; `presented` says whether a frame was ever presented.
  virtual void window_ended(StartupProfile&, bool /*presented*/) {}
};

// The sink used until the profile's summary is built.
inline std::shared_ptr<ProfileSink> quiet_profile_sink() { return std::make_shared<ProfileSink>(); }

}  // namespace corvane::gui_runtime::native_plume::startup
