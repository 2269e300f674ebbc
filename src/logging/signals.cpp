/*
 * Routes SIGTERM, SIGINT and SIGHUP through a self-pipe. The signal handler only writes the signal
 * number as one byte to the non-blocking write end. A detached watcher thread reads that byte,
 * logs it and calls the registered quit request outside signal context. set_termination_request
 * swaps g_request under g_request_mutex, and the watcher copies it before calling, so the request
 * runs without the lock held. The handlers are installed only after the watcher has started and
 * g_wake_fd is published.
 */
#include "logging/signals.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <thread>

#include "logging/setup.h"
#include "support/slog.h"
#include "support/thread_name.h"

namespace ombrel::logging {

namespace {

constexpr int kTerminationSignals[] = {SIGTERM, SIGINT, SIGHUP};

std::once_flag g_termination_once;
// The handler's end of the self-pipe: a signal handler may only write(2).
std::atomic<int> g_wake_fd{-1};

std::mutex g_request_mutex;
std::function<void(int)> g_request;  // guarded by g_request_mutex

// errno is saved and restored because write may change it under the interrupted code. A failed
// write, as when the pipe is full, drops that signal.
void on_termination_signal(int sig) {
  const int saved = errno;
  const unsigned char byte = static_cast<unsigned char>(sig);
  const int fd = g_wake_fd.load(std::memory_order_relaxed);
  if (fd >= 0) {
    [[maybe_unused]] const ssize_t n = ::write(fd, &byte, 1);
  }
  errno = saved;
}

// The exit status follows the shell convention of 128 + signal: SIGTERM (15) gives 143. The log is
// flushed first so buffered events reach the file.
[[noreturn]] void exit_for(int sig) {
  slog::flush();
  std::exit(128 + sig);
}

void watch_termination_signals(int read_fd) {
  support::set_thread_name("ombrel-signals");
  bool requested = false;
  while (true) {
    unsigned char byte = 0;
    const ssize_t n = ::read(read_fd, &byte, 1);
    // EINTR retries the read. End of file or any other read error ends the watcher thread.
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return;
    const int sig = byte;
    slog::info(kLoggingTarget, "Termination signal received", {{"signal", termination_signal_name(sig)}});
    // Copied under the lock, so the request runs without g_request_mutex held and a concurrent
    // replacement cannot change it mid-call.
    std::function<void(int)> request;
    {
      std::lock_guard lock(g_request_mutex);
      request = g_request;
    }
    // A second signal while the run is ending ends it at once.
    if (!request || requested) exit_for(sig);
    // From the first handled signal on, any later one goes to exit_for even when a request is
    // registered.
    requested = true;
    request(sig);
  }
}

}  // namespace

void ignore_broken_pipe_signal() {
  struct sigaction ignore {};
  ignore.sa_handler = SIG_IGN;
  sigemptyset(&ignore.sa_mask);
  ::sigaction(SIGPIPE, &ignore, nullptr);
}

void install_termination_signals() {
  ignore_broken_pipe_signal();
  // call_once makes repeated calls do nothing. If the pipe or the thread cannot be made, the
  // lambda returns normally and the signals keep their earlier disposition. Because the lambda
  // returned, later calls do not retry.
  std::call_once(g_termination_once, [] {
    int fds[2];
    if (::pipe2(fds, O_CLOEXEC) != 0) return;
    // A flood of signals must never block the handler.
    ::fcntl(fds[1], F_SETFL, ::fcntl(fds[1], F_GETFL) | O_NONBLOCK);
    try {
      std::thread(watch_termination_signals, fds[0]).detach();
    } catch (const std::system_error&) {
      ::close(fds[0]);
      ::close(fds[1]);
      return;
    }
    g_wake_fd.store(fds[1], std::memory_order_relaxed);
    for (int sig : kTerminationSignals) {
      struct sigaction action {};
      action.sa_handler = on_termination_signal;
      // SA_RESTART makes system calls interrupted by the handler resume rather than fail with
      // EINTR.
      action.sa_flags = SA_RESTART;
      sigemptyset(&action.sa_mask);
      ::sigaction(sig, &action, nullptr);
    }
  });
}

void set_termination_request(std::function<void(int signal)> request) {
  std::lock_guard lock(g_request_mutex);
  g_request = std::move(request);
}

const char* termination_signal_name(int signal) {
  switch (signal) {
    case SIGTERM: return "SIGTERM";
    case SIGINT: return "SIGINT";
    case SIGHUP: return "SIGHUP";
  }
  return "signal";
}

}  // namespace ombrel::logging
