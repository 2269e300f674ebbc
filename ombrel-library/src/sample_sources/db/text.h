// Unicode text rules of the source database: White_Space splitting and
// trimming, and lower-casing by the Unicode mappings.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace ombrel_library::sample_sources::db {

// The Unicode White_Space property.
bool is_unicode_white_space(long code_point);

// The text without leading and trailing White_Space.
std::string_view trim_unicode_white_space(std::string_view text);

// The non-empty pieces between runs of White_Space.
std::vector<std::string_view> split_unicode_white_space(std::string_view text);

// Every code point lowered by its Unicode lower-case mapping. Ill-formed
// bytes are kept as they are.
std::string unicode_lowercase(std::string_view text);

}  // namespace ombrel_library::sample_sources::db
