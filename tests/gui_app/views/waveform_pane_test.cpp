// The waveform pane through the real conversion, layout engine and paint:
// its description, the scroll bar while zoomed, and the overlays over the
// canvas in their order.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "gui/layout_core/engine/engine.h"
#include "gui/paint/traversal.h"
#include "gui/theme/theme.h"
#include "gui/tree/conversion.h"
#include "gui/tree/layout_pass.h"
#include "runtime/controller/hit_order.h"
#include "gui_app/elements/mappers.h"
#include "gui_app/views/waveform_pane.h"
#include "gui_app/waveform/audio_file/gpu_signal.h"
#include "gui_app/widgets/status_widgets.h"
#include "gui_app/widgets/waveform_canvas.h"
#include "gui_runtime/native_plume/widgets/scroll_bar.h"
#include "widgets/primitives/label.h"

namespace ombrel::gui_app::views {
namespace {

namespace cw = corvane::gui::widget;
namespace ct = corvane::gui::tree;
namespace engine = corvane::gui::layout_core::engine;
namespace ctl = corvane::runtime::controller;
using corvane::gui::layout_core::Rect;
using corvane::widgets::primitives::Label;

// Builds an app with an empty waveform state. The channel's receiver is dropped when this returns;
// the tests read views, layout, paint and mapper results directly and never the channel.
GuiApp fresh_app() {
  auto [sender, receiver] = support::unbounded_channel<GuiMessage>();
  GuiApp app(std::move(sender));
  app.waveform = waveform::new_empty_waveform_state();
  return app;
}

// A generated tone of `frames` frames, loaded.
std::shared_ptr<const waveform::LoadedSample> tone(std::uint64_t channels, std::uint64_t frames,
                                                   std::uint32_t rate = 44100) {
  // Whatever the channel count, the signal handed on is this single mono buffer, one sample per
  // frame, so the described frame count is `frames`. It is a sine of amplitude 0.5 that advances
  // 0.142 radians per frame.
  std::vector<float> mono(frames);
  for (std::size_t i = 0; i < mono.size(); ++i) mono[i] = 0.5f * std::sin(static_cast<float>(i) * 0.142f);
  // The description row shows this path's file name, kick.wav, together with `rate`.
  return std::make_shared<waveform::LoadedSample>(waveform::audio_file::build_gpu_signal_summary(
      "/samples/kick.wav", std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>(44, 1)), rate,
      channels, std::move(mono)));
}

void load(GuiApp& app, std::shared_ptr<const waveform::LoadedSample> sample) {
  // Replaces the whole waveform state, so a view window must be set after this call, as the zoom
  // cases do.
  app.waveform = waveform::new_waveform_state(std::move(sample));
}

// The converted, laid-out and painted pane at 900 px wide.
corvane::gui::element::Element window_of(const GuiApp& app) {
  std::vector<corvane::gui::element::Element> children;
  // The pane is the column's only child, which is why Pane reads its root from children[0].
  children.push_back(waveform_pane_view(app));
  return corvane::gui::element::column(std::move(children), 0.0f);
}

// Builds the retained tree, lays it out in a 900 by 400 viewport and paints it, keeping each
// stage's result for the tests to inspect.
struct Pane {
  ct::ViewNode window;
  // This reference points into `window`. It is valid only because it is declared, and so
  // initialised, after `window`, so these two members must keep their order.
  const ct::ViewNode& root = window.container()->children[0].node;
  ct::RetainedLayout retained;
  engine::LayoutEngine layout_engine;
  engine::LayoutOutput output;
  corvane::gui::paint::PaintPlan plan;

  // Inside a column, as the root layout places it: the root itself takes
  // the whole viewport.
  explicit Pane(const GuiApp& app) : window(ct::build_element_tree(window_of(app))) {
    // Layout must run before painting, because painting reads the rectangles in `output`.
    retained = ct::layout_retained_tree(window);
    engine::layout_root(layout_engine, retained.tree.root(), Rect{0, 0, 900, 400}, {}, {}, output);
    corvane::gui::paint::paint_frame_display_list(window, output, corvane::gui::theme::theme_palette_with_accent(0), {},
                                                  plan);
  }
  // The rows in order are the title label, the description label, the canvas area, and then either
  // the scroll bar or an empty label.
  const std::vector<ct::ChildSlot>& rows() const { return root.container()->children; }
  const ct::ViewNode& canvas_area() const { return rows()[2].node; }
  // at() throws for a node without a rectangle, so a node that was never laid out fails the test
  // instead of yielding a default rectangle.
  Rect rect_of(const ct::ViewNode& n) const { return output.rects.at(n.id()); }
  template <class W>
  const W* widget_at(std::size_t row) const {
    // Null when the row is not a widget node; widget_cast then filters by type, returning null for
    // any other widget type.
    const auto* w = rows()[row].node.widget();
    return w ? cw::widget_cast<W>(*w->widget) : nullptr;
  }
};

TEST(MainWindowLayout, WaveformPaneDescriptionAndScrollBar) {
  struct Case {
    const char* name;
    std::uint64_t channels;
    std::uint64_t frames;
    // The window as a fraction of the file; none: the full view.
    std::optional<std::pair<double, double>> zoom;
    const char* description;
    std::optional<float> visible_fraction;  // none: no scroll bar
    std::optional<float> position;
  };
  // In the quarter zoom, 0.5 and 0.75 of 22000 frames give the window 11000..16500, which is 5500
  // frames. The bar therefore shows 5500 / 22000 = 0.25 and sits at 11000 / (22000 - 5500) = 2/3
  // of its travel. In the last case, 0.01 of 4096 truncates to 40 frames; widened to 256 frames,
  // the bar shows 256 / 4096 = 0.0625 at position 0.
  const std::vector<Case> cases = {
      {"nothing loaded", 0, 0, std::nullopt, "No sample loaded", std::nullopt, std::nullopt},
      {"mono", 1, 4800, std::nullopt, "kick.wav | 44100 Hz | 1 channel -> mono | 4800 frames", std::nullopt, std::nullopt},
      {"stereo", 2, 22050, std::nullopt, "kick.wav | 44100 Hz | 2 channels -> mono | 22050 frames", std::nullopt,
       std::nullopt},
      {"stereo zoomed to a quarter", 2, 22000, std::pair{0.5, 0.75},
       "kick.wav | 44100 Hz | 2 channels -> mono | 22000 frames", 0.25f, 2.0f / 3.0f},
      // Under the 256-frame minimum the window is widened before it is shown.
      {"zoomed below the minimum", 1, 4096, std::pair{0.0, 0.01}, "kick.wav | 44100 Hz | 1 channel -> mono | 4096 frames",
       0.0625f, 0.0f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiApp app = fresh_app();
    if (c.channels > 0) load(app, tone(c.channels, c.frames));
    if (c.zoom) {
      // The fractions truncate toward zero when converted to frame positions.
      app.waveform.view_start = static_cast<std::uint64_t>(c.zoom->first * c.frames);
      app.waveform.view_end = static_cast<std::uint64_t>(c.zoom->second * c.frames);
    }
    const Pane pane(app);
    // Every case has four rows: without a bar the fourth row is still there, so row indices stay
    // fixed.
    ASSERT_EQ(pane.rows().size(), 4u);
    EXPECT_EQ(*pane.widget_at<Label>(0)->text, "Waveform");
    EXPECT_EQ(*pane.widget_at<Label>(1)->text, c.description);
    // Panel padding 4, rows 18, 18, 172 and the bar, 2 apart.
    EXPECT_EQ(pane.rect_of(pane.root), (Rect{0, 0, 900, 226}));
    // Rows span x 4..896, the 900-wide viewport less 4 of padding on each side. Going down: 4 + 18
    // = 22, a gap to 24, + 18 = 42, a gap to 44, + 172 = 216.
    EXPECT_EQ(pane.rect_of(pane.rows()[0].node), (Rect{4, 4, 896, 22}));
    EXPECT_EQ(pane.rect_of(pane.rows()[1].node), (Rect{4, 24, 896, 42}));
    EXPECT_EQ(pane.rect_of(pane.canvas_area()), (Rect{4, 44, 896, 216}));
    // No overlay: the area is the canvas's own stack, its top layer the canvas widget.
    ASSERT_NE(pane.canvas_area().container(), nullptr);
    // Without overlays the area node is the canvas's own stack, and its last child is the canvas
    // widget, id 12.
    EXPECT_EQ(pane.canvas_area().container()->children.back().node.id(), 12u);
    const auto* bar = pane.widget_at<corvane::gui_runtime::native_plume::widgets::ScrollBar>(3);
    // The bar exists exactly when the case expects a visible fraction.
    ASSERT_EQ(bar != nullptr, c.visible_fraction.has_value());
    if (bar) {
      EXPECT_FLOAT_EQ(bar->visible_fraction, *c.visible_fraction);
      EXPECT_FLOAT_EQ(bar->position, *c.position);
      EXPECT_FALSE(bar->vertical);
      // The bar row is 6 high, 218..224, just after the 2-pixel gap below the canvas area at 216.
      EXPECT_EQ(pane.rect_of(pane.rows()[3].node), (Rect{4, 218, 896, 224}));
      // Moving it scrolls the waveform.
      const auto* node = pane.rows()[3].node.widget();
      // Feeds the bar's mapper an output of 0.5, as if the thumb were moved to the middle. The
      // waveform message must come back as ScrollWaveform carrying the same 0.5.
      const auto m = elements::map_output(node->mapper, cw::WidgetOutput::make(0.5f));
      ASSERT_TRUE(m);
      const auto& wf = std::get<messages::Waveform>(*m).message;
      EXPECT_EQ(wf.kind, static_cast<std::uint8_t>(waveform::WaveformMessageKind::ScrollWaveform));
      EXPECT_FLOAT_EQ(wf.value, 0.5f);
    } else {
      // With no bar, a zero-height empty label keeps row 3's place, so the row ends where it
      // starts, at 218.
      EXPECT_EQ(*pane.widget_at<Label>(3)->text, "");
      EXPECT_EQ(pane.rect_of(pane.rows()[3].node), (Rect{4, 218, 896, 218}));
    }
  }
}

// The overlays expected above the canvas, listed bottom to top.
enum class Overlay { DropHover, Loading, Blocker };

TEST(MainWindowLayout, WaveformPaneOverlays) {
  struct Case {
    const char* name;
    bool drop_hover;
    bool loading;
    bool internal_drag;
    std::vector<Overlay> overlays;
  };
  // The blocker appears only with loading, and is left out while the folder browser holds an
  // internal drag. A drop hover alone adds just its visual.
  const std::vector<Case> cases = {
      {"a file dragged over the window", true, false, false, {Overlay::DropHover}},
      {"loading", false, true, false, {Overlay::Loading, Overlay::Blocker}},
      {"loading during an internal drag: no blocker", false, true, true, {Overlay::Loading}},
      {"both, in order", true, true, false, {Overlay::DropHover, Overlay::Loading, Overlay::Blocker}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    GuiApp app = fresh_app();
    load(app, tone(1, 4800));
    // The true flag marks the hover as accepted, which the DropHover case checks on the visual.
    if (c.drop_hover) app.external_drag_hover = ExternalDragHover{"/x/loop.wav", true};
    if (c.loading) {
      app.loading_label = "Loading kick.wav";
      app.load_progress_shown = 1.7f;  // shown clamped
    }
    if (c.internal_drag) {
      app.browser.drag.value = folder_browser::DragPayload::Extraction{"/samples/kick.wav"};
    }
    const Pane pane(app);
    const auto& area = pane.canvas_area();
    ASSERT_NE(area.container(), nullptr);
    // With overlays the area becomes a new stack wrapping the canvas's own stack, so its id is no
    // longer 12.
    EXPECT_NE(area.id(), 12u);
    EXPECT_EQ(pane.rect_of(area), (Rect{4, 44, 896, 216}));
    const auto& layers = area.container()->children;
    // Layer 0 is the canvas's own stack, followed by one layer per overlay in the listed order.
    ASSERT_EQ(layers.size(), c.overlays.size() + 1);
    EXPECT_NE(layers[0].node.id(), 12u);
    ASSERT_NE(layers[0].node.container(), nullptr);
    EXPECT_EQ(layers[0].node.container()->children.back().node.id(), 12u);  // the canvas widget
    // The canvas stack, and each overlay below, covers exactly the area's rectangle.
    EXPECT_EQ(pane.rect_of(layers[0].node), pane.rect_of(area));
    for (std::size_t i = 0; i < c.overlays.size(); ++i) {
      const auto& node = layers[i + 1].node;
      const cw::Widget& w = *node.widget()->widget;
      EXPECT_EQ(pane.rect_of(node), pane.rect_of(area));
      switch (c.overlays[i]) {
        case Overlay::DropHover:
          ASSERT_TRUE(cw::widget_cast<widgets::WaveformDropHoverVisual>(w));
          EXPECT_TRUE(cw::widget_cast<widgets::WaveformDropHoverVisual>(w)->accepted);
          // Each overlay id is its key hashed under the area's id, so it does not depend on which
          // other overlays are present.
          EXPECT_EQ(node.id(), ct::hash_element_key(area.id(), "waveform-drop-hover-visual"));
          // The visuals have no mapper, so they turn no input into messages.
          EXPECT_FALSE(node.widget()->mapper);
          break;
        case Overlay::Loading:
          ASSERT_TRUE(cw::widget_cast<widgets::WaveformLoadingVisual>(w));
          EXPECT_FLOAT_EQ(cw::widget_cast<widgets::WaveformLoadingVisual>(w)->fraction, 1.0f);
          EXPECT_EQ(node.id(), ct::hash_element_key(area.id(), "waveform-loading-visual"));
          EXPECT_FALSE(node.widget()->mapper);
          break;
        case Overlay::Blocker:
          ASSERT_TRUE(cw::widget_cast<widgets::WaveformInputBlocker>(w));
          EXPECT_EQ(node.id(), ct::hash_element_key(area.id(), "waveform-loading-input-blocker"));
          // The blocker has a mapper but its layout is not visible: it takes input yet paints
          // nothing, as the paint test checks.
          EXPECT_TRUE(node.widget()->mapper);
          EXPECT_FALSE(w.layout().visible);
          break;
      }
    }
  }
}

// A file dragged from outside is accepted where the topmost pointer target
// is the canvas (id 12): the hover's own visual, shown over the canvas once
// the hover is accepted, must not take that place, or the drop that follows
// finds the visual and is ignored.
TEST(MainWindowLayout, WaveformPaneCanvasStaysTheDropTarget) {
  for (const bool hovered : {false, true}) {
    SCOPED_TRACE(hovered ? "while a file is dragged over it" : "nothing dragged");
    GuiApp app = fresh_app();
    load(app, tone(1, 4800));
    if (hovered) app.external_drag_hover = ExternalDragHover{"/x/loop.wav", true};
    const Pane pane(app);
    ctl::HitOrder order;
    // The hit order is built from the retained index's pointer targets and refreshed with the new
    // rectangles before any hit query.
    ctl::set_order(order, pane.retained.index.pointer_targets);
    ctl::refresh_after_layout(order, pane.output);
    const Rect area = pane.rect_of(pane.canvas_area());
    // Probes two pixels inside the top-left corner, the centre (450, 130), and two pixels inside
    // the bottom-right corner.
    for (const auto& [x, y] : {std::pair{area.x0 + 2, area.y0 + 2}, std::pair{(area.x0 + area.x1) / 2, (area.y0 + area.y1) / 2},
                               std::pair{area.x1 - 2, area.y1 - 2}}) {
      EXPECT_EQ(ctl::find_topmost_hit(order, {}, pane.output.rects, x, y), std::optional<corvane::gui::NodeId>(12))
          << x << ", " << y;
    }
  }
}

// Where in the plan the first fill a node owns sits (clips aside).
std::optional<std::size_t> first_fill_of(const corvane::gui::paint::PaintPlan& plan, corvane::gui::NodeId id) {
  // Scans in plan order, so the returned index is also the fill's place in paint order. Returns
  // null when the node owns no fill.
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const auto* fill = std::get_if<corvane::gui::paint::item::FillRect>(&plan.items[i]);
    if (fill && fill->owner == id) return i;
  }
  return std::nullopt;
}

TEST(MainWindowPaint, WaveformPaneOverlaysPaintOverTheCanvas) {
  GuiApp app = fresh_app();
  load(app, tone(1, 4800));
  // The ASSERT below needs canvas_stack[1] to own at least one fill, and a play range is set
  // alongside it.
  app.waveform.play_range = waveform::EditSelection{std::nullopt, std::nullopt, 0.25, 0.5, 1.0f};
  // The false flag marks this hover as refused; its fill colour is checked at the end.
  app.external_drag_hover = ExternalDragHover{"/x/notes.txt", false};
  app.loading_label = "Loading kick.wav";
  // Loading with no internal drag brings all three overlays, giving four layers.
  app.load_progress_shown = 0.5f;
  const Pane pane(app);
  const auto& layers = pane.canvas_area().container()->children;
  ASSERT_EQ(layers.size(), 4u);
  const auto& canvas_stack = layers[0].node.container()->children;
  // The signal surface, then the canvas's fills, then the overlays in order;
  // the hidden blocker paints nothing.
  std::optional<std::size_t> surface;
  for (std::size_t i = 0; i < pane.plan.items.size(); ++i) {
    // When the plan holds several GPU surfaces, the last one is kept.
    if (std::holds_alternative<corvane::gui::paint::item::GpuSurface>(pane.plan.items[i])) surface = i;
  }
  const auto canvas = first_fill_of(pane.plan, canvas_stack[1].node.id());
  const auto hover = first_fill_of(pane.plan, layers[1].node.id());
  const auto loading = first_fill_of(pane.plan, layers[2].node.id());
  ASSERT_TRUE(surface && canvas && hover && loading);
  // Later plan items paint over earlier ones, so these inequalities give the stacking order.
  EXPECT_LT(*surface, *canvas);
  EXPECT_LT(*canvas, *hover);
  EXPECT_LT(*hover, *loading);
  // The hidden blocker owns no fill.
  EXPECT_FALSE(first_fill_of(pane.plan, layers[3].node.id()));
  const auto& request = *std::get<corvane::gui::paint::item::GpuSurface>(pane.plan.items[*surface]).request;
  // The GPU surface covers exactly the canvas area's rectangle.
  EXPECT_EQ(request.rect, (Rect{4, 44, 896, 216}));
  // A refused file's hover is red.
  const auto& fill = std::get<corvane::gui::paint::item::FillRect>(pane.plan.items[*hover]);
  EXPECT_EQ(fill.color, (corvane::gui::theme::Rgba{214, 62, 62, 56}));
}

}  // namespace
}  // namespace ombrel::gui_app::views
