#include "corv/project/program_lookup.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <vector>

namespace corv::project {
namespace {

// Splits a search path at ":"; empty entries stay and mean the current folder.
std::vector<std::filesystem::path> search_folders(std::optional<std::string_view> search_path) {
  std::vector<std::filesystem::path> folders;
  if (search_path) {
    std::string_view rest = *search_path;
    while (true) {
      auto colon = rest.find(':');
      folders.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
  }
  folders.emplace_back("/opt/homebrew/bin");
  folders.emplace_back("/usr/local/bin");
  return folders;
}

// Length of the valid UTF-8 sequence at the start of `s`, or the length of
// its longest valid beginning as a negative number (at least one byte).
int utf8_sequence(std::string_view s) {
  auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  unsigned char lead = byte(0);
  if (lead < 0x80) return 1;
  int need = 0;
  unsigned char low = 0x80;
  unsigned char high = 0xBF;
  if (lead >= 0xC2 && lead <= 0xDF) need = 1;
  else if (lead == 0xE0) need = 2, low = 0xA0;
  else if (lead >= 0xE1 && lead <= 0xEC) need = 2;
  else if (lead == 0xED) need = 2, high = 0x9F;
  else if (lead >= 0xEE && lead <= 0xEF) need = 2;
  else if (lead == 0xF0) need = 3, low = 0x90;
  else if (lead >= 0xF1 && lead <= 0xF3) need = 3;
  else if (lead == 0xF4) need = 3, high = 0x8F;
  else return -1;
  for (int i = 1; i <= need; ++i) {
    auto at = static_cast<std::size_t>(i);
    if (at >= s.size()) return -i;
    unsigned char c = byte(at);
    if (i == 1 ? (c < low || c > high) : (c < 0x80 || c > 0xBF)) return -i;
  }
  return need + 1;
}

// The path's bytes as text, each broken sequence replaced by U+FFFD.
std::string lossy_text(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  while (!bytes.empty()) {
    int n = utf8_sequence(bytes);
    if (n > 0) out.append(bytes.substr(0, static_cast<std::size_t>(n)));
    else out += "\xEF\xBF\xBD";
    bytes.remove_prefix(static_cast<std::size_t>(n > 0 ? n : -n));
  }
  return out;
}

}  // namespace

std::optional<std::string> search_tool_path_in(std::optional<std::string_view> search_path,
                                               std::span<const std::string> candidates) {
  for (const auto& folder : search_folders(search_path)) {
    for (const auto& name : candidates) {
      auto path = folder / name;
      std::error_code ec;
      if (std::filesystem::is_regular_file(path, ec)) return lossy_text(path.native());
    }
  }
  return std::nullopt;
}

std::optional<std::string> search_tool_path(std::span<const std::string> candidates) {
  const char* search_path = std::getenv("PATH");
  if (search_path == nullptr) return search_tool_path_in(std::nullopt, candidates);
  return search_tool_path_in(std::string_view(search_path), candidates);
}

}  // namespace corv::project
