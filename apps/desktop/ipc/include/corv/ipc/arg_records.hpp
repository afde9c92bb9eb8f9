#pragma once
// The structured arguments a few commands take. Each reads from a JSON object
// (keys not named here are ignored) or from an array of its fields in order;
// the command table's argument readers turn failures into the invalid-argument
// answer.

#include <cstdint>
#include <optional>
#include <string>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::shell {

// The camera bubble of one display as the page sends it; every field may be
// left out. Also answered by the bubble commands.
struct CameraBubbleDto {
  std::optional<std::string> shape;
  std::optional<double> x;
  std::optional<double> y;
  std::optional<double> size;
  std::uint32_t display_id = 0;
  std::optional<bool> mirror;
  std::optional<bool> border;
  std::optional<bool> hidden;
};
constexpr auto describe(std::type_identity<CameraBubbleDto>) {
  using namespace corv::json;
  using D = CameraBubbleDto;
  return record<D>("CameraBubbleDto", field("shape", &D::shape), field("x", &D::x), field("y", &D::y),
                   field("size", &D::size), field("display_id", &D::display_id), field("mirror", &D::mirror),
                   field("border", &D::border), field("hidden", &D::hidden));
}

// One change to the shape look of one display.
struct ShapeFieldDto {
  std::uint32_t display_id = 0;
  std::string shape;
  std::string field;
  double value = 0.0;
  std::optional<bool> flag;
};
constexpr auto describe(std::type_identity<ShapeFieldDto>) {
  using namespace corv::json;
  using D = ShapeFieldDto;
  return record<D>("ShapeFieldDto", json::field("display_id", &D::display_id), required("shape", &D::shape),
                   required("field", &D::field), json::field("value", &D::value), json::field("flag", &D::flag));
}

// One source chosen for a project session.
struct ChosenSource {
  std::string kind;
  std::string label;
  std::optional<std::uint32_t> display_id;
  std::optional<std::uint32_t> camera_index;
};
constexpr auto describe(std::type_identity<ChosenSource>) {
  using namespace corv::json;
  using D = ChosenSource;
  return record<D>("ChosenSource", required("kind", &D::kind), required("label", &D::label),
                   field("displayId", &D::display_id), field("cameraIndex", &D::camera_index));
}

// One kept span of a take; the times also read under their camelCase keys.
struct ClipArg {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
};
constexpr auto describe(std::type_identity<ClipArg>) {
  using namespace corv::json;
  using D = ClipArg;
  return record<D>("ClipArg", required("id", &D::id), required("start_ms", &D::start_ms).also_read_as("startMs"),
                   required("end_ms", &D::end_ms).also_read_as("endMs"));
}

}  // namespace corv::shell

// Compiled once, in arg_records.cpp.
CORV_JSON_EXTERN(corv::shell::CameraBubbleDto);
CORV_JSON_EXTERN(corv::shell::ShapeFieldDto);
CORV_JSON_EXTERN(corv::shell::ChosenSource);
CORV_JSON_EXTERN(corv::shell::ClipArg);
