#pragma once
// Key combinations as the studio stores them ("CommandOrControl+Shift+R")
// turned into GTK's accelerator form ("<Control><Shift>r"), which the
// system-wide shortcut service registers.

#include <expected>
#include <string>
#include <string_view>

namespace corv::platform {

// "CommandOrControl" is the Control key here; "Command", "Cmd" and "Super"
// are the Super key. The error says which part did not read.
[[nodiscard]] std::expected<std::string, std::string> gtk_accelerator(std::string_view combination);

}  // namespace corv::platform
