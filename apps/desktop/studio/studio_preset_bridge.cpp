/*
 * Turns the live studio into a preset payload for the catalog, and applies a catalog preset back
 * onto the studio. Saving copies the studio state, adds the camera bubble, shape looks and display
 * names read from the data files, and hands the JSON object to the catalog in the library folder.
 * Applying first makes the preset active in the catalog. It then writes display names and the
 * bubble and looks for the chosen display, and only after that replaces the studio fields,
 * remembers a new camera, moves the live bubble, saves the picture and restarts the preview. An
 * error at any step returns at once and leaves the earlier steps written.
 */
#include "corv/studio/studio_preset_bridge.hpp"

#include <algorithm>
#include <cmath>

#include "corv/base/json/lists.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/capture/request.hpp"
#include "corv/studio/camera_bubbles.hpp"
#include "corv/settings/capture_options.hpp"
#include "corv/studio/shape_settings.hpp"
#include "corv/studio/source_names.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using json::Value;

// An absent camera index is written as JSON null rather than 0, so index 0 stays distinct from no
// camera.
Value optional_index(std::optional<std::uint32_t> index) { return index ? Value::from_u64(*index) : Value(nullptr); }
// NaN and infinities have no JSON form, so they are written as null.
Value finite_or_null(double v) { return std::isfinite(v) ? Value::from_f64(v) : Value(nullptr); }

// A JSON integer without fraction or exponent, as its low 32 bits.
std::optional<std::uint32_t> id_value(const Value* v) {
  if (!v) return std::nullopt;
  const json::Number* n = v->as_number();
  // Only plain positive-integer numbers pass, so negatives, fractions, exponents, strings and
  // booleans answer nothing.
  if (!n || n->kind != json::Number::Kind::PosInt) return std::nullopt;
  // Masking keeps the low 32 bits, so 4294967297 becomes 1.
  return static_cast<std::uint32_t>(n->u & 0xFFFFFFFFu);
}

const Value::Array* array_at(const Value& p, std::string_view key) {
  const Value* v = p.get(key);
  return v ? v->as_array() : nullptr;
}

std::optional<std::string> text_at(const Value& p, std::string_view key) {
  const Value* v = p.get(key);
  if (!v || !v->as_string()) return std::nullopt;
  return *v->as_string();
}

std::optional<bool> bool_at(const Value& p, std::string_view key) {
  const Value* v = p.get(key);
  if (!v || !v->as_bool()) return std::nullopt;
  return *v->as_bool();
}

std::optional<std::uint32_t> keep_or_first_device_id(std::optional<std::uint32_t> id,
                                                     const std::vector<std::uint32_t>& ids) {
  // Works on the display list with duplicates removed.
  auto usable = capture::unique_device_ids(ids);
  // With no usable displays listed, the given id is kept as it is, even when it is absent.
  if (usable.empty()) return id;
  if (id && std::find(usable.begin(), usable.end(), *id) != usable.end()) return id;
  // A given id that is not in the list falls back to the first listed display: id 9 with displays
  // [3, 7] gives 3.
  return usable.front();
}

// The preset's bubble for `display`; what the preset leaves out is a 0.22
// circle in the bottom-right corner with every switch off.
project::CameraBubble bubble_from(const Value& p, std::uint32_t display) {
  project::CameraBubble b{.shape = project::default_bubble_shape(), .x = 1.0, .y = 1.0, .size = 0.22,
                          .display_id = display};
  const Value* bubble = p.get("bubble");
  if (!bubble) return b;
  if (auto shape = text_at(*bubble, "shape")) b.shape = *shape;
  auto number = [&](std::string_view key, double fallback) {
    const Value* v = bubble->get(key);
    // A field that is missing or not a number keeps the fallback.
    return v && v->as_f64() ? *v->as_f64() : fallback;
  };
  b.x = number("x", 1.0);
  b.y = number("y", 1.0);
  b.size = number("size", 0.22);
  b.mirror = bool_at(*bubble, "mirror").value_or(false);
  b.border = bool_at(*bubble, "border").value_or(false);
  b.hidden = bool_at(*bubble, "hidden").value_or(false);
  auto quality = text_at(*bubble, "cutoutQuality");
  // An unknown cutout quality text falls back to the default instead of failing the apply.
  b.cutout_quality = quality ? project::parse_cutout_quality(*quality).value_or(project::default_cutout_quality())
                             : project::default_cutout_quality();
  return b;
}

std::optional<project::PlacedRegion> read_rect_fields(const json::Value& item) {
  // Non-objects, such as an array of four numbers, are skipped.
  if (!item.as_object()) return std::nullopt;
  auto member = [&](std::string_view key) -> std::optional<std::uint32_t> {
    const json::Value* v = item.get(key);
    // Each field goes through json::low_u32. The tests show negatives, fractions and strings
    // refused, and 4294967297 kept as 1.
    return v ? json::low_u32(*v) : std::nullopt;
  };
  auto x = member("x");
  auto y = member("y");
  auto width = member("width");
  auto height = member("height");
  // All four fields are required, and extra fields are ignored.
  if (!x || !y || !width || !height) return std::nullopt;
  return project::PlacedRegion{*x, *y, *width, *height};
}

}  // namespace

Value studio_preset_payload(AppSession& session, const std::optional<std::string>& name,
                            const std::optional<std::string>& id) {
  // Reads a snapshot of the studio once, so every field in the payload comes from the same state.
  auto studio = session.capturing.studio.copy();
  // The bubble and looks are read for the studio's display, or for display 1 when no display or
  // display 0 is set.
  std::uint32_t bubble_display = studio.display_id.value_or(0) != 0 ? *studio.display_id : 1;
  auto bubble = desktop::load_camera_bubble(session.paths.data_folder, bubble_display);
  auto shapes = desktop::load_shape_settings(session.paths.data_folder, bubble_display);

  // A window wins over a display. With neither, the kind is "any" and the id is 0.
  std::string source_kind = studio.window_id ? "window" : studio.display_id ? "display" : "any";
  std::uint32_t source_id = studio.window_id ? *studio.window_id : studio.display_id.value_or(0);
  Value::Array regions;
  for (const auto& r : studio.regions)
    regions.push_back(Value(Value::Object{{"x", Value::from_u64(r.x)},
                                          {"y", Value::from_u64(r.y)},
                                          {"width", Value::from_u64(r.width)},
                                          {"height", Value::from_u64(r.height)}}));
  Value::Object names;
  // Display names come from the home's name book, keyed as stored, for example "display:3".
  for (const auto& [key, value] : desktop::load_display_names(session.paths.home)) names.emplace(key, Value(value));

  Value::Object payload{
      {"scene", Value(studio.scene.text())},
      {"layout", Value(studio.layout.text())},
      {"sourceKind", Value(source_kind)},
      {"sourceId", Value::from_u64(source_id)},
      {"cameraIndex", optional_index(studio.camera_index)},
      {"cameraBIndex", optional_index(studio.camera_b_index)},
      {"microphone", Value(studio.microphone)},
      {"microphoneIds", json::to_value(studio.microphone_ids)},
      {"systemAudio", Value(studio.system_audio)},
      {"excludeApps", json::to_value(studio.exclude_apps)},
      {"codec", Value(studio.codec.text())},
      {"longEdge", Value::from_u64(studio.output_long_edge)},
      {"fps", Value::from_u64(studio.fps)},
      {"highQuality", Value(studio.high_quality)},
      {"bubble", Value(Value::Object{{"displayId", Value::from_u64(bubble.display_id)},
                                     {"shape", Value(bubble.shape)},
                                     {"x", finite_or_null(bubble.x)},
                                     {"y", finite_or_null(bubble.y)},
                                     {"size", finite_or_null(bubble.size)},
                                     {"mirror", Value(bubble.mirror)},
                                     {"border", Value(bubble.border)},
                                     {"hidden", Value(bubble.hidden)},
                                     {"cutoutQuality", Value(bubble.cutout_quality)}})},
      {"shapes", Value(preset_shape_values(shapes))},
      {"regions", Value(std::move(regions))},
      {"displayNames", Value(std::move(names))},
  };
  // Blank texts are left out, so the catalog names the preset itself or adds
  // a new one; given ones go as they are.
  if (name && !text::is_blank(*name)) payload.emplace("name", Value(*name));
  if (id && !text::is_blank(*id)) payload.emplace("id", Value(*id));
  return Value(std::move(payload));
}

std::expected<Value, std::string> save_studio_preset(AppSession& session, const std::optional<std::string>& name,
                                                     const std::optional<std::string>& id) {
  take_in_studio_file(session);
  Value payload = studio_preset_payload(session, name, id);
  // Looking up the library folder can fail first. Otherwise the catalog stores the payload and
  // answers with its reply, or refuses an id it does not hold.
  return project::store_catalog_preset(CORV_TRY(session_library_folder(session)), payload);
}

std::expected<Value, std::string> apply_studio_preset(AppSession& session, const std::string& id) {
  // Both refusals come before the catalog call, so the active preset is left unchanged.
  if (capture_busy(session)) return std::unexpected("Stop the recording before loading a preset.");
  if (stream_running(session)) return std::unexpected("Stop the live stream before loading a preset.");
  take_in_studio_file(session);

  auto library = CORV_TRY(session_library_folder(session));
  // The catalog makes the preset active here. Any later failure returns with the preset still
  // active and with whatever was written before it.
  Value answer = CORV_TRY(project::activate_catalog_preset(library, id));
  // Everything below reads the preset object from the catalog's answer, and the whole answer is
  // also what this call returns.
  const Value& p = answer["preset"];

  // Names are taken only when every value is a string; a single non-string value skips the whole
  // map.
  if (const Value* names = p.get("displayNames"); names && names->as_object()) {
    std::map<std::string, std::string> book;
    bool all_texts = true;
    for (const auto& [key, value] : *names->as_object()) {
      if (!value.as_string()) all_texts = false;
      else book.emplace(key, *value.as_string());
    }
    if (all_texts) (void)desktop::apply_preset_display_names(session.paths.home, book);  // a failed write keeps the old names
  }

  const Value::Array* listed = array_at(p, "displays");
  // The listed displays limit which display and which bubble display can be chosen.
  std::vector<std::uint32_t> displays = listed ? json_id_list(*listed) : std::vector<std::uint32_t>{};
  std::string kind = text_at(p, "sourceKind").value_or("any");
  std::uint32_t source_id = id_value(p.get("sourceId")).value_or(0);
  std::optional<std::uint32_t> window;
  std::optional<std::uint32_t> display;
  // A window preset with id 0 falls to the display branch with no given display.
  if (kind == "window" && source_id != 0) {
    window = source_id;
  } else {
    // A display preset keeps its id when that id is among the listed displays or no displays are
    // listed; otherwise the first listed display is used. A window or "any" preset gets the first
    // listed display, or no display when none are listed.
    display = keep_or_first_device_id(kind == "display" && source_id != 0 ? std::optional(source_id) : std::nullopt,
                                      displays);
  }

  const Value* bubble_value = p.get("bubble");
  // The preset's own bubble display, 1 by default, is used only when no display was chosen above.
  std::uint32_t b = (bubble_value ? id_value(bubble_value->get("displayId")) : std::nullopt).value_or(1);
  std::uint32_t bubble_display = 0;
  if (display) {
    bubble_display = *display;
  } else if (auto unique = capture::unique_device_ids(displays); !unique.empty()) {
    bubble_display = b != 0 && std::find(unique.begin(), unique.end(), b) != unique.end() ? b : unique.front();
  } else {
    // With no displays listed, b is used, with 0 turned into 1.
    bubble_display = b == 0 ? 1 : b;
  }
  // The bubble is stored under bubble_display whatever displayId the preset named, so a preset
  // naming display 9 but choosing display 2 stores its bubble under 2.
  CORV_TRY(desktop::store_camera_bubble(session.paths.data_folder, bubble_from(p, bubble_display)));

  if (const Value::Array* shapes = array_at(p, "shapes")) {
    for (const auto& item : *shapes) {
      auto shape = text_at(item, "shape");
      const Value* look_value = item.get("look");
      // Items lacking a shape or a look, or whose look does not parse, are skipped. An error from
      // apply_preset_shape_look ends the apply before the studio fields change.
      if (!shape || !look_value) continue;
      auto look = json::from_value<project::ShapeLook>(*look_value);
      if (!look) continue;
      CORV_TRY(desktop::apply_preset_shape_look(session.paths.data_folder, bubble_display, *shape, *look));
    }
  }

  const Value::Array* region_items = array_at(p, "regions");
  auto regions = region_items ? collect_region_rects(*region_items) : std::vector<project::PlacedRegion>{};
  // The camera index is read before the update so a change can be detected afterwards.
  auto camera_before = session.capturing.studio.with([](const desktop::StudioState& s) { return s.camera_index; });

  // All studio fields are replaced in one call. Fields the preset leaves out get the defaults
  // below rather than keeping their old values, except the first camera.
  session.capturing.studio.with([&](desktop::StudioState& s) {
    s.scene = capture::SceneText(text_at(p, "scene").value_or("screen"));
    s.layout = capture::LayoutText(text_at(p, "layout").value_or("pip"));
    s.codec = capture::CodecText(text_at(p, "codec").value_or("h264"));
    s.output_long_edge = id_value(p.get("longEdge")).value_or(1920);  // a hand-edited size stays as it is
    const Value* fps = p.get("fps");
    // Only 60 is kept; any other or missing value, 50 included, becomes 30.
    s.fps = fps && fps->as_u64() == 60u ? 60 : 30;
    s.high_quality = bool_at(p, "highQuality").value_or(false);
    // A missing camera index keeps the current one, while camera B is replaced every time, with
    // nothing if the preset has none.
    if (auto camera = id_value(p.get("cameraIndex"))) s.camera_index = camera;
    s.camera_b_index = id_value(p.get("cameraBIndex"));
    const Value::Array* mics = array_at(p, "microphoneIds");
    s.microphone_ids = mics ? json_string_list(*mics) : std::vector<std::string>{};
    // Without an explicit switch, the microphone is on exactly when microphone ids are given.
    s.microphone = bool_at(p, "microphone").value_or(!s.microphone_ids.empty());
    s.system_audio = bool_at(p, "systemAudio").value_or(true);
    const Value::Array* apps = array_at(p, "excludeApps");
    s.exclude_apps = apps ? desktop::unique_nonempty_strings(json_string_list(*apps)) : std::vector<std::string>{};
    // Regions are rebuilt from the rectangles that collect_region_rects already filtered.
    s.regions.clear();
    for (const auto& r : regions) s.regions.push_back({r.x, r.y, r.width, r.height});
    s.window_id = window;
    s.display_id = display;
  });

  // Only a changed camera is remembered, so a preset without a camera leaves the storage settings
  // untouched.
  auto camera_after = session.capturing.studio.with([](const desktop::StudioState& s) { return s.camera_index; });
  if (camera_after != camera_before) (void)desktop::remember_camera_index(session.paths.home, camera_after);  // a hint only
  // The live bubble follows the chosen display when there is one.
  if (auto shown = session.capturing.studio.with([](const desktop::StudioState& s) { return s.display_id; }))
    capture::move_live_bubble_to_display(*shown);

  mark_default_layout_seen(session);
  CORV_TRY(save_live_studio_picture(session));
  // The preset stays applied when the preview cannot follow it; the user is
  // told why the preview did not restart.
  CORV_TRY(restart_preview_now(session));
  return answer;
}

std::expected<Value, std::string> rename_studio_preset(AppSession& session, const std::string& id,
                                                       const std::string& name) {
  return project::rename_catalog_preset(CORV_TRY(session_library_folder(session)), id, name);
}

std::expected<Value, std::string> delete_studio_preset(AppSession& session, const std::string& id) {
  return project::delete_catalog_preset(CORV_TRY(session_library_folder(session)), id);
}

// Each look becomes an object with "shape" and "look" keys, in the given order; the apply loop
// reads the same two keys.
json::Value::Array preset_shape_values(std::span<const NamedShapeLook> looks) {
  json::Value::Array out;
  out.reserve(looks.size());
  for (const auto& [shape, look] : looks) {
    json::Value::Object item;
    item.emplace("shape", json::Value(shape));
    item.emplace("look", json::to_value(look));
    out.emplace_back(std::move(item));
  }
  return out;
}

std::vector<project::PlacedRegion> collect_region_rects(const json::Value::Array& items) {
  std::vector<project::PlacedRegion> out;
  // Bad items are dropped one by one, so one malformed rectangle does not lose the others.
  for (const auto& item : items)
    if (auto rect = read_rect_fields(item)) out.push_back(*rect);
  return out;
}

// The tests show non-string items dropped, while empty strings and repeats are kept.
std::vector<std::string> json_string_list(const json::Value::Array& items) { return json::string_items(items); }

// The tests show only plain integers kept, each taken as its low 32 bits.
std::vector<std::uint32_t> json_id_list(const json::Value::Array& items) { return json::id_items(items); }

}  // namespace corv::shell
