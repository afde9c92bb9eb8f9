#pragma once
// A session on a fresh home with the capture back end that records, the
// capture commands registered, and a take that really records on its own
// thread while a test asks the commands for changes.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <future>
#include <thread>

#include "corv/base/fs.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/task_runtime.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "corv/ipc/families.hpp"
#include "corv/ipc/null_app_for_tests.hpp"
#include "recording_backend.hpp"

namespace corv::shell::testing {

// A project named "Launch" with the id "p1", as a fresh catalog would hold it.
inline project::NamedProject launch_project() {
  project::NamedProject p;
  p.id = "p1";
  p.name = "Launch";
  return p;
}

// A window of the listing that the tests pick.
inline capture::BackendSource window(std::uint32_t id) { return {"Notes", id, 800, 600, true}; }

// A take as the recording thread runs one: the recording flag is on while the
// back end records until the stop flag is set.
class RunningTake {
 public:
  RunningTake(AppSession& session, capture::CaptureBackend& backend) : session_(session) {
    session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = true; });
    auto ready = std::make_shared<std::atomic<bool>>(false);
    thread_ = std::thread([this, &backend, ready] {
      capture::install_stop_flag(stop_);
      capture::RecordingRequest request;
      request.output = "take.mp4";
      (void)backend.record(request, ready);
    });
    while (!ready->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~RunningTake() {
    stop_->store(true);
    thread_.join();
    session_.capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
  }
  RunningTake(const RunningTake&) = delete;
  RunningTake& operator=(const RunningTake&) = delete;

 private:
  AppSession& session_;
  std::shared_ptr<std::atomic<bool>> stop_ = std::make_shared<std::atomic<bool>>(false);
  std::thread thread_;
};

class StudioCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::filesystem::create_directories(lib());  // a chosen library folder, made when it was chosen
    session_ = std::make_unique<AppSession>(desktop::AppPaths::under(home_), desktop::default_studio_picture(), lib(),
                                            std::nullopt, desktop::ServiceAddresses{}, backend_);
    context_ = std::make_unique<CommandContext>(CommandContext{*session_, app_, tasks_});
    register_capture_commands(d_);
  }
  void TearDown() override {
    context_.reset();
    session_.reset();
  }

  std::filesystem::path lib() const { return home_ / "lib"; }
  std::filesystem::path data() const { return home_ / ".corvanta"; }
  std::filesystem::path studio_file() const { return lib() / "studio-live.json"; }
  std::string read(const std::filesystem::path& path) const { return read_file(path).value_or("<missing>"); }
  void write(const std::filesystem::path& path, std::string_view text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }

  Reply call(std::string_view command, std::string_view args = "{}") {
    std::promise<Reply> answered;
    auto answer = answered.get_future();
    auto parsed = json::parse(args);
    EXPECT_TRUE(parsed) << args;
    Invocation inv{std::string(command), parsed ? *parsed : json::Value(), false,
                   [&answered](Reply r) { answered.set_value(std::move(r)); }};
    d_.invoke(std::move(inv), *context_);
    return answer.get();
  }
  // The answer's JSON, or the error sentence when it failed.
  std::string answer(std::string_view command, std::string_view args = "{}") {
    Reply r = call(command, args);
    return r.ok ? r.json : r.error;
  }

  desktop::StudioState studio() { return session_->capturing.studio.copy(); }

  void catalog(const std::function<void(project::Catalog&)>& change) const {
    auto changed = project::change_studio_catalog(lib(), [&](project::Catalog& c) -> std::expected<void, std::string> {
      change(c);
      return {};
    });
    ASSERT_TRUE(changed) << changed.error();
  }

  test_support::TempFolder temp_{"corv-studio"};
  std::filesystem::path home_ = temp_.path();
  // The machine's own cloud settings cannot leak into a test.
  test_support::ScopedEnv s3_env_[5] = {{"CORVANTA_S3_ENDPOINT", std::nullopt},
                                        {"CORVANTA_S3_BUCKET", std::nullopt},
                                        {"CORVANTA_S3_ACCESS_KEY_ID", std::nullopt},
                                        {"CORVANTA_S3_SECRET_ACCESS_KEY", std::nullopt},
                                        {"CORVANTA_S3_REGION", std::nullopt}};
  std::shared_ptr<capture::testing::RecordingTestBackend> backend_ =
      std::make_shared<capture::testing::RecordingTestBackend>();
  NullApp app_;
  TaskRuntime tasks_{1, 1};
  std::unique_ptr<AppSession> session_;
  std::unique_ptr<CommandContext> context_;
  CommandTable d_;
};

}  // namespace corv::shell::testing
