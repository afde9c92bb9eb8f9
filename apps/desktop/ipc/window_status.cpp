/*
 * Keeps two small JSON files in the data folder. The page's render status is written there, and a
 * UI build error report is read back from there. The free text in both is cut to one trimmed line
 * of at most 240 characters. A build error report is only given when it names a file and a nonzero
 * line.
 */
#include "corv/ipc/window_status.hpp"

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"

namespace corv::shell {
namespace {

// Counted in characters, not bytes: 300 two-byte characters are cut to 240, which is 480 bytes.
constexpr std::size_t kMaxLineChars = 240;

std::filesystem::path data_file(const std::filesystem::path& home, std::string_view name) {
  return desktop::data_folder(home) / name;
}

}  // namespace

std::string first_line_tidy(std::string_view text) {
  auto nl = text.find('\n');
  std::string_view line = text.substr(0, nl);
  // A carriage return is removed only when a newline was found, which drops the end of a CRLF
  // line.
  if (nl != std::string_view::npos && !line.empty() && line.back() == '\r') line.remove_suffix(1);
  return std::string(text::take_chars(text::trim(line), kMaxLineChars));
}

std::expected<void, std::string> store_window_status(const std::filesystem::path& home, bool rendered,
                                                     std::string_view reason) {
  auto path = data_file(home, "app-window.json");
  // The data folder is made first, so the status can be stored under a home that does not exist
  // yet. Both failures use the same message prefix.
  if (auto made = desktop::create_data_folder(home); !made)
    return std::unexpected("could not store the window status: " + made.error());
  WindowStatus status{first_line_tidy(reason), rendered};
  if (auto written = replace_state_file(path, json::to_compact(status), {.readable = reads_as_json_object}); !written)
    return std::unexpected("could not store the window status: " + written.error());
  return {};
}

std::expected<UiBuildError, json::Error> read_ui_build_error(std::string_view text) {
  return json::from_text<UiBuildError>(text);
}

std::optional<UiBuildError> ui_build_error(const std::filesystem::path& home) {
  auto bytes = read_state_file(data_file(home, "ui-build-error.json"));
  // A missing file and a failed read are both treated as no report.
  if (!bytes || !*bytes) return std::nullopt;
  auto report = read_ui_build_error(**bytes);
  if (!report) return std::nullopt;
  report->file = std::string(text::trim(report->file));
  report->message = first_line_tidy(report->message);
  if (report->file.empty() || report->line == 0) return std::nullopt;
  return std::move(*report);
}

}  // namespace corv::shell

CORV_JSON_INSTANTIATE(corv::shell::WindowStatus);
CORV_JSON_INSTANTIATE(corv::shell::UiBuildError);
