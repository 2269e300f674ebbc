// The framework's colours: one dark palette of 24 opaque colours with an
// orange accent family, eight blend factors and two small numbers, and the
// rule that turns a widget's style role, tone and interaction state into the
// colours it paints with.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

namespace corvane::gui::theme {

// Four bytes red, green, blue, alpha. Packed into a u32 the red byte is the
// lowest and alpha the highest (0xff303030 is opaque grey).
struct Rgba {
  std::uint8_t r = 0;
  std::uint8_t g = 0;
  std::uint8_t b = 0;
  std::uint8_t a = 0;

  constexpr std::uint32_t packed() const {
    return static_cast<std::uint32_t>(r) | (static_cast<std::uint32_t>(g) << 8) |
           (static_cast<std::uint32_t>(b) << 16) | (static_cast<std::uint32_t>(a) << 24);
  }
  static constexpr Rgba from_packed(std::uint32_t v) {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
            static_cast<std::uint8_t>(v >> 24)};
  }
  // An opaque colour from 0xRRGGBB.
  static constexpr Rgba rgb(std::uint32_t hex) {
    return {static_cast<std::uint8_t>(hex >> 16), static_cast<std::uint8_t>(hex >> 8), static_cast<std::uint8_t>(hex),
            255};
  }
  friend bool operator==(const Rgba&, const Rgba&) = default;
};

// Per channel, alpha included: round(a + (b - a) * f), halves away from zero,
// clamped to 0..255.
Rgba mix(Rgba a, Rgba b, float f);

enum class StyleRole : std::uint8_t { Flat = 0, Panel = 1, Filled = 2 };
enum class Tone : std::uint8_t { Neutral = 0, Accent = 1, Muted = 2, Warning = 3, Danger = 4 };

struct Theme {
  Rgba base;             // 0: frame background
  Rgba sunken;           // 1
  Rgba base_alt;         // 2
  Rgba track;            // 3
  Rgba base_dim;         // 4
  Rgba panel;            // 5
  Rgba raised;           // 6
  Rgba border;           // 7
  Rgba border_strong;    // 8
  Rgba scrollbar_thumb;  // 9
  Rgba border_flat;      // 10
  Rgba accent;           // 11
  Rgba accent_hover;     // 12
  Rgba danger;           // 13
  Rgba warning;          // 14
  Rgba accent_alt;       // 15
  Rgba accent_soft;      // 16
  Rgba grey_1;           // 17
  Rgba grey_2;           // 18
  Rgba muted;            // 19
  Rgba grey_3;           // 20
  Rgba text;             // 21
  Rgba text_muted;       // 22
  Rgba disabled_fill;    // 23

  float hover_tint = 0.0f;
  float highlight_tint = 0.0f;
  float factor_2 = 0.0f;
  float factor_3 = 0.0f;
  float factor_4 = 0.0f;
  float factor_5 = 0.0f;
  float factor_6 = 0.0f;
  float factor_7 = 0.0f;
  std::uint8_t byte_0 = 0;
  std::uint8_t byte_1 = 0;

  static constexpr std::size_t kColorCount = 24;
  // The palette colour at a fixed position 0..23 (the renderer side names
  // colours by position); positions beyond 23 give `base`.
  Rgba color(std::size_t position) const;
  // The eight factors in order.
  std::array<float, 8> factors() const;

  friend bool operator==(const Theme&, const Theme&) = default;
};

// The palette with the factors and bytes of `variant` (0, 1 or 2; larger
// values take the factors of 2).
Theme theme_palette_with_accent(std::uint8_t variant);
// Variant 1, what every window uses.
Theme default_theme();

// The six interaction bytes of a widget header that feed the style.
struct InteractionFlags {
  bool hovered = false;
  bool pressed = false;
  bool focused = false;
  bool selected = false;
  bool active = false;
  bool disabled = false;
};

struct WidgetStyle {
  Rgba fill;
  Rgba text;
  Rgba border;
  Rgba tone;
  friend bool operator==(const WidgetStyle&, const WidgetStyle&) = default;
};

// Neutral -> text, Accent -> accent, Muted -> muted, Warning -> warning,
// Danger -> danger; any other value counts as Neutral.
Rgba tone_color(const Theme& theme, std::uint8_t tone);

WidgetStyle resolve_widget_style(const Theme& theme, std::uint8_t role, std::uint8_t tone, InteractionFlags flags);

}  // namespace corvane::gui::theme
