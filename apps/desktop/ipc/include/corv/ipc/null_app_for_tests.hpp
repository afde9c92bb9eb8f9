#pragma once
// An application with no windows whose events go nowhere, for tests that
// drive commands without a display.

#include <string>
#include <string_view>

#include "corv/ipc/app_handle.hpp"

namespace corv::shell {

class NullApp : public AppHandle {
 public:
  [[nodiscard]] bool has_window(std::string_view) const override { return false; }
  bool emit(std::string_view, const json::Value&) override { return true; }
  bool emit_to(std::string_view, std::string_view, const json::Value&) override { return true; }
  void request_exit(int) override {}
  [[nodiscard]] std::string version() const override { return "0.0.0"; }
};

}  // namespace corv::shell
