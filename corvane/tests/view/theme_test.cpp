// The theme's palette, factors and bytes per variant, and the style resolution
// of role, tone and interaction state.
#include <gtest/gtest.h>

#include "gui/theme/theme.h"

namespace {

using namespace corvane::gui::theme;

// Every variant must give the same 24 colours by position, so the variant changes only the factors
// and bytes checked in the next test. The named fields base, text and danger hold the same values
// as positions 0, 21 and 13.
TEST(Theme, PaletteByPosition) {
  // Packed with red in the lowest byte.
  const std::uint32_t expected[24] = {
      0xff181818, 0xff111111, 0xff181818, 0xff202020, 0xff171717, 0xff232323, 0xff2f2f2f, 0xff363636,
      0xff585858, 0xff444444, 0xff282828, 0xff3a52f6, 0xff5277ff, 0xff3452ff, 0xff52a0ff, 0xff3e5eff,
      0xff6c8fff, 0xff828282, 0xff666666, 0xff8e8e8e, 0xff707070, 0xffeeeeee, 0xff919191, 0xff242424,
  };
  for (std::uint8_t variant = 0; variant < 3; ++variant) {
    const Theme t = theme_palette_with_accent(variant);
    for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(t.color(i).packed(), expected[i]) << "position " << i;
  }
  const Theme t = default_theme();
  // The default accent is built channel by channel and must equal from_packed of its red-lowest
  // packing, checked at the end.
  EXPECT_EQ(t.accent, (Rgba{0xf6, 0x52, 0x3a, 255}));
  EXPECT_EQ(t.color(0), t.base);
  EXPECT_EQ(t.color(21), t.text);
  EXPECT_EQ(t.color(13), t.danger);
  EXPECT_EQ(Rgba::from_packed(0xff3a52f6u), t.accent);
}

// Each variant carries eight factors and two bytes. Variant 1 writes its bytes in hex, 0xac and
// 0xbc being 172 and 188, so byte_0 runs 164, 172, 180 and byte_1 runs 180, 188, 196 across the
// variants.
TEST(Theme, FactorsAndBytesByVariant) {
  struct Case {
    std::uint8_t variant;
    std::array<float, 8> factors;
    std::uint8_t byte_0, byte_1;
  };
  const Case cases[] = {
      {0, {0.10f, 0.16f, 0.10f, 0.20f, 2.2f, 1.0f, 0.06f, 0.03f}, 164, 180},
      {1, {0.12f, 0.20f, 0.12f, 0.24f, 2.6f, 1.2f, 0.08f, 0.04f}, 0xac, 0xbc},
      {2, {0.12f, 0.20f, 0.13f, 0.25f, 2.8f, 1.2f, 0.08f, 0.04f}, 180, 196},
  };
  for (const Case& c : cases) {
    const Theme t = theme_palette_with_accent(c.variant);
    EXPECT_EQ(t.factors(), c.factors) << int(c.variant);
    EXPECT_EQ(t.byte_0, c.byte_0) << int(c.variant);
    EXPECT_EQ(t.byte_1, c.byte_1) << int(c.variant);
  }
  // The default theme is exactly variant 1, so the style table below works from that variant.
  EXPECT_EQ(default_theme(), theme_palette_with_accent(1));
}

// mix moves each channel from the first colour toward the second by the factor, rounds half away
// from zero and clamps the result, not the factor, to 0..255. So 100 + (200 - 100) * 2 = 300 gives
// 255, 100 + 100 * -2 = -100 gives 0, and 0 + 255 * 0.5 = 127.5 gives 128.
TEST(Theme, MixRoundsHalfAwayAndClamps) {
  EXPECT_EQ(mix(Rgba{0, 0, 0, 0}, Rgba{255, 255, 255, 255}, 0.5f), (Rgba{128, 128, 128, 128}));
  EXPECT_EQ(mix(Rgba{10, 10, 10, 10}, Rgba{20, 20, 20, 20}, 0.45f), (Rgba{15, 15, 15, 15}));  // 14.5 -> 15
  EXPECT_EQ(mix(Rgba{100, 0, 0, 255}, Rgba{200, 0, 0, 255}, 2.0f), (Rgba{255, 0, 0, 255}));
  EXPECT_EQ(mix(Rgba{100, 0, 0, 255}, Rgba{200, 0, 0, 255}, -2.0f), (Rgba{0, 0, 0, 255}));
}

TEST(Theme, ResolveWidgetStyleTable) {
  const Theme t = default_theme();
  const std::uint8_t kFlat = 0, kPanel = 1, kFilled = 2;
  const std::uint8_t kNeutral = 0, kAccent = 1, kMuted = 2, kWarning = 3, kDanger = 4;
  // Default-constructed flags are all false, so each case sets only the states it names.
  InteractionFlags idle;
  InteractionFlags pressed;
  pressed.pressed = true;
  InteractionFlags hovered;
  hovered.hovered = true;
  InteractionFlags focused_hovered;
  focused_hovered.focused = focused_hovered.hovered = true;
  InteractionFlags pressed_hovered;
  pressed_hovered.pressed = pressed_hovered.hovered = true;
  // All six flags set at once. Both disabled cases expect the same fill, text and border even
  // though their role and tone differ.
  InteractionFlags disabled_everything{true, true, true, true, true, true};
  InteractionFlags selected;
  selected.selected = true;

  // The idle fill of a flat widget with a non-neutral tone, which differs from the flat neutral
  // fill at palette position 1.
  const Rgba g40{40, 40, 40, 255};
  // Filled Accent pressed: #f6523a 18 % toward #111111.
  const Rgba accent_pressed{205, 70, 51, 255};
  struct Case {
    const char* name;
    std::uint8_t role, tone;
    InteractionFlags flags;
    Rgba fill, text, border;
  };
  const Case cases[] = {
      {"flat neutral idle", kFlat, kNeutral, idle, Rgba::rgb(0x111111), Rgba::rgb(0x919191), Rgba::rgb(0x282828)},
      {"panel neutral idle", kPanel, kNeutral, idle, Rgba::rgb(0x232323), Rgba::rgb(0xeeeeee), Rgba::rgb(0x363636)},
      {"filled neutral idle", kFilled, kNeutral, idle, Rgba::rgb(0x2f2f2f), Rgba::rgb(0xeeeeee), Rgba::rgb(0x363636)},
      {"filled accent idle", kFilled, kAccent, idle, Rgba::rgb(0xf6523a), Rgba::rgb(0xeeeeee), Rgba::rgb(0x363636)},
      {"filled accent pressed", kFilled, kAccent, pressed, accent_pressed, Rgba::rgb(0xeeeeee),
       mix(Rgba::rgb(0x585858), Rgba::rgb(0xf6523a), 0.12f)},
      {"filled warning", kFilled, kWarning, idle, Rgba::rgb(0xffa052), Rgba::rgb(0x111111), Rgba::rgb(0x363636)},
      {"flat accent idle", kFlat, kAccent, idle, g40, Rgba::rgb(0xf6523a), Rgba::rgb(0x282828)},
      {"flat muted idle", kFlat, kMuted, idle, g40, Rgba::rgb(0x8e8e8e), Rgba::rgb(0x282828)},
      {"panel danger idle", kPanel, kDanger, idle, Rgba::rgb(0x232323), Rgba::rgb(0xff5234), Rgba::rgb(0x363636)},
      {"disabled flat", kFlat, kAccent, disabled_everything, Rgba::rgb(0x242424), Rgba::rgb(0x919191),
       Rgba::rgb(0x282828)},
      {"disabled filled", kFilled, kWarning, disabled_everything, Rgba::rgb(0x242424), Rgba::rgb(0x919191),
       Rgba::rgb(0x282828)},
      {"focused and hovered: focus border wins", kPanel, kNeutral, focused_hovered,
       mix(Rgba::rgb(0x232323), Rgba::rgb(0x2f2f2f), 0.20f), Rgba::rgb(0xeeeeee), Rgba::rgb(0x585858)},
      {"flat hovered uses the hover tint", kFlat, kNeutral, hovered, mix(Rgba::rgb(0x111111), Rgba::rgb(0x2f2f2f), 0.12f),
       Rgba::rgb(0x919191), mix(Rgba::rgb(0x585858), Rgba::rgb(0xeeeeee), 0.12f)},
      {"pressed and hovered: pressed tint only", kPanel, kNeutral, pressed_hovered,
       mix(Rgba::rgb(0x2f2f2f), Rgba::rgb(0x111111), 0.18f), Rgba::rgb(0xeeeeee),
       mix(Rgba::rgb(0x585858), Rgba::rgb(0xeeeeee), 0.12f)},
      {"selected neutral flat is raised with text", kFlat, kNeutral, selected, Rgba::rgb(0x2f2f2f),
       Rgba::rgb(0xeeeeee), Rgba::rgb(0x282828)},
      {"selected accent panel fills with the tone", kPanel, kAccent, selected, Rgba::rgb(0xf6523a),
       Rgba::rgb(0xeeeeee), Rgba::rgb(0x363636)},
  };
  // Each case resolves fill, text and border from the same theme. Tone is checked apart because it
  // must equal tone_color for the case's tone whatever the role or flags, disabled included.
  for (const Case& c : cases) {
    const WidgetStyle s = resolve_widget_style(t, c.role, c.tone, c.flags);
    EXPECT_EQ(s.fill, c.fill) << c.name;
    EXPECT_EQ(s.text, c.text) << c.name;
    EXPECT_EQ(s.border, c.border) << c.name;
    EXPECT_EQ(s.tone, tone_color(t, c.tone)) << c.name;
  }
  EXPECT_EQ(mix(Rgba::rgb(0xf6523a), Rgba::rgb(0x111111), 0.18f), accent_pressed);
}

}  // namespace
