// Thread names. The kernel keeps at most 15 bytes of a thread's name and every
// new thread inherits its creator's, so neither tells reports which thread
// this is: the full name the program gave a thread is recorded here instead.
#pragma once

#include <string>
#include <string_view>

namespace support {

// Names the calling thread: `name` is recorded in full (up to 127 bytes, cut
// at a character boundary) and the kernel gets `kernel_name`, or `name` cut to
// 15 bytes when that is empty.
void set_thread_name(std::string_view name, std::string_view kernel_name = {});

// The name recorded on the calling thread by `set_thread_name`; empty when the
// thread was never named. Reads a fixed buffer, so a signal handler may call it.
std::string_view recorded_thread_name();

// `name` cut to the kernel's 15 bytes without splitting a UTF-8 character.
std::string kernel_thread_name(std::string_view name);

}  // namespace support
