/*
 * Coordinates quitting with the main window through one atomic state shared by the exit handler,
 * the front end's calls and a watchdog thread. The first exit request while a "main" window exists
 * is held back, the state moves from idle to pending, and a "quit-install" event is sent. ack_quit
 * moves pending to acknowledged, finish_quit moves to exiting and exits, and the watchdog forces
 * the exit after its delay only if no acknowledgement came. quit_handshake returns one shared
 * instance for the process.
 */
#include "corv/shell/quit.hpp"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <thread>

namespace corv::shell {
namespace {

constexpr std::uint8_t kIdle = 0, kPending = 1, kExiting = 2, kAcknowledged = 3;

std::chrono::seconds watchdog_delay() {
  // A test can shorten the watchdog; "5" gives 5 seconds, while "0", "5s", an empty value or
  // anything above kWatchdogDelay keeps the default.
  const char* text = std::getenv("CORVANTA_TEST_QUIT_WATCHDOG_SECONDS");
  if (text == nullptr) return QuitHandshake::kWatchdogDelay;
  int seconds = 0;
  auto [end, error] = std::from_chars(text, text + std::strlen(text), seconds);
  if (error != std::errc{} || *end != '\0' || seconds < 1 || seconds > QuitHandshake::kWatchdogDelay.count())
    return QuitHandshake::kWatchdogDelay;
  return std::chrono::seconds(seconds);
}

}  // namespace

QuitHandshake::QuitHandshake(Sleep sleep, StartThread start_thread, std::chrono::seconds delay)
    : sleep_(std::move(sleep)), start_thread_(std::move(start_thread)), delay_(delay) {}

void QuitHandshake::default_sleep(std::chrono::seconds d) { std::this_thread::sleep_for(d); }

void QuitHandshake::detached_thread(std::function<void()> body) { std::thread(std::move(body)).detach(); }

void QuitHandshake::on_exit_requested(AppHandle& app, ExitRequest& request) {
  // While a quit is pending or acknowledged every exit request is held back; in the exiting state
  // the process's own request_exit passes through.
  switch (state_.load()) {
    case kPending:
    case kAcknowledged: request.prevent_exit(); return;
    case kExiting: return;
    default: break;
  }
  // Without a main window there is no one to ask, so the exit goes ahead.
  if (!app.has_window("main")) return;
  std::uint8_t expected = kIdle;
  // Another thread may have left the idle state since the load above; the request is then held
  // back like any repeat.
  if (!state_.compare_exchange_strong(expected, kPending)) {
    request.prevent_exit();
    return;
  }
  request.prevent_exit();
  // When emit returns false, the state becomes exiting at once so the request_exit below passes
  // this handler.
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
  // Only a pending quit can be acknowledged; once the watchdog has moved to exiting this call
  // changes nothing.
  state_.compare_exchange_strong(expected, kAcknowledged);
}

void QuitHandshake::finish_quit(AppHandle& app) {
  state_.store(kExiting);
  app.request_exit(0);
}

void QuitHandshake::quit_watchdog(AppHandle& app) {
  // After the delay the exit is forced only if the quit is still pending; an acknowledged quit
  // waits for finish_quit.
  sleep_(delay_);
  std::uint8_t expected = kPending;
  if (state_.compare_exchange_strong(expected, kExiting)) app.request_exit(0);
}

QuitHandshake& quit_handshake() {
  // Built on the first call, with the delay read from the environment once.
  static QuitHandshake handshake(QuitHandshake::default_sleep, QuitHandshake::detached_thread, watchdog_delay());
  return handshake;
}

}  // namespace corv::shell
