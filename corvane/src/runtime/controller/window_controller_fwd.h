// The window controller's name, for the routing headers: they are templates
// over the controller and include its full definition only at their end, so
// that the controller's input entry points (defined after the class, over
// these headers) see every routing step whichever header a file includes
// first. So a routing header includes, before its body, only headers that
// do not include the controller (never another routing header).
#pragma once

namespace corvane::application::runtime {}

namespace corvane::runtime::controller {

namespace rt = application::runtime;

template <class State, class Msg>
class WindowController;

}  // namespace corvane::runtime::controller
