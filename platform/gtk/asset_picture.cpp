/*
 * Serves a picture smaller in two steps. The first reads the width an asset address asks for in
 * its query. The second makes a JPEG copy at that width. The first only parses text. The second
 * looks at the file and gives none whenever the file itself should be served instead.
 */
#include "gtk/asset_picture.hpp"

#include <sys/stat.h>

#include <charconv>
#include <memory>

#include <gdk-pixbuf/gdk-pixbuf.h>

namespace corv::platform {

std::optional<int> asked_picture_width(std::string_view uri) {
  auto question = uri.find('?');
  if (question == std::string_view::npos) return std::nullopt;
  std::string_view query = uri.substr(question + 1);
  // The fragment is cut off before the pairs are split, so "?v=2&width=1#top" reads as 1.
  query = query.substr(0, query.find('#'));
  while (!query.empty()) {
    auto amp = query.find('&');
    std::string_view pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view() : query.substr(amp + 1);
    // The name must match "width=" exactly at the start of a pair, so "maxwidth=144" does not
    // count. The first width pair decides the result, even when its value is rejected.
    if (!pair.starts_with("width=")) continue;
    std::string_view digits = pair.substr(6);
    int width = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), width);
    // from_chars fails on an empty value, and on a value such as "99999999999" that overflows int.
    // The end check rejects trailing text such as "144px". The range check rejects 0, negatives
    // such as "-5", and anything above kMaxAskedWidth.
    if (ec != std::errc() || end != digits.data() + digits.size() || width < 1 || width > kMaxAskedWidth)
      return std::nullopt;
    return width;
  }
  return std::nullopt;
}

std::optional<std::string> jpeg_at_width(const std::filesystem::path& file, int width) {
  struct stat st {};
  // stat runs first so that a missing path or a folder named like a picture gives none before any
  // picture loader opens it.
  if (::stat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  int own_width = 0, own_height = 0;
  GdkPixbufFormat* format = gdk_pixbuf_get_file_info(file.c_str(), &own_width, &own_height);
  // gdk_pixbuf_get_file_info reads only the header and gives null for what no loader recognises. A
  // picture already no wider than asked (320 asked at 320 or 640) gets no copy.
  if (format == nullptr || own_width <= width) return std::nullopt;
  std::unique_ptr<gchar, decltype(&g_free)> format_name(gdk_pixbuf_format_get_name(format), g_free);
  // Only JPEG files are copied, because the copy is saved as JPEG and a PNG would lose its
  // transparency.
  if (!format_name || std::string_view(format_name.get()) != "jpeg") return std::nullopt;
  // The JPEG loader decodes straight at a fraction of the size, so the full
  // picture is never held.
  std::unique_ptr<GdkPixbuf, decltype(&g_object_unref)> scaled(
      gdk_pixbuf_new_from_file_at_scale(file.c_str(), width, -1, TRUE, nullptr), g_object_unref);
  if (!scaled) return std::nullopt;
  gchar* buffer = nullptr;
  gsize size = 0;
  if (!gdk_pixbuf_save_to_buffer(scaled.get(), &buffer, &size, "jpeg", nullptr, "quality", "90", nullptr))
    return std::nullopt;
  // The bytes are copied into the string, so GLib's buffer is freed at once.
  std::string out(buffer, size);
  g_free(buffer);
  return out;
}

}  // namespace corv::platform
