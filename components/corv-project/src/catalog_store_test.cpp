/*
 * Tests the catalog store against a temporary folder. The cases cover a missing file, the first
 * write, and damaged files that every entry point reports without replacing. They also cover
 * failed saves, the normalised load, recording takes, and lock contention between threads. The
 * fixture writes raw bytes, reads them back, and lists folder entries in sorted order.
 */
#include "corv/project/catalog_store.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <future>

#include "corv/base/fs.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

class CatalogStore : public test::TempFolderTest {
 protected:
  std::filesystem::path file() const { return dir_ / "studio-catalog.json"; }
  void write(std::string_view text) const {
    std::filesystem::create_directories(dir_);
    std::ofstream(file(), std::ios::binary) << text;
  }
  // The placeholder makes a failed read compare unequal to any expected text.
  std::string bytes() const { return read_file(file()).value_or("<unreadable>"); }
  static std::vector<std::string> names(const std::filesystem::path& folder) {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(folder)) out.push_back(e.path().filename().string());
    // Sorting makes the comparisons independent of directory iteration order.
    std::ranges::sort(out);
    return out;
  }
};

TEST_F(CatalogStore, AMissingFileIsTheDefaultCatalogAndNothingIsWritten) {
  EXPECT_EQ(load_studio_catalog(dir_), default_catalog());
  EXPECT_EQ(load_normalized_catalog(dir_), default_catalog());
  // Neither load creates the folder, which shows that a missing catalog is never written back.
  EXPECT_FALSE(std::filesystem::exists(dir_));

  // An empty object still parses, leaving kits empty.
  write("{}");
  auto empty = load_studio_catalog(dir_);
  ASSERT_TRUE(empty);
  EXPECT_TRUE(empty->kits.empty());
}

TEST_F(CatalogStore, TheFirstChangeWritesTheDocumentThroughTheTemporaryFile) {
  // The folder is two levels deep and does not exist yet, so the change has to create it. The
  // edit's own return value, 7, comes back through change_studio_catalog.
  auto answer = change_studio_catalog(dir_ / "new", [](Catalog& c) -> std::expected<int, std::string> {
    c.seq = 4;
    return 7;
  });
  EXPECT_EQ(answer, 7);
  auto folder = dir_ / "new";
  Catalog expected = default_catalog();
  expected.seq = 4;
  EXPECT_EQ(read_file(folder / "studio-catalog.json"), catalog_text(expected));
  // Only the lock file and the catalog remain, which means the temporary file used by the atomic
  // write has been renamed away.
  EXPECT_EQ(names(folder), (std::vector<std::string>{"catalog.lock", "studio-catalog.json"}));
}

TEST_F(CatalogStore, ADamagedFileIsReportedAndNeverReplaced) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "could not read the studio catalog: EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "could not read the studio catalog: expected value at line 1 column 1"},
      {R"({"rows":{}})", "could not read the studio catalog: invalid type: map, expected a sequence at line 1 column 8"},
      {"{\"seq\":\"\xFF\"}", "could not read the studio catalog: stream did not contain valid UTF-8"},
  };
  auto error_of = [](const auto& result) { return result ? std::string("(no error)") : result.error(); };
  // Each damaged text must produce the same sentence from all four entry points. The file's bytes
  // must stay exactly as written.
  for (const auto& [text, sentence] : cases) {
    write(text);
    EXPECT_EQ(error_of(load_studio_catalog(dir_)), sentence);
    EXPECT_EQ(error_of(load_normalized_catalog(dir_)), sentence);
    auto changed = change_studio_catalog(dir_, [](Catalog&) -> std::expected<void, std::string> { return {}; });
    EXPECT_EQ(error_of(changed), sentence);
    EXPECT_EQ(error_of(record_take_in_catalog(dir_, "a.mp4", "screen", 1)), sentence);
    EXPECT_EQ(bytes(), text);
  }
  std::filesystem::remove(file());
  // A folder where the file should be makes the read itself fail, and the OS message names the
  // path.
  std::filesystem::create_directories(file());
  EXPECT_EQ(load_studio_catalog(dir_), std::unexpected("could not read the studio catalog: " + file().string() +
                                                      ": Is a directory (os error 21)"));
}

TEST_F(CatalogStore, AFailedSaveLeavesNoTemporaryFileBehind) {
  std::filesystem::create_directories(file());  // the rename cannot replace a folder
  auto held = lock_studio_catalog(dir_);
  ASSERT_TRUE(held);
  // Only the rename fails here. The lock was taken, and the error names the catalog path.
  EXPECT_EQ(save_studio_catalog(*held, Catalog{}),
            std::unexpected("could not save: " + file().string() + ": Is a directory (os error 21)"));
  EXPECT_EQ(names(dir_), (std::vector<std::string>{"catalog.lock", "studio-catalog.json"}));

  std::ofstream(dir_ / "blocker") << "x";
  // A plain file sits where a folder has to be created, so locking fails in create_folders with
  // the save prefix.
  EXPECT_EQ(lock_studio_catalog(dir_ / "blocker" / "library").error(),
            "could not save: " + (dir_ / "blocker" / "library").string() + ": Not a directory (os error 20)");
}

TEST_F(CatalogStore, TheNormalisedLoadSavesOnlyARepair) {
  Catalog repaired = default_catalog();
  write(catalog_text(repaired));
  auto before = std::filesystem::last_write_time(file());
  EXPECT_EQ(load_normalized_catalog(dir_), repaired);
  // An unchanged modification time and the missing lock file prove that the unlocked first pass
  // returned early.
  EXPECT_EQ(std::filesystem::last_write_time(file()), before);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "catalog.lock"));

  Catalog broken = repaired;
  // The test expects normalisation to turn this binding back into the repaired catalog and to save
  // it.
  broken.shortcuts.bindings["editor"] = std::string(kGoLiveKey);
  write(catalog_text(broken));
  auto loaded = load_normalized_catalog(dir_);
  EXPECT_EQ(loaded, repaired);
  EXPECT_EQ(bytes(), catalog_text(repaired));
}

TEST_F(CatalogStore, RecordingATakeKeepsWhatTheCatalogKnows) {
  Catalog c = default_catalog();
  c.current_project = "proj-1";
  c.discarded.push_back("gone.mp4");
  LibraryRow known;
  known.path = "known.mp4";
  known.title = "Kept";
  c.rows.push_back(known);
  write(catalog_text(c));

  // A new path gets a row with the current project and timestamp 42. The known path takes the new
  // scene but keeps its title, its empty project and creation time 0. The discarded path adds
  // nothing, which leaves two rows.
  ASSERT_TRUE(record_take_in_catalog(dir_, "new.mp4", "screen", 42));
  ASSERT_TRUE(record_take_in_catalog(dir_, "known.mp4", "camera", 43));
  ASSERT_TRUE(record_take_in_catalog(dir_, "gone.mp4", "screen", 44));
  auto after = load_studio_catalog(dir_);
  ASSERT_TRUE(after);
  ASSERT_EQ(after->rows.size(), 2u);
  EXPECT_EQ(after->rows[0].scene, "camera");
  EXPECT_EQ(after->rows[0].project_id, "");
  EXPECT_EQ(after->rows[0].created_unix_ms, 0u);
  EXPECT_EQ(after->rows[0].title, "Kept");
  EXPECT_EQ(after->rows[1].path, "new.mp4");
  EXPECT_EQ(after->rows[1].project_id, "proj-1");
  EXPECT_EQ(after->rows[1].created_unix_ms, 42u);
}

TEST_F(CatalogStore, ASecondWriterWaitsAndGivesUpWithASentence) {
  auto held = lock_studio_catalog(dir_);
  ASSERT_TRUE(held);
  // With the lock held here, a 50 ms wait on another thread gives up with the timeout sentence.
  auto refused = std::async(std::launch::async, [&] { return lock_studio_catalog(dir_, std::chrono::milliseconds(50)); });
  EXPECT_EQ(refused.get().error(), "could not save: another writer held the catalog lock for 0.05 seconds");

  auto waiting = std::async(std::launch::async, [&] { return lock_studio_catalog(dir_).has_value(); });
  // With the default wait, the second locker is still blocked after 100 ms.
  EXPECT_EQ(waiting.wait_for(std::chrono::milliseconds(100)), std::future_status::timeout);
  { auto release = std::move(*held); }
  EXPECT_TRUE(waiting.get());
}

}  // namespace
}  // namespace corv::project
