#pragma once
// The application without a display: no windows, events go to a sink (the
// REPL prints them), and an exit request passes the quit handshake at once
// because there is no window "main" to ask.

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "corv/ipc/app_handle.hpp"

namespace corv::platform {

class HeadlessApp : public shell::AppHandle {
 public:
  using EventSink = std::function<void(std::string_view event, const json::Value& payload)>;

  explicit HeadlessApp(EventSink sink) : sink_(std::move(sink)) {}

  [[nodiscard]] bool has_window(std::string_view) const override { return false; }
  bool emit(std::string_view event, const json::Value& payload) override;
  bool emit_to(std::string_view label, std::string_view event, const json::Value& payload) override;
  void request_exit(int code) override;
  [[nodiscard]] std::string version() const override;

  // The exit code once an exit went through.
  [[nodiscard]] std::optional<int> exit_code() const;

 private:
  EventSink sink_;
  mutable std::mutex mutex_;
  std::optional<int> exit_code_;
};

// `corvanta invoke NAME 'JSON'`: one command through the real command table.
int run_invoke(std::string_view name, std::string_view args_json);

// `corvanta repl`: one command per input line, one answer line each.
int run_repl(std::istream& in, std::ostream& out);

}  // namespace corv::platform
