#include "corv/shell/quit.hpp"

#include <thread>

namespace corv::shell {
namespace {

constexpr std::uint8_t kIdle = 0, kPending = 1, kExiting = 2, kAcknowledged = 3;

}  // namespace

QuitHandshake::QuitHandshake(Sleep sleep, StartThread start_thread)
    : sleep_(std::move(sleep)), start_thread_(std::move(start_thread)) {}

void QuitHandshake::default_sleep(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

void QuitHandshake::detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

void QuitHandshake::on_exit_requested(AppHandle& app, ExitRequest& request) {
  switch (state_.load()) {
    case kPending:
    case kAcknowledged: request.prevent_exit(); return;
    case kExiting: return;
    default: break;
  }
  if (!app.has_window("main")) return;
  std::uint8_t expected = kIdle;
  if (!state_.compare_exchange_strong(expected, kPending)) {
    request.prevent_exit();
    return;
  }
  request.prevent_exit();
  if (app.emit("quit-install", json::Value())) {
    // The handle outlives the process's event loop, so the watchdog may hold it.
    start_thread_([this, &app] { quit_watchdog(app); });
    return;
  }
  state_.store(kExiting);
  app.request_exit(0);
}

void QuitHandshake::ack_quit() {
  std::uint8_t expected = kPending;
  state_.compare_exchange_strong(expected, kAcknowledged);
}

void QuitHandshake::finish_quit(AppHandle& app) {
  state_.store(kExiting);
  app.request_exit(0);
}

void QuitHandshake::quit_watchdog(AppHandle& app) {
  sleep_(kWatchdogDelay);
  std::uint8_t expected = kPending;
  if (state_.compare_exchange_strong(expected, kExiting)) app.request_exit(0);
}

QuitHandshake& quit_handshake() {
  static QuitHandshake handshake;
  return handshake;
}

}  // namespace corv::shell
