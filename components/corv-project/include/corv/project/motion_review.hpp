#pragma once
// Reviewing a take's motion without ffmpeg: the motion document evaluated at
// its beats and around its shortest timed instance, one frame record per
// moment (the shown crop, the zoom, the panel over the picture, the playback
// rate, the fade), and a contact sheet of those frames on disk.

#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/clicks.hpp"
#include "corv/project/motion_spec.hpp"

namespace corv::project {

struct MotionFrame {
  std::uint64_t time_ms = 0;
  std::string reason;  // "beat" or "transition"
  std::string format;  // "16:9", "9:16" or "1:1"
  std::string preset;  // the leading preset key, or "none"
  float amount = 0;    // zoom strength of the focus click, 0..1
  std::uint32_t crop_x = 0;
  std::uint32_t crop_y = 0;
  std::uint32_t crop_w = 0;
  std::uint32_t crop_h = 0;
  std::string overlay;       // the panel's or title's text
  std::string overlay_kind;  // its preset key
  float rate = 1;
  float fade = 0;

  friend bool operator==(const MotionFrame&, const MotionFrame&) = default;
};

constexpr auto describe(std::type_identity<MotionFrame>) {
  using namespace corv::json;
  using F = MotionFrame;
  return record<F>("MotionFrame", required("time_ms", &F::time_ms), required("reason", &F::reason),
                   required("format", &F::format), required("preset", &F::preset), required("amount", &F::amount),
                   required("crop_x", &F::crop_x), required("crop_y", &F::crop_y), required("crop_w", &F::crop_w),
                   required("crop_h", &F::crop_h), required("overlay", &F::overlay),
                   required("overlay_kind", &F::overlay_kind), required("rate", &F::rate),
                   required("fade", &F::fade));
}

struct CropBox {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  friend bool operator==(const CropBox&, const CropBox&) = default;
};

// The strength of an instance at t, 0..1: ramping in over half the duration
// before at_ms, full for the hold, ramping out over the other half; eased.
[[nodiscard]] float motion_window_weight(std::string_view easing, std::uint64_t t, std::uint64_t at_ms,
                                         std::uint64_t duration_ms, std::uint64_t hold_ms);

// The enabled instance whose window holds t with the longest duration (the
// last of equals), or none.
[[nodiscard]] const MotionInstance* longest_active_instance(std::span<const MotionInstance> instances,
                                                            std::uint64_t t);

// The rectangle a format shows of a W by H frame, placed around the focus.
[[nodiscard]] std::expected<CropBox, std::string> motion_crop_box(std::string_view format, std::uint32_t width,
                                                                  std::uint32_t height, std::int64_t focus_x,
                                                                  std::int64_t focus_y);

// One frame at t, with an empty reason.
[[nodiscard]] std::expected<MotionFrame, std::string> evaluate_motion_frame(std::span<const ClickEvent> clicks,
                                                                            const MotionSpec& spec, std::uint64_t t,
                                                                            std::string_view format,
                                                                            std::uint32_t width,
                                                                            std::uint32_t height);

// One frame per beat, then five across the shortest timed instance.
[[nodiscard]] std::expected<std::vector<MotionFrame>, std::string> build_motion_review_frames(
    std::span<const ClickEvent> clicks, const MotionSpec& spec, std::string_view format, std::uint32_t width,
    std::uint32_t height);

// The 160 by 90 picture of one frame as a binary PPM: white inside the crop.
[[nodiscard]] std::string contact_frame_ppm(const MotionFrame& frame, std::uint32_t width, std::uint32_t height);

// "frame-001.ppm" for the first frame: at least three digits.
[[nodiscard]] std::string contact_frame_file_name(std::size_t number);

// "contact.json" with the frames and one picture per frame in the folder.
[[nodiscard]] std::expected<void, std::string> write_motion_contact_sheet(const std::filesystem::path& folder,
                                                                          std::span<const MotionFrame> frames,
                                                                          std::uint32_t width, std::uint32_t height);

}  // namespace corv::project
