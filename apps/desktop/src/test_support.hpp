#pragma once
// Helpers of the desktop library's tests: environment variables set for one
// test and restored after it, and a fresh home root per test.

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <array>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/fs.hpp"

namespace corv::desktop::testing {

// Sets (or unsets, with none) one variable and puts the old value back.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, std::optional<std::string_view> value) : name_(name) {
    if (const char* old = ::getenv(name)) old_ = old;
    if (value) ::setenv(name, std::string(*value).c_str(), 1);
    else ::unsetenv(name);
  }
  ~ScopedEnv() {
    if (old_) ::setenv(name_.c_str(), old_->c_str(), 1);
    else ::unsetenv(name_.c_str());
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

// A fresh, empty home root; the cloud overrides are cleared for the test so
// that the machine's own environment cannot leak into it.
class HomeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "corv-desktop-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    home_ = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    std::filesystem::remove_all(home_, ec);
  }

  std::filesystem::path data() const { return home_ / ".corvanta"; }

  void write(const std::filesystem::path& path, std::string_view text) const {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string read(const std::filesystem::path& path) const { return read_file(path).value_or("<unreadable>"); }

  static unsigned mode_of(const std::filesystem::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return 0;
    return st.st_mode & 0777u;
  }

  std::filesystem::path home_;
  ScopedEnv endpoint_{"CORVANTA_S3_ENDPOINT", std::nullopt};
  ScopedEnv bucket_{"CORVANTA_S3_BUCKET", std::nullopt};
  ScopedEnv key_id_{"CORVANTA_S3_ACCESS_KEY_ID", std::nullopt};
  ScopedEnv secret_{"CORVANTA_S3_SECRET_ACCESS_KEY", std::nullopt};
  ScopedEnv region_{"CORVANTA_S3_REGION", std::nullopt};
};

}  // namespace corv::desktop::testing
