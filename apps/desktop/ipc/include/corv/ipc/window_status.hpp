#pragma once
// The shell's two small files in the data folder: "app-window.json", which
// records whether the page rendered, and "ui-build-error.json", which a
// development build of the page leaves when its own build failed.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::shell {

struct WindowStatus {
  std::string reason;
  bool rendered = false;
};
constexpr auto describe(std::type_identity<WindowStatus>) {
  using namespace corv::json;
  return record<WindowStatus>("WindowStatus", required("reason", &WindowStatus::reason),
                              required("rendered", &WindowStatus::rendered));
}

struct UiBuildError {
  std::string file;
  std::uint32_t line = 0;
  std::string message;
};
constexpr auto describe(std::type_identity<UiBuildError>) {
  using namespace corv::json;
  return record<UiBuildError>("UiBuildError", required("file", &UiBuildError::file), field("line", &UiBuildError::line),
                              field("message", &UiBuildError::message));
}

// The first line of `text` (without a closing carriage return), trimmed and
// cut to at most 240 characters.
std::string first_line_tidy(std::string_view text);

// Writes "app-window.json" under the data folder of `home`.
[[nodiscard]] std::expected<void, std::string> store_window_status(const std::filesystem::path& home, bool rendered,
                                                                   std::string_view reason);

// Reads "ui-build-error.json" as written by the page's build.
[[nodiscard]] std::expected<UiBuildError, json::Error> read_ui_build_error(std::string_view text);

// The tidied report of a failed page build, or nothing.
std::optional<UiBuildError> ui_build_error(const std::filesystem::path& home);

}  // namespace corv::shell

// Compiled once, in window_status.cpp.
CORV_JSON_EXTERN(corv::shell::WindowStatus);
CORV_JSON_EXTERN(corv::shell::UiBuildError);
