#include "gtk/accelerator.hpp"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

#include <fmt/format.h>

namespace corv::platform {
namespace {

std::string lower(std::string_view s) {
  std::string out(s);
  std::transform(out.begin(), out.end(), out.begin(), [](unsigned char c) { return std::tolower(c); });
  return out;
}

// Modifier names in any case -> GTK's modifier.
std::string_view modifier(std::string_view part) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 12> kModifiers{{
      {"commandorcontrol", "<Control>"},
      {"cmdorctrl", "<Control>"},
      {"commandorctrl", "<Control>"},
      {"cmdorcontrol", "<Control>"},
      {"control", "<Control>"},
      {"ctrl", "<Control>"},
      {"command", "<Super>"},
      {"cmd", "<Super>"},
      {"super", "<Super>"},
      {"shift", "<Shift>"},
      {"alt", "<Alt>"},
      {"option", "<Alt>"},
  }};
  std::string name = lower(part);
  for (const auto& [key, gtk] : kModifiers)
    if (key == name) return gtk;
  return {};
}

// Key names in any case -> GTK's key name; single letters and digits pass.
std::string key_name(std::string_view part) {
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kKeys{{
      {"space", "space"},       {"enter", "Return"},     {"return", "Return"},   {"tab", "Tab"},
      {"escape", "Escape"},     {"esc", "Escape"},       {"backspace", "BackSpace"}, {"delete", "Delete"},
      {"insert", "Insert"},     {"home", "Home"},        {"end", "End"},         {"pageup", "Page_Up"},
      {"pagedown", "Page_Down"}, {"up", "Up"},           {"down", "Down"},       {"left", "Left"},
      {"right", "Right"},       {"arrowup", "Up"},       {"arrowdown", "Down"},  {"arrowleft", "Left"},
      {"arrowright", "Right"},  {"plus", "plus"},
  }};
  if (part.size() == 1 && std::isalnum(static_cast<unsigned char>(part[0]))) return lower(part);
  std::string name = lower(part);
  for (const auto& [key, gtk] : kKeys)
    if (key == name) return std::string(gtk);
  // F1 .. F24
  if (name.size() >= 2 && name.size() <= 3 && name[0] == 'f' &&
      std::all_of(name.begin() + 1, name.end(), [](unsigned char c) { return std::isdigit(c); })) {
    int n = std::stoi(name.substr(1));
    if (n >= 1 && n <= 24) return fmt::format("F{}", n);
  }
  return {};
}

}  // namespace

std::expected<std::string, std::string> gtk_accelerator(std::string_view combination) {
  std::string modifiers;
  std::string key;
  std::size_t start = 0;
  while (start <= combination.size()) {
    auto end = combination.find('+', start);
    if (end == std::string_view::npos) end = combination.size();
    std::string_view part = combination.substr(start, end - start);
    start = end + 1;
    if (part.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has an empty part", combination));
    if (!key.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has more than one key", combination));
    if (auto m = modifier(part); !m.empty()) {
      modifiers += m;
      continue;
    }
    key = key_name(part);
    if (key.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has an unknown key {}", combination, part));
  }
  if (key.empty()) return std::unexpected(fmt::format("the shortcut \"{}\" has no key", combination));
  return modifiers + key;
}

}  // namespace corv::platform
