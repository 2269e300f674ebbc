/*
 * Records each thread's chosen name in a fixed thread-local buffer and gives the kernel a shorter
 * copy. Both cuts go through utf8_cut, so neither one ends inside a multibyte character.
 */
#include "support/thread_name.h"

#include <pthread.h>

#include <cstring>

namespace support {

namespace {

constexpr std::size_t kKernelThreadNameBytes = 15;
constexpr std::size_t kRecordedNameBytes = 127;

// Trivially constructed, so reading it needs no thread-local initialisation.
thread_local char t_name[kRecordedNameBytes + 1];
thread_local std::size_t t_name_size = 0;

// Backs up from the limit over continuation bytes so the cut lands on a character start. For
// example, with limit 15 and a two-byte character at bytes 14 and 15, byte 15 is a continuation
// byte and the cut becomes 14.
std::size_t utf8_cut(std::string_view text, std::size_t limit) {
  if (text.size() <= limit) return text.size();
  std::size_t cut = limit;
  while (cut > 0 && (static_cast<unsigned char>(text[cut]) & 0xC0) == 0x80) --cut;
  return cut;
}

}  // namespace

std::string kernel_thread_name(std::string_view name) {
  return std::string(name.substr(0, utf8_cut(name, kKernelThreadNameBytes)));
}

void set_thread_name(std::string_view name, std::string_view kernel_name) {
  const std::size_t size = utf8_cut(name, kRecordedNameBytes);
  std::memcpy(t_name, name.data(), size);
  t_name[size] = '\0';
  t_name_size = size;
  const std::string kernel = kernel_thread_name(kernel_name.empty() ? name : kernel_name);
  pthread_setname_np(pthread_self(), kernel.c_str());
}

std::string_view recorded_thread_name() { return std::string_view(t_name, t_name_size); }

}  // namespace support
