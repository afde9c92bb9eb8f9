#pragma once
// Helpers of the desktop library's tests: environment variables set for one
// test and restored after it, and a fresh home root per test.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/fs.hpp"
#include "corv/test_support/scoped_env.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::desktop::testing {

using test_support::ScopedEnv;

// A fresh, empty home root; the cloud overrides are cleared for the test so
// that the machine's own environment cannot leak into it.
class HomeTest : public ::testing::Test {
 protected:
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

  test_support::TempFolder temp_{"corv-desktop"};
  std::filesystem::path home_ = temp_.path();
  ScopedEnv endpoint_{"CORVANTA_S3_ENDPOINT", std::nullopt};
  ScopedEnv bucket_{"CORVANTA_S3_BUCKET", std::nullopt};
  ScopedEnv key_id_{"CORVANTA_S3_ACCESS_KEY_ID", std::nullopt};
  ScopedEnv secret_{"CORVANTA_S3_SECRET_ACCESS_KEY", std::nullopt};
  ScopedEnv region_{"CORVANTA_S3_REGION", std::nullopt};
};

}  // namespace corv::desktop::testing
