// The studio catalog command's own part: the settings view's defaults, and
// the update switches and library folder that settings_set checks before the
// catalog action runs and stores after it.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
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

// A fixture that reaches the command only through the command table, as the page does. Its members
// are built in the order they are declared: temp_ must come before home_, which is read from it,
// and session_, app_ and tasks_ must come before context_, which holds them. Moving a member would
// hand a later one an unbuilt object.
class CatalogCommand : public ::testing::Test {
 protected:
  CatalogCommand()
      : home_(temp_.path()),
        session_(desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / ".corvanta", std::nullopt),
        context_{session_, app_, tasks_} {
    register_catalog_commands(d_);
  }

  // Sends one studio_catalog invocation and blocks until the responder runs, whether that is on
  // the command thread or on the pool. It gives the reply's JSON text, or "error: " followed by
  // the message. The promise stays alive long enough because answer.get() waits for the responder
  // to be called.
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

// Everything settings_set stores is checked first, types and the folder's
// catalog included: a refusal leaves every file as it was.
TEST_F(CatalogCommand, ARefusedSettingLeavesEveryFileAsItWas) {
  const auto data = home_ / ".corvanta";
  const auto elsewhere = home_ / "takes";
  // The baseline stores settings with the data folder as the library folder. This writes the
  // settings, update-prefs and catalog files that each refusal below must leave byte for byte.
  ASSERT_TRUE(call(fmt::format(R"({{"action":"settings_set","payload":{{"autoDownload":true,"cameraDefault":"Cam","folder":{}}}}})",
                               json::to_compact(data.string())))
                  .starts_with(R"({"settings")"));
  // A plain file stands where a folder is asked for, so preparing the folder fails with "Not a
  // directory".
  ASSERT_TRUE(write_file_atomic(home_ / "plain-file", "x"));
  // Folders that cannot take the catalog: one holds a damaged catalog, one a
  // folder in its place.
  std::filesystem::create_directories(home_ / "damaged");
  ASSERT_TRUE(write_file_atomic(home_ / "damaged" / "studio-catalog.json", "{not json"));
  // A directory named like the catalog file, so reading the catalog fails with "Is a directory".
  std::filesystem::create_directories(home_ / "blocked" / "studio-catalog.json");
  const std::filesystem::path stored[] = {data / "settings.json", data / "update-prefs.json",
                                          data / "studio-catalog.json", home_ / "damaged" / "studio-catalog.json"};
  std::vector<std::string> before;
  // Files that do not exist are recorded as "<missing>", so a refusal that creates one of them is
  // caught as well.
  for (const auto& file : stored) before.push_back(read_file(file).value_or("<missing>"));
  // Besides the stored files, no refused folder may have been made. A relative "rel" would land in
  // the working directory. The session must also still use the data folder.
  auto unchanged = [&](std::string_view payload) {
    for (std::size_t i = 0; i < std::size(stored); ++i)
      EXPECT_EQ(read_file(stored[i]).value_or("<missing>"), before[i]) << payload << " " << stored[i];
    EXPECT_FALSE(std::filesystem::exists(elsewhere)) << payload;
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "rel")) << payload;
    EXPECT_EQ(session_library_folder(session_), data) << payload;
  };
  auto with_folder = [](const std::filesystem::path& folder) {
    return fmt::format(R"({{"autoInstall":true,"cameraDefault":"Other","folder":{}}})", json::to_compact(folder.string()));
  };
  const std::string payload_error = "invalid args `payload` for command `studio_catalog`: ";
  struct Case {
    std::string payload;
    bool recording;
    std::string error;
  };
  // In this table only the first case records. A recording refuses any folder change before the
  // folder is made. Blanks around "rel/takes" are trimmed, and the path is still refused as
  // relative. The last four cases fail check_settings_members before anything is read or written.
  const Case cases[] = {
      {with_folder(elsewhere), true, "Stop the recording before changing the library folder."},
      {with_folder("rel"), false, "Choose a folder with a full path."},
      {with_folder("  rel/takes "), false, "Choose a folder with a full path."},
      {with_folder(elsewhere.string() + std::string("\0x", 2)), false, payload_error + "the folder holds a NUL character"},
      {with_folder(home_ / "plain-file"), false,
       "The recording folder is missing. Choose a folder that is still connected. " + (home_ / "plain-file").string() +
           ": Not a directory (os error 20)"},
      {with_folder(home_ / "damaged"), false, "could not read the studio catalog: key must be a string at line 1 column 2"},
      {with_folder(home_ / "blocked"), false,
       "could not read the studio catalog: " + (home_ / "blocked" / "studio-catalog.json").string() +
           ": Is a directory (os error 21)"},
      // A member of the wrong type is refused, not passed over.
      {R"({"autoCheck":"notabool","cameraDefault":"Other"})", false,
       payload_error + R"(autoCheck: invalid type: string "notabool", expected a boolean)"},
      {R"({"autoInstall":1,"autoCheck":false})", false, payload_error + "autoInstall: invalid type: integer `1`, expected a boolean"},
      {R"({"folder":7,"autoCheck":false})", false, payload_error + "folder: invalid type: integer `7`, expected a string"},
      {R"({"cameraDefault":["x"],"autoCheck":false})", false,
       payload_error + "cameraDefault: invalid type: sequence, expected a string"},
  };
  for (const auto& c : cases) {
    // The recording flag is set anew for each case, so only the case that asks for it runs while
    // capturing.
    session_.capturing.studio.with([&](desktop::StudioState& s) { s.recording = c.recording; });
    EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{}}})", c.payload)), "error: " + c.error) << c.payload;
    unchanged(c.payload);
  }
  session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
  // A folder where no file can be made, whatever the system's reason.
  auto proc = call(fmt::format(R"({{"action":"settings_set","payload":{}}})", with_folder("/proc")));
  // Only the prefix is compared, because the cause after the lock path is the operating system's
  // own text.
  EXPECT_TRUE(proc.starts_with("error: could not save: /proc/catalog.lock: ")) << proc;
  unchanged("/proc");

  // Blanks only are no folder: the action runs in the current library.
  EXPECT_EQ(call(R"({"action":"settings_set","payload":{"folder":"   ","cameraDefault":"Cam B"}})"),
            fmt::format(R"({{"settings":{{"bubble_display":null,"camera_default":"Cam B","displays":[],"recording_folder":{}}}}})",
                        json::to_compact(data.string())));

  // Moving to a new folder gives camera_default "" rather than "Cam B". The settings come from the
  // catalog in the folder named, and a new folder starts its own catalog there.
  EXPECT_EQ(call(fmt::format(R"({{"action":"settings_set","payload":{{"folder":"{}"}}}})", elsewhere.string())),
            fmt::format(R"({{"settings":{{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":"{}"}}}})",
                        elsewhere.string()));
  EXPECT_EQ(session_library_folder(session_), elsewhere);
  EXPECT_TRUE(std::filesystem::exists(elsewhere / "studio-catalog.json"));
}

// A take action's path is refused when blank, as a blank path argument is,
// before anything is keyed by it or a file is named after it.
TEST_F(CatalogCommand, ABlankTakePathIsRefused) {
  const auto data = home_ / ".corvanta";
  // Creating a project first gives the data folder files whose names and contents must stay the
  // same.
  ASSERT_TRUE(call(R"({"action":"create_project","payload":{"name":"Launch"}})").starts_with("{"));
  // Lists each entry's name with its text, sorted, so any write, addition or removal shows up in
  // the comparison.
  auto files = [&] {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(data))
      names.push_back(entry.path().filename().string() + " " + read_file(entry.path()).value_or("<unread>"));
    std::ranges::sort(names);
    return names;
  };
  const auto before = files();
  // Non-caption actions that read "path" are refused only when the path is present and blank. Both
  // "" and blanks with a tab count as blank.
  for (std::string_view action : {"captions_export", "captions_generate", "captions_edit", "captions_style", "add_tag",
                                  "rename_take", "trash_take", "finish_recovery"})
    for (std::string_view path : {R"("")", R"("  \t")"}) {
      // The other members are filled in, so the only thing each action is given wrong is the path.
      auto args = fmt::format(R"({{"action":"{}","payload":{{"path":{},"burn":false,"tag":"t","title":"t"}}}})", action, path);
      EXPECT_EQ(call(args), "error: invalid args `payload` for command `studio_catalog`: the path is empty") << args;
      EXPECT_EQ(files(), before) << args;
    }
  // A caption action without a path is the same blank path.
  for (std::string_view action : {"captions_export", "captions_generate", "captions_edit"}) {
    auto args = fmt::format(R"({{"action":"{}","payload":{{"burn":false}}}})", action);
    EXPECT_EQ(call(args), "error: invalid args `payload` for command `studio_catalog`: the path is empty") << args;
    EXPECT_EQ(files(), before) << args;
  }
}

// Caption work reaches a transcriber or ffmpeg: it answers from the blocking
// pool, which leaves the command thread to the commands after it; every
// other action, and every refusal, answers from the command thread.
TEST_F(CatalogCommand, CaptionWorkRunsOnThePoolAndTheRestOnTheCommandThread) {
  // Records the id of the thread that ran the responder. A pool answer then differs from the
  // command thread's id.
  auto answered_on = [&](std::string_view args) {
    std::promise<std::thread::id> answered;
    auto thread = answered.get_future();
    Invocation inv{"studio_catalog", *json::parse(args), false,
                   [&answered](Reply) { answered.set_value(std::this_thread::get_id()); }};
    d_.invoke(std::move(inv), context_);
    return thread.get();
  };
  // "get" is not a pool action, so its answer shows which thread is the command thread.
  const auto command_thread = answered_on(R"({"action":"get"})");
  const auto missing = (home_ / "missing.mp4").string();
  // captions_edit answers on the command thread even though it is a caption action. generate and
  // export go to the pool even for a missing take, so their refusal also comes from the pool. A
  // wrong-typed or missing "action" is refused before any lane is chosen.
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
  // Stores autoCheck as false, so the view's value for it must come from the stored preferences.
  ASSERT_TRUE(call(R"({"action":"settings_set","payload":{"autoCheck":false}})").starts_with(R"({"settings")"));
  // try_emplace keeps what the page sent, so "granted" and autoDownload true stand. Only the
  // members the page left out are filled: autoCheck and autoInstall from the stored preferences,
  // and screen from the defaults.
  auto view = *json::parse(call(R"({"action":"settings_get","payload":{"camera":"granted","autoDownload":true}})"));
  EXPECT_EQ(json::to_compact(view["updates"]), R"({"autoCheck":false,"autoDownload":true,"autoInstall":false})");
  EXPECT_EQ(json::to_compact(view["permissions"]), R"({"camera":"granted","requests":false,"screen":"unsupported"})");
}

}  // namespace
}  // namespace corv::shell
