// Popup windows never run the application's update: what their widgets
// produce waits in the popup's outbox, and the main window applies it.
#pragma once

#include <utility>
#include <vector>

#include "runtime/controller/outcome.h"
#include "runtime/controller/window_controller.h"

namespace corvane::runtime::controller {

// The main window applies what a popup's window handed over, one message at
// a time in order; the outcomes are merged.
template <class State, class Msg>
ExecutionOutcome apply_popup_messages(WindowController<State, Msg>& main, std::vector<Msg> messages) {
  ExecutionOutcome merged;
  for (Msg& message : messages) merge_execution_outcome(merged, main.apply_message_now(std::move(message)));
  return merged;
}

}  // namespace corvane::runtime::controller
