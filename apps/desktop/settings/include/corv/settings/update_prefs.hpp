#pragma once
// The presenter's update preferences, "update-prefs.json" in the data folder.
// Reading never fails: what cannot be used takes its default.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kUpdatePrefsFileName = "update-prefs.json";

struct UpdatePrefs {
  bool auto_check = true;
  bool auto_download = false;
  bool auto_install = false;
  std::string dismissed_version;

  bool operator==(const UpdatePrefs&) const = default;
};

constexpr auto describe(std::type_identity<UpdatePrefs>) {
  using namespace corv::json;
  using P = UpdatePrefs;
  return record<P>("UpdatePrefs", field("autoCheck", &P::auto_check), field("autoDownload", &P::auto_download),
                   field("autoInstall", &P::auto_install), field("dismissedVersion", &P::dismissed_version));
}

std::filesystem::path update_prefs_path(const std::filesystem::path& home);

// The stored preferences; a missing, unreadable or damaged file, and each
// value of the wrong type, give the defaults.
UpdatePrefs load_update_prefs(const std::filesystem::path& home);

// A change of the preferences: each value given replaces the stored one.
struct UpdatePrefsChange {
  std::optional<bool> auto_check;
  std::optional<bool> auto_download;
  std::optional<bool> auto_install;
  std::optional<std::string> dismissed_version;
};

// Applies `change` to the stored preferences and, when it gives any value,
// stores them; gives the preferences now in force.
[[nodiscard]] std::expected<UpdatePrefs, std::string> change_update_prefs(const std::filesystem::path& home,
                                                                          const UpdatePrefsChange& change);

// What change_update_prefs would fail on before it writes anything, asked by
// a caller that stores other files first: nothing when `change` gives no
// value or the data folder (made when missing) takes the file.
[[nodiscard]] std::expected<void, std::string> check_update_prefs_changeable(const std::filesystem::path& home,
                                                                           const UpdatePrefsChange& change);

// Writes the four keys compact; the error is the operating system's text.
[[nodiscard]] std::expected<void, std::string> store_update_prefs(const std::filesystem::path& home,
                                                                  const UpdatePrefs& prefs);

}  // namespace corv::desktop

// Compiled once, in update_prefs.cpp.
CORV_JSON_EXTERN(corv::desktop::UpdatePrefs);
