/*
 * Tests the project document. A full sample file round-trips byte for byte. A file with only the
 * required members loads with defaults and saves all ten. Read errors carry their kind and
 * position. The face picture slug keeps one output character per input character, and
 * set_face_path stores the path as text.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "corv/project/project.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

using test::read_error;

// The default brand kit as one-line JSON, spliced into hand-written project files.
const std::string kKit = json::to_compact(default_brand_kit());

class ProjectFile : public test::TempFolderTest {};

TEST_F(ProjectFile, FullDocumentRoundTripsByteForByte) {
  auto original = load_model_text(test::testdata("project.json"));
  ASSERT_TRUE(original);
  // load_project takes a folder and reads the project file inside it, so an empty test-data name
  // gives the test-data folder itself.
  auto project = load_project(test::testdata(""));
  ASSERT_TRUE(project) << format_project_error(project.error());
  EXPECT_EQ(project->people.at(1).name, "Jörg");
  // The largest 32-bit width has to survive the round trip.
  EXPECT_EQ(project->regions.at(1).width, UINT32_MAX);

  auto folder = dir_ / "not" / "yet" / "there";
  ASSERT_TRUE(save_project(folder, *project));
  // Saving into folders that do not exist yet makes them, and the written bytes equal the
  // sample's.
  EXPECT_EQ(load_model_text(folder / "project.json"), *original);
}

TEST_F(ProjectFile, RequiredMembersOnlyReadWithDefaultsAndSaveAllTen) {
  std::filesystem::create_directories(dir_);
  // Only id, name, purpose, brand_kit and people are given.
  std::ofstream(dir_ / "project.json") << R"({"id":"p","name":"P","purpose":"","brand_kit":)" << kKit
                                       << R"(,"people":[{"id":"host","name":"Ana","role":"Host"}]})";
  auto project = load_project(dir_);
  ASSERT_TRUE(project) << format_project_error(project.error());
  EXPECT_EQ(project->category_id, "");
  EXPECT_EQ(project->layout, "pip");
  EXPECT_EQ(project->started_unix_ms, 0u);
  ASSERT_TRUE(save_project(dir_, *project));
  auto bytes = load_model_text(dir_ / "project.json");
  ASSERT_TRUE(bytes);
  // A face path absent on read is written as an empty string.
  EXPECT_NE(bytes->find(R"("face_path": "")"), std::string::npos);
  EXPECT_NE(bytes->find(R"(  "category_id": "",
  "layout": "pip",
  "layout_changes": [],
  "started_unix_ms": 0,
  "regions": []
})"),
            std::string::npos);
}

TEST_F(ProjectFile, LoadErrorsCarryTheirKind) {
  auto missing = load_project(dir_);
  ASSERT_FALSE(missing);
  EXPECT_EQ(format_project_error(missing.error()),
            "io: " + (dir_ / "project.json").string() + ": No such file or directory (os error 2)");

  std::filesystem::create_directories(dir_);
  std::ofstream(dir_ / "project.json") << "{\n  \"id\": \"p\",\n  \"name\": \"P\",\n  \"purpose\": \"\",\n"
                                       << "  \"brand_kit\": " << kKit << "\n}";
  auto no_people = load_project(dir_);
  ASSERT_FALSE(no_people);
  EXPECT_EQ(format_project_error(no_people.error()), "json: missing field `people` at line 6 column 1");

  // An array form is read by position and must hold every field: 4 for Person, 10 for Project.
  EXPECT_EQ(read_error<Person>(R"(["host","Ana"])"),
            "invalid length 2, expected struct Person with 4 elements at line 1 column 14");
  EXPECT_EQ(read_error<Project>(R"(["p","P",""])"),
            "invalid length 3, expected struct Project with 10 elements at line 1 column 12");
  // Column 48 is the closing brace of the empty brand kit, so the missing id is the brand kit's
  // own, not the project's.
  EXPECT_EQ(read_error<Project>(R"({"id":"p","name":"P","purpose":"","brand_kit":{},"people":[]})"),
            "missing field `id` at line 1 column 48");
}

TEST(FacePicture, SlugKeepsOneCharacterPerCharacter) {
  const std::filesystem::path folder = "/takes/session-1";
  // Dots, slashes, spaces and backslashes each become "-", and an empty id gives "person".
  const std::pair<const char*, const char*> cases[] = {
      {"host", "host.jpg"},
      {"guest 2", "guest-2.jpg"},
      {"a.b/c", "a-b-c.jpg"},
      {"Ab_C-9", "Ab_C-9.jpg"},
      {"\xC3\xA9\xE6\x97\xA5", "--.jpg"},  // two non-ASCII letters
      {"a\\b", "a-b.jpg"},
      {"", "person.jpg"},
  };
  for (const auto& [id, file] : cases) EXPECT_EQ(face_image_path(folder, id), folder / "faces" / file) << id;

  // The old face path is replaced by the new one, stored as text.
  Person p{"host", "Ana", "Host", "old.jpg"};
  set_face_path(p, face_image_path(folder, p.id));
  EXPECT_EQ(p.face_path, "/takes/session-1/faces/host.jpg");
}

}  // namespace
}  // namespace corv::project
