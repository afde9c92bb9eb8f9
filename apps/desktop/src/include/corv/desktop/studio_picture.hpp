#pragma once
// The studio picture (what the studio captures and how), its file
// "studio-live.json" in the library folder, and the studio state that start-up
// builds from the defaults, the storage settings and that file.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kStudioPictureFileName = "studio-live.json";

// One placed capture region in the unit frame (10000 x 10000 whatever the
// output size): top left corner, width and height.
struct NormRect {
  std::uint32_t x = 0;
  std::uint32_t y = 0;
  std::uint32_t width = 0;
  std::uint32_t height = 0;

  bool operator==(const NormRect&) const = default;
};

constexpr auto describe(std::type_identity<NormRect>) {
  using namespace corv::json;
  return record<NormRect>("NormRect", required("x", &NormRect::x), required("y", &NormRect::y),
                          required("width", &NormRect::width), required("height", &NormRect::height));
}

// The studio set-up as "studio-live.json" holds it.
struct StudioPicture {
  std::string scene;
  std::string layout;
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = false;
  bool show_cursor = false;
  bool hide_self = false;
  std::vector<std::string> exclude_apps;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> camera_b_index;
  std::vector<NormRect> regions;
  bool camera_overlay = false;
  std::string codec;
  std::uint32_t output_long_edge = 0;
  std::uint32_t fps = 0;
  bool high_quality = false;
  // The studio catalog's remembered bubble display when the picture was taken.
  std::optional<std::uint32_t> bubble_display;

  bool operator==(const StudioPicture&) const = default;
};

constexpr auto describe(std::type_identity<StudioPicture>) {
  using namespace corv::json;
  using P = StudioPicture;
  return record<P>("StudioPicture", required("scene", &P::scene), required("layout", &P::layout),
                   required("microphone", &P::microphone), field("microphone_ids", &P::microphone_ids),
                   required("system_audio", &P::system_audio), required("show_cursor", &P::show_cursor),
                   required("hide_self", &P::hide_self), field("exclude_apps", &P::exclude_apps),
                   field("display_id", &P::display_id), field("window_id", &P::window_id),
                   field("camera_index", &P::camera_index), field("camera_b_index", &P::camera_b_index),
                   field("regions", &P::regions), required("camera_overlay", &P::camera_overlay),
                   required("codec", &P::codec), required("output_long_edge", &P::output_long_edge),
                   required("fps", &P::fps), required("high_quality", &P::high_quality),
                   field("bubble_display", &P::bubble_display));
}

// The live studio set-up held by the running program: the picture's fields
// but the bubble display, and whether a take records.
struct StudioState {
  std::string scene = "screen";
  std::string layout = "pip";
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = true;
  bool show_cursor = true;
  bool hide_self = true;
  std::vector<std::string> exclude_apps;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> window_id;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> camera_b_index;
  std::vector<NormRect> regions;
  bool camera_overlay = true;
  std::string codec = "h264";
  std::uint32_t output_long_edge = 1920;
  std::uint32_t fps = 30;
  bool high_quality = false;
  bool recording = false;

  bool operator==(const StudioState&) const = default;
};

// The studio state a session starts with, before settings and the saved file.
StudioState default_studio_picture();

// Reads the text of "studio-live.json"; the error is the JSON reader's message.
[[nodiscard]] std::expected<StudioPicture, std::string> parse_studio_picture(std::string_view text);

// The saved picture of a library folder; none for a missing, unreadable or
// damaged file.
std::optional<StudioPicture> load_studio_picture(const std::filesystem::path& folder);

// Takes a saved picture into the state field by field: empty texts, zero
// display or window ids, unknown output sizes and a zero rate keep the state's
// values; the rate is snapped to 30 or 60; the bubble display is not taken.
void merge_studio_picture(StudioState& state, const StudioPicture& picture);

// What start-up holds before the application is built.
struct StudioStartup {
  StudioState studio;
  // The settings' layout revision whose default layout the studio must not
  // take again: set when the saved picture brought a layout of its own.
  std::optional<std::uint64_t> layout_seen;
};

// The defaults, the remembered camera and camera overlay switch of the
// effective storage settings of `home`, and the saved picture of
// `library_folder` merged over them.
StudioStartup load_startup_studio(const std::filesystem::path& home, const std::filesystem::path& library_folder);

}  // namespace corv::desktop

// Compiled once, in studio_picture.cpp.
CORV_JSON_EXTERN(corv::desktop::NormRect);
CORV_JSON_EXTERN(corv::desktop::StudioPicture);
