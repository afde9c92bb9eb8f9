// The studio catalog command's own part: the settings view's defaults, and
// the update switches and library folder that settings_set checks, then
// stores, before the catalog action runs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <future>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/families.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

class CatalogCommand : public ::testing::Test {
 protected:
  CatalogCommand()
      : home_(temp_.path()),
        session_(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt),
        context_{session_, app_, tasks_} {
    register_catalog_commands(d_);
  }

  std::string call(std::string_view args) {
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    Invocation inv{"studio_catalog", *json::parse(args), false, [&answered](Reply r) { answered.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context_);
    auto reply = answer.get();
    return reply.ok ? reply.json : "error: " + reply.error;
  }

  test_support::TempFolder temp_{"corv-catalog-command"};
  std::filesystem::path home_;
  NullApp app_;
  TaskRuntime tasks_{1, 1};
  AppSession session_;
  CommandContext context_;
  CommandTable d_;
};

TEST_F(CatalogCommand, ARefusedFolderLeavesEverySettingAsItWas) {
  auto elsewhere = home_ / "takes";
  std::filesystem::create_directories(home_ / ".corvanta");
  ASSERT_TRUE(write_file_atomic(home_ / "plain-file", "x"));
  struct Case {
    std::string folder;
    bool recording;
    std::string error;
  };
  const Case cases[] = {
      {elsewhere.string(), true, "Stop the recording before changing the library folder."},
      {"rel", false, "Choose a folder with a full path."},
      {"  rel/takes ", false, "Choose a folder with a full path."},
      {elsewhere.string() + std::string("\0x", 2), false,
       "invalid args `payload` for command `studio_catalog`: the folder holds a NUL character"},
      {(home_ / "plain-file").string(), false,
       "The recording folder is missing. Choose a folder that is still connected. " + (home_ / "plain-file").string() +
           ": Not a directory (os error 20)"},
  };
  for (const auto& c : cases) {
    session_.capturing.studio.with([&](desktop::StudioState& s) { s.recording = c.recording; });
    EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{{"autoInstall":true,"cameraDefault":"Cam","folder":{}}}}})",
                               json::to_compact(c.folder))),
              "error: " + c.error)
        << c.folder;
    EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta" / "update-prefs.json")) << c.folder;
    EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta" / "settings.json")) << c.folder;
    EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta" / "studio-catalog.json")) << c.folder;
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << c.folder;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "rel"));
    EXPECT_EQ(session_library_folder(session_), home_ / ".corvanta");
  }
  session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });

  // Blanks only are no folder: the action runs in the current library.
  EXPECT_EQ(call(R"({"action":"settings_set","payload":{"folder":"   ","cameraDefault":"Cam"}})"),
            R"({"settings":{"bubble_display":null,"camera_default":"Cam","displays":[],"recording_folder":""}})");

  session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
  EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{{"folder":"{}"}}}})", elsewhere.string())),
            fmt::format(R"({{"settings":{{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":"{}"}}}})",
                        elsewhere.string()));
  EXPECT_EQ(session_library_folder(session_), elsewhere);
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "studio-catalog.json"));
}

// Caption work reaches a transcriber or ffmpeg: it answers from the blocking
// pool, which leaves the command thread to the commands after it; every
// other action, and every refusal, answers from the command thread.
TEST_F(CatalogCommand, CaptionWorkRunsOnThePoolAndTheRestOnTheCommandThread) {
  auto answered_on = [&](std::string_view args) {
    std::promise<std::thread::id> answered;
    auto thread = answered.get_future();
    Invocation inv{"studio_catalog", *json::parse(args), false,
                   [&answered](Reply) { answered.set_value(std::this_thread::get_id()); }};
    d_.invoke(std::move(inv), context_);
    return thread.get();
  };
  const auto command_thread = answered_on(R"({"action":"get"})");
  const auto missing = (home_ / "missing.mp4").string();
  const struct {
    std::string args;
    bool pool;
  } cases[] = {
      {R"({"action":"settings_get"})", false},
      {R"({"action":"save_brand","payload":{"kit":5}})", false},
      {fmt::format(R"({{"action":"captions_edit","payload":{{"path":"{}"}}}})", missing), false},
      {fmt::format(R"({{"action":"captions_generate","payload":{{"path":"{}"}}}})", missing), true},
      {fmt::format(R"({{"action":"captions_export","payload":{{"path":"{}"}}}})", missing), true},
      {R"({"action":7})", false},
      {R"({"payload":{}})", false},
  };
  for (const auto& c : cases) EXPECT_EQ(answered_on(c.args) != command_thread, c.pool) << c.args;
}

TEST_F(CatalogCommand, TheSettingsViewFillsWhatThePageLeftOut) {
  ASSERT_TRUE(call(R"({"action":"settings_set","payload":{"autoCheck":false}})").starts_with(R"({"settings")"));
  auto view = *json::parse(call(R"({"action":"settings_get","payload":{"camera":"granted","autoDownload":true}})"));
  EXPECT_EQ(json::to_compact(view["updates"]), R"({"autoCheck":false,"autoDownload":true,"autoInstall":false})");
  EXPECT_EQ(json::to_compact(view["permissions"]), R"({"camera":"granted","requests":false,"screen":"unsupported"})");
}

}  // namespace
}  // namespace corv::shell
