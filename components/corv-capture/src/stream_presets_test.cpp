/*
 * Tests for saved stream destinations: how an address is cut down to the form that is stored, and
 * how the JSON file of destinations is created, updated, refused, tidied and left alone when it is
 * damaged or a write cannot start. Each fixture test gets a new TempFolder, so every test starts
 * with no presets file.
 */
#include "corv/capture/stream_presets.hpp"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::capture {
namespace {

namespace fs = std::filesystem;

// The cases show that rtmp and rtmps addresses lose their last path piece, a user part, empty path
// pieces and the query. https addresses lose only the fragment and key-like query parameters. A
// missing host, an unsupported scheme or an upper-case scheme yields an empty string.
TEST(NormalizeStreamUrl, Forms) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"rtmp://host/live/abc", "rtmp://host/live"},
      {"rtmp://user@host/live//x/", "rtmp://host/live"},
      {"rtmp://host/", "rtmp://host"},
      {"rtmp://host", "rtmp://host"},
      {"rtmp://user:pw@host", "rtmp://host"},  // a user part never reaches the file
      {"rtmps://host:443//live?k=1", "rtmps://host:443/live"},
      {" https://host/whip/ep?x=1#part ", "https://host/whip/ep?x=1"},
      {"https://host/whip?authorization=k", "https://host/whip"},
      {"https://host/whip?a=1&&bearer=k&b", "https://host/whip?a=1&b"},
      {"http://me:pw@host:8080/", "http://host:8080/"},
      {"https://user@/whip", ""},
      {"rtmp:///live", ""},
      {"ftp://host", ""},
      {"RTMP://host/live", ""},
      {"host/live", ""},
  };
  // Streaming the address after the check names the failing case in the report.
  for (const auto& [address, normalized] : cases) EXPECT_EQ(normalize_stream_url(address), normalized) << address;
}

class StreamPresetsFile : public ::testing::Test {
 protected:
  void SetUp() override {
    // The folder under the temporary root does not exist yet; tests that write the file by hand
    // create it first.
    path_ = stream_presets_path(root_ / ".corvanta");
  }

  // "(none)" makes an absent file show plainly in a failed comparison.
  std::string file() { return read_file(path_).value_or("(none)"); }

  test_support::TempFolder temp_{"corv-presets"};
  fs::path root_ = temp_.path();
  fs::path path_;
};

TEST_F(StreamPresetsFile, SaveUpdateAndRename) {
  // A file that does not exist yet loads as an empty list, not as an error.
  EXPECT_EQ(load_stream_presets(path_).value(), std::vector<StreamPreset>{});

  // The name is trimmed and the address normalized before storing, and the answer is the whole
  // list after the change.
  auto list = store_stream_preset(path_, " Main ", "rtmp://host/live/abc");
  ASSERT_TRUE(list) << list.error();
  ASSERT_EQ(list->size(), 1u);
  StreamPreset main = list->front();
  EXPECT_EQ(main.name, "Main");
  EXPECT_EQ(main.url, "rtmp://host/live");
  EXPECT_FALSE(main.id.empty());
  // The exact text pins the layout: two-space indent, this field order, and an empty lastTest with
  // time 0 for an untested preset.
  EXPECT_EQ(file(), R"([
  {
    "id": ")" + main.id + R"(",
    "name": "Main",
    "url": "rtmp://host/live",
    "lastTest": "",
    "lastTestUnixMs": 0
  }
])");
  // A save must not leave its sibling .tmp file behind.
  EXPECT_FALSE(fs::exists(path_.parent_path() / "stream-presets.json.tmp"));

  // The name is matched ignoring case and surrounding spaces. The message is trimmed, and the
  // address inside it is normalized the same way as a stored one.
  auto tested = record_stream_test_by_name(path_, " MAIN ", " Connected. rtmp://host/live/abc ", std::nullopt);
  ASSERT_TRUE(tested);
  EXPECT_EQ(tested->last_test, "Connected. rtmp://host/live");  // masked before it is stored
  EXPECT_GT(tested->last_test_unix_ms, 0u);

  // Same address under another case of the name: only the name changes.
  list = store_stream_preset(path_, "main", "rtmp://host/live/xyz");
  ASSERT_TRUE(list);
  EXPECT_EQ(list->front().name, "main");
  EXPECT_EQ(list->front().last_test, tested->last_test);

  list = store_stream_preset(path_, "Backup", "rtmps://other/app");
  ASSERT_TRUE(list);
  // An existing name with a new address: address changes, the test is gone,
  // the id and the place stay.
  list = store_stream_preset(path_, "main", "rtmp://moved/live");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  EXPECT_EQ(list->front(), (StreamPreset{main.id, "main", "rtmp://moved/live", "", 0}));
  // A new name with a known address renames that preset.
  list = store_stream_preset(path_, "Spare", "rtmps://other/app/key");
  ASSERT_TRUE(list);
  ASSERT_EQ(list->size(), 2u);
  // The renamed preset keeps its second place in the list.
  EXPECT_EQ((*list)[1].name, "Spare");

  // "main" names the first preset and the address belongs to the second, so the store refuses
  // rather than merging them.
  list = store_stream_preset(path_, "main", "rtmps://other/app");
  ASSERT_FALSE(list);
  EXPECT_EQ(list.error(), "That name and address belong to two different destinations.");
}

TEST_F(StreamPresetsFile, Refusals) {
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"RTMP://host/live", "Enter an rtmp://, rtmps://, or https:// address before saving a destination."},
      {"ftp://host", "Enter an rtmp://, rtmps://, or https:// address before saving a destination."},
      {"no scheme", "Enter an rtmp://, rtmps://, or https:// address before saving a destination."},
      {"rtmp://host/live", "Name the destination."},
  };
  for (const auto& [url, sentence] : cases) {
    auto r = store_stream_preset(path_, "  ", url);  // the address is checked before the name
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), sentence);
  }
  // No refused store creates the file.
  EXPECT_FALSE(fs::exists(path_));
  // An unknown name is an error, but an unknown address is only an empty answer.
  EXPECT_EQ(record_stream_test_by_name(path_, " ghost ", "x", std::nullopt).error(), "no saved destination named ghost");
  EXPECT_EQ(record_stream_test_by_url(path_, "rtmp://nobody/live", "x", std::nullopt).value(), std::nullopt);
  // Neither lookup creates the file, even when it finds nothing.
  EXPECT_FALSE(fs::exists(path_));
}

TEST_F(StreamPresetsFile, DamagedFilesAreReportedAndKept) {
  ASSERT_TRUE(create_folders(path_.parent_path()));
  const std::pair<std::string, std::string> cases[] = {
      {" \n\t", "stream-presets.json is empty and was not replaced"},
      {"[{\"id\":\"1\",\"name\":\"a\"}]", "stream-presets.json is damaged and was not replaced: missing field `url` at line 1 column 22"},
      {"[{", "stream-presets.json is damaged and was not replaced: EOF while parsing an object at line 1 column 2"},
      {"\xff[]", "stream-presets.json could not be read and was not replaced: it is not UTF-8 text"},
  };
  for (const auto& [content, sentence] : cases) {
    // Binary mode puts the bytes down exactly as given, the invalid UTF-8 byte included.
    std::ofstream(path_, std::ios::binary | std::ios::trunc) << content;
    EXPECT_EQ(load_stream_presets(path_).error(), sentence);
    // A store on a damaged file fails with the same sentence as a load.
    EXPECT_EQ(store_stream_preset(path_, "New", "rtmp://h/live").error(), sentence);
    // The damaged content must survive byte for byte.
    EXPECT_EQ(file(), content);
  }
}

TEST_F(StreamPresetsFile, HandEditedEntriesAreTidied) {
  ASSERT_TRUE(create_folders(path_.parent_path()));
  // Entries with a blank name or an unsupported address are dropped, names are trimmed, addresses
  // are normalized, unknown keys are ignored and missing test fields default to empty and 0.
  std::ofstream(path_) << R"([{"id":"1","name":"  ","url":"rtmp://h/live"},
    {"id":"2","name":"Ok ","url":"rtmp://h/live/key","extra":true},
    {"id":"3","name":"Bad url","url":"ftp://h"},
    {"id":"4","name":"Tested","url":"https://w/whip","lastTest":"fine","lastTestUnixMs":12}])";
  auto list = load_stream_presets(path_);
  ASSERT_TRUE(list) << list.error();
  EXPECT_EQ(*list, (std::vector<StreamPreset>{{"2", "Ok", "rtmp://h/live", "", 0},
                                              {"4", "Tested", "https://w/whip", "fine", 12}}));
}

TEST_F(StreamPresetsFile, FailedWriteLeavesTheOldFile) {
  ASSERT_TRUE(store_stream_preset(path_, "Main", "rtmp://h/live"));
  std::string before = file();
  // A folder in the place of the file's lock: the change cannot start.
  fs::remove(path_.parent_path() / ".stream-presets.json.lock");
  fs::create_directory(path_.parent_path() / ".stream-presets.json.lock");
  auto r = store_stream_preset(path_, "Other", "rtmp://h2/live");
  ASSERT_FALSE(r);
  // Only the prefix is fixed; the rest is the system's error text.
  EXPECT_TRUE(r.error().starts_with("could not save stream-presets.json: ")) << r.error();
  EXPECT_EQ(file(), before);
}

}  // namespace
}  // namespace corv::capture
