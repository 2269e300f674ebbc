// The native event loop on GTK's main loop. Four entry points reach the
// runtime handler, each a source of the main context:
// - resume: an idle source of high priority, so it runs once before any wake;
// - window events: the GTK signals of the window, routed by `handle_window_event`;
// - wake: a source that fires when the bridge's waker posted a wake event;
// - about-to-wait: an idle source of low priority, scheduled after every
//   entry point, and a frame source whose ready time is the next frame
//   deadline. GTK's frame clock only shows frames; it never paces ticks.
#include <gtk/gtk.h>

#include <atomic>
#include <chrono>

#include <fmt/format.h>

#include "gui_runtime/native_plume/generic_runtime/clipboard.h"
#include "gui_runtime/native_plume/generic_runtime/external_drag/gtk_launcher.h"
#include "gui_runtime/native_plume/generic_runtime/gtk_window.h"
#include "gui_runtime/native_plume/generic_runtime/lifecycle.h"
#include "support/slog.h"

namespace corvane::gui_runtime::native_plume::generic_runtime {

namespace {

// One event loop per process, as with the window library it stands for.
std::atomic<bool> g_event_loop_created{false};

// Shared between the loop and the bridge's waker, which any thread may call.
struct WakeChannel {
  explicit WakeChannel(GMainContext* ctx) : context(g_main_context_ref(ctx)) {}
  ~WakeChannel() { g_main_context_unref(context); }
  WakeChannel(const WakeChannel&) = delete;
  WakeChannel& operator=(const WakeChannel&) = delete;

  // Sends the wake event; false once the loop has ended.
  bool send() {
    if (!open.load(std::memory_order_acquire)) return false;
    posted.store(true, std::memory_order_release);
    g_main_context_wakeup(context);
    return true;
  }

  GMainContext* context;
  std::atomic<bool> open{true};
  std::atomic<bool> posted{false};
};

struct WakeSource {
  GSource source;
  WakeChannel* channel;
};

gboolean wake_prepare(GSource* s, gint* timeout) {
  *timeout = -1;
  return reinterpret_cast<WakeSource*>(s)->channel->posted.load(std::memory_order_acquire);
}

gboolean wake_check(GSource* s) {
  return reinterpret_cast<WakeSource*>(s)->channel->posted.load(std::memory_order_acquire);
}

gboolean wake_dispatch(GSource* s, GSourceFunc callback, gpointer data) {
  reinterpret_cast<WakeSource*>(s)->channel->posted.store(false, std::memory_order_release);
  return callback ? callback(data) : G_SOURCE_CONTINUE;
}

GSourceFuncs wake_funcs = {wake_prepare, wake_check, wake_dispatch, nullptr, nullptr, nullptr};

// Fires at its ready time only.
gboolean frame_dispatch(GSource* s, GSourceFunc callback, gpointer data) {
  g_source_set_ready_time(s, -1);
  return callback ? callback(data) : G_SOURCE_CONTINUE;
}

GSourceFuncs frame_funcs = {nullptr, nullptr, frame_dispatch, nullptr, nullptr, nullptr};

class GtkEventLoop final : public LoopControl {
 public:
  GtkEventLoop(GenericRuntimeWindow& main, WindowSystem& system, NativeRunnerConfig& config,
               std::shared_ptr<WakeChannel> channel)
      : main_(main), system_(system), config_(config), channel_(std::move(channel)) {
    loop_ = g_main_loop_new(nullptr, FALSE);
    GMainContext* ctx = g_main_context_default();

    resume_ = g_idle_source_new();
    g_source_set_priority(resume_, G_PRIORITY_HIGH);
    g_source_set_callback(resume_, &GtkEventLoop::on_resume, this, nullptr);
    g_source_attach(resume_, ctx);

    wake_ = g_source_new(&wake_funcs, sizeof(WakeSource));
    reinterpret_cast<WakeSource*>(wake_)->channel = channel_.get();
    g_source_set_callback(wake_, &GtkEventLoop::on_wake, this, nullptr);
    g_source_attach(wake_, ctx);

    frame_ = g_source_new(&frame_funcs, sizeof(GSource));
    g_source_set_ready_time(frame_, -1);
    g_source_set_callback(frame_, &GtkEventLoop::on_frame, this, nullptr);
    g_source_attach(frame_, ctx);
  }

  ~GtkEventLoop() override {
    remove_sources();
    g_main_loop_unref(loop_);
  }

  void run() { g_main_loop_run(loop_); }

  // Our sources go before the state they point into.
  void remove_sources() {
    for (GSource** s : {&resume_, &wake_, &frame_, &about_to_wait_}) {
      if (*s) {
        g_source_destroy(*s);
        g_source_unref(*s);
        *s = nullptr;
      }
    }
  }

  void request_exit() override {
    if (exiting_) return;
    exiting_ = true;
    g_main_loop_quit(loop_);
  }
  void fail(std::string message) override {
    if (!failure_) failure_ = std::move(message);
    request_exit();
  }
  bool exiting() const override { return exiting_; }
  void wake() override {
    if (main_.waker) main_.waker->wake();
  }
  Instant now() const override { return Clock::now(); }

  const std::optional<std::string>& failure() const { return failure_; }

  void on_window_event(NativeWindowHandle id, const WindowEvent& event) {
    if (exiting_) return;
    handle_window_event(main_, *this, id, event);
    if (std::holds_alternative<WindowEvent::RedrawRequested>(event.kind) && main_.last_frame.presented &&
        config_.after_present && !exiting_) {
      config_.after_present(main_);
    }
    schedule_about_to_wait();
  }

 private:
  static gboolean on_resume(gpointer self) {
    auto* loop = static_cast<GtkEventLoop*>(self);
    if (!loop->exiting_) init_window_surface(loop->main_, loop->system_, *loop);
    loop->schedule_about_to_wait();
    g_source_unref(loop->resume_);
    loop->resume_ = nullptr;
    return G_SOURCE_REMOVE;
  }

  static gboolean on_wake(gpointer self) {
    auto* loop = static_cast<GtkEventLoop*>(self);
    if (loop->exiting_) return G_SOURCE_CONTINUE;
    handle_wake(loop->main_, *loop);
    loop->schedule_about_to_wait();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_frame(gpointer self) {
    static_cast<GtkEventLoop*>(self)->about_to_wait();
    return G_SOURCE_CONTINUE;
  }

  static gboolean on_about_to_wait(gpointer self) {
    auto* loop = static_cast<GtkEventLoop*>(self);
    g_source_unref(loop->about_to_wait_);
    loop->about_to_wait_ = nullptr;
    loop->about_to_wait();
    return G_SOURCE_REMOVE;
  }

  void schedule_about_to_wait() {
    if (exiting_ || about_to_wait_) return;
    about_to_wait_ = g_idle_source_new();
    g_source_set_priority(about_to_wait_, G_PRIORITY_LOW);
    g_source_set_callback(about_to_wait_, &GtkEventLoop::on_about_to_wait, this, nullptr);
    g_source_attach(about_to_wait_, g_main_context_default());
  }

  void about_to_wait() {
    if (exiting_) return;
    const ControlFlow flow = handle_about_to_wait(main_, *this);
    switch (flow.kind) {
      case ControlFlow::Kind::Wait:
        g_source_set_ready_time(frame_, -1);
        break;
      case ControlFlow::Kind::WaitUntil:
        g_source_set_ready_time(frame_, monotonic_micros_ceil(flow.until));
        break;
      case ControlFlow::Kind::Exit:
        request_exit();
        break;
    }
  }

  GenericRuntimeWindow& main_;
  WindowSystem& system_;
  NativeRunnerConfig& config_;
  std::shared_ptr<WakeChannel> channel_;
  GMainLoop* loop_ = nullptr;
  GSource* resume_ = nullptr;
  GSource* wake_ = nullptr;
  GSource* frame_ = nullptr;
  GSource* about_to_wait_ = nullptr;
  bool exiting_ = false;
  std::optional<std::string> failure_;
};

std::string display_name_for_error() {
  const char* name = gdk_get_display_arg_name();
  if (name == nullptr) name = g_getenv("DISPLAY");
  return fmt::format("cannot open display: {}", name ? name : "");
}

}  // namespace

std::expected<void, std::string> run_native_event_loop(NativeWindowOptions options, std::unique_ptr<RuntimeHost> host,
                                                       NativeRunnerConfig config) {
  slog::info(kLoopTarget, "corvane generic native plume: creating event loop");
  const auto started = std::chrono::steady_clock::now();

  if (auto valid = validate_window_options(options.settings); !valid) {
    return std::unexpected(
        NativeRuntimeError{NativeRuntimeError::Kind::InvalidWindowOptions, valid.error(), {}}.display());
  }
  if (g_event_loop_created.exchange(true)) {
    return std::unexpected(NativeRuntimeError{NativeRuntimeError::Kind::CreateEventLoop, std::nullopt,
                                              "the event loop can only be created once per process"}
                               .display());
  }
  if (!gtk_init_check(nullptr, nullptr)) {
    g_event_loop_created.store(false);
    return std::unexpected(
        NativeRuntimeError{NativeRuntimeError::Kind::CreateEventLoop, std::nullopt, display_name_for_error()}
            .display());
  }

  const LogicalPair initial = initial_logical_size(options.settings);
  auto controller = host->create_main_controller(initial.x, initial.y, options.debug_layout != 0);
  auto main = std::make_unique<GenericRuntimeWindow>(std::move(options), std::move(controller), Clock::now());
  if (config.configure_window) config.configure_window(*main);

  std::unique_ptr<WindowSystem> owned_system = std::move(config.window_system);
  if (!owned_system) owned_system = std::make_unique<GtkWindowSystem>();
  // Files leave a GTK main window through GTK's drag source unless the
  // caller plugged in its own launcher.
  if (!main->stages.external_drag && dynamic_cast<GtkWindowSystem*>(owned_system.get()) != nullptr) {
    external_drag::install_gtk_external_drag(*main);
  }

  auto channel = std::make_shared<WakeChannel>(g_main_context_default());
  main->waker = std::make_shared<application::runtime::CoalescingWaker>([channel] { return channel->send(); });
  host->install_waker(application::runtime::make_bridge_waker(main->waker));

  std::optional<std::string> failure;
  {
    GtkEventLoop loop(*main, *owned_system, config, channel);
    if (auto* gtk_system = dynamic_cast<GtkWindowSystem*>(owned_system.get())) {
      gtk_system->set_event_sink([&loop](NativeWindowHandle id, const WindowEvent& e) { loop.on_window_event(id, e); });
    }
    if (main->stages.popups) main->stages.popups->attach(PopupEnvironment{owned_system.get(), &loop, config.configure_popup_window});
    host->run_start_hooks();
    loop.run();

    const auto elapsed = std::chrono::steady_clock::now() - started;
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(elapsed).count();
    failure = loop.failure();
    if (failure) {
      slog::warn(kLoopTarget, fmt::format("corvane generic native plume: event loop returned error in {} ms: {}", ms,
                                          NativeRuntimeError{NativeRuntimeError::Kind::EventLoop, {}, *failure}.text));
    } else {
      slog::info(kLoopTarget, fmt::format("corvane generic native plume: event loop ended in {} ms", ms));
    }
    // A wake sent from now on fails, and its pending mark is cleared again.
    channel->open.store(false, std::memory_order_release);
    loop.remove_sources();
    if (main->stages.popups) main->stages.popups->attach({});
    if (auto* gtk_system = dynamic_cast<GtkWindowSystem*>(owned_system.get())) gtk_system->set_event_sink({});
  }
  // The clipboard owner's content outlives the loop; a clipboard manager may
  // keep it once the process is gone.
  clipboard::store_at_exit();
  host->close_bridge();
  host->run_exit_hook();
  main.reset();  // windows, surfaces and renderer; reports a start-up that never presented
  owned_system.reset();
  // Let GTK finish the destruction it queued for the windows.
  while (g_main_context_pending(nullptr)) g_main_context_iteration(nullptr, FALSE);
  host.reset();
  if (failure) {
    return std::unexpected(NativeRuntimeError{NativeRuntimeError::Kind::EventLoop, std::nullopt, *failure}.display());
  }
  return {};
}

}  // namespace corvane::gui_runtime::native_plume::generic_runtime
