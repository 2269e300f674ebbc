// The seam between icon parsing in the framework core and the SVG library of
// the native layer. The core only learns whether a text parsed and hands the
// parsed document on, opaque and shared, to the renderer.
#pragma once

#include <expected>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace corvane::gui::element {

// A parsed SVG document. The native layer derives its own document type from
// this and reads it back when drawing; the core never looks inside.
class SvgDocument {
 public:
  virtual ~SvgDocument() = default;
  // The document's own size in user units (what an icon is scaled from).
  virtual float width() const = 0;
  virtual float height() const = 0;
};

using SharedSvgDocument = std::shared_ptr<const SvgDocument>;

// Parses SVG text with default options: a document or the parser's error text.
using SvgParser = std::expected<SharedSvgDocument, std::string> (*)(std::string_view text);

// Installs the process's SVG parser (the native layer does this once before
// any view is built); a null parser uninstalls it.
void install_svg_parser(SvgParser parser);
SvgParser installed_svg_parser();

// The shared document of `text`, or none when the text is not valid SVG (the
// error text is discarded) or no parser is installed.
std::optional<SharedSvgDocument> parse_svg_icon(std::string_view text);

}  // namespace corvane::gui::element
