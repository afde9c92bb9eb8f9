#pragma once
// The program's icon, drawn here: a dark rounded square with a light orbit
// and a warm dot, for the window icon and the desktop entry.

#include <filesystem>
#include <string>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace corv::platform {

// A new pixbuf of `size` pixels square (the caller owns the reference).
GdkPixbuf* draw_app_icon(int size);

// Writes the icon as a PNG file, creating its folder; false on failure.
bool write_app_icon_png(const std::filesystem::path& file, int size);

}  // namespace corv::platform
