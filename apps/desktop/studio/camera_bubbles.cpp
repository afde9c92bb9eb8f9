#include "corv/studio/camera_bubbles.hpp"

#include <algorithm>
#include <cmath>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/settings/home.hpp"
#include "corv/project/camera_region.hpp"
#include "corv/settings/state_text.hpp"

namespace corv::desktop {
namespace {

using project::CameraBubble;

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

// The display's bubble in the file's text, as load_camera_bubble answers it.
CameraBubble bubble_in(const std::optional<std::string>& text, std::uint32_t display) {
  CameraBubble found = project::default_camera_bubble(display);
  if (text) {
    auto bubbles = readable_bubbles(*text);
    if (auto it = std::ranges::find(bubbles, display, &CameraBubble::display_id); it != bubbles.end())
      found = std::move(*it);
  }
  found.cutout_quality = project::parse_cutout_quality(found.cutout_quality).value_or(project::default_cutout_quality());
  return found;
}

// The file's text with `bubble` in place of its display's element.
std::string with_bubble(const std::optional<std::string>& text, const CameraBubble& bubble) {
  std::vector<CameraBubble> bubbles;
  if (text) bubbles = readable_bubbles(*text);
  auto same = std::ranges::find(bubbles, bubble.display_id, &CameraBubble::display_id);
  if (same != bubbles.end()) *same = bubble;
  else bubbles.push_back(bubble);
  return json::to_compact(bubbles);
}

bool finite_place(const CameraBubble& bubble) {
  return std::isfinite(bubble.x) && std::isfinite(bubble.y) && std::isfinite(bubble.size);
}

// The live bubble of another process writes the file too, with the same rules.
StateFileRules bubble_file_rules() { return {.readable = reads_as_json_array}; }

}  // namespace

std::filesystem::path camera_bubbles_path(const std::filesystem::path& data_folder) {
  return data_folder / kCameraBubblesFileName;
}

CameraBubble load_camera_bubble(const std::filesystem::path& data_folder, std::uint32_t display) {
  return bubble_in(detail::read_state_text(camera_bubbles_path(data_folder)), display);
}

std::expected<void, std::string> store_camera_bubble(const std::filesystem::path& data_folder,
                                                     const CameraBubble& bubble) {
  if (!finite_place(bubble)) return std::unexpected(std::string("camera position must be a finite number"));
  CORV_TRY(create_data_folder_at(data_folder));
  // Other writers (the hide shortcut's thread, the live bubble, another
  // process) wait for this one: each keeps the others' displays.
  return update_state_file(camera_bubbles_path(data_folder), bubble_file_rules(),
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             return with_bubble(detail::state_text_of(old), bubble);
                           });
}

std::expected<CameraBubble, std::string> change_camera_bubble(
    const std::filesystem::path& data_folder, std::uint32_t display,
    const std::function<std::expected<void, std::string>(CameraBubble&)>& change) {
  CORV_TRY(create_data_folder_at(data_folder));
  CameraBubble bubble;
  auto written = update_state_file(camera_bubbles_path(data_folder), bubble_file_rules(),
                                   [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                                     auto text = detail::state_text_of(old);
                                     bubble = bubble_in(text, display);
                                     CORV_TRY(change(bubble));
                                     if (!finite_place(bubble))
                                       return std::unexpected(std::string("camera position must be a finite number"));
                                     return with_bubble(text, bubble);
                                   });
  if (!written) return std::unexpected(written.error());
  return bubble;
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
