#pragma once
// An environment variable set (or unset) for one test and put back after it,
// so one test's settings never leak into the next.

#include <optional>
#include <string>
#include <string_view>

namespace corv::test_support {

class ScopedEnv {
 public:
  // Sets `name` to `value`, or unsets it with none.
  ScopedEnv(const char* name, std::optional<std::string_view> value);
  ~ScopedEnv();
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  std::string name_;
  std::optional<std::string> old_;
};

}  // namespace corv::test_support
