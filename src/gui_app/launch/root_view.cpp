/*
 * A minimal main view that shows the application's status text as one label in a column with no
 * gap. The label is painted as a single text item in the theme's text colour at size 14.
 */
#include "gui_app/launch/root_view.h"

#include <memory>
#include <string>
#include <utility>

#include "gui/theme/theme.h"
#include "gui/widget/widget.h"

namespace ombrel::gui_app::launch {

namespace {

namespace el = corvane::gui::element;
namespace paint = corvane::gui::paint;
namespace wg = corvane::gui::widget;

constexpr float kStatusFontSize = 14.0f;

// One line of text across the window, in the theme's text colour.
class StatusLabel final : public wg::WidgetBase<StatusLabel> {
 public:
  // The text is converted once here and shared by every paint. The natural width is 600 but the
  // minimum width is 0, so the label can shrink to any width while keeping a height of 24.
  explicit StatusLabel(std::string text) : text_(el::arc_str_from_string(std::move(text))) {
    header_.size.natural_size = {600.0f, 24.0f};
    header_.size.min_size = {0.0f, 24.0f};
  }
  void paint(paint::PaintPlan& plan, corvane::gui::layout_core::Rect rect,
             const corvane::gui::layout_core::engine::LayoutOutput&, const corvane::gui::theme::Theme& theme) const override {
    paint::item::Text text;
    text.text = text_;
    text.owner = header_.id;
    text.rect = rect;
    text.font_size = kStatusFontSize;
    text.color = theme.text;
    plan.items.emplace_back(std::move(text));
  }

 private:
  paint::SharedText text_;
};

}  // namespace

el::Element root_view(GuiApp& app) {
  std::vector<el::Element> children;
  children.push_back(el::wrap_widget_element(std::nullopt, std::make_unique<StatusLabel>(app.status), {}));
  return el::column(std::move(children), 0.0f);
}

}  // namespace ombrel::gui_app::launch
