#include "corv/desktop/camera_bubbles.hpp"

#include <algorithm>
#include <cmath>
#include <mutex>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/desktop/home.hpp"
#include "corv/project/camera_region.hpp"
#include "state_text.hpp"

namespace corv::desktop {
namespace {

using project::CameraBubble;

// Serialises this process's read-change-write of the file (the commands and
// the hide shortcut run on different threads).
std::mutex g_store_lock;

// The text of each element of a JSON array, or none when the text is not one
// well-formed array (white space around it allowed).
std::optional<std::vector<std::string_view>> array_elements(std::string_view text) {
  json::TextReader r(text);
  if (r.parse_whitespace() != '[') return std::nullopt;
  r.eat();
  std::vector<std::string_view> out;
  bool first = true;
  while (true) {
    auto more = r.next_element(first);
    if (!more) return std::nullopt;
    if (!*more) break;
    std::size_t start = r.index();
    if (!r.ignore_value()) return std::nullopt;
    out.push_back(text.substr(start, r.index() - start));
  }
  if (!r.end_seq() || !r.end()) return std::nullopt;
  return out;
}

// The elements that read as bubbles, in file order. A number too large for a
// double reads as infinite here; such an element counts as unreadable, so that
// it is skipped like any other and never written back as null.
std::vector<CameraBubble> readable_bubbles(std::string_view text) {
  std::vector<CameraBubble> out;
  auto elements = array_elements(text);
  if (!elements) return out;
  for (auto element : *elements) {
    auto bubble = json::from_text<CameraBubble>(element);
    if (bubble && std::isfinite(bubble->x) && std::isfinite(bubble->y) && std::isfinite(bubble->size))
      out.push_back(std::move(*bubble));
  }
  return out;
}

}  // namespace

std::filesystem::path camera_bubbles_path(const std::filesystem::path& data_folder) {
  return data_folder / kCameraBubblesFileName;
}

CameraBubble load_camera_bubble(const std::filesystem::path& data_folder, std::uint32_t display) {
  CameraBubble found = project::default_camera_bubble(display);
  if (auto text = detail::read_state_text(camera_bubbles_path(data_folder))) {
    auto bubbles = readable_bubbles(*text);
    if (auto it = std::ranges::find(bubbles, display, &CameraBubble::display_id); it != bubbles.end())
      found = std::move(*it);
  }
  found.cutout_quality = project::parse_cutout_quality(found.cutout_quality).value_or(project::default_cutout_quality());
  return found;
}

std::expected<void, std::string> store_camera_bubble(const std::filesystem::path& data_folder,
                                                     const CameraBubble& bubble) {
  if (!std::isfinite(bubble.x) || !std::isfinite(bubble.y) || !std::isfinite(bubble.size))
    return std::unexpected(std::string("camera position must be a finite number"));
  CORV_TRY(create_data_folder_at(data_folder));

  std::lock_guard lock(g_store_lock);
  auto path = camera_bubbles_path(data_folder);
  std::vector<CameraBubble> bubbles;
  if (auto text = detail::read_state_text(path)) bubbles = readable_bubbles(*text);
  auto same_display = std::ranges::find(bubbles, bubble.display_id, &CameraBubble::display_id);
  if (same_display != bubbles.end()) *same_display = bubble;
  else bubbles.push_back(bubble);
  return write_file_atomic(path, json::to_compact(bubbles));
}

CameraBubble resolve_camera_bubble(const std::filesystem::path& data_folder,
                                   const std::optional<std::filesystem::path>& project_folder,
                                   std::uint32_t display) {
  auto bubble = load_camera_bubble(data_folder, display == 0 ? 1 : display);
  if (!project_folder) return bubble;
  if (auto region = project::load_camera_region(*project_folder)) {
    bubble.x = region->x;
    bubble.y = region->y;
    bubble.size = region->size;
    bubble.shape = std::move(region->shape);
  }
  return bubble;
}

}  // namespace corv::desktop
