#include "corv/editor/editor_take.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "corv/editor/ai_edit.hpp"
#include "corv/project/editor.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;

class EditorTake : public HomeTest {};

// Actions on one take wait for each other: the later one sees the earlier
// one's edit, and neither is lost.
TEST_F(EditorTake, ActionsOnOneTakeRunOneAfterTheOther) {
  auto take = home_ / "take.mp4";
  write(take, "not really a video");
  for (int round = 0; round < 5; ++round) {
    std::filesystem::remove(project::editor_doc_path(take));
    std::filesystem::remove(project::undo_file_path(take));
    std::expected<json::Value, std::string> first, second;
    std::thread a([&] { first = apply_editor_action(take, "split", *json::parse(R"({"atMs":1000,"durationMs":3000})"), AppTools{}); });
    std::thread b([&] { second = apply_editor_action(take, "split", *json::parse(R"({"atMs":2000,"durationMs":3000})"), AppTools{}); });
    a.join();
    b.join();
    ASSERT_TRUE(first) << first.error();
    ASSERT_TRUE(second) << second.error();
    auto clips = [](const json::Value& v) { return v["clips"].as_array()->size(); };
    EXPECT_EQ(std::max(clips(*first), clips(*second)), 3u);
    EXPECT_EQ(std::min((*first)["undo"].as_u64(), (*second)["undo"].as_u64()), 1u);
    EXPECT_EQ(project::read_editor_doc(take).timeline->clips.size(), 3u);
    EXPECT_EQ(project::read_undo_stack(take).size(), 2u);
  }
}

// A track's path holding a NUL, or none at all, is refused wherever it comes
// from, and the document is left as it was.
TEST_F(EditorTake, ATrackPathWithANulIsRefusedByEveryRoute) {
  auto take = home_ / "take.mp4";
  write(take, "not really a video");
  ASSERT_TRUE(apply_editor_action(take, "get", *json::parse(R"({"durationMs":3000})"), AppTools{}));
  const auto doc = read(project::editor_doc_path(take));
  const struct {
    std::string action;
    std::string payload;
    std::string error;
  } cases[] = {
      {"add", R"({"kind":"video","label":"Cam","source":"/takes/cam.mp4\u0000/x"})", "the source holds a NUL character"},
      {"add", R"({"kind":"audio","label":"Mic","path":"/takes/mic.wav\u0000"})", "the path holds a NUL character"},
      {"ask", R"({"instruction":"add video Cam /takes/cam.mp4\u0000/x"})", "the source holds a NUL character"},
      {"add", R"({"kind":"video","label":"Cam","source":"  "})", "a source needs a path"},
      {"ask", R"({"instruction":"add video Cam"})", "a source needs a path"},
  };
  for (const auto& c : cases) {
    auto answer = apply_editor_action(take, c.action, *json::parse(c.payload), AppTools{});
    ASSERT_FALSE(answer) << c.payload;
    EXPECT_EQ(answer.error(), c.error) << c.payload;
    EXPECT_EQ(read(project::editor_doc_path(take)), doc) << c.payload;
  }
}

// The key and the address come from the environment the studio started with.
TEST_F(EditorTake, TheKeyIsSentAsItStands) {
  auto tools = [](EnvironmentValues::Values values) {
    return AppTools{.environment = EnvironmentValues(std::move(values))};
  };
  {
    auto blank = tools({{"XAI_API_KEY", "   "}});
    EXPECT_EQ(ai_edit_key(blank.environment), std::nullopt);
    EXPECT_EQ(ask_ai_edit("x", "y", blank).error(), "Set XAI_API_KEY to ask Grok. The take was not uploaded.");
  }
  EXPECT_EQ(ai_edit_key(EnvironmentValues()), std::nullopt);
  auto keyed = tools({{"XAI_API_KEY", " sk-key "}});
  EXPECT_EQ(ai_edit_key(keyed.environment), " sk-key ");
  EXPECT_EQ(ai_edit_endpoint(keyed.environment), "https://api.x.ai/v1/chat/completions");
  // The key never travels without TLS.
  auto plain =
      tools({{"XAI_API_KEY", " sk-key "}, {"CORVANTA_AI_ENDPOINT", " http://127.0.0.1:9/v1/chat/completions "}});
  EXPECT_EQ(ask_ai_edit("x", "y", plain).error(), "Grok did not answer. The take was not uploaded.");
}

// Only an instruction the grammar cannot read goes on to the AI suggestion;
// the grammar's own refusals answer as they are and reach no model.
TEST_F(EditorTake, OnlyUnreadInstructionsGoToTheModel) {
  auto take = home_ / "take.mp4";
  write(take, "not really a video");
  const std::string no_key = "Set XAI_API_KEY to ask Grok. The take was not uploaded.";
  const struct {
    std::string_view instruction, error;
  } cases[] = {
      {"make it punchier", no_key},
      {"move the camera left", no_key},
      {"trim", "trim needs a start and an end in milliseconds"},
      {"move bubble left", "move bubble needs an x and a y from 0 to 1"},
      {"trash", "name the clip"},
  };
  for (const auto& c : cases) {
    json::Value::Object payload{{"instruction", json::Value(std::string(c.instruction))}};
    auto answer = apply_editor_action(take, "ask", json::Value(std::move(payload)), AppTools{});
    ASSERT_FALSE(answer) << c.instruction;
    EXPECT_EQ(answer.error(), c.error) << c.instruction;
  }
}

}  // namespace
}  // namespace corv::desktop
