/*
 * Runs setup_app against a FakeApp and FakeHost that record what it installs, with a real
 * AppSession over a temp home and a recording capture backend. Each test builds the session in
 * setup(), then checks the followed library folder, the menu and its listener, the preview holder
 * file and the preview request, including when the menu or the preview fails.
 */
#include "corv/ipc/setup_app.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <optional>

#include "corv/base/fs.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "recording_backend.hpp"

namespace corv::shell {
namespace {

// Accepts and records every emit; exit requests are ignored.
struct FakeApp : AppHandle {
  std::vector<std::pair<std::string, json::Value>> events;
  [[nodiscard]] bool has_window(std::string_view label) const override { return label == "main"; }
  bool emit(std::string_view event, const json::Value& payload) override {
    events.emplace_back(event, payload);
    return true;
  }
  bool emit_to(std::string_view, std::string_view event, const json::Value& payload) override {
    return emit(event, payload);
  }
  void request_exit(int) override {}
  [[nodiscard]] std::string version() const override { return "0"; }
};

struct FakeHost : SetupHost {
  std::optional<std::string> menu_failure;
  std::vector<std::function<std::filesystem::path()>> followed;
  std::optional<AppMenu> menu;
  std::function<void(std::string_view)> listener;

  std::expected<void, std::string> follow_asset_directory(std::function<std::filesystem::path()> folder) override {
    followed.push_back(std::move(folder));
    return {};
  }
  // Fails with menu_failure when it is set, so a test can see the rest of set-up go on; otherwise
  // it keeps the menu and its click listener.
  std::expected<void, std::string> set_app_menu(AppMenu m, std::function<void(std::string_view)> l) override {
    if (menu_failure) return std::unexpected(*menu_failure);
    menu = std::move(m);
    listener = std::move(l);
    return {};
  }
  std::expected<void, std::string> register_shortcut(std::string_view, std::function<void()>) override { return {}; }
  void unregister_all_shortcuts() override {}
  // Records only the event name; the handler is dropped.
  void listen(std::string_view event, std::function<void(const json::Value&)> handler) override {
    listened.emplace_back(event);
    (void)handler;
  }
  std::vector<std::string> listened;
};

class SetupApp : public ::testing::Test {
 protected:
  // Builds a fresh session in session_ on each call; the library folder starts at home_/.corvanta,
  // as the first test checks.
  void setup(FakeApp& app, FakeHost& host, desktop::StudioState studio = {}) {
    session_ = std::make_unique<AppSession>(desktop::AppPaths::under(home_), std::move(studio), home_ / ".corvanta",
                                            std::nullopt, desktop::ServiceAddresses{}, backend_);
    // The task runtime is local and gone once setup() returns; only the session is kept.
    TaskRuntime tasks(1, 1);
    CommandContext context{*session_, app, tasks};
    setup_app(context, host);
  }
  test_support::TempFolder temp_{"corv-setup"};
  std::filesystem::path home_ = temp_.path();
  std::shared_ptr<capture::testing::RecordingTestBackend> backend_ =
      std::make_shared<capture::testing::RecordingTestBackend>();
  std::unique_ptr<AppSession> session_;  // kept after set-up: the asset scope asks it for the library folder
};

TEST_F(SetupApp, OpensTheLibraryFolderAndInstallsTheMenu) {
  FakeApp app;
  FakeHost host;
  setup(app, host);
  // The page's scope follows the library folder: a move widens it to the new
  // folder and lets the old one go, without a restart.
  ASSERT_EQ(host.followed.size(), 1u);
  // Before any change, the callback gives the session's starting library folder.
  EXPECT_EQ(host.followed[0](), home_ / ".corvanta");
  // Moving the library folder changes what the followed callback returns, since the callback reads
  // the session each time it is called.
  ASSERT_TRUE(change_library_folder(*session_, (home_ / "moved").string()));
  EXPECT_EQ(host.followed[0](), home_ / "moved");
  EXPECT_EQ(host.listened, std::vector<std::string>{"deep-link://new-url"});
  ASSERT_TRUE(host.menu);

  using K = MenuEntry::Kind;
  const AppMenu& menu = *host.menu;
  ASSERT_EQ(menu.size(), 2u);
  EXPECT_EQ(menu[0].label, "Corvanta");
  std::vector<K> kinds;
  for (const auto& e : menu[0].entries) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Item, K::Separator, K::Quit}));
  EXPECT_EQ(menu[0].entries[0].id, "check-update");
  EXPECT_EQ(menu[0].entries[0].label, "Check for updates");
  EXPECT_EQ(menu[0].entries[2].label, "Quit Corvanta");
  EXPECT_EQ(menu[1].label, "Edit");
  kinds.clear();
  for (const auto& e : menu[1].entries) kinds.push_back(e.kind);
  EXPECT_EQ(kinds, (std::vector<K>{K::Undo, K::Redo, K::Separator, K::Cut, K::Copy, K::Paste, K::SelectAll}));

  // Only "check-update" reaches the page, with a null payload.
  host.listener("quit");
  // A near-miss id sends nothing, because the match is exact.
  host.listener("check-updates");
  host.listener("check-update");
  ASSERT_EQ(app.events.size(), 1u);
  EXPECT_EQ(app.events[0].first, "check-update");
  EXPECT_TRUE(app.events[0].second.is_null());
}

TEST_F(SetupApp, AMenuFailureLeavesTheRestOfSetUp) {
  FakeApp app;
  FakeHost host;
  host.menu_failure = "no menu bar here";
  setup(app, host);
  // The failed menu leaves menu unset, but the asset folder is still followed.
  EXPECT_FALSE(host.menu);
  EXPECT_EQ(host.followed.size(), 1u);
}

TEST_F(SetupApp, TakesThePreviewForTheStudioAndStartsIt) {
  // Seeded with another holder's name to show that setup_app overwrites it.
  const auto holder = home_ / ".corvanta" / "preview-holder";
  std::filesystem::create_directories(holder.parent_path());
  ASSERT_TRUE(write_file_atomic(holder, "cli"));
  FakeApp app;
  FakeHost host;
  setup(app, host);
  EXPECT_EQ(read_file(holder).value_or(""), "studio");
  ASSERT_EQ(backend_->previews().size(), 1u);
  EXPECT_EQ(backend_->previews()[0].request.output, "preview.mp4");
  EXPECT_TRUE(std::filesystem::exists(home_ / ".corvanta" / "studio-live.json"));
}

TEST_F(SetupApp, APreviewThatCannotStartLeavesTheRestOfSetUp) {
  FakeApp app;
  FakeHost host;
  desktop::StudioState studio;
  studio.scene = capture::SceneText("Screen");  // no scene the capture request knows
  setup(app, host, studio);
  // The failed preview start records no request, yet the menu is still installed.
  EXPECT_TRUE(backend_->previews().empty());
  EXPECT_TRUE(host.menu);
  // The holder is written before the preview is started, so it is set even when the preview fails.
  EXPECT_EQ(read_file(home_ / ".corvanta" / "preview-holder").value_or(""), "studio");
}

}  // namespace
}  // namespace corv::shell
