/*
 * Holds the first exit request while the page is sent "quit-install", and lets exit through once
 * the page calls finish_quit or a watchdog delay passes with no answer. One atomic state moves
 * Idle to Pending, Pending to Acknowledged on ack_quit, and to Exiting, after which
 * request_exit(0) is called again and passes. The watchdog holds a reference to the AppHandle, so
 * stop_watchdog, which wakes and joins it, must run before that handle goes.
 */
#include "corv/ipc/quit.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <system_error>

namespace corv::shell {
namespace {

constexpr std::uint8_t kIdle = 0, kPending = 1, kExiting = 2, kAcknowledged = 3;

std::chrono::seconds watchdog_delay() {
  const char* text = std::getenv("CORVANTA_TEST_QUIT_WATCHDOG_SECONDS");
  if (text == nullptr) return QuitHandshake::kWatchdogDelay;
  int seconds = 0;
  auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
  // Falls back to the default on a parse error (overflow included), trailing text, or a value
  // outside 1 up to the default: "5" gives 5 seconds, while "5s" or "0" gives the default.
  if (error != std::errc{} || *end != '\0' || seconds < 1 || seconds > QuitHandshake::kWatchdogDelay.count())
    return QuitHandshake::kWatchdogDelay;
  return std::chrono::seconds(seconds);
}

}  // namespace

QuitHandshake::QuitHandshake(Sleep sleep, StartThread start_thread, std::chrono::seconds delay)
    : sleep_(std::move(sleep)), start_thread_(std::move(start_thread)), delay_(delay) {}

QuitHandshake::~QuitHandshake() { stop_watchdog(); }

// The thread is moved out under the lock and joined after the lock is released, since the waiting
// watchdog needs the mutex to wake; watchdog_stopped_ also keeps on_exit_requested from starting
// another thread.
void QuitHandshake::stop_watchdog() {
  std::thread watchdog;
  {
    std::lock_guard lock(watchdog_mutex_);
    watchdog_stopped_ = true;
    watchdog = std::move(watchdog_);
  }
  watchdog_stop_.notify_all();
  if (watchdog.joinable()) watchdog.join();
}

// Returns true when the delay ran out. With an injected sleep it always does; otherwise it returns
// false if stop_watchdog set watchdog_stopped_ first.
bool QuitHandshake::wait_delay() {
  if (sleep_) {
    sleep_(delay_);
    return true;
  }
  std::unique_lock lock(watchdog_mutex_);
  return !watchdog_stop_.wait_for(lock, delay_, [this] { return watchdog_stopped_; });
}

void QuitHandshake::on_exit_requested(AppHandle& app, ExitRequest& request) {
  switch (state_.load()) {
    case kPending:
    case kAcknowledged: request.prevent_exit(); return;
    case kExiting: return;
    default: break;
  }
  if (!app.has_window("main")) return;
  std::uint8_t expected = kIdle;
  // Only one of two racing first requests wins the step to Pending; the other is held.
  if (!state_.compare_exchange_strong(expected, kPending)) {
    request.prevent_exit();
    return;
  }
  request.prevent_exit();
  if (app.emit("quit-install", json::Value())) {
    // The shell stops the watchdog before the handle goes (stop_watchdog).
    if (start_thread_) {
      start_thread_([this, &app] { quit_watchdog(app); });
      return;
    }
    std::lock_guard lock(watchdog_mutex_);
    if (!watchdog_stopped_ && !watchdog_.joinable()) {
      try {
        watchdog_ = std::thread([this, &app] { quit_watchdog(app); });
      } catch (const std::system_error&) {
        // No thread to spare: the page's own answer still ends the wait.
      }
    }
    return;
  }
  // The page cannot be asked, so exit now: the nested request sees Exiting and passes, always with
  // code 0.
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
  if (!wait_delay()) return;
  std::uint8_t expected = kPending;
  if (state_.compare_exchange_strong(expected, kExiting)) app.request_exit(0);
}

QuitHandshake& quit_handshake() {
  static QuitHandshake handshake({}, {}, watchdog_delay());
  return handshake;
}

}  // namespace corv::shell
