/*
 * Three records make up a stored preset: the bubble, one look per bubble shape, and the preset
 * itself, and each has a describe function that maps its members to JSON keys. Only the preset's
 * id and name and a shape entry's shape are required. Every other key is read with field, so a
 * document that leaves a key out keeps that member's initializer; the default_* helpers supply
 * those initializers. The nested mix, roles, prompter, regions and looks are read and written
 * through their own descriptions, with their own key spelling.
 */
#pragma once
// A studio preset: a named snapshot of the studio set-up (what is captured and
// how, the project's mix, camera roles and prompter, the displays and their
// names, the placed regions, the camera bubble and one look per bubble shape).
// Presets live only in the studio catalog. Their own keys are camelCase; the
// nested records keep their snake_case keys.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/bubbles.hpp"
#include "corv/project/catalog_looks.hpp"
#include "corv/project/regions.hpp"
#include "corv/project/shape_look.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

// Values a stored preset takes for keys it leaves out.
[[nodiscard]] inline std::string default_preset_scene() { return "screen"; }
[[nodiscard]] inline std::string default_source_kind() { return "any"; }
[[nodiscard]] inline std::string default_preset_codec() { return "h264"; }
[[nodiscard]] inline std::string default_bubble_shape() { return "circle"; }

struct PresetBubble {
  std::uint32_t display_id = 0;  // 0: none
  std::string shape = default_bubble_shape();
  double x = 1.0;
  double y = 1.0;
  double size = 0.22;
  bool mirror = false;
  bool border = false;
  bool hidden = false;
  std::string cutout_quality = default_cutout_quality();

  friend bool operator==(const PresetBubble&, const PresetBubble&) = default;
};

constexpr auto describe(std::type_identity<PresetBubble>) {
  using namespace corv::json;
  using B = PresetBubble;
  // Every bubble key is optional, so a preset whose bubble lacks "size" reads as 0.22, and one
  // with no "displayId" reads as 0, which means no display.
  return record<B>("PresetBubble", field("displayId", &B::display_id), field("shape", &B::shape), field("x", &B::x),
                   field("y", &B::y), field("size", &B::size), field("mirror", &B::mirror),
                   field("border", &B::border), field("hidden", &B::hidden),
                   field("cutoutQuality", &B::cutout_quality));
}

// This is the record built from the member initializers alone: display 0, "circle", x and y 1.0,
// size 0.22, every switch off.
[[nodiscard]] inline PresetBubble default_preset_bubble() { return {}; }

struct PresetShape {
  std::string shape;
  // A missing "look" key leaves the ShapeLook defaults, but once present the look must hold all
  // twelve of its own keys.
  ShapeLook look;

  friend bool operator==(const PresetShape&, const PresetShape&) = default;
};

constexpr auto describe(std::type_identity<PresetShape>) {
  using namespace corv::json;
  // The shape is stored as given; nothing here checks that it is one of the four look-table names.
  return record<PresetShape>("PresetShape", required("shape", &PresetShape::shape),
                             field("look", &PresetShape::look));
}

struct StudioPreset {
  std::string id;
  std::string name;
  std::string scene = default_preset_scene();
  std::string layout = default_layout_name();
  std::string source_kind = default_source_kind();
  std::uint32_t source_id = 0;
  // An empty optional means no camera was chosen; leaving the key out keeps it empty.
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> camera_b_index;
  bool microphone = false;
  std::vector<std::string> microphone_ids;
  bool system_audio = true;
  std::vector<std::string> exclude_apps;
  std::string codec = default_preset_codec();
  std::uint32_t long_edge = 1920;
  std::uint32_t fps = 30;
  bool high_quality = false;
  AudioMix mix;
  CameraRoles roles;
  PrompterScript prompter;
  std::vector<std::uint32_t> displays;
  std::map<std::string, std::string> display_names;  // "display:{id}" to the name
  std::vector<PlacedRegion> regions;
  PresetBubble bubble;
  // These are kept in stored order; nothing here holds them to one entry per shape.
  std::vector<PresetShape> shapes;

  friend bool operator==(const StudioPreset&, const StudioPreset&) = default;
};

constexpr auto describe(std::type_identity<StudioPreset>) {
  using namespace corv::json;
  using P = StudioPreset;
  // The preset's own keys are camelCase, so source_kind is stored as "sourceKind" and long_edge as
  // "longEdge". A preset without "fps" reads as 30, and one without "codec" reads as "h264".
  return record<P>(
      "StudioPreset", required("id", &P::id), required("name", &P::name), field("scene", &P::scene),
      field("layout", &P::layout), field("sourceKind", &P::source_kind), field("sourceId", &P::source_id),
      field("cameraIndex", &P::camera_index), field("cameraBIndex", &P::camera_b_index),
      field("microphone", &P::microphone), field("microphoneIds", &P::microphone_ids),
      field("systemAudio", &P::system_audio), field("excludeApps", &P::exclude_apps), field("codec", &P::codec),
      field("longEdge", &P::long_edge), field("fps", &P::fps), field("highQuality", &P::high_quality),
      field("mix", &P::mix), field("roles", &P::roles), field("prompter", &P::prompter),
      field("displays", &P::displays), field("displayNames", &P::display_names), field("regions", &P::regions),
      field("bubble", &P::bubble), field("shapes", &P::shapes));
}

}  // namespace corv::project

// Compiled once, in studio_presets.cpp.
CORV_JSON_EXTERN(corv::project::PresetBubble);
CORV_JSON_EXTERN(corv::project::PresetShape);
CORV_JSON_EXTERN(corv::project::StudioPreset);
