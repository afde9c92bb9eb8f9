#include "gtk/desktop_entry.hpp"

#include <chrono>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"

namespace corv::platform {
namespace {

// The Exec key's quoting: the path in double quotes with the characters
// " ` $ and the backslash escaped by a backslash, and then every backslash
// doubled again, since the key's value is itself an escaped string.
std::string exec_argument(const std::string& path) {
  std::string quoted = "\"";
  for (char c : path) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') quoted += '\\';
    quoted += c;
  }
  quoted += '"';
  std::string out;
  for (char c : quoted) {
    if (c == '\\') out += '\\';
    out += c;
  }
  return out;
}

}  // namespace

std::string desktop_entry_text(const std::string& name, const std::filesystem::path& executable,
                               const std::string& icon, const std::vector<std::string>& schemes) {
  std::string mime;
  for (const auto& s : schemes) mime += fmt::format("x-scheme-handler/{};", s);
  return fmt::format(
      "[Desktop Entry]\nType=Application\nName={}\nExec={} %u\nIcon={}\nTerminal=false\n"
      "Categories=AudioVideo;Video;\nMimeType={}\n",
      name, exec_argument(executable.string()), icon, mime);
}

std::expected<void, std::string> register_desktop_entry(const std::filesystem::path& applications,
                                                        const std::string& identifier, const std::string& text,
                                                        const std::vector<std::string>& schemes) {
  const std::string file_name = identifier + ".desktop";
  const auto path = applications / file_name;
  if (auto old = read_file(path); old && *old == text) return {};
  if (auto made = create_folders(applications); !made)
    return std::unexpected(fmt::format("could not create {}: {}", applications.string(), made.error()));
  if (auto written = write_file_atomic(path, text); !written)
    return std::unexpected(fmt::format("could not write {}: {}", path.string(), written.error()));
  for (const auto& scheme : schemes) {
    process::Command cmd{.program = "xdg-mime",
                         .args = {"default", file_name, "x-scheme-handler/" + scheme},
                         .timeout = std::chrono::seconds(20)};
    auto ran = process::run(cmd);
    if (!ran) return {};  // without xdg-mime the desktop reads the entry's MimeType itself
    if (!ran->success()) return std::unexpected(fmt::format("xdg-mime could not register {}: {}", scheme, ran->err));
  }
  return {};
}

}  // namespace corv::platform
