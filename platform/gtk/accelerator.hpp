#pragma once
// Key combinations as the studio stores them ("CommandOrControl+Shift+R")
// turned into GTK's accelerator form ("<Control><Shift>r"), which the
// system-wide shortcut service registers.

#include <expected>
#include <string>
#include <string_view>

namespace corv::platform {

// Read by the studio's own rules (corv/project/shortcut_bindings.hpp), so a
// combination means here what it means to the bindings: "CommandOrControl"
// and "Ctrl" are the Control key, "Command", "Cmd" and "Super" the Super key.
// The error says which part did not read.
[[nodiscard]] std::expected<std::string, std::string> gtk_accelerator(std::string_view combination);

}  // namespace corv::platform
