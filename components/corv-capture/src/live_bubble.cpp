// The live bubble's slot, its start and end, the records of its moves and
// style changes, and the plain placement rules.
#include "corv/capture/live_bubble.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "corv/base/state_file.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/project/bubble_rect.hpp"
#include "corv/project/shape_settings_text.hpp"
#include "live_bubble_session.hpp"

namespace corv::capture {
namespace detail {
namespace {

// g_slot holds the one running bubble, or null. The mutex guards only the pointer; callers take a
// shared_ptr copy, so the bubble stays alive while they use it without the lock.
std::mutex g_slot_mutex;
std::shared_ptr<LiveBubble> g_slot;

// A finite value is clamped into 0..1, and NaN or infinity takes the fallback; for example
// place_or(-0.2, 1.0) gives 0 and place_or(NaN, 1.0) gives 1.0.
double place_or(double v, double fallback) { return std::isfinite(v) ? std::clamp(v, 0.0, 1.0) : fallback; }

// Nearest whole number, halves away from zero, within the u32 range.
std::uint32_t round_units(double value) {
  double r = std::round(value);
  // NaN and non-positive values give 0, since !(r > 0) is true for NaN. Values above 4294967295
  // are capped before the cast, which would otherwise be undefined.
  if (!(r > 0)) return 0;
  constexpr double kMax = static_cast<double>(std::numeric_limits<std::uint32_t>::max());
  return static_cast<std::uint32_t>(std::min(r, kMax));
}

bool near(double a, double b, double tolerance) {
  double d = std::abs(a - b);
  return d < tolerance;  // a NaN difference is not near
}

}  // namespace

std::shared_ptr<LiveBubble> running_bubble() {
  std::lock_guard lock(g_slot_mutex);
  return g_slot;
}

// An unset or zero display reads as display 1.
std::uint32_t display_or_one(LiveBubble& b) {
  auto d = b.display.get();
  return d.value_or(0) == 0 ? 1 : *d;
}

BubblePlacement geometry(LiveBubble& b) {
  BubblePlacement p;
  p.x = b.x.get();
  p.y = b.y.get();
  p.size = b.size.get();
  return p;
}

// Milliseconds since started, or 0 when the bubble has no start time or the clock has not moved
// past it.
std::uint64_t elapsed_ms(LiveBubble& b) {
  auto started = b.started.get();
  if (!started) return 0;
  auto now = std::chrono::steady_clock::now();
  if (now <= *started) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(now - *started).count());
}

void add_bubble_move(LiveBubble& b, std::uint64_t at_ms) {
  auto g = geometry(b);
  b.moves.with([&](std::vector<project::BubbleMove>& moves) {
    if (!moves.empty()) {
      const auto& last = moves.back();
      if (near(last.x, g.x, 0.01) && near(last.y, g.y, 0.01) && near(last.size, g.size, 0.01)) return;
      if (at_ms <= last.at_ms) moves.pop_back();
    }
    moves.push_back(project::BubbleMove{at_ms, g.x, g.y, g.size});
  });
}

// Records the shape and the border, mirror and hidden flags with the resolved look at at_ms,
// deduplicating and replacing by time like add_bubble_move. Only those four fields are compared,
// so a change of look alone records nothing.
void note_look_change(LiveBubble& b, std::uint64_t at_ms) {
  std::string shape = b.shape.get();
  bool border = b.border.get();
  bool mirror = b.mirror.get();
  bool hidden = b.hidden.get();
  // The look from render_state does not depend on the frame size, so any frame works; it carries
  // the current size and border merged in.
  project::ShapeLook look = render_state(b, 16, 9).look;
  b.look_changes.with([&](std::vector<project::BubbleLookChange>& changes) {
    if (!changes.empty()) {
      const auto& last = changes.back();
      if (last.shape == shape && last.border == border && last.mirror == mirror && last.hidden == hidden) return;
      if (at_ms <= last.at_ms) changes.pop_back();
    }
    changes.push_back(project::BubbleLookChange{shape, look, at_ms, border, mirror, hidden});
  });
}

// Clamps both coordinates to 0..1, with NaN or infinity becoming 0, and stores them while holding
// both locks, taken x then y. A publish is marked pending only when either coordinate moved by
// more than kTolerance; the !(<=) form also counts a NaN old value as moved.
bool set_position(LiveBubble& b, double x, double y) {
  x = std::isfinite(x) ? std::clamp(x, 0.0, 1.0) : 0.0;
  y = std::isfinite(y) ? std::clamp(y, 0.0, 1.0) : 0.0;
  bool moved = b.x.with([&](double& old_x) {
    return b.y.with([&](double& old_y) {
      bool m = !(std::abs(old_x - x) <= kTolerance) || !(std::abs(old_y - y) <= kTolerance);
      old_x = x;
      old_y = y;
      return m;
    });
  });
  if (moved) b.publish_pending.store(true);
  return moved;
}

// A zero in either fixed size makes render_state go back to the shape-based rect.
void clear_fixed_region_size(LiveBubble& b) {
  b.fixed_width.set(0);
  b.fixed_height.set(0);
}

// Computes the bubble's rect in units of 1/10000 of the frame, with fw and fh as the frame size in
// pixels. A fixed region size, capped at 10000 per side, is placed so that x and y in 0..1 span
// the free room: width 2000 at x 0.5 starts at 0.5 × 8000 = 4000. Otherwise the cutout shape and
// all other shapes go through the project helpers.
BubbleRenderState render_state(LiveBubble& b, std::uint32_t fw, std::uint32_t fh) {
  auto g = geometry(b);
  std::string shape = b.shape.get();
  auto [width, height] = b.fixed_width.with(
      [&](std::uint32_t& w) { return b.fixed_height.with([&](std::uint32_t& h) { return std::pair{w, h}; }); });
  project::ShapeLook look = b.look.get();

  BubbleRenderState out;
  if (width != 0 && height != 0) {
    width = std::min<std::uint32_t>(width, 10000);
    height = std::min<std::uint32_t>(height, 10000);
    double px = std::isfinite(g.x) ? std::clamp(g.x, 0.0, 1.0) : 0.0;
    double py = std::isfinite(g.y) ? std::clamp(g.y, 0.0, 1.0) : 0.0;
    out.rect = {round_units(px * (10000.0 - width)), round_units(py * (10000.0 - height)), width, height};
  } else if (shape == "cutout") {
    out.rect = project::cutout_bubble_rect(g.x, g.y, g.size, look.scale, fw, fh);
  } else {
    out.rect = project::sized_bubble_rect(g.x, g.y, g.size, shape, fw, fh);
  }
  // Circle and square rects are made square in pixels: the rect is converted to pixels, its
  // shorter side is taken, and each axis is converted back. Example: on a 1920 by 1080 frame, a
  // 2000 by 2000 unit rect is 384 by 216 px, and a side of 216 gives width 1125 and height 2000
  // units.
  if (shape == "circle" || shape == "square") {
    double pw = out.rect.width * static_cast<double>(fw) / 10000.0;
    double ph = out.rect.height * static_cast<double>(fh) / 10000.0;
    // If either pixel side is not positive, pw is used with a floor of 1 pixel.
    double side = pw > 0 && ph > 0 ? std::min(pw, ph) : std::max(pw, 1.0);
    out.rect.width = std::clamp<std::uint32_t>(round_units(side / fw * 10000.0), 1, 10000);
    out.rect.height = std::clamp<std::uint32_t>(round_units(side / fh * 10000.0), 1, 10000);
  }
  out.look = look;
  out.look.size = g.size;
  out.border = b.border.get();
  out.look.border = out.border;
  out.hidden = b.hidden.get();
  out.mirror = b.mirror.get();
  out.circle = shape == "circle";
  out.rounded = shape == "rounded-square";
  out.cutout = shape == "cutout";
  return out;
}

BubbleFileEntry own_entry(LiveBubble& b) {
  auto g = geometry(b);
  return BubbleFileEntry{b.shape.get(), g.x, g.y, g.size, b.border.get(), b.mirror.get(), b.hidden.get(),
                         b.cutout_quality.get()};
}

// display_id here is always at least 1.
LiveBubbleView view_of(LiveBubble& b) {
  LiveBubbleView v;
  v.bubble.shape = b.shape.get();
  v.bubble.cutout_quality = b.cutout_quality.get();
  v.bubble.display_id = display_or_one(b);
  auto g = geometry(b);
  v.bubble.x = g.x;
  v.bubble.y = g.y;
  v.bubble.size = g.size;
  v.bubble.border = b.border.get();
  v.bubble.mirror = b.mirror.get();
  v.bubble.hidden = b.hidden.get();
  return v;
}

std::filesystem::path shape_settings_file(const std::filesystem::path& bubble_file) {
  return bubble_file.parent_path() / "camera-shape-settings.json";
}

namespace {

// When the read fails or finds no file, the settings text is "[]".
std::string settings_text(const std::filesystem::path& bubble_file) {
  auto text = read_state_file(shape_settings_file(bubble_file));
  return text && *text ? std::move(**text) : std::string("[]");
}

}  // namespace

project::ShapeLook load_live_look(const std::filesystem::path& bubble_file, std::uint32_t display,
                                  std::string_view shape, double size, bool border) {
  return project::resolve_shape_look(settings_text(bubble_file), display, shape, size, border);
}

void save_live_look(const std::filesystem::path& bubble_file, std::uint32_t display, std::string_view shape,
                    const project::ShapeLook& look, double size, bool border) {
  // Without the folder, nothing is written.
  if (!create_folders(bubble_file.parent_path())) return;
  // The look is kept best effort, under the lock the studio's writer takes.
  (void)update_state_file(shape_settings_file(bubble_file), {.readable = reads_as_json_array},
                          [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                            // A file with no bytes starts from "[]". update_shape_settings_text
                            // returns the new text or an error, and the outcome of the whole
                            // update is ignored.
                            return project::update_shape_settings_text(old.bytes ? *old.bytes : std::string("[]"),
                                                                       display, shape, look, size, border);
                          });
}

// Errors such as a missing file give none instead of throwing.
std::optional<FileTime> modified_time(const std::filesystem::path& path) {
  std::error_code ec;
  auto t = std::filesystem::last_write_time(path, ec);
  if (ec) return std::nullopt;
  return t;
}

// Returns the first object in a JSON array whose display_id reads as display. Non-object elements
// are skipped, and text that is not an array gives none.
std::optional<json::Value> display_element(std::string_view text, std::uint32_t display) {
  auto parsed = json::parse(text);
  if (!parsed) return std::nullopt;
  const auto* array = parsed->as_array();
  if (!array) return std::nullopt;
  for (const auto& element : *array) {
    if (!element.as_object()) continue;
    const json::Value* id = element.get("display_id");
    if (id && id->as_u64() == display) return element;
  }
  return std::nullopt;
}

}  // namespace detail

using detail::LiveBubble;

// Starts a new bubble and replaces any running one: finish_live_bubble(0) first ends the old one
// at its own elapsed time and writes its segments. The new bubble becomes visible to other threads
// only once it is fully set up, when it is moved into the slot.
std::expected<std::string, std::string> start_live_bubble(const LiveBubbleStart& start) {
  auto shape = project::parse_bubble_shape(start.shape);
  if (!shape) return std::unexpected(shape.error());
  // A missing or non-finite position defaults to 1.
  double x = detail::place_or(start.x, 1.0);
  double y = detail::place_or(start.y, 1.0);
  double size;
  // With a fixed region (both sides non-zero and a shape other than cutout), the size is the width
  // fraction kept within 0.01..1; for example 2500 gives 0.25. Otherwise a non-finite size becomes
  // 0.22, and the result is kept in 0.12..0.6.
  if (start.fixed_width != 0 && start.fixed_height != 0 && *shape != "cutout")
    size = std::clamp(start.fixed_width / 10000.0, 0.01, 1.0);
  else
    size = std::clamp(std::isfinite(start.size) ? start.size : 0.22, 0.12, 0.6);
  std::string quality = project::parse_cutout_quality(start.cutout_quality).value_or("balanced");

  (void)finish_live_bubble(0);

  auto b = std::make_shared<LiveBubble>();
  b->take_file = start.take_file;
  b->bubble_file = start.bubble_file;
  if (start.display.value_or(0) != 0) b->display.set(start.display);
  if (b->bubble_file) {
    // display_or_one reads the display set just above, so the entry is looked up for the requested
    // display, or for display 1.
    b->bubble_file_seen.set(detail::modified_time(*b->bubble_file));
    if (auto text = read_state_file(*b->bubble_file); text && *text)
      if (auto element = detail::display_element(**text, detail::display_or_one(*b)))
        b->last_entry.set(read_bubble_entry(*element));
  }
  b->x.set(x);
  b->y.set(y);
  b->size.set(size);
  b->shape.set(*shape);
  b->cutout_quality.set(quality);
  b->mirror.set(start.mirror);
  b->border.set(start.border);
  b->hidden.set(start.hidden);
  b->fixed_width.set(start.fixed_width);
  b->fixed_height.set(start.fixed_height);
  b->look.set(project::ShapeLook{});
  // The clock starts with the bubble, so the moves recorded from here on keep
  // their times in the take.
  b->started.set(std::chrono::steady_clock::now());
  // When a bubble file is known, the saved look for this display and shape replaces the default
  // look.
  if (b->bubble_file)
    b->look.set(detail::load_live_look(*b->bubble_file, detail::display_or_one(*b), *shape, size, start.border));
  // The first move and look records at 0 ms open the timeline that finish_live_bubble closes.
  detail::add_bubble_move(*b, 0);
  detail::note_look_change(*b, 0);
  {
    std::lock_guard lock(detail::g_slot_mutex);
    detail::g_slot = std::move(b);
  }
  return start.notice ? std::string(kLiveBubbleNotice) : std::string();
}

// Takes the bubble out of the slot under the lock, so later calls find nothing and return an empty
// result. It then removes the live file, records the final state at end_ms, builds the segments
// and writes them beside the take.
std::vector<project::BubbleSegment> finish_live_bubble(std::uint64_t end_ms) {
  std::shared_ptr<LiveBubble> b;
  {
    std::lock_guard lock(detail::g_slot_mutex);
    b = std::move(detail::g_slot);
    detail::g_slot.reset();
  }
  if (!b) return {};
  if (b->bubble_file) {
    std::error_code ec;
    std::filesystem::remove(b->bubble_file->parent_path() / kLiveBubbleFileName, ec);
  }
  std::uint64_t t = end_ms;
  if (t == 0) t = detail::elapsed_ms(*b);
  // An end time of 0 falls back to the elapsed time, and a result that is still zero becomes 1 ms,
  // so the final records come after the ones at 0.
  if (t == 0) t = 1;
  detail::add_bubble_move(*b, t);
  detail::note_look_change(*b, t);

  std::string shape = b->shape.get();
  auto moves = b->moves.get();
  // A failed build gives no segments, which also skips writing the file.
  auto segments = project::build_recorded_segments(t, shape, std::move(moves)).value_or(
      std::vector<project::BubbleSegment>{});
  project::apply_look_changes(segments, b->look_changes.get());

  // Only a take that exists gets its segments beside it: a capture that
  // never started leaves no file behind, and a bare name never lands in the
  // working folder.
  std::error_code ec;
  if (!segments.empty() && b->take_file.has_filename() && std::filesystem::is_regular_file(b->take_file, ec)) {
    // For example, a take named take.mp4 gets its segments in take.mp4.bubbles.json in the same
    // folder.
    auto target = b->take_file.parent_path() / (b->take_file.filename().string() + ".bubbles.json");
    if (create_folders(target.parent_path())) (void)write_file_atomic(target, json::to_pretty(segments));
  }
  return segments;
}

std::optional<BubbleRenderState> live_bubble_render_state(std::uint32_t frame_width, std::uint32_t frame_height) {
  auto b = detail::running_bubble();
  if (!b) return std::nullopt;
  return detail::render_state(*b, frame_width, frame_height);
}

// Inverts the fixed-region placement: x is the offset over the free room, so x 4000 with width
// 2000 gives 4000 / 8000 = 0.5. A width of 10000 or more leaves no room and gives 0. Size is the
// width fraction clamped to 0.12..0.6.
BubblePlacement bubble_position_from_region(const project::PlacedRegion& region) {
  BubblePlacement p;
  p.x = region.width <= 9999 ? std::min(1.0, region.x / (10000.0 - region.width)) : 0.0;
  p.y = region.height <= 9999 ? std::min(1.0, region.y / (10000.0 - region.height)) : 0.0;
  p.size = std::clamp(region.width / 10000.0, 0.12, 0.6);
  return p;
}

// Zero counts as no display, so the first non-zero value of the two wins.
std::optional<std::uint32_t> pick_bubble_display(std::optional<std::uint32_t> first,
                                                 std::optional<std::uint32_t> second) {
  if (first.value_or(0) != 0) return first;
  if (second.value_or(0) != 0) return second;
  return std::nullopt;
}

void place_bubble_in_request(RecordingRequest& request, double x, double y, double size, std::string_view shape,
                             std::uint32_t width, std::uint32_t height, double scale) {
  // Camera-only scenes keep their layout untouched.
  if (request.scene == SceneKind::camera) return;
  // An unknown shape is placed as widescreen.
  std::string canonical = project::parse_bubble_shape(shape).value_or("widescreen");
  project::PlacedRegion rect = canonical == "cutout"
                                   ? project::cutout_bubble_rect(x, y, size, scale, width, height)
                                   : project::sized_bubble_rect(x, y, size, canonical, width, height);
  request.layout = Layout::custom;
  // The layout becomes custom with two regions: the full frame first, then the bubble rect.
  request.regions = {NormRect{0, 0, 10000, 10000}, NormRect{rect.x, rect.y, rect.width, rect.height}};
  request.round_bubble = canonical == "circle";
}

}  // namespace corv::capture
