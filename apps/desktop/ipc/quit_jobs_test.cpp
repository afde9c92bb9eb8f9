// Quitting while an upload and a render run: the shell cancels its jobs (the
// transfer is aborted, the ffmpeg child killed) and joins every thread before
// it goes, and nothing partial is left behind. The ThreadSanitizer build runs
// these too.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <unistd.h>

#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <thread>

#include "corv/base/cancel.hpp"
#include "corv/settings/app_paths.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "local_peer.hpp"
#include "media_samples.hpp"
#include "corv/ipc/null_app_for_tests.hpp"

namespace corv::shell {
namespace {

namespace fs = std::filesystem;

// The processes whose parent is this one.
int own_child_processes() {
  int children = 0;
  for (const auto& entry : fs::directory_iterator("/proc")) {
    std::ifstream stat(entry.path() / "stat");
    std::string line;
    if (!std::getline(stat, line)) continue;
    auto close = line.rfind(')');
    if (close == std::string::npos) continue;
    std::istringstream rest(line.substr(close + 2));
    char state = 0;
    int ppid = 0;
    rest >> state >> ppid;
    if (ppid == ::getpid()) ++children;
  }
  return children;
}

std::set<std::string> names_in_folder(const fs::path& folder) {
  std::set<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.insert(e.path().filename().string());
  return names;
}

// Waits for `ready` with no limit of its own: a hang is ended by ctest's.
template <class Ready>
void wait_for_state(Ready ready) {
  while (!ready()) std::this_thread::sleep_for(std::chrono::milliseconds(20));
}

class QuitDuringJobs : public ::testing::Test {
 protected:
  QuitDuringJobs() : shell_(start_shell(app_, desktop::AppPaths::under(home_), Frontend::Headless)) {}

  std::future<Reply> start(std::string command, const std::string& args) {
    auto answered = std::make_shared<std::promise<Reply>>();
    auto answer = answered->get_future();
    shell_->invoke(
        Invocation{std::move(command), *json::parse(args), false, [answered](Reply r) { answered->set_value(std::move(r)); }},
        "main", nullptr);
    return answer;
  }
  Reply call(std::string command, const std::string& args) { return start(std::move(command), args).get(); }

  // The quit as the window does it once its loop has ended.
  void quit() { shell_.reset(); }

  test_support::TempFolder temp_{"corv-quit-jobs"};
  fs::path home_ = temp_.path();
  NullApp app_;
  std::unique_ptr<Shell> shell_;
};

TEST_F(QuitDuringJobs, AnUploadStillSendingIsAbortedAndNothingIsLeft) {
  const fs::path library = home_ / "library";
  fs::create_directories(library);
  const fs::path take = library / "long take.mp4";
  {
    // Far more than the sockets between the two can hold.
    int fd = ::open(take.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(::ftruncate(fd, 64 << 20), 0);
    ::close(fd);
  }
  const fs::path arrived = home_ / "upload-arrived";
  auto peer = corv::testing::LocalPeer::start({"node", CORV_PEERS_DIR "/s3-peer.js", "--directory",
                                               (home_ / "s3").string(), "--bucket", "takes", "--stall-uploads",
                                               arrived.string()});
  ASSERT_TRUE(peer) << peer.error() << " (are the test peers installed? scripts/setup.sh runs npm ci)";
  const std::string port = peer->first_line().substr(peer->first_line().find(' ') + 1);

  ASSERT_TRUE(call("set_storage_folder", R"({"folder":)" + json::to_compact(library.string()) + "}").ok);
  Reply configured = call("set_cloud_storage", R"({"cloudEnabled":true,"endpoint":"http://127.0.0.1:)" + port +
                                                   R"(","bucket":"takes","region":"","accessKeyId":"S3RVER",)"
                                                   R"("secretAccessKey":"S3RVER"})");
  ASSERT_TRUE(configured.ok) << configured.error;

  auto upload = start("copy_to_cloud", R"({"path":)" + json::to_compact(take.string()) + "}");
  wait_for_state([&] { return fs::exists(arrived); });
  quit();

  // Cancelled, not ended by the stall limit half a minute later.
  Reply reply = upload.get();
  EXPECT_FALSE(reply.ok);
  EXPECT_TRUE(reply.error.ends_with(kJobCancelled)) << reply.error;
  EXPECT_EQ(names_in_folder(library), std::set<std::string>{"long take.mp4"});
  EXPECT_EQ(own_child_processes(), 1);  // the peer alone
}

TEST_F(QuitDuringJobs, ARenderStillEncodingIsKilledAndItsPartialOutputRemoved) {
  const fs::path takes = home_ / "takes";
  corv::testing::make_quarters(takes / "short.mp4", 2);
  // An hour of it, copied rather than encoded, so it is made at once; its
  // render would take minutes.
  const fs::path take = takes / "hour.mp4";
  ASSERT_TRUE(corv::testing::run_ok({"-y", "-hide_banner", "-loglevel", "error", "-stream_loop", "-1", "-i",
                                     (takes / "short.mp4").string(), "-t", "3600", "-c", "copy",
                                     "file:" + take.string()}));
  fs::remove(takes / "short.mp4");
  const auto before = names_in_folder(takes);

  auto render = start("export_take", R"({"path":)" + json::to_compact(take.string()) +
                                         R"(,"clips":[{"id":"c","start_ms":0,"end_ms":3600000}]})");
  // ffmpeg writes the render under a hidden name beside the take.
  wait_for_state([&] {
    for (const auto& name : names_in_folder(takes))
      if (name.starts_with(".")) return true;
    return false;
  });
  quit();

  Reply reply = render.get();
  EXPECT_FALSE(reply.ok);
  EXPECT_EQ(reply.error, kJobCancelled);
  EXPECT_EQ(names_in_folder(takes), before);
  EXPECT_EQ(own_child_processes(), 0);
}

}  // namespace
}  // namespace corv::shell
