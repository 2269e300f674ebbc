#include "audio/host/portaudio_library.h"

#include <dlfcn.h>

namespace ombrel::audio::host::portaudio {

const Library& linked_library() {
  static const Library library = [] {
    Library l;
#define OMBREL_PORTAUDIO_LINKED(name) l.name = &::name;
    OMBREL_PORTAUDIO_ENTRY_POINTS(OMBREL_PORTAUDIO_LINKED)
    OMBREL_PORTAUDIO_DEPENDENCY_ENTRY_POINTS(OMBREL_PORTAUDIO_LINKED)
#undef OMBREL_PORTAUDIO_LINKED
    return l;
  }();
  return library;
}

std::expected<Library, std::string> load_fresh_library() {
  // The same file as the linked copy, found through one of its symbols.
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&::Pa_Initialize), &info) == 0 || info.dli_fname == nullptr)
    return std::unexpected("the PortAudio library's file could not be found");
  void* handle = dlmopen(LM_ID_NEWLM, info.dli_fname, RTLD_NOW | RTLD_LOCAL);
  if (handle == nullptr) {
    const char* why = dlerror();
    return std::unexpected(why ? std::string(why) : std::string("the PortAudio library could not be loaded again"));
  }
  Library l;
  // A symbol looked up through the handle is searched in the library and in
  // the copies of its dependencies loaded with it.
#define OMBREL_PORTAUDIO_REQUIRED(name)                                                   \
  l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, #name));                      \
  if (l.name == nullptr) return std::unexpected("the PortAudio library lacks " #name);
#define OMBREL_PORTAUDIO_OPTIONAL(name) l.name = reinterpret_cast<decltype(l.name)>(dlsym(handle, #name));
  OMBREL_PORTAUDIO_ENTRY_POINTS(OMBREL_PORTAUDIO_REQUIRED)
  OMBREL_PORTAUDIO_DEPENDENCY_ENTRY_POINTS(OMBREL_PORTAUDIO_OPTIONAL)
#undef OMBREL_PORTAUDIO_REQUIRED
#undef OMBREL_PORTAUDIO_OPTIONAL
  return l;
}

}  // namespace ombrel::audio::host::portaudio
