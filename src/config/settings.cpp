/*
 * Gives the exact text of each settings enumeration value, plus the default settings record and a
 * copy of a configuration's settings.
 */
#include "config/settings.h"

namespace ombrel::config {

// Each enumerator has its own case. The trailing return covers only a value outside the
// enumerators, which falls back to "mint".
std::string_view written_form(DropTargetColor value) {
  switch (value) {
    case DropTargetColor::mint: return "mint";
    case DropTargetColor::ice: return "ice";
    case DropTargetColor::copper: return "copper";
    case DropTargetColor::fog: return "fog";
    case DropTargetColor::amber: return "amber";
    case DropTargetColor::rose: return "rose";
    case DropTargetColor::spruce: return "spruce";
    case DropTargetColor::clay: return "clay";
  }
  return "mint";
}

// Any value other than nightly is written as "stable".
std::string_view written_form(UpdateChannel value) {
  return value == UpdateChannel::nightly ? "nightly" : "stable";
}

std::string_view written_form(AudioWriteSampleFormat value) {
  switch (value) {
    case AudioWriteSampleFormat::pcm16: return "pcm16";
    case AudioWriteSampleFormat::pcm24: return "pcm24";
    case AudioWriteSampleFormat::float32: return "float32";
  }
  return "float32";
}

// The enumeration has a single value, so the argument is ignored; the same holds for the dither
// below.
std::string_view written_form(AudioWriteChannelBehavior) { return "preserve-mono-stereo"; }

std::string_view written_form(AudioWriteDither) { return "none"; }

std::string_view written_form(WaveformChannelView value) {
  return value == WaveformChannelView::SplitStereo ? "SplitStereo" : "Mono";
}

std::string_view written_form(TooltipMode value) {
  switch (value) {
    case TooltipMode::Off: return "Off";
    case TooltipMode::Regular: return "Regular";
    case TooltipMode::Extended: return "Extended";
  }
  return "Regular";
}

// The defaults come from the member initializers in settings.h, for example a volume of 1.0 and a
// queue capacity of 256.
AppSettings default_app_settings() { return AppSettings{}; }

// Copies the AppSettings value member by member, leaving the sources out.
AppSettings clone_settings(const AppConfig& config) { return config.settings; }

}  // namespace ombrel::config
