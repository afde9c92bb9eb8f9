// What the whole command table does with hostile arguments. Paths and folders
// that the C library would end early (at a NUL) or that name nothing are
// refused by the argument reader before any body runs, so nothing in the home
// is written or deleted; and an answer quotes only so much of what was sent.
#include <gtest/gtest.h>

#include <filesystem>
#include <future>
#include <map>
#include <string>

#include "corv/base/fs.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

class CommandArguments : public ::testing::Test {
 protected:
  void SetUp() override {
    register_commands(d_);
    fs::create_directories(lib());
    ASSERT_TRUE(write_file_atomic(take(), "not really a video"));
    ASSERT_TRUE(write_file_atomic(lib() / "take1.json", R"({"path":"x","scene":"screen"})"));
    ASSERT_TRUE(write_file_atomic(home_ / "notes.txt", "the user's own notes"));
  }

  fs::path lib() const { return home_ / "lib"; }
  fs::path take() const { return lib() / "take1.mp4"; }

  // Every file below the home with its bytes.
  std::map<fs::path, std::string> snapshot() const {
    std::map<fs::path, std::string> out;
    for (const auto& entry : fs::recursive_directory_iterator(home_))
      out[entry.path()] = entry.is_regular_file() ? read_file(entry.path()).value_or("?") : "(folder)";
    return out;
  }

  Reply call(const std::string& command, const std::string& args) {
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    d_.invoke(Invocation{command, parsed ? *parsed : json::Value(), false,
                         [&answered](Reply r) { answered.set_value(std::move(r)); }},
              context_);
    return answer.get();
  }

  test_support::TempFolder temp_{"corv-command-args"};
  fs::path home_ = temp_.path();
  NullApp app_;
  TaskRuntime tasks_{1, 2};
  AppSession session_{desktop::AppPaths::under(home_), desktop::StudioState{}, home_ / "lib", std::nullopt};
  CommandContext context_{session_, app_, tasks_};
  CommandTable d_;
};

// Replaces each "@" of `pattern` with `value` as a JSON string.
std::string with_value(std::string pattern, const std::string& value) {
  const std::string text = json::to_compact(value);
  for (auto at = pattern.find('@'); at != std::string::npos; at = pattern.find('@', at + text.size()))
    pattern.replace(at, 1, text);
  return pattern;
}

constexpr const char* kClips = R"("clips":[{"id":"c1","start_ms":0,"end_ms":1000}])";

struct Row {
  const char* command;
  std::string args;      // "@" stands for the path
  const char* argument;  // the argument the answer names
  const char* key;       // the key that holds the path
};

// Every command that takes a path or a folder, at the top or inside a record.
std::vector<Row> path_rows() {
  const std::string clips = kClips;
  return {
      {"save_take_clips", R"({"path":@,)" + clips + "}", "path", "path"},
      {"save_take_events", R"({"path":@,"events":[]})", "path", "path"},
      {"editor_take", R"({"path":@,"action":"load"})", "path", "path"},
      {"transcribe_take", R"({"path":@})", "path", "path"},
      {"review_take", R"({"path":@})", "path", "path"},
      {"export_take", R"({"path":@,)" + clips + "}", "path", "path"},
      {"export_editor", R"({"path":@})", "path", "path"},
      {"publish_take", R"({"path":@,"destination":"youtube",)" + clips + "}", "path", "path"},
      {"take_duration_ms", R"({"path":@})", "path", "path"},
      {"take_click_events", R"({"path":@})", "path", "path"},
      {"take_media_url", R"({"path":@})", "path", "path"},
      {"take_motion_spec", R"({"path":@})", "path", "path"},
      {"apply_take_zoom", R"({"path":@,"timeMs":0})", "path", "path"},
      {"remove_take_zoom", R"({"path":@,"timeMs":0})", "path", "path"},
      {"reveal_take", R"({"path":@})", "path", "path"},
      {"copy_take_file", R"({"path":@})", "path", "path"},
      {"reveal_still", R"({"path":@})", "path", "path"},
      {"copy_still_image", R"({"path":@})", "path", "path"},
      {"copy_to_cloud", R"({"path":@})", "path", "path"},
      {"share_last", R"({"path":@})", "path", "path"},
      {"set_storage_folder", R"({"folder":@})", "folder", "folder"},
      // Paths inside the payloads of the catalog's and the editor's actions.
      {"studio_catalog", R"({"action":"captions_generate","payload":{"path":@}})", "payload", "path"},
      {"studio_catalog", R"({"action":"captions_edit","payload":{"path":@,"index":0,"text":"x"}})", "payload", "path"},
      {"studio_catalog", R"({"action":"captions_export","payload":{"path":@}})", "payload", "path"},
      {"studio_catalog", R"({"action":"trash_take","payload":{"path":@}})", "payload", "path"},
      {"studio_catalog", R"({"action":"settings_set","payload":{"folder":@,"autoCheck":false}})", "payload", "folder"},
      {"editor_take", R"({"path":"/none.mp4","action":"add_source","payload":{"kind":"video","label":"x","path":@}})",
       "payload", "path"},
  };
}

TEST_F(CommandArguments, ANulInAPathOrFolderIsRefusedBeforeAnythingIsTouched) {
  // The path a C call would see is the real take (or the real library folder).
  const std::string take_nul = take().string() + std::string("\0/x.mp4", 7);
  const std::string folder_nul = lib().string() + std::string("\0x", 2);
  const auto before = snapshot();
  for (const auto& row : path_rows()) {
    const std::string key = row.key;
    const auto args = with_value(row.args, key == "folder" ? folder_nul : take_nul);
    Reply r = call(row.command, args);
    EXPECT_FALSE(r.ok) << row.command << " " << args;
    EXPECT_EQ(r.error, fmt::format("invalid args `{}` for command `{}`: the {} holds a NUL character", row.argument,
                                   row.command, row.key))
        << args;
    EXPECT_EQ(snapshot(), before) << row.command << " " << args;
  }
  EXPECT_EQ(session_library_folder(session_), lib());
}

TEST_F(CommandArguments, ABlankPathIsRefusedWhereTheCommandNeedsOne) {
  const auto before = snapshot();
  for (const std::string blank : {"", " \t\n"}) {
    for (const auto& row : path_rows()) {
      // Nested, and share_last's optional path: a blank path means none there.
      if (std::string(row.argument) != row.key || std::string(row.command) == "share_last") continue;
      const auto args = with_value(row.args, blank);
      Reply r = call(row.command, args);
      EXPECT_EQ(r.error, fmt::format("invalid args `{0}` for command `{1}`: the {0} is empty", row.key, row.command))
          << args;
    }
  }
  EXPECT_EQ(snapshot(), before);
}

TEST_F(CommandArguments, AnAnswerQuotesAtMostTwoHundredCharactersOfWhatWasSent) {
  const std::string sent(5000, 'x');
  const std::string quoted = std::string(200, 'x') + "…";
  const std::pair<std::string, std::string> rows[] = {
      {sent, "{}"},                                             // no such command
      {"set_source", R"({"kind":"window","id":@})"},            // the wrong type
      {"set_source", R"({"kind":@,"id":1})"},
      {"studio_catalog", R"({"action":@})"},
      {"set_default_layout", R"({"layout":@})"},
      {"clear_publish_credential", R"({"field":@})"},
      {"switch_scene", R"({"scene":@})"},
      {"permission_request", R"({"id":@})"},
  };
  for (const auto& [command, args] : rows) {
    Reply r = call(command, with_value(args, sent));
    EXPECT_FALSE(r.ok);
    EXPECT_NE(r.error.find(quoted), std::string::npos) << command.substr(0, 40) << " " << r.error.substr(0, 300);
    EXPECT_EQ(r.error.find(std::string(201, 'x')), std::string::npos) << command.substr(0, 40);
  }
}

}  // namespace
}  // namespace corv::shell
