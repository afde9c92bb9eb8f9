#pragma once
// The live bubble's record and the small operations the start, the updates
// and the publisher share. Each value sits under a lock of its own and is
// read and written alone; where two are held at once the shape comes first,
// then x, y and size in that order. The slot's lock is held only to take or
// put a reference, never together with a value's lock.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "corv/capture/live_bubble.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/project/shape_look.hpp"

namespace corv::capture::detail {

template <class T>
class Locked {
 public:
  Locked() = default;
  explicit Locked(T value) : value_(std::move(value)) {}
  T get() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }
  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

using FileTime = std::filesystem::file_time_type;

struct LiveBubble {
  std::filesystem::path take_file;
  std::optional<std::filesystem::path> bubble_file;  // fixed once built

  Locked<double> x;
  Locked<double> y;
  Locked<double> size;
  Locked<std::string> shape;
  Locked<std::string> cutout_quality;
  Locked<std::vector<project::BubbleMove>> moves;
  Locked<std::vector<project::BubbleLookChange>> look_changes;
  Locked<std::optional<std::chrono::steady_clock::time_point>> started;
  Locked<std::uint32_t> fixed_width;
  Locked<std::uint32_t> fixed_height;
  Locked<std::optional<FileTime>> bubble_file_seen;
  Locked<std::optional<BubbleFileEntry>> last_entry;
  Locked<project::ShapeLook> look;
  Locked<std::optional<FileTime>> shape_file_seen;
  Locked<std::optional<std::uint32_t>> display;
  Locked<bool> mirror;
  Locked<bool> border;
  Locked<bool> hidden;
  std::atomic<bool> publish_pending{false};
};

// A reference to the running bubble, or none.
std::shared_ptr<LiveBubble> running_bubble();

// The display, 1 when it is unset or 0.
std::uint32_t display_or_one(LiveBubble& b);

BubblePlacement geometry(LiveBubble& b);
std::uint64_t elapsed_ms(LiveBubble& b);
void add_bubble_move(LiveBubble& b, std::uint64_t at_ms);
void note_look_change(LiveBubble& b, std::uint64_t at_ms);
// Stores both (each held within 0..1, 0 when not finite); true, and publish
// pending, when either moved by more than the tolerance.
bool set_position(LiveBubble& b, double x, double y);
void clear_fixed_region_size(LiveBubble& b);
BubbleRenderState render_state(LiveBubble& b, std::uint32_t frame_width, std::uint32_t frame_height);
// The session's own values as a full entry of the bubble file.
BubbleFileEntry own_entry(LiveBubble& b);
LiveBubbleView view_of(LiveBubble& b);

// The shape settings file beside the bubble file.
std::filesystem::path shape_settings_file(const std::filesystem::path& bubble_file);
// The look of the display and shape in that file ("[]" when unreadable).
project::ShapeLook load_live_look(const std::filesystem::path& bubble_file, std::uint32_t display,
                                  std::string_view shape, double size, bool border);
// Stores the look there; failures are not reported.
void save_live_look(const std::filesystem::path& bubble_file, std::uint32_t display, std::string_view shape,
                    const project::ShapeLook& look, double size, bool border);
std::optional<FileTime> modified_time(const std::filesystem::path& path);
// The first object of a JSON array text whose "display_id" is a non-negative
// integer equal to `display`.
std::optional<json::Value> display_element(std::string_view text, std::uint32_t display);

// Writes the display's entry of the bubble file and the live file when a
// change is pending.
void publish_live_bubble(LiveBubble& b);

inline constexpr double kTolerance = 0.0001;

}  // namespace corv::capture::detail
