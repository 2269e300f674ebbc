// The lists of the audio settings window: hosts, the devices of a host and the
// sample rates of a device, read from the back end on every call without
// opening a stream.
#pragma once

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

#include "audio/host/host.h"
#include "audio/output/stream.h"

namespace ombrel::audio::output {

struct OutputHostEntry {
  std::string id;
  std::string label;
  bool is_default = false;
  friend bool operator==(const OutputHostEntry&, const OutputHostEntry&) = default;
};

struct OutputDeviceEntry {
  std::string host;
  std::string name;
  bool is_default = false;
  friend bool operator==(const OutputDeviceEntry&, const OutputDeviceEntry&) = default;
};

inline constexpr const char* kSystemDefaultName = "System default";

// "ALSA", "JACK", "WASAPI", ...; an id outside the table in capitals.
std::string host_display_label(std::string_view id);

// Hosts that can be opened, in the back end's order; never fails.
std::vector<OutputHostEntry> list_output_hosts(host::AudioBackend& backend);
std::expected<std::vector<OutputDeviceEntry>, AudioOutputError> list_output_devices(host::AudioBackend& backend,
                                                                                    const std::string& host_id);
// Ascending, without duplicates.
std::expected<std::vector<std::uint32_t>, AudioOutputError> list_output_sample_rates(host::AudioBackend& backend,
                                                                                     const std::string& host_id,
                                                                                     const std::string& device_name);

// The same on the PortAudio back end.
std::vector<OutputHostEntry> list_output_hosts();
std::expected<std::vector<OutputDeviceEntry>, AudioOutputError> list_output_devices(const std::string& host_id);
std::expected<std::vector<std::uint32_t>, AudioOutputError> list_output_sample_rates(const std::string& host_id,
                                                                                     const std::string& device_name);

}  // namespace ombrel::audio::output
