/*
 * Maps each OutputSampleFormat to its short display name and to the number of bytes one sample
 * takes in a callback buffer. Every enumerator has a case in both switches.
 */
#include "audio/host/host.h"

namespace ombrel::audio::host {

std::string_view sample_format_name(OutputSampleFormat format) {
  switch (format) {
    case OutputSampleFormat::I8: return "I8";
    case OutputSampleFormat::I16: return "I16";
    case OutputSampleFormat::I24: return "I24";
    case OutputSampleFormat::I32: return "I32";
    case OutputSampleFormat::I64: return "I64";
    case OutputSampleFormat::U8: return "U8";
    case OutputSampleFormat::U16: return "U16";
    case OutputSampleFormat::U24: return "U24";
    case OutputSampleFormat::U32: return "U32";
    case OutputSampleFormat::U64: return "U64";
    case OutputSampleFormat::F32: return "F32";
    case OutputSampleFormat::F64: return "F64";
  }
  // Reached only for a value outside the enumerators, for example one cast from an out-of-range
  // integer.
  return "?";
}

std::size_t sample_format_size(OutputSampleFormat format) {
  switch (format) {
    case OutputSampleFormat::I8:
    case OutputSampleFormat::U8: return 1;
    case OutputSampleFormat::I16:
    case OutputSampleFormat::U16: return 2;
    case OutputSampleFormat::I24:
    case OutputSampleFormat::U24:
    case OutputSampleFormat::I32:
    case OutputSampleFormat::U32:
    case OutputSampleFormat::F32: return 4;
    case OutputSampleFormat::I64:
    case OutputSampleFormat::U64:
    case OutputSampleFormat::F64: return 8;
  }
  // Values outside the enumerators get 4 bytes, the same size as F32.
  return 4;
}

}  // namespace ombrel::audio::host
