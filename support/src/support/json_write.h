// Compact JSON writing: strings with the escapes a JSON reader requires, for
// the small documents this program writes itself (no spaces, no line breaks).
#pragma once

#include <expected>
#include <string>
#include <string_view>

#include "support/json.h"

namespace support::json {

// Appends `text` as a JSON string: quotation mark, reverse solidus and the
// control characters U+0000..U+001F escaped (\b \f \n \r \t, else \u00XX),
// everything else as it is. Text that is not valid UTF-8 cannot be written:
// the error names it and nothing is appended.
std::expected<void, Error> append_string(std::string& out, std::string_view text);

}  // namespace support::json
