#pragma once
// Helpers shared by the model's tests.

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace corv::project::test {

// The reader's error text for `text` read as a T, or "(read fine)".
template <class T>
std::string read_error(std::string_view text) {
  auto r = json::from_text<T>(text);
  return r ? std::string("(read fine)") : r.error().text();
}

// The same for `text` parsed first and then read from the value.
template <class T>
std::string value_error(std::string_view text) {
  auto v = json::parse(text);
  if (!v) return "(unparsable: " + v.error().text() + ")";
  auto r = json::from_value<T>(*v);
  return r ? std::string("(read fine)") : r.error().text();
}

template <class T>
T read_ok(std::string_view text) {
  auto r = json::from_text<T>(text);
  EXPECT_TRUE(r) << text << ": " << (r ? "" : r.error().text());
  return r ? *r : T{};
}

// The preset `key` placed at `at` ms with the marker `marker`.
inline MotionInstance preset_at(std::string_view key, std::string marker, std::uint64_t at) {
  auto p = parse_motion_preset(key);
  EXPECT_TRUE(p);
  return MotionInstance{p->key + "-" + marker, p->key, p->class_name, at, std::move(marker), p->params};
}

struct ErrorCase {
  const char* text;
  const char* error;
};

inline std::filesystem::path testdata(std::string_view name) {
  return std::filesystem::path(CORV_PROJECT_TESTDATA) / name;
}

// A folder of its own per test, not made yet, inside a temporary folder that
// is removed afterwards.
class TempFolderTest : public ::testing::Test {
 protected:
  test_support::TempFolder temp_{"corv-project"};
  std::filesystem::path dir_ = temp_ / "folder";
};

}  // namespace corv::project::test
