// The instants of a window's start-up steps. The summary that reads them and
// its output are a later addition; until then a window only records its marks
// and hands them to a profile sink, which does nothing by default.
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

  bool summary_emitted = false;

 private:
  static std::size_t index(StartupMark m) { return static_cast<std::size_t>(m); }
  std::array<std::optional<Instant>, kStartupMarkCount> marks_{};
};

// Receives a window's profile at its first present and at its end.
class ProfileSink {
 public:
  virtual ~ProfileSink() = default;
  virtual void first_present(const StartupProfile&) {}
  // The window ends; `presented` says whether a frame was ever presented.
  virtual void window_ended(const StartupProfile&, bool /*presented*/) {}
};

// The sink used until the profile's summary is built.
inline std::shared_ptr<ProfileSink> quiet_profile_sink() { return std::make_shared<ProfileSink>(); }

}  // namespace corvane::gui_runtime::native_plume::startup
