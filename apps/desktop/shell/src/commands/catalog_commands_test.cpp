// The studio catalog command's own part: the settings view's defaults, and
// the update switches and library folder that settings_set stores before the
// catalog action runs.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <future>

#include "corv/base/fs.hpp"
#include "corv/shell/app_session.hpp"
#include "corv/shell/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "families.hpp"
#include "../null_app_for_tests.hpp"

namespace corv::shell {
namespace {

class CatalogCommand : public ::testing::Test {
 protected:
  // home_ is initialised from temp_ and session_ from home_, so those members must stay declared
  // in this order. The session's library folder starts as home_/.corvanta, and only the catalog
  // family is registered.
  CatalogCommand()
      : home_(temp_.path()),
        session_(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt),
        context_{session_, app_, tasks_} {
    register_catalog_commands(d_);
  }

  // Blocks on the promise until the dispatcher answers, whichever thread delivers the reply. It
  // returns the reply's JSON, or the error prefixed with "error: ".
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
  // One task thread and one blocking thread are enough for these calls.
  TaskRuntime tasks_{1, 1};
  AppSession session_;
  CommandContext context_;
  Dispatcher d_;
};

TEST_F(CatalogCommand, AFolderChangeWhileRecordingIsRefusedButTheSwitchesAreStored) {
  // Recording makes capture_busy true, and the folder check runs only after the update switches
  // are stored.
  session_.studio.with([](desktop::StudioState& s) { s.recording = true; });
  auto elsewhere = home_ / "takes";
  EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{{"autoInstall":true,"folder":"{}"}}}})",
                             elsewhere.string())),
            "error: Stop the recording before changing the library folder.");
  // The stored file holds autoInstall true next to the untouched defaults autoCheck true and
  // autoDownload false.
  EXPECT_EQ(read_file(home_ / ".corvanta" / "update-prefs.json"),
            R"({"autoCheck":true,"autoDownload":false,"autoInstall":true,"dismissedVersion":""})");
  // The refused move leaves the library folder where it was and creates no target folder.
  EXPECT_EQ(session_library_folder(session_), home_ / ".corvanta");
  EXPECT_FALSE(std::filesystem::exists(elsewhere));

  // Blanks only are no folder: the action runs in the current library.
  EXPECT_EQ(call(R"({"action":"settings_set","payload":{"folder":"   ","cameraDefault":"Cam"}})"),
            R"({"settings":{"bubble_display":null,"camera_default":"Cam","displays":[],"recording_folder":""}})");

  // Once recording stops, the move succeeds, the catalog file is written in the new folder and the
  // reply reports it as recording_folder.
  session_.studio.with([](desktop::StudioState& s) { s.recording = false; });
  EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{{"folder":"{}"}}}})", elsewhere.string())),
            fmt::format(R"({{"settings":{{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":"{}"}}}})",
                        elsewhere.string()));
  EXPECT_EQ(session_library_folder(session_), elsewhere);
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "studio-catalog.json"));
}

TEST_F(CatalogCommand, TheSettingsViewFillsWhatThePageLeftOut) {
  ASSERT_TRUE(call(R"({"action":"settings_set","payload":{"autoCheck":false}})").starts_with(R"({"settings")"));
  // try_emplace keeps the page's own values, so camera stays "granted" and autoDownload true. The
  // gaps are filled from the stored prefs (autoCheck false, autoInstall false) and with screen
  // "unsupported".
  auto view = *json::parse(call(R"({"action":"settings_get","payload":{"camera":"granted","autoDownload":true}})"));
  EXPECT_EQ(json::to_compact(view["updates"]), R"({"autoCheck":false,"autoDownload":true,"autoInstall":false})");
  EXPECT_EQ(json::to_compact(view["permissions"]), R"({"camera":"granted","requests":false,"screen":"unsupported"})");
}

}  // namespace
}  // namespace corv::shell
