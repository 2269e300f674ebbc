#include "gui/element/svg.h"

#include <atomic>

namespace corvane::gui::element {

namespace {
std::atomic<SvgParser> g_parser{nullptr};
}

void install_svg_parser(SvgParser parser) { g_parser.store(parser, std::memory_order_release); }

SvgParser installed_svg_parser() { return g_parser.load(std::memory_order_acquire); }

std::optional<SharedSvgDocument> parse_svg_icon(std::string_view text) {
  // No document has an empty text; asking the parser would only cost time.
  if (text.empty()) return std::nullopt;
  const SvgParser parser = installed_svg_parser();
  if (parser == nullptr) return std::nullopt;
  auto parsed = parser(text);
  if (!parsed || *parsed == nullptr) return std::nullopt;
  return std::move(*parsed);
}

}  // namespace corvane::gui::element
