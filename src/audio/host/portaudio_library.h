// One copy of the PortAudio library, called through a table of its entry
// points: the copy the program is linked with, or a fresh copy of the same
// file loaded into a link-map namespace of its own, with its own copies of
// JACK's and ALSA's libraries.
//
// A fresh copy is how the output comes back after its audio server died.
// Once a JACK server is gone, PortAudio 19.6 blocks for good in closing,
// aborting or shutting down a stream that played on it, and it reads the
// system's devices only when it is initialised; so a copy that holds such a
// stream is left as it is, with its stuck threads, and never called again,
// and a fresh copy is initialised in its place.
#pragma once

#include <alsa/asoundlib.h>
#include <jack/jack.h>
#include <pa_jack.h>
#include <portaudio.h>

#include <expected>
#include <string>

namespace ombrel::audio::host::portaudio {

// Entry points of libportaudio itself.
#define OMBREL_PORTAUDIO_ENTRY_POINTS(X) \
  X(Pa_Initialize)                       \
  X(Pa_Terminate)                        \
  X(Pa_GetErrorText)                     \
  X(Pa_GetLastHostErrorInfo)             \
  X(Pa_GetHostApiCount)                  \
  X(Pa_GetHostApiInfo)                   \
  X(Pa_GetDefaultHostApi)                \
  X(Pa_HostApiTypeIdToHostApiIndex)      \
  X(Pa_HostApiDeviceIndexToDeviceIndex)  \
  X(Pa_GetDeviceInfo)                    \
  X(Pa_IsFormatSupported)                \
  X(Pa_OpenStream)                       \
  X(Pa_SetStreamFinishedCallback)        \
  X(Pa_StartStream)                      \
  X(Pa_IsStreamActive)                   \
  X(Pa_CloseStream)                      \
  X(PaJack_SetClientName)                \
  X(PaJack_GetClientName)

// Message handlers of the libraries PortAudio loads with it; a copy that
// lacks one is left with its default.
#define OMBREL_PORTAUDIO_DEPENDENCY_ENTRY_POINTS(X) \
  X(snd_lib_error_set_handler)                      \
  X(jack_set_error_function)                        \
  X(jack_set_info_function)

struct Library {
#define OMBREL_PORTAUDIO_MEMBER(name) decltype(&::name) name = nullptr;
  OMBREL_PORTAUDIO_ENTRY_POINTS(OMBREL_PORTAUDIO_MEMBER)
  OMBREL_PORTAUDIO_DEPENDENCY_ENTRY_POINTS(OMBREL_PORTAUDIO_MEMBER)
#undef OMBREL_PORTAUDIO_MEMBER
};

// The copy the program is linked with.
const Library& linked_library();

// Loads the linked library's file afresh into a namespace of its own. The
// copy is never unloaded. Fails when the system allows no further namespace
// (glibc keeps a small, fixed number of them), with the loader's words.
std::expected<Library, std::string> load_fresh_library();

}  // namespace ombrel::audio::host::portaudio
