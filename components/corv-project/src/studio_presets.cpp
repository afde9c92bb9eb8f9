/*
 * Stores, loads, renames and removes the studio presets held in a Catalog. store_studio_preset
 * builds a preset member by member from a JSON payload, using a default or the current project's
 * looks wherever a member is missing or does not read. It then either replaces an existing preset
 * in place or appends a new one within kPresetLimit, and marks the result active.
 * activate_studio_preset copies a preset's looks into the current project and its displays into
 * the catalog settings. Both store and activate create a "Studio" project first when the catalog
 * has no current project.
 */
#include "corv/project/studio_presets.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "corv/base/action_table.hpp"
#include "corv/base/json/lists.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_projects.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

// One message for an unknown id, returned by store, activate, rename and remove.
constexpr std::string_view kPresetMissing = "that preset is not in the list";

// Code points 0 to 31 and 127 to 159; the text is valid UTF-8, so U+0080 to
// U+009F are the two-byte sequences 0xC2 0x80 to 0xC2 0x9F.
bool has_control_character(std::string_view s) {
  for (std::size_t i = 0; i < s.size(); ++i) {
    auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x20 || b == 0x7F) return true;
    // After 0xC2, a valid second byte is 0x80 to 0xBF, so a second byte of at most 0x9F is a C1
    // control; "a\xC2\x85b" is refused.
    if (b == 0xC2 && i + 1 < s.size() && static_cast<unsigned char>(s[i + 1]) <= 0x9F) return true;
  }
  return false;
}

// The current project, or the project "Studio" made current when the
// catalog's current project names none.
[[nodiscard]] std::expected<NamedProject*, std::string> ensure_current_project(Catalog& catalog) {
  // When current_project names a project that is not in the list, this falls through and a new
  // "Studio" project is created.
  if (!catalog.current_project.empty())
    if (auto* project = catalog_project(catalog, catalog.current_project)) return project;
  // A failure to create the project is returned to the caller as it is.
  auto id = CORV_TRY(create_named_project(catalog, "Studio"));
  return catalog_project(catalog, id);
}

// Matches the whole id exactly, without trimming. The pointer into catalog.presets is invalid once
// the vector grows or shrinks.
StudioPreset* first_preset(Catalog& catalog, std::string_view id) {
  auto it = std::ranges::find(catalog.presets, id, &StudioPreset::id);
  return it == catalog.presets.end() ? nullptr : &*it;
}

// A trimmed string, else none.
std::optional<std::string_view> trimmed_text(const json::Value& payload, std::string_view key) {
  // The view points into the payload, so it is valid only while the payload lives.
  const auto* s = payload[key].as_string();
  if (!s) return std::nullopt;
  return text::trim(*s);
}

std::string preset_scene(const json::Value& payload) {
  auto scene = trimmed_text(payload, "scene").value_or("");
  // Only these exact spellings are read; "Camera" falls back to the default.
  if (scene == "screen_and_camera" || scene == "both") return "screen_and_camera";
  if (scene == "camera") return "camera";
  return default_preset_scene();
}

std::string preset_layout(const json::Value& payload) {
  // "Side-By-Side" becomes "side_by_side", and "full screen" becomes "full_screen", which is
  // stored as "full".
  std::string layout = text::ascii_lowercase(trimmed_text(payload, "layout").value_or(""));
  std::ranges::replace(layout, '-', '_');
  std::ranges::replace(layout, ' ', '_');
  if (layout == "full" || layout == "full_screen") return "full";
  for (std::string_view kept : {"grid", "smart", "custom", "three_way", "full_camera", "side_by_side", "presenter_slides"})
    if (layout == kept) return layout;
  return default_layout_name();
}

std::string preset_source_kind(const json::Value& payload) {
  // Case counts here: "Window" gives the default kind.
  auto kind = trimmed_text(payload, "sourceKind").value_or("");
  if (kind == "window" || kind == "display") return std::string(kind);
  return default_source_kind();
}

std::string preset_codec(const json::Value& payload) {
  // Only "hevc" is read, in any case; "h265" and anything else give the default codec.
  return text::eq_ignore_ascii_case(trimmed_text(payload, "codec").value_or(""), "hevc") ? "hevc"
                                                                                          : default_preset_codec();
}

// An array whose items are all strings, else the empty list.
std::vector<std::string> all_texts(const json::Value& payload, std::string_view key) {
  // An array that mixes kinds, such as ["a",1], gives no items at all rather than the strings
  // among them.
  const auto* items = payload[key].as_array();
  if (!items || !std::ranges::all_of(*items, [](const json::Value& v) { return v.as_string() != nullptr; })) return {};
  return json::string_items(*items);
}

// The record the member holds, or `fallback` when it is absent or does not read.
template <class T>
T record_or(const json::Value& payload, std::string_view key, T fallback) {
  // A member that is present but does not read, like {"mic":"loud"}, gives the whole fallback; no
  // part of it is kept.
  const json::Value* v = payload.get(key);
  if (!v) return fallback;
  auto read = json::from_value<T>(*v);
  return read ? std::move(*read) : std::move(fallback);
}

PresetBubble preset_bubble(const json::Value& payload) {
  // Any member of the bubble that does not read (for example "x":"left") gives the whole default
  // bubble.
  auto bubble = record_or(payload, "bubble", default_preset_bubble());
  // The quality is checked on its own, since the record can read while holding a name outside the
  // three.
  bubble.cutout_quality = parse_cutout_quality(bubble.cutout_quality).value_or(default_cutout_quality());
  return bubble;
}

std::map<std::string, std::string> display_names(const json::Value& names) {
  const auto* object = names.as_object();
  // A non-object, such as null, gives no names.
  if (!object) return {};
  std::map<std::string, std::string> out;
  for (const auto& [key, value] : *object) {
    const auto* name = value.as_string();
    // A single non-string value empties the whole map.
    if (!name) return {};
    out.emplace(key, *name);
  }
  return out;
}

}  // namespace

// Trims the name and counts characters, not bytes: forty two-byte "é" pass, while a forty-first
// letter is refused. Control characters get the same message as a name that is too long.
std::expected<std::string, std::string> check_preset_name(std::string_view name_in) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a preset needs a name");
  if (text::char_count(name) > 40 || has_control_character(name))
    return std::unexpected("a preset name is at most 40 letters");
  return std::string(name);
}

std::expected<StudioPreset, std::string> store_studio_preset(Catalog& catalog, const json::Value& payload) {
  std::optional<std::string> replace_id;
  // A blank id means a new preset; the id is trimmed, so " preset-3 " replaces preset-3.
  if (auto id = trimmed_text(payload, "id"); id && !id->empty()) replace_id = std::string(*id);

  // The count includes any preset being replaced, so replacing one among five gives the default
  // name "Preset 6".
  std::string default_name = fmt::format("Preset {}", catalog.presets.size() + 1);
  auto given_name = payload_member<std::string>(payload, "name").value_or("");
  auto name = CORV_TRY(check_preset_name(text::is_blank(given_name) ? std::string_view(default_name) : std::string_view(given_name)));

  // This may add a project to the catalog, so it runs before the looks are copied.
  auto project = CORV_TRY(ensure_current_project(catalog));
  // Copies: the project may move when the list grows.
  AudioMix project_mix = project->mix;
  CameraRoles project_roles = project->roles;
  PrompterScript project_prompter = project->prompter;

  StudioPreset preset;
  preset.name = std::move(name);
  // The payload's list is passed through apply_display_selection with the bubble's display; the
  // tests show that [2,0,2,3] with bubble 5 is stored as [5,2,3] and also becomes the settings'
  // list.
  if (const auto* displays = payload["displays"].as_array()) {
    auto bubble = json::low_u32(payload["bubble"]["displayId"]);
    preset.displays = apply_display_selection(catalog, bubble, json::id_items(*displays)).displays;
  } else {
    preset.displays = catalog.settings.displays;
  }
  // A present displayNames, even null, replaces the names; when it is absent, a replaced preset
  // keeps its old names.
  if (const auto* names = payload.get("displayNames")) {
    preset.display_names = display_names(*names);
  } else if (replace_id) {
    if (const auto* old = first_preset(catalog, *replace_id)) preset.display_names = old->display_names;
  }

  preset.scene = preset_scene(payload);
  preset.layout = preset_layout(payload);
  preset.source_kind = preset_source_kind(payload);
  preset.source_id = json::low_u32(payload["sourceId"]).value_or(0);
  preset.camera_index = json::low_u32(payload["cameraIndex"]);
  preset.camera_b_index = json::low_u32(payload["cameraBIndex"]);
  preset.microphone = payload_member<bool>(payload, "microphone").value_or(false);
  preset.microphone_ids = all_texts(payload, "microphoneIds");
  preset.system_audio = payload_member<bool>(payload, "systemAudio").value_or(true);
  preset.exclude_apps = all_texts(payload, "excludeApps");
  preset.codec = preset_codec(payload);
  // Clamped to 320 to 7680, with 1920 when missing; the tests show 1280.0 and "1280" also giving
  // 1920.
  preset.long_edge = std::clamp<std::uint32_t>(json::low_u32(payload["longEdge"]).value_or(1920), 320, 7680);
  // Only exactly 60 gives 60; 59 or a missing member gives 30.
  preset.fps = payload["fps"].as_u64() == 60u ? 60 : 30;
  preset.high_quality = payload_member<bool>(payload, "highQuality").value_or(false);
  preset.regions = record_or(payload, "regions", std::vector<PlacedRegion>{});
  // The current project's mix, roles and prompter stand in for members that are missing or
  // unreadable.
  preset.mix = record_or(payload, "mix", project_mix);
  preset.roles = record_or(payload, "roles", project_roles);
  preset.prompter = record_or(payload, "prompter", project_prompter);
  preset.bubble = preset_bubble(payload);
  preset.shapes = record_or(payload, "shapes", std::vector<PresetShape>{});

  // Replacing keeps the id and the list position, and is not subject to the limit.
  if (replace_id) {
    auto* old = first_preset(catalog, *replace_id);
    if (!old) return std::unexpected(std::string(kPresetMissing));
    preset.id = *replace_id;
    *old = preset;
  } else {
    // The limit is checked before an id is taken, so a refusal uses up no id.
    if (catalog.presets.size() >= kPresetLimit) return std::unexpected("Five presets is the limit.");
    auto id = CORV_TRY(next_catalog_id(catalog, "preset"));
    preset.id = std::move(id);
    catalog.presets.push_back(preset);
  }
  // Both replacing and adding make the stored preset the active one.
  catalog.active_preset = preset.id;
  return preset;
}

std::expected<StudioPreset, std::string> activate_studio_preset(Catalog& catalog, std::string_view id) {
  const auto* found = first_preset(catalog, id);
  if (!found) return std::unexpected(std::string(kPresetMissing));
  // Copied before ensure_current_project, which may change the catalog that found points into.
  StudioPreset preset = *found;
  auto project = CORV_TRY(ensure_current_project(catalog));
  project->mix = preset.mix;
  project->roles = preset.roles;
  project->prompter = preset.prompter;
  // The tests show [0,4,4,1] becoming [4,1]: zeros and repeats are dropped.
  catalog.settings.displays = resolve_display_selection(std::nullopt, preset.displays).displays;
  // A bubble display of 0 leaves the current setting unchanged.
  if (preset.bubble.display_id != 0) catalog.settings.bubble_display = preset.bubble.display_id;
  catalog.active_preset = preset.id;
  return preset;
}

std::expected<StudioPreset, std::string> rename_stored_preset(Catalog& catalog, std::string_view id,
                                                              std::string_view name_in) {
  // The name is checked before the id is looked up, so a blank name is reported even when the id
  // is unknown.
  auto name = CORV_TRY(check_preset_name(name_in));
  auto* preset = first_preset(catalog, id);
  if (!preset) return std::unexpected(std::string(kPresetMissing));
  preset->name = std::move(name);
  return *preset;
}

std::expected<void, std::string> remove_studio_preset(Catalog& catalog, std::string_view id) {
  // Removes every preset with this id; when none matched, the id is reported as missing.
  if (std::erase_if(catalog.presets, [&](const StudioPreset& p) { return p.id == id; }) == 0)
    return std::unexpected(std::string(kPresetMissing));
  // active_preset is cleared only when it named the removed preset.
  if (catalog.active_preset == id) catalog.active_preset.clear();
  return {};
}

}  // namespace corv::project

CORV_JSON_INSTANTIATE(corv::project::PresetBubble);
CORV_JSON_INSTANTIATE(corv::project::PresetShape);
CORV_JSON_INSTANTIATE(corv::project::StudioPreset);
