/*
 * Tests the storage settings file in a fresh home for each test, with the fixture clearing the
 * five S3 variables. The cases cover how missing, blank, damaged and unreadable files read and the
 * repairs made on read. They also cover environment overrides that never reach disk, the private
 * modes of the file and the data folder, and refusals to write over a file that cannot be used.
 * The rest covers cloud readiness sentences, the recording folder and the stored default layout.
 */
#include "corv/settings/storage_settings.hpp"

#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {


// The settings path lies in the data folder under home_, so write_settings makes that folder first
// through write; defaults() is what a missing file loads as, with the folder set to the data
// folder's text.
class StorageSettingsTest : public testing::HomeTest {
 protected:
  std::filesystem::path settings_file() const { return storage_settings_path(home_); }
  void write_settings(std::string_view text) const { write(settings_file(), text); }
  StorageSettings defaults() const { return default_storage_settings(home_); }
};

// With no file the read outcome is missing, which gives the defaults: the data folder, region
// "auto", no layout, revision 0, overlay on and no camera.
TEST_F(StorageSettingsTest, DefaultsWithoutAFile) {
  auto settings = load_storage_settings(home_);
  EXPECT_EQ(settings.folder, data().string());
  EXPECT_FALSE(settings.cloud_enabled);
  EXPECT_EQ(settings.region, "auto");
  EXPECT_EQ(settings.default_layout, "");
  EXPECT_EQ(settings.layout_revision, 0u);
  EXPECT_TRUE(settings.camera_overlay);
  EXPECT_EQ(settings.camera_index, std::nullopt);
  EXPECT_EQ(recording_folder(home_), data());
  EXPECT_FALSE(std::filesystem::exists(data())) << "reading creates nothing";
}

TEST_F(StorageSettingsTest, FilesThatCannotBeUsedLoadAsTheDefaults) {
  // Every row but the two blank ones is refused: a wrong type, a null, a negative, too large or
  // fractional camera index, a revision written as 1e3, a duplicate key, a byte-order mark,
  // trailing text, a cut-off object, or bytes that are not UTF-8, which settings_of checks before
  // parsing.
  const std::string_view rows[] = {
      "",
      "  \n\t",
      "{}",  // no folder
      "[]",
      R"({"folder": "/lib", "cloud_enabled": "yes", "bucket": "b"})",
      R"({"folder": "/lib", "bucket": null})",
      R"({"folder": "/lib", "camera_index": -1})",
      R"({"folder": "/lib", "camera_index": 4294967296})",
      R"({"folder": "/lib", "camera_index": 1.5})",
      R"({"folder": "/lib", "layout_revision": 1e3})",
      R"({"folder": "/lib", "folder": "/lib"})",
      "\xEF\xBB\xBF{\"folder\": \"/lib\"}",            // byte-order mark
      "{\"folder\": \"/lib\", \"x\": \"\xC3\x28\"}",  // not UTF-8, even in a skipped value
      R"({"folder": "/lib"} {})",
      R"({"folder": "/lib", "bucket": "b")",  // cut off
      // Folders that choosing one refuses: used, they would follow the
      // working directory, or end at the NUL.
      R"({"folder": "lib/takes"})",
      R"({"folder": " /lib"})",
      R"({"folder": "/lib\u0000/elsewhere"})",
  };
  // load_storage_settings hides every failure behind the defaults, while
  // read_storage_settings_file reports it; only a blank file reads as the defaults there, since
  // its outcome is blank rather than damaged.
  for (auto text : rows) {
    write_settings(text);
    EXPECT_EQ(load_storage_settings(home_), defaults()) << text;
    // Only a blank file holds nothing; the others hide the library folder.
    auto stored = read_storage_settings_file(home_);
    if (corv::text::is_blank(text)) EXPECT_EQ(stored, defaults()) << text;
    else EXPECT_TRUE(!stored && stored.error().starts_with("settings.json is damaged: ")) << text;
  }
  // The whole sentence is the damaged prefix, the refusal from stored_folder_refusal, then the
  // sentence on how to mend it.
  const std::pair<std::string_view, std::string_view> folders[] = {
      {R"({"folder": "lib/takes"})", R"(the folder "lib/takes" is not a full path)"},
      {R"({"folder": "/lib\u0000/elsewhere"})", "the folder holds a NUL character"},
  };
  for (const auto& [text, cause] : folders) {
    write_settings(text);
    EXPECT_EQ(read_storage_settings_file(home_),
              std::unexpected(fmt::format("settings.json is damaged: {}. Choosing the recording folder again under "
                                          "Settings replaces it.",
                                          cause)));
  }
  std::filesystem::remove(settings_file());
  // A directory at the file's path makes load_state_file report the operating system's error, so
  // the message carries the path and that text.
  std::filesystem::create_directories(settings_file());  // unreadable: a folder in its place
  EXPECT_EQ(load_storage_settings(home_), defaults());
  EXPECT_EQ(read_storage_settings_file(home_),
            std::unexpected("settings.json could not be read: " + settings_file().string() +
                            ": Is a directory (os error 21). Choosing the recording folder again under Settings "
                            "replaces it."));
}

// On read, a blank folder becomes the data folder and an empty region becomes "auto". An unknown
// key and a null camera index are accepted, and other texts such as " b " stay untrimmed.
TEST_F(StorageSettingsTest, ValidFilesReadWithRepairsAndDefaults) {
  write_settings(R"({"camera_index": null, "folder": "   ", "region": "", "extra": {"a": [1]}, "bucket": " b "})");
  auto settings = load_storage_settings(home_);
  auto expected = defaults();
  expected.bucket = " b ";  // other texts are kept as stored
  EXPECT_EQ(settings, expected);

  // The array form fills fields by position, in the order the pretty output writes them.
  write_settings(R"(["/lib", true, "https://s3", "bkt", "id", "secret", "eu", "Grid ", 7, false, 2])");
  settings = load_storage_settings(home_);
  EXPECT_EQ(settings.folder, "/lib");
  EXPECT_TRUE(settings.cloud_enabled);
  EXPECT_EQ(settings.region, "eu");
  EXPECT_EQ(settings.layout_revision, 7u);
  EXPECT_FALSE(settings.camera_overlay);
  EXPECT_EQ(settings.camera_index, 2u);

  write_settings(R"(["/lib", true])");
  settings = load_storage_settings(home_);
  EXPECT_EQ(settings.region, "auto");
  EXPECT_TRUE(settings.camera_overlay);
}

TEST_F(StorageSettingsTest, NonBlankOverridesWinTrimmed) {
  write_settings(R"({"folder": "/lib", "endpoint": "https://stored", "bucket": "stored", "region": "eu"})");
  // Each override is trimmed and wins only when something is left. The blank endpoint and the
  // non-UTF-8 region are skipped, the bucket becomes "env-bucket", and the absent key id keeps the
  // stored empty text.
  const EnvironmentValues environment({{"CORVANTA_S3_ENDPOINT", "   "},
                                       {"CORVANTA_S3_BUCKET", "  env-bucket \n"},
                                       {"CORVANTA_S3_SECRET_ACCESS_KEY", "s3cr3t"},
                                       {"CORVANTA_S3_REGION", "\xFF\xFE"}});  // not valid Unicode: ignored

  auto effective = load_effective_storage_settings(home_, environment);
  EXPECT_EQ(effective.endpoint, "https://stored");
  EXPECT_EQ(effective.bucket, "env-bucket");
  EXPECT_EQ(effective.access_key_id, "");
  EXPECT_EQ(effective.secret_access_key, "s3cr3t");
  EXPECT_EQ(effective.region, "eu");
  EXPECT_EQ(load_storage_settings(home_).bucket, "stored") << "the file's own view has no overrides";
}

TEST_F(StorageSettingsTest, SavesKeepOverridesOffTheDiskAndTheFilePrivate) {
  write_settings(R"({"folder": "/lib", "bucket": "stored", "secret_access_key": "old\tkey"})");
  const EnvironmentValues environment({{"CORVANTA_S3_BUCKET", "env-bucket"},
                                       {"CORVANTA_S3_SECRET_ACCESS_KEY", "env-secret"}});

  // The save writes the file's own settings, not the effective ones, so the environment bucket and
  // secret never reach disk; the tab is escaped again and the absent region is written as "auto".
  ASSERT_TRUE(remember_camera_index(home_, 3));
  EXPECT_EQ(read(settings_file()),
            "{\n"
            "  \"folder\": \"/lib\",\n"
            "  \"cloud_enabled\": false,\n"
            "  \"endpoint\": \"\",\n"
            "  \"bucket\": \"stored\",\n"
            "  \"access_key_id\": \"\",\n"
            "  \"secret_access_key\": \"old\\tkey\",\n"
            "  \"region\": \"auto\",\n"
            "  \"default_layout\": \"\",\n"
            "  \"layout_revision\": 0,\n"
            "  \"camera_overlay\": true,\n"
            "  \"camera_index\": 3\n"
            "}");
  // update_storage_settings asks for mode 0600 because the file holds the secret access key.
  EXPECT_EQ(mode_of(settings_file()), 0600u);
  EXPECT_EQ(load_effective_storage_settings(home_, environment).secret_access_key, "env-secret");

  // Passing nullopt clears the stored index; this second save rewrites the file and must keep its
  // mode.
  ASSERT_TRUE(remember_camera_index(home_, std::nullopt));
  ASSERT_TRUE(store_camera_overlay(home_, false));
  auto stored = load_storage_settings(home_);
  EXPECT_EQ(stored.camera_index, std::nullopt);
  EXPECT_FALSE(stored.camera_overlay);
  EXPECT_EQ(mode_of(settings_file()), 0600u) << "also when rewritten";
}

// No data folder exists yet: the save makes it with mode 0700 before writing the file, and the
// stored folder is the data folder from the defaults.
TEST_F(StorageSettingsTest, FirstSaveCreatesAPrivateDataFolder) {
  ASSERT_TRUE(store_camera_overlay(home_, false));
  EXPECT_EQ(mode_of(data()), 0700u);
  EXPECT_EQ(mode_of(settings_file()), 0600u);
  auto stored = load_storage_settings(home_);
  EXPECT_EQ(stored.folder, data().string());
  EXPECT_FALSE(stored.camera_overlay);
}

// Written over, a cut-off file would lose its folder and cloud values. So these writers, which do
// not pass DamagedSettings::replace, stop with the damaged sentence and leave the bytes as they
// were.
TEST_F(StorageSettingsTest, AFileThatCannotBeReadIsNeverWrittenOver) {
  const std::string damaged = R"({"folder": "/my/library", "cloud_enabled": true, "bucket": "b", )";
  write_settings(damaged);
  auto camera = remember_camera_index(home_, 1);
  ASSERT_FALSE(camera);
  EXPECT_TRUE(camera.error().starts_with("settings.json is damaged and was not replaced: ")) << camera.error();
  EXPECT_FALSE(store_default_layout(home_, "grid"));
  EXPECT_FALSE(store_camera_overlay(home_, false));
  std::filesystem::create_directories(home_ / "lib");
  // The folder exists, so ready_folder passes and the refusal comes from the damaged file.
  EXPECT_FALSE(set_recording_folder(home_, (home_ / "lib").string()));
  EXPECT_EQ(read(settings_file()), damaged);
  EXPECT_EQ(load_storage_settings(home_), defaults()) << "reading still falls back to the defaults";

  std::filesystem::remove(settings_file());
  // A directory in the file's place is unreadable, and without replace it gets the
  // could-not-be-read form of the same refusal.
  std::filesystem::create_directories(settings_file());
  auto unreadable = remember_camera_index(home_, 1);
  ASSERT_FALSE(unreadable);
  EXPECT_TRUE(unreadable.error().starts_with("settings.json could not be read and was not replaced: "))
      << unreadable.error();

  // A blank file holds nothing that a save could lose.
  std::filesystem::remove(settings_file());
  // A blank file reads as the defaults, so the save goes ahead and replaces it.
  write_settings("\n");
  ASSERT_TRUE(remember_camera_index(home_, 1));
  EXPECT_EQ(load_storage_settings(home_).camera_index, 1u);
}

TEST_F(StorageSettingsTest, CloudReadinessSentences) {
  struct Row {
    const char* what;
    bool enabled;
    const char* endpoint;
    const char* bucket;
    const char* key_id;
    const char* secret;
    CloudReadiness::Kind kind;
    const char* text;
  };
  // The region is blank in every row and never counted. Missing names follow the order of the
  // override table, and whitespace alone counts as blank.
  const Row rows[] = {
      {"switch off wins over filled values", false, "https://e", "b", "k", "s", CloudReadiness::Kind::off,
       "Cloud storage is off. Recordings stay in the local folder."},
      {"switch off with nothing filled", false, "", "", "", "", CloudReadiness::Kind::off,
       "Cloud storage is off. Recordings stay in the local folder."},
      {"both keys blank", true, "https://e", "b", " ", "", CloudReadiness::Kind::missing,
       "Cloud storage needs CORVANTA_S3_ACCESS_KEY_ID, CORVANTA_S3_SECRET_ACCESS_KEY. Nothing was uploaded."},
      {"endpoint and secret blank", true, "", "b", "k", "\t", CloudReadiness::Kind::missing,
       "Cloud storage needs CORVANTA_S3_ENDPOINT, CORVANTA_S3_SECRET_ACCESS_KEY. Nothing was uploaded."},
      {"all four present, region blank", true, "https://e", "b", "k", "s", CloudReadiness::Kind::ready,
       "Cloud storage is ready."},
  };
  for (const auto& row : rows) {
    StorageSettings settings = defaults();
    settings.cloud_enabled = row.enabled;
    settings.endpoint = row.endpoint;
    settings.bucket = row.bucket;
    settings.access_key_id = row.key_id;
    settings.secret_access_key = row.secret;
    settings.region = "";
    auto readiness = missing_cloud_settings(settings);
    EXPECT_EQ(readiness.kind, row.kind) << row.what;
    EXPECT_EQ(cloud_storage_status_text(readiness), row.text) << row.what;
  }
}

TEST_F(StorageSettingsTest, RecordingFolderIsSetCreatedAndResolved) {
  EXPECT_EQ(recording_folder(home_), data());

  auto missing = set_recording_folder(home_, "");
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error(), "choose a folder");

  write(home_ / "plain", "x");
  // create_directories fails on an existing plain file, giving the missing-folder sentence, the
  // quoted path and the OS text. ready_folder runs before update_storage_settings, so no file is
  // written.
  auto plain = set_recording_folder(home_, (home_ / "plain").string());
  ASSERT_FALSE(plain);
  EXPECT_TRUE(plain.error().starts_with(
      "The recording folder is missing. Choose a folder that is still connected. "))
      << plain.error();
  EXPECT_FALSE(std::filesystem::exists(settings_file())) << "nothing stored";
  // A megabyte of folder is quoted as any sentence quotes what was sent.
  const std::string huge = "/" + std::string(std::size_t{1} << 20, 'a');
  // The quoted folder is cut to its first 200 characters plus an ellipsis, while the OS refuses
  // the name as too long.
  auto long_folder = set_recording_folder(home_, huge);
  ASSERT_FALSE(long_folder);
  EXPECT_EQ(long_folder.error(), "The recording folder is missing. Choose a folder that is still connected. " +
                                     huge.substr(0, 200) + "\u2026: File name too long (os error 36)");

  auto library = home_ / "takes" / "2024";
  // A nested folder that does not exist is created, stored as given and returned by
  // recording_folder.
  auto stored = set_recording_folder(home_, library.string());
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(stored->folder, library.string());
  EXPECT_TRUE(std::filesystem::is_directory(library));
  EXPECT_TRUE(check_recording_folder(library));
  EXPECT_EQ(recording_folder(home_), library);

  // check_recording_folder only tests for a directory, so a removed folder gives the bare missing
  // sentence.
  std::filesystem::remove_all(library);
  auto gone = check_recording_folder(library);
  ASSERT_FALSE(gone);
  EXPECT_EQ(gone.error(), "The recording folder is missing. Choose a folder that is still connected.");
}

// The settings file lives in the data folder, so only a missing (or unusable)
// file can leave the default recording folder to be made.
TEST_F(StorageSettingsTest, DefaultRecordingFolderIsCreatedWithoutASettingsFile) {
  // With no file the settings are the defaults, whose folder matches the data folder by
  // folder_key, so the call creates it with mode 0700; the second call finds it and still
  // succeeds.
  ASSERT_TRUE(ensure_default_recording_folder(home_));
  EXPECT_TRUE(std::filesystem::is_directory(data()));
  EXPECT_EQ(mode_of(data()), 0700u);
  EXPECT_TRUE(ensure_default_recording_folder(home_)) << "an existing folder is no failure";
}

TEST_F(StorageSettingsTest, DefaultLayoutIsStoredLowerCasedAndRaisesTheRevision) {
  write_settings(R"({"folder": "/lib", "layout_revision": 4})");
  // The name is trimmed and lowercased before parse_layout checks it, and the accepted save raises
  // the revision from 4 to 5.
  auto stored = store_default_layout(home_, "  Side-By-Side ");
  ASSERT_TRUE(stored) << stored.error();
  EXPECT_EQ(*stored, "side-by-side");
  EXPECT_EQ(layout_revision(home_), 5u);
  EXPECT_EQ(read_default_layout(home_), "side-by-side");

  // An unknown name is refused before any write, so the revision stays 5.
  auto unknown = store_default_layout(home_, " Diagonal ");
  ASSERT_FALSE(unknown);
  EXPECT_EQ(unknown.error(), "unknown layout: diagonal");
  EXPECT_EQ(layout_revision(home_), 5u);

  // read_default_layout trims the stored name without lowercasing it, so "Grid " comes back as
  // "Grid".
  write_settings(R"({"folder": "/lib", "default_layout": "Grid ", "layout_revision": 18446744073709551615})");
  EXPECT_EQ(read_default_layout(home_), "Grid");
  // At the largest uint64 value the increment is skipped instead of wrapping to 0.
  ASSERT_TRUE(store_default_layout(home_, "pip"));
  EXPECT_EQ(layout_revision(home_), 18446744073709551615u) << "the revision stays at its largest value";

  // A stored name that parse_layout rejects, or a blank one, gives no default layout.
  write_settings(R"({"folder": "/lib", "default_layout": "diagonal"})");
  EXPECT_EQ(read_default_layout(home_), std::nullopt);
  write_settings(R"({"folder": "/lib", "default_layout": "  "})");
  EXPECT_EQ(read_default_layout(home_), std::nullopt);
}

}  // namespace
}  // namespace corv::desktop
