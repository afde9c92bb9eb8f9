// The library commands through the real program: `corvanta invoke` against a
// fresh home, whose library folder is the data folder. Takes are registered
// as a finished recording registers them, and thumbnails are made by
// Debian's real ffmpeg from small lavfi clips.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/library/take_registration.hpp"
#include "../support/studio_cli.hpp"
#include "../support/unprivileged.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

class LibraryCli : public StudioCli {
 protected:
  fs::path lib() const { return home_ / ".corvanta"; }

  // The answer, or "error: " and the sentence of a refusal.
  std::string call(std::string_view command, std::string args = "{}") {
    auto a = invoke(command, std::move(args), {{"FFMPEG_PATH", ""}});
    if (a.code == 0) return a.out;
    EXPECT_EQ(a.code, 1) << command;
    auto sentence = json::from_text<std::string>(a.out);
    return "error: " + (sentence ? *sentence : a.out);
  }
  std::string catalog_action(std::string_view action, std::string_view payload) {
    return call("studio_catalog", fmt::format(R"({{"action":"{}","payload":{}}})", action, payload));
  }
  // Into the library folder, which the recording made.
  desktop::SessionEntry register_take(std::string_view name) {
    fs::create_directories(lib());
    auto entry = desktop::add_take_to_library(lib(), lib() / name, "screen");
    EXPECT_TRUE(entry) << (entry ? "" : entry.error());
    return entry.value_or(desktop::SessionEntry{});
  }
  // A take of testsrc pictures, 640x360.
  void clip(std::string_view name, std::string_view seconds) {
    fs::create_directories(lib());
    auto r = process::run({.program = "ffmpeg",
                           .args = {"-y", "-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    fmt::format("testsrc=size=640x360:rate=25:duration={}", seconds), "-c:v",
                                    "mpeg4", "file:" + (lib() / name).string()},
                           .timeout = std::chrono::seconds(60)});
    ASSERT_TRUE(r && r->success()) << (r ? r->err : r.error());
  }
  static std::string probe_picture(const fs::path& file) {
    auto r = process::run({.program = "ffprobe",
                           .args = {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                    "stream=codec_name,width,height", "-of", "csv=p=0", "file:" + file.string()},
                           .timeout = std::chrono::seconds(30)});
    if (!r || !r->success()) return "<no picture>";
    return std::string(text::trim(r->out));
  }
};

TEST_F(LibraryCli, CategoriesAreListedSavedRenamedAndDeleted) {
  EXPECT_EQ(call("list_categories"), "[]");
  auto made = call("save_category", R"({"id":"","name":"  Intros "})");
  auto list = json::parse(made);
  ASSERT_TRUE(list && list->as_array() && list->as_array()->size() == 1) << made;
  const std::string id = *(*list->as_array())[0]["id"].as_string();
  EXPECT_TRUE(id.starts_with("cat-")) << id;
  EXPECT_EQ(made, fmt::format(R"([{{"id":"{}","name":"Intros"}}])", id));

  EXPECT_EQ(call("save_category", R"({"id":"cat-b","name":"Outros"})"),
            fmt::format(R"([{{"id":"{}","name":"Intros"}},{{"id":"cat-b","name":"Outros"}}])", id));
  EXPECT_EQ(call("save_category", fmt::format(R"({{"id":"{}","name":"Openers"}})", id)),
            fmt::format(R"([{{"id":"{}","name":"Openers"}},{{"id":"cat-b","name":"Outros"}}])", id));
  const auto stored = read_file(lib() / "categories.json");

  EXPECT_EQ(call("save_category", R"({"id":"cat-b","name":"   "})"), "error: a category needs a name");
  EXPECT_EQ(call("delete_category", R"({"id":" cat-b"})"), "error: that category is not in the projects tab");
  EXPECT_EQ(call("save_category", R"({"name":"x"})"),
            "error: invalid args `id` for command `save_category`: command save_category missing required key id");
  EXPECT_EQ(read_file(lib() / "categories.json"), stored);

  EXPECT_EQ(call("delete_category", R"({"id":"cat-b"})"), fmt::format(R"([{{"id":"{}","name":"Openers"}}])", id));
  EXPECT_EQ(call("list_categories"), fmt::format(R"([{{"id":"{}","name":"Openers"}}])", id));

  // A list that cannot be read is not shown as no categories; a save starts
  // a new one and keeps its bytes.
  std::ofstream(lib() / "categories.json") << "{damaged";
  EXPECT_EQ(call("list_categories"), "error: could not read the categories: invalid type: map, expected a sequence at line 1 column 0");
  EXPECT_EQ(call("save_category", R"({"id":"cat-c","name":"New"})"), R"([{"id":"cat-c","name":"New"}])");
  EXPECT_EQ(read_file(lib() / "categories.json.damaged"), "{damaged");
}

// A catalog that cannot be read (here one row's path is not UTF-8) holds
// every take's organisation: the listing answers its error, as the catalog's
// own reading does, never an empty library.
TEST_F(LibraryCli, ACatalogThatCannotBeReadIsNotAnEmptyLibrary) {
  register_take("first.mp4");
  std::ofstream(lib() / "studio-catalog.json", std::ios::binary)
      << "{\"rows\": [{\"path\": \"/takes/caf\xE9.mp4\", \"scene\": \"screen\", \"created_unix_ms\": 1}]}";
  const std::string refusal = catalog_action("get", "{}");
  EXPECT_EQ(refusal, "error: could not read the studio catalog: stream did not contain valid UTF-8");
  EXPECT_EQ(call("list_library"), refusal);
  EXPECT_EQ(call("ensure_library_thumbnails"), refusal);
}

// A library folder its user may list but not enter: its catalog cannot be
// looked at, which is not a missing one. As root every folder can be
// entered, so the program runs as a user who is not.
TEST_F(LibraryCli, ALibraryFolderTheUserCannotEnterIsNotAnEmptyLibrary) {
  if (auto why = unprivileged_unavailable(CORVANTA_BIN)) GTEST_SKIP() << *why;
  const fs::path library = home_ / "library";
  ASSERT_EQ(invoke("set_storage_folder", fmt::format(R"({{"folder":{}}})", json_text(library.string()))).code, 0);
  hand_to_unprivileged(home_);
  fs::permissions(library, fs::perms::owner_read | fs::perms::owner_write);
  const std::string refusal = json_text("could not read the studio catalog: " +
                                        (library / "studio-catalog.json").string() + ": Permission denied (os error 13)");
  for (const auto& [command, args] : {std::pair{"list_library", "{}"}, std::pair{"studio_catalog", R"({"action":"get"})"}})
    EXPECT_EQ(answer_of(as_unprivileged(invocation(command, args))).out, refusal) << command;
}

TEST_F(LibraryCli, TheListingMergesSidecarsWithTheCatalogNewestFirst) {
  EXPECT_EQ(call("list_library"), "[]");
  auto first = register_take("first.mp4");
  EXPECT_EQ(catalog_action("create_project", R"({"name":"Launch"})").substr(0, 1), "{");
  auto second = register_take("second.mp4");  // joins the open project
  auto third = register_take("third.mp4");
  EXPECT_EQ(catalog_action("rename_take", fmt::format(R"({{"path":{},"title":"Best take"}})",
                                                      json::to_compact(second.path)))
                .substr(0, 1),
            "{");
  EXPECT_EQ(catalog_action("trash_take", fmt::format(R"({{"path":{}}})", json::to_compact(third.path))).substr(0, 1),
            "{");
  ASSERT_FALSE(second.project_id.empty());

  auto entry = [](const desktop::SessionEntry& e, std::string_view title) {
    return fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":{},"thumbnail":"","folder_id":"",)"
                       R"("category_id":"","tags":[],"project_id":"{}","title":"{}","transcript":"","trashed":false}})",
                       json::to_compact(e.path), e.created_unix_ms, e.project_id, title);
  };
  EXPECT_EQ(call("list_library"), fmt::format("[{},{}]", entry(second, "Best take"), entry(first, "")));
}

TEST_F(LibraryCli, ThumbnailsAreMadeInTheBackgroundForTakesLongEnough) {
  clip("long.mp4", "3");
  clip("short.mp4", "0.3");
  register_take("short.mp4");
  register_take("long.mp4");

  const auto thumbnail = (lib() / "long.mp4.jpg").string();
  EXPECT_EQ(call("ensure_library_thumbnails"), fmt::format("[{}]", json::to_compact(thumbnail)));
  EXPECT_EQ(probe_picture(thumbnail), "mjpeg,320,180");
  EXPECT_FALSE(fs::exists(lib() / "short.mp4.jpg"));

  auto listed = json::parse(call("list_library"));
  ASSERT_TRUE(listed && listed->as_array() && listed->as_array()->size() == 2);
  for (const auto& entry : *listed->as_array()) {
    bool is_long = entry["path"] == json::Value((lib() / "long.mp4").string());
    EXPECT_EQ(entry["thumbnail"], json::Value(is_long ? thumbnail : "")) << json::to_compact(entry);
  }
  // The short take is tried again and again gets none; the long one is kept.
  EXPECT_EQ(call("ensure_library_thumbnails"), "[]");
}

}  // namespace
}  // namespace corv::testing
