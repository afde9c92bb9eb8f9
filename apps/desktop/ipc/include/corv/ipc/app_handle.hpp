#pragma once
// What the shell needs of the application shell it runs in: windows by label,
// events to the page, and the process exit. The desktop window and the
// headless harness each provide one.

#include <string>
#include <string_view>

#include "corv/base/json/value.hpp"

namespace corv::shell {

class AppHandle {
 public:
  virtual ~AppHandle() = default;

  [[nodiscard]] virtual bool has_window(std::string_view label) const = 0;
  // Sends an event to every listener of the page; false when it could not be sent.
  virtual bool emit(std::string_view event, const json::Value& payload) = 0;
  // Sends an event to the listeners of one window.
  virtual bool emit_to(std::string_view label, std::string_view event, const json::Value& payload) = 0;
  // Asks the application to exit with `code`; the shell raises an exit
  // request (which the quit handshake may hold back) and then exits.
  virtual void request_exit(int code) = 0;
  [[nodiscard]] virtual std::string version() const = 0;
};

// An exit request on its way: the run-event handler may hold it back.
class ExitRequest {
 public:
  explicit ExitRequest(int code) : code_(code) {}
  void prevent_exit() { prevented_ = true; }
  [[nodiscard]] bool prevented() const { return prevented_; }
  [[nodiscard]] int code() const { return code_; }

 private:
  int code_;
  bool prevented_ = false;
};

}  // namespace corv::shell
