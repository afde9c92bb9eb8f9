#pragma once
// The quit handshake: before the process exits the page gets one chance to
// finish its work (installing a downloaded update). Every exit request is
// held back once, the page is told "quit-install", and the exit goes through
// when the page calls `finish_quit` or 20 seconds pass without `ack_quit`.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "corv/ipc/app_handle.hpp"

namespace corv::shell {

enum class QuitState : std::uint8_t { Idle = 0, Pending = 1, Exiting = 2, Acknowledged = 3 };

class QuitHandshake {
 public:
  using Sleep = std::function<void(std::chrono::seconds)>;
  using StartThread = std::function<void(std::function<void()>)>;

  // `sleep` and `start_thread` are the watchdog's clock and thread, `delay`
  // its wait; tests replace them. Left empty, the handshake waits on its own
  // clock, which `stop_watchdog` interrupts, in a thread it owns.
  explicit QuitHandshake(Sleep sleep = {}, StartThread start_thread = {},
                         std::chrono::seconds delay = kWatchdogDelay);
  // Stops and joins the watchdog.
  ~QuitHandshake();
  QuitHandshake(const QuitHandshake&) = delete;
  QuitHandshake& operator=(const QuitHandshake&) = delete;

  [[nodiscard]] QuitState state() const { return static_cast<QuitState>(state_.load()); }

  // The run-event handler's part for an exit request.
  void on_exit_requested(AppHandle& app, ExitRequest& request);
  void ack_quit();
  void finish_quit(AppHandle& app);
  // The watchdog's body: after its delay still pending means exit.
  void quit_watchdog(AppHandle& app);
  // Ends a waiting watchdog without an exit and joins its thread; no
  // watchdog starts after it. The shell calls it before the application
  // handle the watchdog holds goes away.
  void stop_watchdog();

  static constexpr std::chrono::seconds kWatchdogDelay{20};

 private:
  // Waits out the delay; false when stopped first.
  bool wait_delay();

  std::atomic<std::uint8_t> state_{0};
  Sleep sleep_;
  StartThread start_thread_;
  std::chrono::seconds delay_;
  std::mutex watchdog_mutex_;
  std::condition_variable watchdog_stop_;
  bool watchdog_stopped_ = false;
  std::thread watchdog_;
};

// The process-wide handshake. Its watchdog waits 20 seconds, or the whole
// seconds CORVANTA_TEST_QUIT_WATCHDOG_SECONDS names (1 to 20), so the
// end-to-end tests of the window need not wait the real time.
QuitHandshake& quit_handshake();

}  // namespace corv::shell
