/*
 * Holds the single dark palette and turns a widget's role, tone and interaction flags into its
 * fill, text, border and tone colours. theme_palette_with_accent fills all 24 colours the same way
 * for every variant; only the eight factors and the two bytes depend on the variant. Colours are
 * reached either by field or by position through a member-pointer table. Blends go through mix,
 * which rounds and clamps each channel, so NaN or out-of-range factors still give valid bytes.
 */
#include "gui/theme/theme.h"

#include <algorithm>
#include <cmath>

namespace corvane::gui::theme {

namespace {

// Rounds before clamping, so 254.6 gives 255 and -0.4 gives 0.
std::uint8_t channel(float v) {
  const float r = std::round(v);
  if (!(r >= 0.0f)) return 0;  // also NaN
  if (r >= 255.0f) return 255;
  return static_cast<std::uint8_t>(r);
}

std::uint8_t mix_channel(std::uint8_t a, std::uint8_t b, float f) {
  const float fa = static_cast<float>(a);
  const float fb = static_cast<float>(b);
  return channel(fa + (fb - fa) * f);
}

// Member pointers in the order of the header's position comments, so color(i) reads the field
// numbered i there.
constexpr Rgba Theme::* kPositions[Theme::kColorCount] = {
    &Theme::base,          &Theme::sunken,      &Theme::base_alt,        &Theme::track,
    &Theme::base_dim,      &Theme::panel,       &Theme::raised,          &Theme::border,
    &Theme::border_strong, &Theme::scrollbar_thumb, &Theme::border_flat, &Theme::accent,
    &Theme::accent_hover,  &Theme::danger,      &Theme::warning,         &Theme::accent_alt,
    &Theme::accent_soft,   &Theme::grey_1,      &Theme::grey_2,          &Theme::muted,
    &Theme::grey_3,        &Theme::text,        &Theme::text_muted,      &Theme::disabled_fill,
};

struct VariantFactors {
  float values[8];
};

// One row per variant, indexed by the clamped variant; each row's eight values go to the factor
// fields in declaration order, hover_tint first.
constexpr VariantFactors kFactors[3] = {
    {{0.10f, 0.16f, 0.10f, 0.20f, 2.2f, 1.0f, 0.06f, 0.03f}},
    {{0.12f, 0.20f, 0.12f, 0.24f, 2.6f, 1.2f, 0.08f, 0.04f}},
    {{0.12f, 0.20f, 0.13f, 0.25f, 2.8f, 1.2f, 0.08f, 0.04f}},
};

// The negated comparison sends NaN to 0 as well as negative values.
float clamp01(float v) {
  if (!(v >= 0.0f)) return 0.0f;
  return v > 1.0f ? 1.0f : v;
}

}  // namespace

Rgba mix(Rgba a, Rgba b, float f) {
  return {mix_channel(a.r, b.r, f), mix_channel(a.g, b.g, f), mix_channel(a.b, b.b, f), mix_channel(a.a, b.a, f)};
}

// Positions past the table fall back to base instead of reading out of bounds.
Rgba Theme::color(std::size_t position) const {
  if (position >= kColorCount) return base;
  return this->*kPositions[position];
}

std::array<float, 8> Theme::factors() const {
  return {hover_tint, highlight_tint, factor_2, factor_3, factor_4, factor_5, factor_6, factor_7};
}

Theme theme_palette_with_accent(std::uint8_t variant) {
  Theme t;
  t.base = Rgba::rgb(0x181818);
  t.sunken = Rgba::rgb(0x111111);
  t.base_alt = Rgba::rgb(0x181818);
  t.track = Rgba::rgb(0x202020);
  t.base_dim = Rgba::rgb(0x171717);
  t.panel = Rgba::rgb(0x232323);
  t.raised = Rgba::rgb(0x2f2f2f);
  t.border = Rgba::rgb(0x363636);
  t.border_strong = Rgba::rgb(0x585858);
  t.scrollbar_thumb = Rgba::rgb(0x444444);
  t.border_flat = Rgba::rgb(0x282828);
  t.accent = Rgba::rgb(0xf6523a);
  t.accent_hover = Rgba::rgb(0xff7752);
  t.danger = Rgba::rgb(0xff5234);
  t.warning = Rgba::rgb(0xffa052);
  t.accent_alt = Rgba::rgb(0xff5e3e);
  t.accent_soft = Rgba::rgb(0xff8f6c);
  t.grey_1 = Rgba::rgb(0x828282);
  t.grey_2 = Rgba::rgb(0x666666);
  t.muted = Rgba::rgb(0x8e8e8e);
  t.grey_3 = Rgba::rgb(0x707070);
  t.text = Rgba::rgb(0xeeeeee);
  t.text_muted = Rgba::rgb(0x919191);
  t.disabled_fill = Rgba::rgb(0x242424);

  // Only three factor rows exist; a larger variant must not read past them.
  const VariantFactors& f = kFactors[std::min<std::uint8_t>(variant, 2)];
  t.hover_tint = f.values[0];
  t.highlight_tint = f.values[1];
  t.factor_2 = f.values[2];
  t.factor_3 = f.values[3];
  t.factor_4 = f.values[4];
  t.factor_5 = f.values[5];
  t.factor_6 = f.values[6];
  t.factor_7 = f.values[7];
  // Worked for variant 1: 8 | 164 gives 172, and 8 + 180 gives byte_1 = 188.
  t.byte_0 = static_cast<std::uint8_t>((variant * 8) | 164);
  t.byte_1 = static_cast<std::uint8_t>(variant * 8 + 180);
  return t;
}

Theme default_theme() { return theme_palette_with_accent(1); }

Rgba tone_color(const Theme& theme, std::uint8_t tone) {
  switch (static_cast<Tone>(tone)) {
    case Tone::Accent: return theme.accent;
    case Tone::Muted: return theme.muted;
    case Tone::Warning: return theme.warning;
    case Tone::Danger: return theme.danger;
    case Tone::Neutral:
    default: return theme.text;
  }
}

WidgetStyle resolve_widget_style(const Theme& theme, std::uint8_t role, std::uint8_t tone, InteractionFlags flags) {
  const Rgba c = tone_color(theme, tone);
  // Disabled overrides every other flag: fixed disabled colours, with only the tone colour still
  // following `tone`.
  if (flags.disabled) return {theme.disabled_fill, theme.text_muted, theme.border_flat, c};

  const bool flat = role == static_cast<std::uint8_t>(StyleRole::Flat);
  const bool filled = role == static_cast<std::uint8_t>(StyleRole::Filled);
  const bool panel = role == static_cast<std::uint8_t>(StyleRole::Panel);
  const bool neutral = tone == static_cast<std::uint8_t>(Tone::Neutral);
  const bool engaged = flags.pressed || flags.active || flags.selected;

  Rgba fill;
  // A Filled element with a non-Neutral tone keeps its tone colour even when engaged; an engaged
  // element whose tone colour equals the text colour (Neutral or an unknown tone) is filled with
  // raised instead of text.
  if (filled && !neutral) {
    fill = c;
  } else if (engaged) {
    fill = c == theme.text ? theme.raised : c;
  } else if (filled) {
    fill = theme.raised;
  } else if (panel) {
    fill = theme.panel;
  } else {
    // Flat and unknown roles: sunken for Neutral, otherwise a blend 45% of the way from panel to
    // raised.
    fill = neutral ? theme.sunken : mix(theme.panel, theme.raised, 0.45f);
  }

  // Pressed darkens 18% toward sunken and takes precedence over hover.
  if (flags.pressed) {
    fill = mix(fill, theme.sunken, 0.18f);
  } else if (flags.hovered) {
    // Example: a hovered Filled Accent widget in the default theme gets mix(accent, raised, 0.20),
    // the clamped highlight_tint of variant 1.
    fill = mix(fill, theme.raised, clamp01(flat ? theme.hover_tint : theme.highlight_tint));
  }

  Rgba text;
  if (filled) {
    // Filled Warning is the only filled case with dark (sunken) text.
    text = tone == static_cast<std::uint8_t>(Tone::Warning) ? theme.sunken : theme.text;
  } else if (engaged) {
    text = theme.text;
  } else if (flat && neutral) {
    text = theme.text_muted;
  } else if (neutral) {
    text = theme.text;
  } else {
    text = c;
  }

  Rgba border;
  // Focus wins over hover and press; the hover border blends border_strong toward the tone colour
  // by hover_tint.
  if (flags.focused) {
    border = theme.border_strong;
  } else if (flags.hovered || flags.pressed) {
    border = mix(theme.border_strong, c, theme.hover_tint);
  } else {
    border = flat ? theme.border_flat : theme.border;
  }

  return {fill, text, border, c};
}

}  // namespace corvane::gui::theme
