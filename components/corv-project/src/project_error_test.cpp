/*
 * Tests the model-file helpers with a two-field record. Saving makes missing folders, reads back
 * byte for byte and leaves no temporary file. Each failure kind formats into its own message.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "corv/project/project_error.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::project {
namespace {

struct Note {
  std::string id;
  std::string text;
};
// id is required and text is optional on read; both are written.
constexpr auto describe(std::type_identity<Note>) {
  return json::record<Note>("Note", json::required("id", &Note::id), json::field("text", &Note::text));
}

class ModelFiles : public ::testing::Test {
 protected:
  test_support::TempFolder temp_{"corv-model"};
  // Left uncreated, so each test shows whether the helpers make it.
  std::filesystem::path dir_ = temp_ / "folder";  // not made yet
};

TEST_F(ModelFiles, SaveCreatesFoldersAndReadsBackByteIdentical) {
  auto folder = dir_ / "a" / "b";
  ASSERT_TRUE(save_model_file(folder, "note.json", Note{"n1", "hi"}));
  auto bytes = load_model_text(folder / "note.json");
  ASSERT_TRUE(bytes);
  EXPECT_EQ(*bytes, "{\n  \"id\": \"n1\",\n  \"text\": \"hi\"\n}");
  auto note = load_model_file<Note>(folder, "note.json");
  ASSERT_TRUE(note);
  ASSERT_TRUE(save_model_file(folder, "note.json", *note));
  // A second save of the loaded record gives the same bytes, so load and save round-trip exactly.
  EXPECT_EQ(*load_model_text(folder / "note.json"), *bytes);
  // Only the document is left in the folder: no temporary files.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder), {}), 1);
}

TEST_F(ModelFiles, ErrorsSayWhatFailed) {
  auto missing = load_model_file<Note>(dir_, "note.json");
  ASSERT_FALSE(missing);
  EXPECT_EQ(format_project_error(missing.error()),
            "io: " + (dir_ / "note.json").string() + ": No such file or directory (os error 2)");

  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "note.json") << "\xEF\xBB\xBF{}";
  auto bom = load_model_file<Note>(dir_, "note.json");
  ASSERT_FALSE(bom);
  EXPECT_EQ(format_project_error(bom.error()), "json: expected value at line 1 column 1");

  std::ofstream(dir_ / "file") << "x";
  // The parent path runs through a plain file, so making the folders fails and the Create error
  // names the folder that could not be made.
  auto blocked = save_model_file(dir_ / "file" / "sub", "note.json", Note{"n", ""});
  ASSERT_FALSE(blocked);
  EXPECT_EQ(format_project_error(blocked.error()),
            "could not create " + (dir_ / "file" / "sub").string() + ": Not a directory (os error 20)");
}

}  // namespace
}  // namespace corv::project
