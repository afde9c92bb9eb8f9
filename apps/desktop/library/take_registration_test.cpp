/*
 * Tests add_take_to_library. It checks the pretty JSON sidecar written beside the take with every
 * key, the catalog row it records, and the project it assigns when one is open. It also checks
 * that a gone library folder stops it before anything is written, while a damaged catalog does
 * not. Each test works in home/library/2024, which SetUp creates, so the recording folder exists
 * unless a test removes it.
 */
#include "corv/library/take_registration.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <fmt/format.h>
#include <functional>
#include <thread>

#include "corv/project/catalog_service.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;

// A take is registered in the folder it was recorded into, which is there.
class TakeRegistration : public testing::HomeTest {
 protected:
  // Only the nested library folder is created. Its parent, home/library, is what the gone-folder
  // test removes.
  void SetUp() override { fs::create_directories(lib()); }
  fs::path lib() const { return home_ / "library" / "2024"; }
  // A missing or unreadable catalog reads as an empty one, so row counts start at zero.
  project::Catalog catalog() const { return project::load_studio_catalog(lib()).value_or(project::Catalog{}); }
  // Taken before and after the call, it bounds the created time the function stamps.
  static std::uint64_t now_ms() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::system_clock::now().time_since_epoch())
                                          .count());
  }
};

TEST_F(TakeRegistration, WithNoProjectOpenWritesEveryKeyAndRecordsTheRow) {
  const auto take = lib() / "take-01.mp4";
  auto before = now_ms();
  auto entry = add_take_to_library(lib(), take, "screen");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_GE(entry->created_unix_ms, before);
  EXPECT_LE(entry->created_unix_ms, now_ms());
  EXPECT_EQ(entry->project_id, "");

  // The exact text fixes key order, two-space indent and the empty defaults written for every
  // optional field.
  EXPECT_EQ(read(lib() / "take-01.mp4.json"), fmt::format(R"({{
  "path": "{}",
  "scene": "screen",
  "created_unix_ms": {},
  "thumbnail": "",
  "folder_id": "",
  "category_id": "",
  "tags": [],
  "project_id": "",
  "title": "",
  "transcript": "",
  "trashed": false
}})",
                                                          take.string(), entry->created_unix_ms));
  auto rows = catalog().rows;
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0].path, take.string());
  EXPECT_EQ(rows[0].scene, "screen");
  EXPECT_EQ(rows[0].created_unix_ms, entry->created_unix_ms);

  // Registering the same take again replaces the sidecar with the new time.
  std::this_thread::sleep_for(std::chrono::milliseconds(2));
  auto again = add_take_to_library(lib(), take, "camera");
  ASSERT_TRUE(again);
  EXPECT_GT(again->created_unix_ms, entry->created_unix_ms);
  // The sidecar is replaced whole: it reads back equal to the second entry, scene "camera"
  // included.
  EXPECT_EQ(read_session_entry(read(lib() / "take-01.mp4.json")), *again);
}

TEST_F(TakeRegistration, TheOpenProjectGetsTheTake) {
  // Creating a project through the catalog service makes it the current project that registration
  // reads.
  auto made = project::catalog_service_dispatch(lib(), "create_project", *json::parse(R"({"name":"Launch"})"));
  ASSERT_TRUE(made) << made.error();
  auto project_id = catalog().current_project;
  ASSERT_FALSE(project_id.empty());

  auto entry = add_take_to_library(lib(), lib() / "take-02.mp4", "screen");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_EQ(entry->project_id, project_id);
  EXPECT_EQ(read_session_entry(read(lib() / "take-02.mp4.json"))->project_id, project_id);
  // The catalog row carries the project too, not just the sidecar.
  EXPECT_EQ(catalog().rows.at(0).project_id, project_id);
}

TEST_F(TakeRegistration, APathWithoutANameIsRefusedAfterTheCatalogSteps) {
  // "clips/.." has no file name, but the catalog steps run before the name check. So the row is
  // recorded, and only the catalog and its lock file remain in the folder, with no sidecar.
  const auto take = lib() / "clips" / "..";
  auto entry = add_take_to_library(lib(), take, "screen");
  ASSERT_FALSE(entry);
  EXPECT_EQ(entry.error(), "recording path has no file name");
  ASSERT_EQ(catalog().rows.size(), 1u);
  EXPECT_EQ(catalog().rows[0].path, take.string());
  for (const auto& file : fs::directory_iterator(lib()))
    EXPECT_TRUE(file.path().filename() == "studio-catalog.json" || file.path().filename() == "catalog.lock")
        << file.path();
}

// A library folder gone since the take started (a drive taken away) is not
// made anew, where the drive would hide it once back: nothing is written.
TEST_F(TakeRegistration, ALibraryFolderThatIsGoneStopsEverything) {
  // The folder is either removed or replaced by a plain file; both must be refused the same way.
  const std::pair<const char*, std::function<void()>> gone[] = {
      {"gone", [] {}},
      {"a file in its place", [this] { write(home_ / "library", "a file where the folder was"); }},
  };
  for (const auto& [what, make] : gone) {
    fs::remove_all(home_ / "library");
    make();
    auto entry = add_take_to_library(lib(), lib() / "take.mp4", "screen");
    ASSERT_FALSE(entry) << what;
    EXPECT_EQ(entry.error(), "The recording folder is missing. Choose a folder that is still connected.") << what;
    // The folder is not created again, so nothing can be hidden under it once the drive returns.
    EXPECT_FALSE(fs::is_directory(home_ / "library")) << what;
  }
}

// Recording into a damaged catalog is best effort: the catalog text is left as it was, and the
// sidecar is still written.
TEST_F(TakeRegistration, ADamagedCatalogDoesNotStopTheSidecar) {
  write(lib() / "studio-catalog.json", "{damaged");
  auto entry = add_take_to_library(lib(), lib() / "take.mp4", "screen");
  ASSERT_TRUE(entry) << entry.error();
  EXPECT_TRUE(fs::exists(lib() / "take.mp4.json"));
  EXPECT_EQ(read(lib() / "studio-catalog.json"), "{damaged");
}

}  // namespace
}  // namespace corv::desktop
