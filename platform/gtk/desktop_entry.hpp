#pragma once
// The desktop entry that tells the desktop which program opens the links of
// the studio's schemes: "<identifier>.desktop" in the user's applications
// folder, with "MimeType=x-scheme-handler/<scheme>;" for each scheme.

#include <expected>
#include <filesystem>
#include <string>
#include <vector>

namespace corv::platform {

// The file's text for the program at `executable`.
std::string desktop_entry_text(const std::string& name, const std::filesystem::path& executable,
                               const std::string& icon, const std::vector<std::string>& schemes);

// Writes the entry (only when its text changed) under `applications`, and
// then makes it the handler of the schemes with xdg-mime when that tool is
// installed. The error names the step that failed.
[[nodiscard]] std::expected<void, std::string> register_desktop_entry(const std::filesystem::path& applications,
                                                                      const std::string& identifier,
                                                                      const std::string& text,
                                                                      const std::vector<std::string>& schemes);

}  // namespace corv::platform
