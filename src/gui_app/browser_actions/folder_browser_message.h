// The folder browser's own message set (rows, buttons, inline inputs and the
// browser shortcuts). Its commands join it with the browser command handlers;
// until then it carries nothing and its handler changes nothing.
#pragma once

namespace ombrel::gui_app::browser_actions {

struct FolderBrowserMessage {
  friend bool operator==(const FolderBrowserMessage&, const FolderBrowserMessage&) = default;
};

}  // namespace ombrel::gui_app::browser_actions
