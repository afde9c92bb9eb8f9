// The storage commands and the cloud upload, through the real program. The
// uploads go to the S3 peer of tests/peers (s3rver with signature checking)
// on 127.0.0.1.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

#include <fstream>
#include <functional>
#include <map>
#include <sstream>

#include "corv/base/fs.hpp"
#include "../support/local_peer.hpp"
#include "../support/mount_namespace.hpp"
#include "../support/studio_cli.hpp"
#include "../support/unprivileged.hpp"

namespace corv::testing {
namespace {

namespace fs = std::filesystem;

std::string cloud_args(bool on, std::string_view endpoint, std::string_view bucket, std::string_view region,
                       std::string_view key_id, std::string_view secret) {
  return fmt::format(R"({{"cloudEnabled":{},"endpoint":{},"bucket":{},"region":{},"accessKeyId":{},"secretAccessKey":{}}})",
                     on, json_text(endpoint), json_text(bucket), json_text(region), json_text(key_id), json_text(secret));
}

std::string status_json(std::string_view folder, bool folder_ok, bool cloud_enabled, std::string_view cloud,
                        std::string_view detail, std::string_view endpoint, std::string_view bucket,
                        std::string_view region, bool key_set, bool secret_set) {
  return fmt::format(
      R"({{"folder":{},"folder_ok":{},"warning":{},"cloud_enabled":{},"cloud":"{}","cloud_detail":"{}","endpoint":"{}","bucket":"{}","region":"{}","access_key_set":{},"secret_set":{},"camera_overlay":true}})",
      json_text(folder), folder_ok,
      folder_ok ? "null" : R"("The recording folder is missing. Choose a folder that is still connected.")",
      cloud_enabled, cloud, detail, endpoint, bucket, region, key_set, secret_set);
}

unsigned mode_of(const fs::path& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? (st.st_mode & 0777u) : 0u;
}

// Everything under `root` with its bytes ("<folder>", "<other>" for what is
// neither), lock files left out: taking a lock stores nothing.
std::map<std::string, std::string> tree_of(const fs::path& root) {
  std::map<std::string, std::string> tree;
  for (const auto& entry : fs::recursive_directory_iterator(root)) {
    auto name = entry.path().lexically_relative(root).string();
    if (name.ends_with(".lock")) continue;
    if (entry.is_directory()) tree[name] = "<folder>";
    else if (entry.is_regular_file()) tree[name] = read_file(entry.path()).value_or("<unread>");
    else tree[name] = "<other>";
  }
  return tree;
}

std::string folder_args(const fs::path& folder) { return fmt::format(R"({{"folder":{}}})", json_text(folder.string())); }

using StorageCommands = StudioCli;

TEST_F(StorageCommands, CloudSettingsAreStoredAndOnlyTheirPresenceIsAnswered) {
  std::string data = (home_ / ".corvanta").string();
  fs::path file = home_ / ".corvanta" / "settings.json";
  EXPECT_EQ(invoke("storage_status").out,
            status_json(data, true, false, "off", "Cloud storage is off. Recordings stay in the local folder.", "", "",
                        "auto", false, false));

  // Blank region and keys: "auto", and the missing keys are named.
  auto r = invoke("set_cloud_storage", cloud_args(true, " https://r2.example/ ", " takes ", "  ", " ", ""));
  EXPECT_EQ(r.out, status_json(data, true, true, "missing",
                               "Cloud storage needs CORVANTA_S3_ACCESS_KEY_ID, CORVANTA_S3_SECRET_ACCESS_KEY. "
                               "Nothing was uploaded.",
                               "https://r2.example/", "takes", "auto", false, false));

  r = invoke("set_cloud_storage", cloud_args(true, "https://r2.example", "takes", "weur", " AKID ", "s3cr3t-value"));
  EXPECT_EQ(r.out, status_json(data, true, true, "ready", "Cloud storage is ready.", "https://r2.example", "takes",
                               "weur", true, true));
  EXPECT_EQ(mode_of(file), 0600u);
  std::string stored = read_file(file).value_or("");
  EXPECT_NE(stored.find(R"("access_key_id": "AKID")"), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("secret_access_key": "s3cr3t-value")"), std::string::npos) << stored;

  // Blank keys keep the stored ones; a blank endpoint is stored blank.
  r = invoke("set_cloud_storage", cloud_args(true, " ", "takes", "", "", " "));
  EXPECT_EQ(r.out, status_json(data, true, true, "missing",
                               "Cloud storage needs CORVANTA_S3_ENDPOINT. Nothing was uploaded.", "", "takes", "auto",
                               true, true));
  EXPECT_EQ(r.out.find("s3cr3t"), std::string::npos);
  EXPECT_EQ(read_file(file).value_or("").find(R"("secret_access_key": "s3cr3t-value")") != std::string::npos, true);

  r = invoke("set_cloud_storage", R"({"cloudEnabled":true,"endpoint":"","bucket":"","region":"","accessKeyId":""})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            R"("invalid args `secretAccessKey` for command `set_cloud_storage`: command set_cloud_storage missing required key secretAccessKey")");
}

TEST_F(StorageCommands, EnvironmentOverridesAreUsedButNeverWritten) {
  Env env{{"CORVANTA_S3_ENDPOINT", " https://env.example "}, {"CORVANTA_S3_SECRET_ACCESS_KEY", "env-secret"}};
  auto r = invoke("set_cloud_storage", cloud_args(true, "https://typed.example", "takes", "", "AKID", ""), env);
  EXPECT_EQ(r.out, status_json((home_ / ".corvanta").string(), true, true, "ready", "Cloud storage is ready.",
                               "https://env.example", "takes", "auto", true, true));
  std::string stored = read_file(home_ / ".corvanta" / "settings.json").value_or("");
  EXPECT_NE(stored.find(R"("endpoint": "https://typed.example")"), std::string::npos) << stored;
  EXPECT_NE(stored.find(R"("secret_access_key": "")"), std::string::npos) << stored;
  EXPECT_EQ(stored.find("env-secret"), std::string::npos);

  // A damaged file is refused, not replaced by one that would lose its values.
  std::ofstream(home_ / ".corvanta" / "settings.json") << "{\"folder\": ";
  r = invoke("set_cloud_storage", cloud_args(false, "", "", "", "", ""));
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.starts_with(R"("settings.json is damaged and was not replaced: )")) << r.out;
  EXPECT_EQ(read_file(home_ / ".corvanta" / "settings.json").value_or(""), "{\"folder\": ");
}

TEST_F(StorageCommands, StorageFolder) {
  fs::path wanted = home_ / "videos" / "library";
  auto r = invoke("set_storage_folder", fmt::format(R"({{"folder":{}}})", json_text("  " + wanted.string() + " ")));
  EXPECT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(fs::is_directory(wanted));
  EXPECT_TRUE(r.out.starts_with(fmt::format(R"({{"folder":{},"folder_ok":true,"warning":null,)", json_text(wanted.string()))))
      << r.out;

  std::ofstream(home_ / "plain-file") << "x";
  const std::pair<std::string, std::string> refused[] = {
      {"   ", R"("invalid args `folder` for command `set_storage_folder`: the folder is empty")"},
      {"rel/takes", R"("Choose a folder with a full path.")"},
      {(home_ / "plain-file").string(),
       json_text("The recording folder is missing. Choose a folder that is still connected. " +
                 (home_ / "plain-file").string() + ": Not a directory (os error 20)")},
  };
  for (const auto& [folder, answer] : refused) {
    r = invoke("set_storage_folder", fmt::format(R"({{"folder":{}}})", json_text(folder)));
    EXPECT_EQ(r.code, 1);
    EXPECT_EQ(r.out, answer);
  }

  fs::remove_all(wanted);
  EXPECT_EQ(invoke("storage_status").out,
            status_json(wanted.string(), false, false, "off",
                        "Cloud storage is off. Recordings stay in the local folder.", "", "", "auto", false, false));
}

// A settings.json that cannot be used names no library folder. The commands
// that need the folder say why and how it is mended instead of using the
// default one (where a second catalog, categories and presets would appear),
// changes of the file refuse to write over it, and only choosing the folder
// again replaces it: a damaged one's bytes are kept private beside it, and
// one that cannot be read is renamed aside as it is.
TEST_F(StorageCommands, ABadSettingsFileNamesNoLibraryFolder) {
  const fs::path data = home_ / ".corvanta";
  const fs::path file = data / "settings.json";
  const fs::path library = home_ / "library";
  const std::string half = R"({"folder": "/old/library", "secret_access_key": "s3cr3t", )";
  const std::string latin1 = "{\"folder\": \"/caf\xE9\"}";
  const std::string relative = R"({"folder": "lib/takes", "secret_access_key": "s3cr3t"})";
  const std::string nul = R"({"folder": "/old\u0000/library"})";
  const std::string large = std::string(std::size_t{16} << 20, ' ') + "{}";
  struct Kind {
    const char* what;
    std::function<void()> make;
    std::string state;  // what the sentences say of the file
    std::string cause;  // and why, when they say it
    std::string kept;   // what settings.json.damaged holds once the folder is chosen again, as tree_of tells it
    bool copied;        // a copy of bytes read, rather than the file renamed
    std::pair<std::string, std::string> choose;  // the call that chooses the library folder again
  };
  auto holding = [&](const std::string& bytes) { return [&file, bytes] { std::ofstream(file, std::ios::binary) << bytes; }; };
  const std::pair<std::string, std::string> set_folder{"set_storage_folder", folder_args(library)};
  const std::pair<std::string, std::string> settings_set{
      "studio_catalog",
      fmt::format(R"({{"action":"settings_set","payload":{{"folder":{},"autoCheck":false}}}})", json_text(library.string()))};
  const Kind kinds[] = {
      {"damaged JSON", holding(half), "is damaged", "EOF while parsing a value at line 1 column 58", half, true,
       set_folder},
      {"not UTF-8", holding(latin1), "is damaged", "stream did not contain valid UTF-8", latin1, true, settings_set},
      {"a relative folder", holding(relative), "is damaged", R"(the folder "lib/takes" is not a full path)", relative,
       true, settings_set},
      {"a folder holding a NUL", holding(nul), "is damaged", "the folder holds a NUL character", nul, true, set_folder},
      {"a folder", [&] { fs::create_directories(file / "inside"); }, "could not be read",
       file.string() + ": Is a directory (os error 21)", "<folder>", false, set_folder},
      {"a FIFO", [&] { ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0); }, "could not be read",
       file.string() + ": not a regular file", "<other>", false, settings_set},
      {"too large", holding(large), "is larger than 16 MiB", "", large, false, set_folder},
  };
  // Each needs the library folder, to read or to change what it holds.
  const std::pair<std::string, std::string> needing_the_folder[] = {
      {"storage_status", "{}"},
      {"list_library", "{}"},
      {"list_categories", "{}"},
      {"studio_catalog", R"({"action":"get"})"},
      {"studio_picture", "{}"},
      {"sync_saved_studio", "{}"},
      {"save_category", R"({"id":"talks","name":"Talks"})"},
      {"save_studio_preset", R"({"name":"Desk"})"},
      {"studio_catalog", R"({"action":"create_project","payload":{"name":"Launch"}})"},
      {"studio_catalog", R"({"action":"settings_set","payload":{"cameraDefault":"Cam","autoCheck":false}})"},
  };
  // Each changes a value of the file, whose other values it would lose.
  const std::pair<std::string, std::string> changing_a_value[] = {
      {"set_cloud_storage", cloud_args(true, "https://r2.example", "takes", "", "AKID", "new-secret")},
      {"set_default_layout", R"({"layout":"grid"})"},
  };
  const std::string mend = "Choosing the recording folder again under Settings replaces it.";
  for (const auto& kind : kinds) {
    fs::remove_all(data);
    fs::remove_all(library);
    fs::create_directories(data);
    kind.make();
    const auto before = tree_of(home_);
    // A file too large to read has no cause to give, and says no more.
    auto sentence = [&](std::string_view kept) {
      if (kind.cause.empty()) return json_text(fmt::format("settings.json {}. {}", kind.state, mend));
      return json_text(fmt::format("settings.json {}{}: {}. {}", kind.state, kept, kind.cause, mend));
    };
    for (const auto& [command, args] : needing_the_folder) {
      auto r = invoke(command, args);
      EXPECT_EQ(r.code, 1) << kind.what << ": " << command << " " << args;
      EXPECT_EQ(r.out, sentence("")) << kind.what << ": " << command << " " << args;
    }
    for (const auto& [command, args] : changing_a_value) {
      auto r = invoke(command, args);
      EXPECT_EQ(r.code, 1) << kind.what << ": " << command;
      EXPECT_EQ(r.out, sentence(" and was not replaced")) << kind.what << ": " << command;
    }
    EXPECT_EQ(tree_of(home_), before) << kind.what << ": a file was made or changed";
    EXPECT_FALSE(fs::exists("lib")) << kind.what << ": a folder was made in the working directory";

    auto chosen = invoke(kind.choose.first, kind.choose.second);
    EXPECT_EQ(chosen.code, 0) << kind.what << ": " << chosen.out;
    auto after = tree_of(home_);
    EXPECT_TRUE(after[".corvanta/settings.json.damaged"] == kind.kept) << kind.what;
    if (kind.copied) {
      EXPECT_EQ(mode_of(data / "settings.json.damaged"), 0600u) << kind.what << ": it holds the secret";
    }
    if (kind.kept == "<folder>") {
      EXPECT_EQ(after[".corvanta/settings.json.damaged/inside"], "<folder>");
    }
    EXPECT_NE(read_file(file).value_or("").find(json_text(library.string())), std::string::npos) << kind.what;
    EXPECT_EQ(mode_of(file), 0600u) << kind.what;
    EXPECT_EQ(invoke("save_category", R"({"id":"talks","name":"Talks"})").code, 0) << kind.what;
    EXPECT_TRUE(fs::exists(library / "categories.json")) << kind.what;
  }
}

// A settings.json its user may not read: choosing the folder again renames
// it aside as it is (its mode with it) and writes the new one. As root every
// file can be read, so the program runs as a user who is not.
TEST_F(StorageCommands, ASettingsFileTheUserMayNotReadIsMovedAsideByChoosingTheFolder) {
  if (auto why = unprivileged_unavailable(CORVANTA_BIN)) GTEST_SKIP() << *why;
  const fs::path data = home_ / ".corvanta";
  const fs::path file = data / "settings.json";
  const fs::path library = home_ / "library";
  const std::string stored = R"({"folder": "/old/library", "secret_access_key": "s3cr3t"})";
  fs::create_directories(data);
  std::ofstream(file) << stored;
  hand_to_unprivileged(home_);
  fs::permissions(file, fs::perms::none);
  auto as_user = [&](std::string_view command, std::string args) {
    return answer_of(as_unprivileged(invocation(command, std::move(args))));
  };

  const std::string cause = file.string() + ": Permission denied (os error 13)";
  const std::string mend = "Choosing the recording folder again under Settings replaces it.";
  EXPECT_EQ(as_user("list_library", "{}").out, json_text("settings.json could not be read: " + cause + ". " + mend));
  EXPECT_EQ(as_user("set_default_layout", R"({"layout":"grid"})").out,
            json_text("settings.json could not be read and was not replaced: " + cause + ". " + mend));

  auto chosen = as_user("set_storage_folder", folder_args(library));
  ASSERT_EQ(chosen.code, 0) << chosen.out;
  EXPECT_EQ(mode_of(data / "settings.json.damaged"), 0u) << "renamed as it was";
  EXPECT_EQ(fs::file_size(data / "settings.json.damaged"), stored.size());
  EXPECT_EQ(mode_of(file), 0600u);
  EXPECT_EQ(as_user("list_library", "{}").out, "[]");
}

// A chosen library folder that is gone (a drive not mounted) is not made
// anew by any command: where the drive is mounted again it would hide what
// such a command wrote. Each command that needs the folder answers so, reads
// included, and nothing is made; the folder works again once it is back.
TEST_F(StorageCommands, AChosenFolderThatIsGoneIsNotMadeAgain) {
  const fs::path drive = home_ / "drive";
  const fs::path library = drive / "takes";
  ASSERT_EQ(invoke("set_storage_folder", folder_args(library)).code, 0);
  ASSERT_EQ(invoke("save_category", R"({"id":"talks","name":"Talks"})").code, 0);
  fs::rename(drive, home_ / "unmounted");
  const auto before = tree_of(home_);

  const std::pair<std::string, std::string> needing_the_folder[] = {
      {"list_library", "{}"},
      {"list_categories", "{}"},
      {"ensure_library_thumbnails", "{}"},
      {"studio_catalog", R"({"action":"get"})"},
      {"studio_catalog", R"({"action":"filter","payload":{"folderId":"","categoryId":"","tag":"","query":""}})"},
      {"studio_picture", "{}"},
      {"save_category", R"({"id":"intro","name":"Intro"})"},
      {"delete_category", R"({"id":"talks"})"},
      {"save_studio_preset", R"({"name":"Desk"})"},
      {"studio_catalog", R"({"action":"create_project","payload":{"name":"Launch"}})"},
      {"studio_catalog", R"({"action":"add_tag","payload":{"path":"/t/take.mp4","tag":"intro"}})"},
      {"studio_catalog", R"({"action":"captions_export","payload":{"path":"/t/take.mp4","burn":false}})"},
      {"studio_catalog", R"({"action":"settings_set","payload":{"cameraDefault":"Cam","autoCheck":false}})"},
  };
  const std::string missing = json_text("The recording folder is missing. Choose a folder that is still connected.");
  for (const auto& [command, args] : needing_the_folder) {
    auto r = invoke(command, args);
    EXPECT_EQ(r.code, 1) << command << " " << args;
    EXPECT_EQ(r.out, missing) << command << " " << args;
  }
  EXPECT_EQ(tree_of(home_), before) << "a file or folder was made";
  EXPECT_FALSE(fs::exists(drive));

  fs::rename(home_ / "unmounted", drive);
  EXPECT_EQ(invoke("list_categories").out, R"([{"id":"talks","name":"Talks"}])");
}

// A data folder that takes no writes (mounted read-only in a mount namespace
// of the calls' own): settings_set answers why before it writes anything, the
// catalog in the writable library folder included. Mounting needs root, or a
// user namespace elsewhere; as root the mode bits would stop nothing.
TEST_F(StorageCommands, SettingsForAReadOnlyDataFolderChangeNoFile) {
  const fs::path data = home_ / ".corvanta";
  const fs::path library = home_ / "library";
  ASSERT_EQ(invoke("set_storage_folder", folder_args(library)).code, 0);
  ASSERT_EQ(invoke("studio_catalog", R"({"action":"settings_set","payload":{"autoCheck":true,"cameraDefault":"Cam"}})").code,
            0);
  const auto before = tree_of(home_);

  const std::string script = std::string(kMountReadOnly) + R"(
program=$2; shift 2
for payload in "$@"; do "$program" invoke studio_catalog "{\"action\":\"settings_set\",\"payload\":$payload}"; done)";
  const std::string elsewhere = (home_ / "elsewhere").string();
  auto run = in_mount_namespace(script, {data.string(), CORVANTA_BIN, R"({"autoCheck":false,"cameraDefault":"New"})",
                                        fmt::format(R"({{"folder":{},"cameraDefault":"New"}})", json_text(elsewhere))});
  run.timeout = std::chrono::seconds(120);
  run.env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}};
  auto r = process::run(run);
  ASSERT_TRUE(r) << r.error().message;
  if (mount_refused(*r))
    GTEST_SKIP() << "no folder can be mounted read-only here: " << r->err;
  EXPECT_EQ(r->out, fmt::format("{}\n{}\n", json_text((data / "update-prefs.json").string() + ": Read-only file system (os error 30)"),
                                json_text((data / "settings.json").string() + ": Read-only file system (os error 30)")))
      << r->err;
  EXPECT_EQ(tree_of(home_), before);
}

// Uploads into the S3 peer's bucket "takes"; the library is home/library.
class CloudUpload : public StudioCli {
 protected:
  void SetUp() override {
    StudioCli::SetUp();
    library_ = home_ / "library";
    ASSERT_EQ(invoke("set_storage_folder", fmt::format(R"({{"folder":{}}})", json_text(library_.string()))).code, 0);
  }

  // Starts an S3 peer storing into home/s3, with its extra arguments.
  LocalPeer start_peer(std::vector<std::string> extra = {}) {
    std::vector<std::string> argv{"node", CORV_PEERS_DIR "/s3-peer.js", "--directory", (home_ / "s3").string(),
                                  "--bucket", "takes"};
    argv.insert(argv.end(), extra.begin(), extra.end());
    auto peer = LocalPeer::start(argv);
    if (!peer) ADD_FAILURE() << peer.error() << " (are the test peers installed? scripts/setup.sh runs npm ci)";
    return std::move(peer).value();
  }
  static std::string port_of(const LocalPeer& peer) { return peer.first_line().substr(peer.first_line().find(' ') + 1); }

  void configure(std::string_view endpoint, std::string_view secret = "S3RVER") {
    auto r = invoke("set_cloud_storage", cloud_args(true, endpoint, "takes", "", "S3RVER", secret));
    ASSERT_EQ(r.code, 0) << r.out;
  }

  Answer copy(const fs::path& take, const Env& env = {}) {
    return invoke("copy_to_cloud", fmt::format(R"({{"path":{}}})", json_text(take.string())), env);
  }

  // The object that the answer names, as the peer stored it.
  std::string stored_object(const Answer& answer, std::string_view name) {
    auto at = answer.out.find("/takes/videos/");
    if (at == std::string::npos) return "<no address>";
    std::string key_time = answer.out.substr(at + 14, answer.out.find('-', at + 14) - at - 14);
    return read_file(home_ / "s3" / "takes" / "videos" / fmt::format("{}-{}._S3rver_object", key_time, name))
        .value_or("<not stored>");
  }

  fs::path library_;
};

TEST_F(CloudUpload, UploadsTakesOfTheLibraryAndReportsRefusals) {
  std::string bytes;
  for (int i = 0; i < 300'000; ++i) bytes.push_back(static_cast<char>(i * 7 % 256));
  fs::create_directories(library_ / "2024");
  std::ofstream(library_ / "2024" / "my take.webm", std::ios::binary) << bytes;
  std::ofstream(home_ / "outside.mp4") << "x";

  // Off: the sentence, whatever the path.
  EXPECT_EQ(copy("/etc/hostname").out, R"("Cloud storage is off. Recordings stay in the local folder.")");

  auto peer = start_peer();
  std::string endpoint = "http://127.0.0.1:" + port_of(peer);
  configure(endpoint + "/");
  auto r = copy(library_ / "2024" / "my take.webm");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_TRUE(r.out.starts_with(
      fmt::format(R"("Uploaded to Cloudflare R2. Object address: {}/takes/videos/)", endpoint)))
      << r.out;
  EXPECT_TRUE(r.out.ends_with(R"(-my%20take.webm")")) << r.out;
  EXPECT_TRUE(stored_object(r, "my take.webm") == bytes);

  const std::pair<fs::path, std::string> refused[] = {
      {home_ / "outside.mp4", R"("that take is not in the library")"},
      {library_ / "2024" / ".." / ".." / "outside.mp4", R"("that take is not in the library")"},
      {library_ / "gone.mp4", R"("that take is not on disk")"},
      {library_ / "2024", R"("that take is not on disk")"},
      {fs::path(), R"("invalid args `path` for command `copy_to_cloud`: the path is empty")"},
  };
  for (const auto& [take, answer] : refused) {
    r = copy(take);
    EXPECT_EQ(r.code, 1) << take;
    EXPECT_EQ(r.out, answer) << take;
  }

  // The peer checks the signature: a wrong secret (here from the environment) is refused.
  r = copy(library_ / "2024" / "my take.webm", {{"CORVANTA_S3_SECRET_ACCESS_KEY", "not-the-secret"}});
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            R"j("R2 refused the upload (403). <?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Error><Code>SignatureDoesNotMatch</Code><Message>The request signature we calculated does not match the signature you provided.</Message></Error>")j");
  EXPECT_EQ(r.out.find("not-the-secret"), std::string::npos);
}

TEST_F(CloudUpload, AnEndpointWithAPathIsSignedOverTheWholePath) {
  auto peer = start_peer({"--prefix", "/gateway/s3"});
  std::ofstream(library_ / "take.mov") << "movie";
  configure("http://127.0.0.1:" + port_of(peer) + "/gateway/s3");
  auto r = copy(library_ / "take.mov");
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_NE(r.out.find("/gateway/s3/takes/videos/"), std::string::npos) << r.out;
  EXPECT_EQ(stored_object(r, "take.mov"), "movie");
}

TEST_F(CloudUpload, HttpsNeedsACertificateItTrusts) {
  fs::path cert = home_ / "cert.pem";
  fs::path key = home_ / "key.pem";
  auto made = process::run({.program = "openssl",
                            .args = {"req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                                     "-nodes", "-keyout", key.string(), "-out", cert.string(), "-days", "1", "-subj",
                                     "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
                            .timeout = std::chrono::seconds(30)});
  ASSERT_TRUE(made && made->success()) << (made ? made->err : made.error());
  auto peer = start_peer({"--cert", cert.string(), "--key", key.string()});
  std::ofstream(library_ / "take.mp4") << "over tls";
  configure("https://127.0.0.1:" + port_of(peer));

  auto r = copy(library_ / "take.mp4");
  EXPECT_EQ(r.code, 1);
  EXPECT_TRUE(r.out.starts_with(R"("R2 upload did not start: SSL certificate problem: self-signed certificate)")) << r.out;

  r = copy(library_ / "take.mp4", {{"CORVANTA_CA_FILE", cert.string()}});
  ASSERT_EQ(r.code, 0) << r.out;
  EXPECT_EQ(stored_object(r, "take.mp4"), "over tls");
}

}  // namespace
}  // namespace corv::testing
