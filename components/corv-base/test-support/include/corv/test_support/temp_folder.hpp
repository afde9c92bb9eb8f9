#pragma once
// A fresh, empty folder for one test, removed with all it holds when the test
// is done.

#include <filesystem>
#include <string_view>

namespace corv::test_support {

class TempFolder {
 public:
  // "<prefix>-XXXXXX" in the system's temporary folder, made by mkdtemp so no
  // two tests (or two runs at once) share one. A folder that cannot be made
  // throws, which fails the test that asked for it before it starts.
  explicit TempFolder(std::string_view prefix = "corv-test");
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }
  [[nodiscard]] std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

}  // namespace corv::test_support
