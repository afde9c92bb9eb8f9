// How changes reach the running live bubble: handed over by the bubble and
// look commands, re-read from the two settings files that other writers
// change, and the move to another display.
#include <algorithm>
#include <array>
#include <cmath>
#include <utility>

#include "corv/base/state_file.hpp"
#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/capture/live_bubble.hpp"
#include "live_bubble_session.hpp"

namespace corv::capture {
namespace {

using detail::LiveBubble;
using detail::kTolerance;

bool differs(double a, double b) { return !(std::abs(a - b) <= kTolerance); }

// A non-finite size takes 0.22 and is then held in 0.12..0.6, so 0.05 becomes 0.12 and 0.9 becomes
// 0.6.
double held_size(double size) { return std::clamp(std::isfinite(size) ? size : 0.22, 0.12, 0.6); }

// The look a shape switches to when the bubble follows no settings file.
project::ShapeLook fallback_look(std::string_view shape) {
  // Shapes other than the four named below keep ShapeLook's defaults.
  project::ShapeLook look;
  if (shape == "circle") {
    look.radius = 0.5;
  } else if (shape == "rounded-square") {
    look.size = 0.28;
  } else if (shape == "square" || shape == "cutout") {
    look.size = shape == "square" ? 0.25 : 0.34;
    look.radius = 0.0;
  }
  return look;
}

using LookValue = std::pair<std::optional<double> LiveBubbleChange::*, double project::ShapeLook::*>;
// Each pair links a change's optional field to the look field it sets, so the apply loop and
// carries_look_value walk one table; shadow, a bool, is handled apart.
constexpr std::array<LookValue, 9> kLookValues{{
    {&LiveBubbleChange::crop, &project::ShapeLook::crop},
    {&LiveBubbleChange::scale, &project::ShapeLook::scale},
    {&LiveBubbleChange::pan_x, &project::ShapeLook::pan_x},
    {&LiveBubbleChange::pan_y, &project::ShapeLook::pan_y},
    {&LiveBubbleChange::radius, &project::ShapeLook::radius},
    {&LiveBubbleChange::feather, &project::ShapeLook::feather},
    {&LiveBubbleChange::feather_opacity, &project::ShapeLook::feather_opacity},
    {&LiveBubbleChange::edge, &project::ShapeLook::edge},
    {&LiveBubbleChange::threshold, &project::ShapeLook::threshold},
}};

bool carries_look_value(const LiveBubbleChange& c) {
  return std::ranges::any_of(kLookValues, [&](const LookValue& v) { return (c.*(v.first)).has_value(); });
}

// The look in force with the bubble's own size and border.
project::ShapeLook look_with_bubble(LiveBubble& b, double size, bool border) {
  project::ShapeLook look = b.look.get();
  look.size = size;
  look.border = border;
  return look;
}

// A new shape: with a settings file the old shape's look is kept there first
// and, unless the change brings look values of its own, the new shape's look
// is loaded from it. True when the shape changed.
bool switch_shape(LiveBubble& b, const LiveBubbleChange& change, std::uint32_t display) {
  // An unparsable name changes nothing. The shape's lock is held for the whole switch, and size,
  // border and look are taken inside it, which keeps the shape-first order.
  auto canonical = project::parse_bubble_shape(*change.shape);
  if (!canonical) return false;
  return b.shape.with([&](std::string& shape) {
    if (*canonical == shape) return false;
    double size = b.size.get();
    bool border = b.border.get();
    if (!b.bubble_file) {
      shape = *canonical;
      detail::clear_fixed_region_size(b);
      b.look.set(fallback_look(shape));
      return true;
    }
    const auto& file = *b.bubble_file;
    // The outgoing shape's look is saved under its old name before the name changes, carrying the
    // bubble's current size and border.
    detail::save_live_look(file, display, shape, look_with_bubble(b, size, border), size, border);
    // Only crop, scale or radius block the load; other look values in the change are applied
    // afterwards over the loaded look.
    bool load = !change.crop && !change.scale && !change.radius;
    if (load) b.look.set(detail::load_live_look(file, display, *canonical, size, border));
    shape = *canonical;
    if (load) {
      auto look = b.look.get();
      // A size or border the change brings itself is applied later by the caller, so the loaded
      // ones are skipped.
      if (!change.size) b.size.set(std::clamp(look.size, 0.12, 0.6));
      if (!change.border) b.border.set(look.border);
    }
    // The size or look may now differ, so a fixed region from the start no longer fits.
    detail::clear_fixed_region_size(b);
    return true;
  });
}

template <class T>
void set_switch(detail::Locked<T>& slot, const T& value, LiveBubble& b) {
  bool changed = slot.with([&](T& current) {
    if (current == value) return false;
    current = value;
    return true;
  });
  if (changed) b.publish_pending.store(true);
}

// Each file is re-read only when its modification time is newer than the one last seen; the shape
// settings come first, then the bubble file's entry for this display.
void reload_from_files(LiveBubble& b) {
  if (!b.bubble_file) return;
  const auto& file = *b.bubble_file;
  const std::uint32_t display = detail::display_or_one(b);

  auto settings_file = detail::shape_settings_file(file);
  if (auto t = detail::modified_time(settings_file)) {
    auto seen = b.shape_file_seen.get();
    if (!seen || *seen < *t) {
      auto g = detail::geometry(b);
      std::string shape = b.shape.get();
      auto loaded = detail::load_live_look(file, display, shape, g.size, b.border.get());
      // As in apply_live_bubble_change, only a cutout's scale resizes the bubble.
      bool scale_moved = shape == "cutout" && differs(loaded.scale, b.look.get().scale);
      b.look.set(loaded);
      b.shape_file_seen.set(t);
      if (scale_moved) detail::clear_fixed_region_size(b);
    }
  }

  auto t = detail::modified_time(file);
  if (!t) return;
  if (auto seen = b.bubble_file_seen.get(); seen && *seen >= *t) return;
  auto read = read_state_file(file);
  if (!read || !*read) return;
  const std::string& text = **read;
  auto parsed = json::parse(text);
  // The seen time is not stored here, so a later refresh retries even without a newer time.
  if (!parsed || !parsed->as_array()) return;  // a later refresh tries again
  auto element = detail::display_element(text, display);
  // With no entry for this display, last_entry is cleared, so every field of a later entry counts
  // as new.
  if (!element) {
    b.bubble_file_seen.set(t);
    b.last_entry.set(std::nullopt);
    return;
  }

  BubbleFileEntry entry = read_bubble_entry(*element);
  auto last = b.last_entry.get();
  // A field is new when present and either absent from the last entry or different from it,
  // doubles within the tolerance; a value repeating the last one read leaves local changes alone.
  auto is_new = [&](const auto& field) {
    const auto& given = entry.*field;
    if (!given) return false;
    if (!last || !((*last).*field)) return true;
    const auto& before = *((*last).*field);
    if constexpr (std::is_same_v<std::remove_cvref_t<decltype(before)>, double>) return differs(*given, before);
    else return *given != before;
  };
  bool changed = false;
  const bool shape_new = is_new(&BubbleFileEntry::shape);
  if (shape_new)
    if (auto canonical = project::parse_bubble_shape(*entry.shape)) {
      bool switched = b.shape.with([&](std::string& shape) {
        if (shape == *canonical) return false;
        shape = *canonical;
        return true;
      });
      if (switched) {
        detail::clear_fixed_region_size(b);
        changed = true;
      }
    }
  if (is_new(&BubbleFileEntry::size)) {
    double size = held_size(*entry.size);
    if (differs(size, b.size.get())) {
      b.size.set(size);
      detail::clear_fixed_region_size(b);
      changed = true;
    }
  }
  // Both coordinates are needed; a lone x or y moves nothing.
  if ((is_new(&BubbleFileEntry::x) || is_new(&BubbleFileEntry::y)) && entry.x && entry.y) {
    if (detail::set_position(b, *entry.x, *entry.y)) {
      changed = true;
      b.publish_pending.store(false);  // the file holds this place already
    }
  }
  if (is_new(&BubbleFileEntry::border)) b.border.set(*entry.border);
  if (is_new(&BubbleFileEntry::mirror)) b.mirror.set(*entry.mirror);
  if (is_new(&BubbleFileEntry::hidden)) b.hidden.set(*entry.hidden);
  if (is_new(&BubbleFileEntry::cutout_quality))
    if (auto quality = project::parse_cutout_quality(*entry.cutout_quality)) b.cutout_quality.set(*quality);
  b.last_entry.set(entry);
  // A new shape's look is loaded and the settings file's time marked seen, so the next pass does
  // not load it again.
  if (shape_new) {
    b.look.set(detail::load_live_look(file, display, *entry.shape, b.size.get(), b.border.get()));
    if (auto st = detail::modified_time(settings_file)) b.shape_file_seen.set(st);
  }

  b.bubble_file_seen.set(t);
  // A look change is noted on every accepted re-read, a move only when shape, size or place
  // changed.
  auto at = detail::elapsed_ms(b);
  detail::note_look_change(b, at);
  if (changed) detail::add_bubble_move(b, at);
}

}  // namespace

// Order matters: the shape switch runs first so its loaded look is the base for the given look
// values, then size, place and switches; the look is saved, and the live files are published.
// False only when no bubble runs.
bool apply_live_bubble_change(const LiveBubbleChange& change) {
  auto b = detail::running_bubble();
  if (!b) return false;
  const std::uint32_t display = detail::display_or_one(*b);
  bool changed = change.shape && switch_shape(*b, change, display);

  const double scale_before = b->look.get().scale;
  bool look_given = change.shadow.has_value() || carries_look_value(change);
  b->look.with([&](project::ShapeLook& look) {
    for (const auto& [given, value] : kLookValues)
      if (change.*given) look.*value = *(change.*given);
    if (change.shadow) look.shadow = *change.shadow;
    // The look is clamped only when the change carried look values or a shadow.
    if (look_given) look = project::clamp_shape_look(look);
  });
  if (b->shape.get() == "cutout" && differs(b->look.get().scale, scale_before)) {
    detail::clear_fixed_region_size(*b);
    changed = true;
  }

  if (change.size) {
    double size = held_size(*change.size);
    if (differs(size, b->size.get())) {
      b->size.set(size);
      detail::clear_fixed_region_size(*b);
      changed = true;
    }
  }
  if (change.x || change.y) {
    auto g = detail::geometry(*b);
    if (detail::set_position(*b, change.x.value_or(g.x), change.y.value_or(g.y))) changed = true;
  }
  if (change.border) set_switch(b->border, *change.border, *b);
  if (change.mirror) set_switch(b->mirror, *change.mirror, *b);
  if (change.hidden) set_switch(b->hidden, *change.hidden, *b);
  if (change.cutout_quality)
    if (auto quality = project::parse_cutout_quality(*change.cutout_quality))
      set_switch(b->cutout_quality, *quality, *b);

  detail::note_look_change(*b, detail::elapsed_ms(*b));

  // The saved look carries the bubble's size and border, so size and border changes rewrite the
  // settings file too.
  if ((change.shape || change.size || change.border || look_given) && b->bubble_file) {
    double size = b->size.get();
    bool border = b->border.get();
    detail::save_live_look(*b->bubble_file, display, b->shape.get(), look_with_bubble(*b, size, border), size,
                           border);
    // The bubble's own write is not an outside edit for the next re-read.
    if (auto t = detail::modified_time(detail::shape_settings_file(*b->bubble_file))) b->shape_file_seen.set(t);
  }
  if (changed) {
    b->publish_pending.store(true);
    detail::add_bubble_move(*b, detail::elapsed_ms(*b));
  }
  // Called on every change; the header states it writes only when a change is pending.
  detail::publish_live_bubble(*b);
  return true;
}

void refresh_live_bubble() {
  if (auto b = detail::running_bubble()) reload_from_files(*b);
  // The bubble is fetched again, so a bubble finished after the reload is not published.
  if (auto b = detail::running_bubble()) detail::publish_live_bubble(*b);
}

// The new state is worked out from the current one, and none is returned when no bubble runs at
// either step.
std::optional<bool> toggle_live_bubble_hidden() {
  bool hidden = false;
  {
    auto b = detail::running_bubble();
    if (!b) return std::nullopt;
    hidden = b->hidden.get();
  }
  LiveBubbleChange change;
  change.hidden = !hidden;
  if (!apply_live_bubble_change(change)) return std::nullopt;
  return !hidden;
}

bool move_live_bubble_to_display(std::uint32_t display_id) {
  if (display_id == 0) return false;
  auto b = detail::running_bubble();
  if (!b) return false;
  if (b->display.get() == display_id) return false;
  // The old display's entry gets the values still pending for it.
  if (b->publish_pending.load() && b->bubble_file) detail::publish_live_bubble(*b);
  b->display.set(display_id);
  // For a cutout, the file's current time is marked seen and last_entry set to the bubble's own
  // values, so the next re-read takes only later edits to the file.
  if (b->shape.get() == "cutout") {
    detail::clear_fixed_region_size(*b);
    if (b->bubble_file)
      if (auto t = detail::modified_time(*b->bubble_file)) b->bubble_file_seen.set(t);
    b->last_entry.set(detail::own_entry(*b));
    detail::add_bubble_move(*b, detail::elapsed_ms(*b));
  }
  return true;
}

std::optional<std::uint32_t> live_bubble_display() {
  auto b = detail::running_bubble();
  if (!b) return std::nullopt;
  auto d = b->display.get();
  // A display of 0 counts as unset.
  if (d.value_or(0) == 0) return std::nullopt;
  return d;
}

void adopt_live_bubble_display(std::uint32_t display_id) {
  if (display_id == 0) return;
  auto b = detail::running_bubble();
  if (!b) return;
  // Only an unset or 0 display is filled, so the first adopt wins.
  b->display.with([&](std::optional<std::uint32_t>& d) {
    if (d.value_or(0) == 0) d = display_id;
  });
}

std::optional<std::string> live_bubble_shape() {
  auto b = detail::running_bubble();
  if (!b) return std::nullopt;
  return b->shape.get();
}

std::optional<LiveBubbleView> live_bubble_snapshot() {
  auto b = detail::running_bubble();
  if (!b) return std::nullopt;
  return detail::view_of(*b);
}

}  // namespace corv::capture
