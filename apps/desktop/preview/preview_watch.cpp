/*
 * Reads a preview watch JSON text into a PreviewWatch, giving the reader's error message as text
 * on failure.
 */
#include "corv/preview/preview_watch.hpp"

namespace corv::desktop {

std::expected<PreviewWatch, std::string> parse_preview_watch(std::string_view text) {
  auto watch = json::from_text<PreviewWatch>(text);
  if (!watch) return std::unexpected(watch.error().text());
  return std::move(*watch);
}

}  // namespace corv::desktop
