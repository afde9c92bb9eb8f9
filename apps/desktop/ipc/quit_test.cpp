/*
 * Drives QuitHandshake through a FakeApp whose request_exit runs on_exit_requested and records
 * only exits that were not prevented. Watchdog bodies are captured rather than run, so each test
 * fires them by hand and sleeps are recorded instead of waited.
 */
#include <gtest/gtest.h>

#include <vector>

#include "corv/ipc/quit.hpp"

namespace corv::shell {
namespace {

// An application whose exit requests go through the handshake as the shell's do.
class FakeApp : public AppHandle {
 public:
  explicit FakeApp(QuitHandshake& quit) : quit_(quit) {}
  [[nodiscard]] bool has_window(std::string_view label) const override { return main_window && label == "main"; }
  bool emit(std::string_view event, const json::Value&) override {
    events.emplace_back(event);
    return emit_works;
  }
  bool emit_to(std::string_view, std::string_view event, const json::Value& p) override { return emit(event, p); }
  // Mirrors the shell: each exit goes through the handshake, and exits holds the codes that were
  // let through.
  void request_exit(int code) override {
    ExitRequest r(code);
    quit_.on_exit_requested(*this, r);
    if (!r.prevented()) exits.push_back(code);
  }
  [[nodiscard]] std::string version() const override { return "0"; }

  bool main_window = true;
  bool emit_works = true;
  std::vector<std::string> events;
  std::vector<int> exits;

 private:
  QuitHandshake& quit_;
};

// A watchdog that runs only when the test says so, with a clock that records.
struct ManualWatchdog {
  std::vector<std::function<void()>> started;
  std::vector<std::chrono::seconds> slept;
  // Both hooks are set, so the handshake never starts its own thread; the lambdas capture this, so
  // the ManualWatchdog must outlive the handshake.
  QuitHandshake make() {
    return QuitHandshake([this](std::chrono::seconds d) { slept.push_back(d); },
                         [this](std::function<void()> body) { started.push_back(std::move(body)); });
  }
};

TEST(QuitHandshake, FirstExitIsHeldAndThePageAsked) {
  ManualWatchdog w;
  auto quit = w.make();
  FakeApp app(quit);
  app.request_exit(0);
  app.request_exit(0);  // a second request is held without a second event
  EXPECT_EQ(quit.state(), QuitState::Pending);
  EXPECT_EQ(app.events, std::vector<std::string>{"quit-install"});
  EXPECT_EQ(w.started.size(), 1u);
  EXPECT_TRUE(app.exits.empty());

  quit.ack_quit();
  EXPECT_EQ(quit.state(), QuitState::Acknowledged);
  w.started[0]();  // the watchdog after an acknowledgement does nothing
  // The body sleeps before checking the state; the recorded 20 seconds is the delay that the
  // two-argument construction gives.
  EXPECT_EQ(w.slept, std::vector<std::chrono::seconds>{std::chrono::seconds(20)});
  EXPECT_TRUE(app.exits.empty());
  app.request_exit(0);
  EXPECT_TRUE(app.exits.empty());

  quit.finish_quit(app);
  EXPECT_EQ(quit.state(), QuitState::Exiting);
  EXPECT_EQ(app.exits, std::vector<int>{0});
  app.request_exit(3);  // once exiting, requests pass
  EXPECT_EQ(app.exits, (std::vector<int>{0, 3}));
}

TEST(QuitHandshake, WatchdogExitsWhenThePageNeverAnswers) {
  ManualWatchdog w;
  auto quit = w.make();
  FakeApp app(quit);
  app.request_exit(0);
  ASSERT_EQ(w.started.size(), 1u);
  // Running the body while the state is still Pending turns it to Exiting and exits with code 0.
  w.started[0]();
  EXPECT_EQ(quit.state(), QuitState::Exiting);
  EXPECT_EQ(app.exits, std::vector<int>{0});
}

TEST(QuitHandshake, ExitPassesWithoutMainWindowOrWhenTheEventFails) {
  ManualWatchdog w;
  auto quit = w.make();
  FakeApp app(quit);
  app.main_window = false;
  app.request_exit(0);
  EXPECT_EQ(quit.state(), QuitState::Idle);
  EXPECT_EQ(app.exits, std::vector<int>{0});

  auto quit2 = w.make();
  FakeApp failing(quit2);
  failing.emit_works = false;
  failing.request_exit(5);
  EXPECT_EQ(quit2.state(), QuitState::Exiting);
  // The code is 0, not 5: the request for 5 is held, and the handshake requests exit with 0 once
  // the event cannot be sent.
  EXPECT_EQ(failing.exits, std::vector<int>{0});
  EXPECT_TRUE(w.started.empty());
}

TEST(QuitHandshake, AckOutsidePendingChangesNothing) {
  ManualWatchdog w;
  auto quit = w.make();
  quit.ack_quit();
  EXPECT_EQ(quit.state(), QuitState::Idle);
  FakeApp app(quit);
  quit.finish_quit(app);
  // ack_quit only moves Pending to Acknowledged, so it cannot undo Exiting.
  quit.ack_quit();
  EXPECT_EQ(quit.state(), QuitState::Exiting);
}

}  // namespace
}  // namespace corv::shell
