/*
 * Lays the camera bubble into a recording request and starts the live bubble overlay.
 * place_capture_bubble runs first, and only for a composite pip screen_and_camera request with no
 * regions. It turns the request into a custom layout of a full-frame region plus the bubble's
 * region, and returns the clamped cutout size in CutoutPlacement. start_capture_bubble then either
 * ends any live bubble or loads the display's stored bubble. It takes position and size from the
 * region laid before, or from the stored values when fewer than two regions exist, and starts the
 * live bubble. read_cutout_look_value gives the cutout scale the caller passes to placement.
 */
#include "corv/studio/capture_bubble.hpp"

#include <algorithm>
#include <cmath>

#include "corv/capture/live_bubble.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/project/bubble_rect.hpp"

namespace corv::desktop {
namespace {

using capture::Layout;
using capture::SceneKind;

// A non-finite value takes the fallback before clamping. For example, NaN with fallback 1.0 gives
// 1.0, and 1.7 clamped to 0..1 gives 1.0.
double clamp_or(double v, double fallback, double lo, double hi) {
  return std::clamp(std::isfinite(v) ? v : fallback, lo, hi);
}

}  // namespace

double read_cutout_look_value(const std::filesystem::path& data_folder, std::uint32_t display) {
  // Display 0 is read as display 1, matching start_capture_bubble's choice.
  if (display == 0) display = 1;
  auto bubble = load_camera_bubble(data_folder, display);
  return read_display_shape_look(data_folder, display, "cutout", bubble.size, bubble.border).scale;
}

CutoutPlacement place_capture_bubble(capture::RecordingRequest& request, const project::CameraBubble& bubble,
                                     std::uint32_t width, std::uint32_t height, double scale) {
  // Any other request is returned unchanged with placed false, so start_capture_bubble falls back
  // to the stored bubble values.
  if (!request.composite_camera || request.layout != Layout::pip || !request.regions.empty() ||
      request.scene != SceneKind::screen_and_camera)
    return {};
  const bool cutout = bubble.shape == "cutout";
  // For a cutout, non-finite x and y default to 1.0 and size to 0.34 before the cutout scale is
  // applied. Other shapes pass their raw values to sized_bubble_rect.
  project::PlacedRegion rect =
      cutout ? project::cutout_bubble_rect(std::isfinite(bubble.x) ? bubble.x : 1.0,
                                           std::isfinite(bubble.y) ? bubble.y : 1.0,
                                           std::isfinite(bubble.size) ? bubble.size : 0.34, scale, width, height)
             : project::sized_bubble_rect(bubble.x, bubble.y, bubble.size, bubble.shape, width, height);
  request.layout = Layout::custom;
  // The first region covers the whole frame from 0 to 10000 on both axes. The second is the
  // bubble: for the default 0.22 widescreen at x = y = 1 the tests get 7200, 7200, 2200, 2200.
  request.regions = {capture::NormRect{0, 0, 10000, 10000}, capture::NormRect{rect.x, rect.y, rect.width, rect.height}};
  request.round_bubble = bubble.shape == "circle";
  // The cutout size is carried forward clamped to 0.12..0.6, so 0.34 stays 0.34 and 0.8 becomes
  // 0.6.
  if (cutout && std::isfinite(bubble.size)) return {true, std::clamp(bubble.size, 0.12, 0.6)};
  return {};
}

std::expected<std::string, std::string> start_capture_bubble(capture::RecordingRequest& request,
                                                             bool camera_overlay,
                                                             const std::filesystem::path& data_folder,
                                                             const CutoutPlacement& placement) {
  // With no composite camera, a camera-only scene, or the overlay off, any running live bubble is
  // ended and an empty notice is returned. The request's regions stay as placed.
  if (!request.composite_camera || request.scene == SceneKind::camera || !camera_overlay) {
    (void)capture::finish_live_bubble(0);
    return std::string();
  }
  // A missing or zero display id reads display 1's bubble.
  const std::uint32_t display = request.display_id.value_or(0) != 0 ? *request.display_id : 1;
  const project::CameraBubble bubble = load_camera_bubble(data_folder, display);
  // A round request always shows a circle. A stored shape that does not parse falls back to
  // widescreen.
  std::string shape = request.round_bubble ? std::string("circle")
                                           : project::parse_bubble_shape(bubble.shape).value_or("widescreen");
  double scale = 1.0;
  if (shape == "cutout")
    scale = read_display_shape_look(data_folder, display, "cutout", std::isfinite(bubble.size) ? bubble.size : 0.34,
                                    bubble.border)
                .scale;

  double x, y, size;
  std::uint32_t fixed_width = 0, fixed_height = 0;
  // Fewer than two regions means nothing was laid in, so the stored values are clamped, with
  // defaults x = y = 1.0 and size 0.22.
  if (request.regions.size() < 2) {
    x = clamp_or(bubble.x, 1.0, 0.0, 1.0);
    y = clamp_or(bubble.y, 1.0, 0.0, 1.0);
    size = clamp_or(bubble.size, 0.22, 0.12, 0.6);
  } else {
    const auto& region = request.regions[1];
    // The tests show the default region 7200, 7200, 2200 giving x = y = 7200 / 7800, that is 7200
    // / (10000 - 2200).
    auto at = capture::bubble_position_from_region({region.x, region.y, region.width, region.height});
    x = at.x;
    y = at.y;
    fixed_width = region.width;
    fixed_height = region.height;
    if (shape == "cutout")
      size = std::clamp(placement.placed ? placement.size : (std::isfinite(bubble.size) ? bubble.size : 0.34), 0.12,
                        0.6);
    else
      size = std::clamp(region.width / 10000.0, 0.01, 1.0);
  }

  std::uint32_t screen_width = 0, screen_height = 0;
  // The source width and height are rounded down to even values, so 1919 gives 1918. A side under
  // 2 leaves both at 0.
  if (request.source_rect && (*request.source_rect)[2] >= 2 && (*request.source_rect)[3] >= 2) {
    screen_width = (*request.source_rect)[2] & ~std::uint32_t{1};
    screen_height = (*request.source_rect)[3] & ~std::uint32_t{1};
  }
  // A laid region keeps the custom layout. Otherwise only pip or custom get the bubble placed and
  // the stored mirror, while side_by_side and other layouts stay unchanged.
  if (request.regions.size() >= 2) {
    request.layout = Layout::custom;
  } else if (request.layout == Layout::pip || request.layout == Layout::custom) {
    request.mirror_camera = bubble.mirror;
    capture::place_bubble_in_request(request, x, y, size, shape, screen_width, screen_height, scale);
  }

  capture::LiveBubbleStart start;
  start.shape = shape;
  start.take_file = request.output;
  start.cutout_quality = bubble.cutout_quality;
  start.bubble_file = camera_bubbles_path(data_folder);
  start.display = request.display_id.value_or(0) != 0 ? request.display_id : std::nullopt;
  start.x = x;
  start.y = y;
  start.size = size;
  start.fixed_width = fixed_width;
  start.fixed_height = fixed_height;
  start.mirror = request.mirror_camera;
  start.border = bubble.border;
  start.hidden = bubble.hidden;
  // camera_overlay is always true here, because a false value already returned above.
  start.notice = camera_overlay;
  return capture::start_live_bubble(start);
}

}  // namespace corv::desktop
