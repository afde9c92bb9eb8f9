/*
 * Tests for system-wide shortcuts, run against a fake shortcut service and an app that records
 * every event it emits. They check four things: empty or unreadable stored bindings fall back to
 * defaults; record, hide and pause presses drive the recording state, the camera bubble and the
 * prompter; a failed registration stops `apply_shortcuts` but only warns at start-up; and presses
 * given a `PostCall` run on the command table's threads. `FakeShortcuts` keeps each press handler
 * under its accelerator so a test can fire it with `press()`. `SetUp` points the settings at the
 * library folder so the shortcuts can find the catalog.
 */
#include "corv/studio/shortcuts.hpp"

#include <algorithm>
#include <map>
#include <set>
#include <thread>

#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/studio/studio_test_support.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

// The application's side: the events the page would hear.
struct HeardApp : NullApp {
  // Events in the order they were emitted; `emit` reports success for every event.
  std::vector<std::pair<std::string, json::Value>> events;
  bool emit(std::string_view event, const json::Value& payload) override {
    events.emplace_back(event, payload);
    return true;
  }
};

// A system-wide shortcut service: combinations it refuses, and the ones it
// holds with their press handlers.
struct FakeShortcuts : SetupHost {
  // `std::less<>` lets `press` look up a `string_view` without building a `std::string`; map order
  // also makes `held()` come back sorted.
  std::map<std::string, std::function<void()>, std::less<>> held;
  std::vector<std::string> taken;    // registered by another program
  std::vector<std::string> invalid;  // do not read
  int unregistered = 0;

  std::expected<void, std::string> follow_asset_directory(std::function<fs::path()>) override { return {}; }
  std::expected<void, std::string> set_app_menu(AppMenu, std::function<void(std::string_view)>) override { return {}; }
  // A combination listed in `taken` fails with the message `AFailedRegistrationStopsTheRest`
  // expects; otherwise the new handler replaces any earlier one for the same accelerator.
  std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                     std::function<void()> on_press) override {
    if (std::ranges::find(taken, accelerator) != taken.end())
      return std::unexpected("the shortcut \"" + std::string(accelerator) + "\" is taken by another program");
    held[std::string(accelerator)] = std::move(on_press);
    return {};
  }
  // `unregistered` counts calls, so a test can check that apply drops the old registrations before
  // registering again.
  void unregister_all_shortcuts() override {
    held.clear();
    ++unregistered;
  }
  // An empty accelerator, or one listed in `invalid`, does not read; the first test relies on this
  // to make a stored binding unusable.
  std::expected<void, std::string> check_shortcut(std::string_view accelerator) const override {
    if (accelerator.empty() || std::ranges::find(invalid, accelerator) != invalid.end())
      return std::unexpected(std::string("does not read"));
    return {};
  }
  void listen(std::string_view, std::function<void(const json::Value&)>) override {}

  // If the accelerator is not held, `ASSERT_NE` fails and returns from `press`, so the end
  // iterator is never called.
  void press(std::string_view accelerator) {
    auto it = held.find(accelerator);
    ASSERT_NE(it, held.end()) << accelerator;
    it->second();
  }
};

// Fixture that keeps one recording app and one fake service per test; `held()` lists the
// accelerators in sorted map order, so the expected vectors are alphabetical.
class Shortcuts : public testing::StudioCommandsTest {
 protected:
  void SetUp() override {
    StudioCommandsTest::SetUp();
    // The shortcuts find the catalog in the recording folder of the settings.
    ASSERT_TRUE(desktop::set_recording_folder(home_, lib().string()));
  }
  // Stores a key for an action (`"record"`, `"pause"`, `"bubble_hide"`) in the catalog's shortcut
  // bindings.
  void bind(std::string action, std::string key) {
    catalog([&](project::Catalog& c) { c.shortcuts.bindings[action] = key; });
  }
  std::vector<std::string> held() const {
    std::vector<std::string> keys;
    for (const auto& [k, _] : host_.held) keys.push_back(k);
    return keys;
  }

  HeardApp heard_;
  FakeShortcuts host_;
};

// An empty hide key and an unreadable pause key both fall back to their defaults, while the usable
// `Alt+F9` replaces the default record key.
TEST_F(Shortcuts, TheDefaultsWhenNothingUsableIsStored) {
  bind("bubble_hide", "");
  bind("pause", "Hyper+Nothing");
  host_.invalid.push_back("Hyper+Nothing");
  bind("record", "Alt+F9");
  ASSERT_TRUE(apply_shortcuts(*session_, heard_, host_));
  EXPECT_EQ(held(), (std::vector<std::string>{"Alt+F9", "CommandOrControl+Shift+H", "CommandOrControl+Shift+P"}));
  EXPECT_EQ(host_.unregistered, 1) << "what was registered before is dropped first";
}

// Two presses start and then stop a take, and a release adds no event. Once a project session is
// set, the record press refuses and its message becomes the last event.
TEST_F(Shortcuts, TheRecordShortcutStartsAndStopsATake) {
  register_shortcuts(*session_, heard_, host_);
  host_.press("CommandOrControl+Shift+R");
  host_.press("CommandOrControl+Shift+R");
  on_record_shortcut(*session_, heard_, ShortcutState::Released);
  ASSERT_EQ(heard_.events.size(), 2u) << "a release does nothing";
  EXPECT_EQ(heard_.events[0], (std::pair<std::string, json::Value>{"recording-state", json::Value("recording")}));
  EXPECT_EQ(heard_.events[1], (std::pair<std::string, json::Value>{"recording-state", json::Value("stopped")}));
  EXPECT_FALSE(studio().recording);

  session_->capturing.project_session.set(capture::ProjectSession{home_ / "session-1"});
  host_.press("CommandOrControl+Shift+R");
  EXPECT_EQ(heard_.events.back().second,
            json::Value("A project recording is running. Stop it in Project before using Quick capture."));
}

// Hide writes the hidden flag of camera bubble 1 and emits nothing, and its release leaves the
// bubble hidden. Pause only emits `prompter-paused` once the catalog has a current project, here
// `p1`.
TEST_F(Shortcuts, TheHideAndPauseShortcuts) {
  register_shortcuts(*session_, heard_, host_);
  host_.press("CommandOrControl+Shift+H");
  EXPECT_TRUE(desktop::load_camera_bubble(data(), 1).hidden);
  on_bubble_hide_shortcut(*session_, heard_, ShortcutState::Released);
  EXPECT_TRUE(desktop::load_camera_bubble(data(), 1).hidden);
  EXPECT_TRUE(heard_.events.empty()) << "hiding tells nobody";

  host_.press("CommandOrControl+Shift+P");
  EXPECT_TRUE(heard_.events.empty()) << "without a current project the prompter action fails and nothing is sent";
  catalog([](project::Catalog& c) {
    c.projects.push_back(testing::launch_project());
    c.current_project = "p1";
  });
  host_.press("CommandOrControl+Shift+P");
  on_pause_shortcut(*session_, heard_, ShortcutState::Released);
  ASSERT_EQ(heard_.events.size(), 1u);
  EXPECT_EQ(heard_.events[0], (std::pair<std::string, json::Value>{"prompter-paused", json::Value(true)}));
}

// Registration goes record, then hide, then pause: record is already held when hide fails, so
// pause is never tried.
TEST_F(Shortcuts, AFailedRegistrationStopsTheRest) {
  host_.taken.push_back("CommandOrControl+Shift+H");
  EXPECT_EQ(apply_shortcuts(*session_, heard_, host_).error(),
            "the shortcut \"CommandOrControl+Shift+H\" is taken by another program");
  EXPECT_EQ(held(), std::vector<std::string>{"CommandOrControl+Shift+R"}) << "pause stays unregistered";

  host_.held.clear();
  // `register_shortcuts` keeps going past the taken hide key, so record and pause are both held.
  register_shortcuts(*session_, heard_, host_);
  EXPECT_EQ(held(), (std::vector<std::string>{"CommandOrControl+Shift+P", "CommandOrControl+Shift+R"}))
      << "at start-up each failure is only a warning";
  // Without a shortcut service to register with, the command form of apply fails at once.
  EXPECT_EQ(apply_shortcuts_command(*session_, heard_).error(), "system-wide shortcuts need the desktop window");
}

// In the running program a press only posts its row: the work runs on the
// command table's threads, never on the main loop that heard the key.
TEST_F(Shortcuts, PressesPostTheirRowsToTheCommandTable) {
  register_shortcut_rows(d_);
  CommandContext heard_context{*session_, heard_, tasks_};
  std::vector<std::string> posted;
  const auto main_thread = std::this_thread::get_id();
  std::set<std::thread::id> ran_on;
  // Each post invokes the named row and then blocks on the future until the reply arrives, so a
  // press returns only after its work is done on whichever thread ran it.
  PostCall post = [&](std::string name, json::Value args) {
    posted.push_back(name);
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    d_.invoke(Invocation{std::move(name), std::move(args), false,
                         [&](Reply r) {
                           // Records the thread that delivered the reply, to compare against the
                           // thread that pressed the key.
                           ran_on.insert(std::this_thread::get_id());
                           answered.set_value(std::move(r));
                         }},
              heard_context);
    EXPECT_TRUE(answer.get().ok);
  };
  register_shortcuts(*session_, heard_, host_, post);
  host_.press("CommandOrControl+Shift+R");
  host_.press("CommandOrControl+Shift+H");
  host_.press("CommandOrControl+Shift+R");
  // Row names are `plugin:shortcut|` followed by the action, one post per press in press order.
  EXPECT_EQ(posted, (std::vector<std::string>{"plugin:shortcut|record", "plugin:shortcut|bubble_hide",
                                              "plugin:shortcut|record"}));
  // No reply came back on the main thread.
  EXPECT_FALSE(ran_on.contains(main_thread));
  ASSERT_EQ(heard_.events.size(), 2u);
  EXPECT_EQ(heard_.events[0], (std::pair<std::string, json::Value>{"recording-state", json::Value("recording")}));
  EXPECT_EQ(heard_.events[1], (std::pair<std::string, json::Value>{"recording-state", json::Value("stopped")}));
  EXPECT_TRUE(desktop::load_camera_bubble(data(), 1).hidden);
}

}  // namespace
}  // namespace corv::shell
