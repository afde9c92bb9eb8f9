/*
 * Tests set_storage_folder through the command table. Each call builds an invocation by command
 * name with the folder as its JSON argument, then waits for the reply. The cases cover a refusal
 * while recording, refusals of folders without a full path that leave the stored settings and the
 * session as they were, and a trimmed folder that is created, stored and reported back in the
 * status.
 */
#include <gtest/gtest.h>
#include <stdlib.h>

#include <future>

#include "corv/base/fs.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/result_records.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/families.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

// set_storage_folder is the one storage command that touches the session;
// the others are driven through the real program in tests/cli.
class SetStorageFolder : public ::testing::Test {
 protected:
  void SetUp() override { register_storage_commands(d_); }

  Reply call(const std::string& folder) {
    // The reply callback fulfils the promise, so get() waits whether the command answers at once
    // or from a task.
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    Invocation inv{"set_storage_folder", json::Value(json::Value::Object{{"folder", json::Value(folder)}}), false,
                   [&answered](Reply r) { answered.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), context_);
    return answer.get();
  }

  test_support::TempFolder temp_{"corv-storage"};
  std::filesystem::path home_ = temp_.path();
  NullApp app_;
  TaskRuntime tasks_{1, 1};
  // The session starts with "/old/library", the folder every refusal must leave in place.
  AppSession session_{desktop::AppPaths::under(home_), desktop::StudioState{}, "/old/library", std::nullopt};
  CommandContext context_{session_, app_, tasks_};
  CommandTable d_;
};

TEST_F(SetStorageFolder, RefusedWhileATakeRecords) {
  // With the shared studio state marked as recording, the command must refuse, and neither the
  // target folder nor the settings file may appear.
  session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = true; });
  auto target = home_ / "takes";
  Reply r = call(target.string());
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.error, "Stop the recording before changing the library folder.");
  EXPECT_FALSE(std::filesystem::exists(target));
  EXPECT_FALSE(std::filesystem::exists(home_ / ".corvanta" / "settings.json"));
  EXPECT_EQ(session_.library.folder(), "/old/library");
}

TEST_F(SetStorageFolder, RefusesAFolderWithoutAFullPathBeforeStoringAnything) {
  const auto settings = home_ / ".corvanta" / "settings.json";
  std::filesystem::create_directories(settings.parent_path());
  ASSERT_TRUE(write_file_atomic(settings, R"({"folder":"/old/library"})"));
  // A NUL byte is refused while the arguments are read, with the argument-error text. Relative
  // paths, with or without blanks, and a "~" path are refused as having no full path.
  const std::pair<std::string, std::string> cases[] = {
      {(home_ / "lib").string() + std::string("\0x", 2),
       "invalid args `folder` for command `set_storage_folder`: the folder holds a NUL character"},
      {"rel", "Choose a folder with a full path."},
      {" ./rel ", "Choose a folder with a full path."},
      {"~/takes", "Choose a folder with a full path."},
  };
  for (const auto& [folder, error] : cases) {
    Reply r = call(folder);
    EXPECT_FALSE(r.ok) << folder;
    EXPECT_EQ(r.error, error);
    // After each refusal, the settings file holds exactly what was written before.
    EXPECT_EQ(read_file(settings).value_or(""), R"({"folder":"/old/library"})");
    EXPECT_EQ(session_.library.folder(), "/old/library");
  }
  EXPECT_FALSE(std::filesystem::exists(home_ / "lib"));
  // A relative folder must not have been created under the working folder either.
  EXPECT_FALSE(std::filesystem::exists(std::filesystem::current_path() / "rel"));
}

TEST_F(SetStorageFolder, StoresTheTrimmedFolderAndHandsItToTheSession) {
  auto target = home_ / "new" / "takes";
  // Leading spaces and a trailing tab are trimmed before the folder is created and stored.
  Reply r = call("  " + target.string() + "\t");
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_TRUE(std::filesystem::is_directory(target));
  EXPECT_EQ(session_library_folder(session_), target);
  auto answer = json::from_text<desktop::StorageStatus>(r.json);
  ASSERT_TRUE(answer) << r.json;
  EXPECT_EQ(answer->folder, target.string());
  EXPECT_TRUE(answer->folder_ok);
  // A folder that exists and can be used gives no warning.
  EXPECT_EQ(answer->warning, std::nullopt);
}

}  // namespace
}  // namespace corv::shell
