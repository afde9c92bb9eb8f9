/*
 * Tests the object key and content type rules, and the upload's refusals in the order it makes
 * them: settings not ready, a take not on disk, a bad name, a bad endpoint, and a request that
 * cannot start. The FIFO case runs on its own thread with a time limit, so a blocking open shows
 * up as a failure instead of a hung test.
 */
#include "corv/publish/cloud_upload.hpp"

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <future>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

TEST(CloudObjectKey, KeepsTheNameOrRefusesIt) {
  struct Case {
    const char* path;
    const char* key;  // nullptr: "that file has no name"
  };
  // A ".." anywhere in the name, a path ending in a slash and a name that fails the UTF-8 check
  // are all refused with the same text.
  const Case cases[] = {
      {"/lib/take 3.mp4", "videos/1709622902123-take 3.mp4"},
      {"relative/Ünïcode take.webm", "videos/1709622902123-Ünïcode take.webm"},
      {"/lib/my..take.mp4", nullptr},
      {"/lib/", nullptr},
      {"/lib/\xff.mp4", nullptr},
  };
  for (const auto& c : cases) {
    auto key = cloud_object_key(c.path, 1709622902123);
    if (c.key) EXPECT_EQ(key.value_or("<error>"), c.key) << c.path;
    else EXPECT_EQ(key ? "<ok>" : key.error(), "that file has no name") << c.path;
  }
  EXPECT_EQ(cloud_object_key("/lib/a.mp4", 0).value_or(""), "videos/0-a.mp4");
}

TEST(UploadContentType, FromTheExtensionAsWritten) {
  // The extension is matched as written: upper case, or a name that is only a dotted extension,
  // falls back to mp4, and only the last extension counts.
  const std::pair<const char*, const char*> cases[] = {
      {"a.webm", "video/webm"}, {"a.mov", "video/quicktime"}, {"a.tar.mkv", "video/x-matroska"},
      {"a.MOV", "video/mp4"},   {".webm", "video/mp4"},       {"take", "video/mp4"},
      {"a.mp4", "video/mp4"},
  };
  for (const auto& [name, type] : cases) EXPECT_EQ(upload_content_type(name), type) << name;
}

class UploadTake : public testing::HomeTest {
 protected:
  // Cloud enabled, with a bucket and both keys set, pointing at the given endpoint.
  StorageSettings ready(std::string endpoint) const {
    StorageSettings s = default_storage_settings(home_);
    s.cloud_enabled = true;
    s.endpoint = std::move(endpoint);
    s.bucket = "takes";
    s.access_key_id = "id";
    s.secret_access_key = "secret";
    return s;
  }

  // An address on this machine where nothing listens.
  static std::string closed_port_endpoint() {
    // Binding to port 0 lets the system pick a free loopback port, which is read back and then
    // released by closing the socket, so nothing listens there.
    int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t len = sizeof addr;
    ::bind(fd, reinterpret_cast<sockaddr*>(&addr), len);
    ::getsockname(fd, reinterpret_cast<sockaddr*>(&addr), &len);
    ::close(fd);
    return "http://127.0.0.1:" + std::to_string(ntohs(addr.sin_port));
  }
};

TEST_F(UploadTake, SettingsThatAreNotReadyAnswerTheirSentenceAndSendNothing) {
  auto off = ready("http://127.0.0.1:1");
  off.cloud_enabled = false;
  // The path is not even looked at.
  EXPECT_EQ(upload_take_to_cloud(off, home_ / "missing.mp4", http::ClientSetup{}).value_or(""),
            "Cloud storage is off. Recordings stay in the local folder.");
  auto no_bucket = ready("http://127.0.0.1:1");
  // A blank bucket counts as missing, so the status names the bucket variable.
  no_bucket.bucket = " ";
  EXPECT_EQ(upload_take_to_cloud(no_bucket, home_ / "missing.mp4", http::ClientSetup{}).value_or(""),
            "Cloud storage needs CORVANTA_S3_BUCKET. Nothing was uploaded.");
}

TEST_F(UploadTake, FailuresBeforeAndAtTheRequest) {
  write(home_ / "take.mp4", "x");
  write(home_ / "my..take.mp4", "x");
  struct Case {
    std::string endpoint;
    std::filesystem::path take;
    std::string error;  // the whole error, or its start when it ends in "..."
  };
  // The take's own directory is not a take either; the endpoint errors come before any request,
  // and an ftp endpoint passes them, but its request cannot start.
  const Case cases[] = {
      {"http://127.0.0.1:1", home_ / "missing.mp4", "that take is not on disk"},
      {"http://127.0.0.1:1", home_, "that take is not on disk"},
      {"http://127.0.0.1:1", home_ / "my..take.mp4", "that file has no name"},
      {"storage.example", home_ / "take.mp4", "the storage endpoint needs a scheme"},
      {"https:///name", home_ / "take.mp4", "the storage endpoint has no host"},
      {closed_port_endpoint(), home_ / "take.mp4", "R2 upload did not start: Failed to connect to 127.0.0.1 port ..."},
      {"ftp://127.0.0.1", home_ / "take.mp4", "R2 upload did not start: ..."},
  };
  for (const auto& c : cases) {
    auto answer = upload_take_to_cloud(ready(c.endpoint), c.take, http::ClientSetup{});
    // On an unexpected success, the message shows the answer's text.
    ASSERT_FALSE(answer) << c.endpoint << " " << c.take << " answered " << *answer;
    if (c.error.ends_with("...")) EXPECT_TRUE(answer.error().starts_with(c.error.substr(0, c.error.size() - 3))) << answer.error();
    else EXPECT_EQ(answer.error(), c.error);
  }
}

// A FIFO in the take's place answers at once instead of waiting for a writer.
TEST_F(UploadTake, AFifoIsNoTake) {
  ASSERT_EQ(::mkfifo((home_ / "take.mp4").c_str(), 0600), 0);
  // Runs on another thread so the five-second wait can tell a blocked open from an answer.
  auto upload = std::async(std::launch::async,
                           [&] { return upload_take_to_cloud(ready("http://127.0.0.1:1"), home_ / "take.mp4", http::ClientSetup{}); });
  ASSERT_EQ(upload.wait_for(std::chrono::seconds(5)), std::future_status::ready) << "the upload blocked";
  auto answer = upload.get();
  EXPECT_EQ(answer ? "<uploaded>" : answer.error(), "that take is not on disk");
}

}  // namespace
}  // namespace corv::desktop
