#include "corv/project/catalog_actions.hpp"

#include <algorithm>
#include <array>
#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/project/catalog_answers.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/project/catalog_payload.hpp"
#include "corv/project/catalog_projects.hpp"
#include "corv/project/catalog_trash.hpp"
#include "corv/project/shortcut_bindings.hpp"
#include "corv/project/studio_presets.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

using Answer = std::expected<json::Value, std::string>;
using Payload = json::Value;

json::Value object(json::Value::Object members) { return json::Value(std::move(members)); }

json::Value optional_number(std::optional<std::uint32_t> n) { return n ? json::Value::from_u64(*n) : json::Value(); }

// Runs an operation that gives nothing, then answers the snapshot.
template <class Result>
[[nodiscard]] Answer then_snapshot(const Catalog& catalog, Result&& done) {
  if (!done) return std::unexpected(std::forward<Result>(done).error());
  return catalog_snapshot(catalog);
}

json::Value shortcuts_answer(const Catalog& catalog) { return object({{"shortcuts", json::to_value(catalog.shortcuts)}}); }

// ---------------------------------------------------------------- library

[[nodiscard]] Answer save_action(Catalog& catalog, const Payload&) { return catalog_snapshot(catalog); }

[[nodiscard]] Answer add_folder_action(Catalog& catalog, const Payload& p) {
  auto id = CORV_TRY(add_library_folder(catalog, payload_text(p, "name"), payload_text(p, "projectId")));
  return object({{"id", json::Value(id)}, {"folders", json::to_value(catalog.folders)}});
}

[[nodiscard]] Answer add_project_folder_action(Catalog& catalog, const Payload& p) {
  return then_snapshot(catalog, add_library_folder(catalog, payload_text(p, "name"), payload_text(p, "projectId")));
}

[[nodiscard]] Answer add_category_action(Catalog& catalog, const Payload& p) {
  auto id = CORV_TRY(create_library_category(catalog, payload_text(p, "name")));
  return object({{"id", json::Value(id)}, {"categories", json::to_value(catalog.categories)}});
}

[[nodiscard]] Answer add_project_category_action(Catalog& catalog, const Payload& p) {
  auto id = CORV_TRY(create_project_category(catalog, payload_text(p, "projectId"), payload_text(p, "name")));
  return object({{"id", json::Value(id)}});
}

[[nodiscard]] Answer add_tag_action(Catalog& catalog, const Payload& p) {
  return then_snapshot(catalog, add_take_tag(catalog, payload_text(p, "path"), payload_text(p, "tag")));
}

[[nodiscard]] Answer rename_take_action(Catalog& catalog, const Payload& p) {
  return then_snapshot(catalog, set_take_title(catalog, payload_text(p, "path"), payload_text(p, "title")));
}

[[nodiscard]] Answer assign_action(Catalog& catalog, const Payload& p) {
  return then_snapshot(catalog, assign_take_project(catalog, payload_text(p, "path"), payload_text(p, "projectId")));
}

[[nodiscard]] Answer file_take_action(Catalog& catalog, const Payload& p) {
  TakeFiling filing{payload_optional_text(p, "folderId"), payload_optional_text(p, "categoryId"),
                    payload_text_list(p, "tags"), payload_optional_text(p, "thumbnail")};
  return then_snapshot(catalog, file_take_in_library(catalog, payload_text(p, "path"), filing));
}

// ---------------------------------------------------------------- Trash and recovery

[[nodiscard]] Answer trash_answer(const Catalog& catalog, std::expected<std::string, std::string> trashed) {
  auto id = CORV_TRY(std::move(trashed));
  return object({{"id", json::Value(id)}, {"trash", json::to_value(catalog.trash)}});
}

[[nodiscard]] Answer trash_take_action(Catalog& catalog, const Payload& p) {
  return trash_answer(catalog, trash_take(catalog, payload_text(p, "path")));
}

[[nodiscard]] Answer trash_project_action(Catalog& catalog, const Payload& p) {
  return trash_answer(catalog, trash_project(catalog, payload_text(p, "id")));
}

[[nodiscard]] Answer restore_action(Catalog& catalog, const Payload& p) {
  auto restored = CORV_TRY(restore_from_trash(catalog, payload_text(p, "id")));
  return object({{"restored", restored_item_value(restored)}, {"trash", json::to_value(catalog.trash)}});
}

[[nodiscard]] Answer empty_trash_action(Catalog& catalog, const Payload& p) {
  auto removed = CORV_TRY(empty_trash(catalog, payload_flag(p, "confirm")));
  return object({{"removed", json::Value::from_u64(removed)}, {"trash", json::to_value(catalog.trash)}});
}

json::Value recovery_answer(const Catalog& catalog) { return object({{"recovery", json::to_value(catalog.recovery)}}); }

[[nodiscard]] Answer note_recovery_action(Catalog& catalog, const Payload& p) {
  auto id = CORV_TRY(note_recovery(catalog, payload_text(p, "kind"), payload_text(p, "path")));
  return object({{"id", json::Value(id)}, {"recovery", json::to_value(catalog.recovery)}});
}

[[nodiscard]] Answer finish_recovery_action(Catalog& catalog, const Payload& p) {
  drop_recovery_offers_for_path(catalog, payload_text(p, "path"));
  return recovery_answer(catalog);
}

[[nodiscard]] Answer accept_recovery_action(Catalog& catalog, const Payload& p) {
  auto offer = CORV_TRY(take_recovery_offer(catalog, payload_text(p, "id")));
  return object({{"offer", json::to_value(offer)}, {"recovery", json::to_value(catalog.recovery)}});
}

[[nodiscard]] Answer dismiss_recovery_action(Catalog& catalog, const Payload& p) {
  CORV_TRY(take_recovery_offer(catalog, payload_text(p, "id")));
  return recovery_answer(catalog);
}

// ---------------------------------------------------------------- projects

[[nodiscard]] Answer create_project_action(Catalog& catalog, const Payload& p) {
  auto id = CORV_TRY(create_named_project(catalog, payload_text(p, "name")));
  return object({{"id", json::Value(id)}, {"projects", json::to_value(project_summaries(catalog))}});
}

[[nodiscard]] Answer rename_project_action(Catalog& catalog, const Payload& p) {
  CORV_TRY(rename_project(catalog, payload_text(p, "id"), payload_text(p, "name")));
  return object({{"projects", json::to_value(project_summaries(catalog))}});
}

[[nodiscard]] Answer open_project_action(Catalog& catalog, const Payload& p) {
  auto id = payload_optional_text(p, "id");
  if (!id || id->empty()) {
    catalog.current_project.clear();
    return catalog_snapshot(catalog);
  }
  if (!catalog_has_project(catalog, *id)) return std::unexpected("that project is not in the list");
  catalog.current_project = *id;
  return catalog_snapshot(catalog);
}

[[nodiscard]] Answer pick_brand_action(Catalog& catalog, const Payload& p) {
  auto footer = CORV_TRY(pick_brand(catalog, payload_text(p, "projectId"), payload_text(p, "kitId")));
  return object({{"footer", json::Value(footer)}});
}

[[nodiscard]] Answer save_brand_action(Catalog& catalog, const Payload& p) {
  auto kit = json::from_value<BrandKit>(p["kit"]);
  if (!kit) return std::unexpected(kit.error().text());
  CORV_TRY(save_brand(catalog, *kit));
  return object({{"kits", json::to_value(catalog.kits)}});
}

[[nodiscard]] Answer set_mix_action(Catalog& catalog, const Payload& p) {
  AudioMix asked{payload_level(p, "mic"),    payload_flag(p, "micMute"),    payload_level(p, "system"),
                 payload_flag(p, "systemMute"), payload_level(p, "camera"), payload_flag(p, "cameraMute")};
  auto mix = CORV_TRY(set_mix(catalog, payload_text(p, "projectId"), asked));
  auto [mic, system, camera] = mix_levels(mix);
  return object({{"mix", json::to_value(mix)},
                 {"gain", object({{"mic", json::Value::from_f64(mic)},
                                  {"system", json::Value::from_f64(system)},
                                  {"camera", json::Value::from_f64(camera)}})}});
}

[[nodiscard]] Answer set_roles_action(Catalog& catalog, const Payload& p) {
  auto roles = CORV_TRY(set_roles(catalog, payload_text(p, "projectId"), payload_count(p, "primary"),
                                  payload_id_list(p, "secondaries"), payload_text(p, "program")));
  std::optional<std::uint32_t> first_secondary;
  if (!roles.secondaries.empty()) first_secondary = roles.secondaries.front();
  return object(
      {{"roles", json::to_value(roles)},
       {"tracks", json::to_value(camera_role_tracks(roles))},
       {"indexes", json::Value(json::Value::Array{optional_number(roles.primary), optional_number(first_secondary)})}});
}

[[nodiscard]] Answer set_prompter_action(Catalog& catalog, const Payload& p) {
  // The look rules are reported before the speed and the project.
  auto checked = [&](std::string_view key, auto check) -> std::expected<std::optional<std::string>, std::string> {
    auto given = payload_optional_text(p, key);
    if (!given) return std::optional<std::string>{};
    auto form = CORV_TRY(check(*given));
    return std::optional<std::string>{std::move(form)};
  };
  auto align = CORV_TRY(checked("align", check_prompter_align));
  auto font = CORV_TRY(checked("font", check_prompter_font));
  auto color = CORV_TRY(checked("color", check_prompter_color));

  auto project_id = payload_text(p, "projectId");
  auto script = CORV_TRY(set_prompter_text_and_speed(catalog, project_id, payload_text(p, "text"),
                                                     payload_count(p, "speed").value_or(140)));
  if (auto size = payload_count(p, "fontSize")) script.font_size = std::clamp<std::uint32_t>(*size, 12, 160);
  if (align) script.align = *align;
  if (font) script.font = *font;
  if (color) script.color = *color;
  if (auto margin = payload_count(p, "margin")) script.margin = std::min<std::uint32_t>(*margin, 240);
  if (auto mirror = payload_optional_flag(p, "mirror")) script.mirror = *mirror;
  if (auto paused = payload_optional_flag(p, "paused")) script.paused = *paused;

  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  project->prompter = script;
  return object({{"prompter", json::to_value(script)}});
}

[[nodiscard]] Answer toggle_prompter_action(Catalog& catalog, const Payload&) {
  auto paused = CORV_TRY(toggle_prompter(catalog));
  return object({{"paused", json::Value(paused)}});
}

// ---------------------------------------------------------------- studio settings

[[nodiscard]] Answer settings_set_action(Catalog& catalog, const Payload& p) {
  set_studio_settings(catalog, payload_optional_text(p, "folder"), payload_optional_text(p, "cameraDefault"));
  return object({{"settings", json::to_value(catalog.settings)}});
}

json::Value::Object display_members(const DisplaySelection& chosen) {
  return {{"bubbleDisplay", optional_number(chosen.bubble)}, {"displays", json::to_value(chosen.displays)}};
}

[[nodiscard]] Answer set_displays_action(Catalog& catalog, const Payload& p) {
  auto chosen = apply_display_selection(catalog, payload_count(p, "bubble"), payload_id_list(p, "displays"));
  return object(display_members(chosen));
}

[[nodiscard]] Answer set_preset_displays_action(Catalog& catalog, const Payload& p) {
  auto chosen = apply_display_selection(catalog, payload_count(p, "bubble"), payload_id_list(p, "displays"));
  auto active = std::ranges::find(catalog.presets, catalog.active_preset, &StudioPreset::id);
  if (active != catalog.presets.end()) active->displays = chosen.displays;
  auto members = display_members(chosen);
  members.emplace("presets", json::to_value(catalog.presets));
  members.emplace("activePreset", json::Value(catalog.active_preset));
  return object(std::move(members));
}

[[nodiscard]] Answer set_shortcut_action(Catalog& catalog, const Payload& p) {
  CORV_TRY(bind_shortcut_key(catalog.shortcuts, payload_text(p, "action"), payload_text(p, "keys")));
  return shortcuts_answer(catalog);
}

[[nodiscard]] Answer reset_shortcuts_action(Catalog& catalog, const Payload&) {
  restore_default_shortcuts(catalog.shortcuts);
  return shortcuts_answer(catalog);
}

// ---------------------------------------------------------------- presets

[[nodiscard]] Answer preset_answer(const Catalog& catalog, std::expected<StudioPreset, std::string> stored) {
  auto preset = CORV_TRY(std::move(stored));
  return studio_preset_answer(preset, catalog);
}

[[nodiscard]] Answer save_studio_preset_action(Catalog& catalog, const Payload& p) {
  return preset_answer(catalog, store_studio_preset(catalog, p));
}

[[nodiscard]] Answer load_studio_preset_action(Catalog& catalog, const Payload& p) {
  return preset_answer(catalog, activate_studio_preset(catalog, payload_text(p, "id")));
}

[[nodiscard]] Answer rename_studio_preset_action(Catalog& catalog, const Payload& p) {
  return preset_answer(catalog, rename_stored_preset(catalog, payload_text(p, "id"), payload_text(p, "name")));
}

[[nodiscard]] Answer delete_studio_preset_action(Catalog& catalog, const Payload& p) {
  CORV_TRY(remove_studio_preset(catalog, payload_text(p, "id")));
  return object({{"presets", json::to_value(catalog.presets)}, {"activePreset", json::Value(catalog.active_preset)}});
}

// ---------------------------------------------------------------- captions

[[nodiscard]] Answer captions_style_action(Catalog& catalog, const Payload& p) {
  auto& document = caption_document_entry(catalog.captions, std::string(payload_text(p, "path")));
  if (auto font = payload_optional_text(p, "font")) document.style.font = *font;
  if (auto color = payload_optional_text(p, "color")) document.style.color = *color;
  if (auto background = payload_optional_text(p, "background")) document.style.background = *background;
  if (auto position = payload_optional_text(p, "position")) document.style.position = *position;
  if (auto size = payload_count(p, "size")) document.style.size = *size;
  return object({{"captions", json::to_value(document)}});
}

// Served by the catalog service outside the lock; reaching here is a misroute.
[[nodiscard]] Answer captions_generate_action(Catalog&, const Payload&) {
  return std::unexpected("captions are generated before the catalog lock");
}
[[nodiscard]] Answer captions_edit_action(Catalog&, const Payload&) {
  return std::unexpected("caption edits are saved before the transcript is copied");
}
[[nodiscard]] Answer captions_export_action(Catalog&, const Payload&) {
  return std::unexpected("caption export runs before the catalog lock");
}

struct Action {
  std::string_view name;
  Answer (*run)(Catalog&, const Payload&);
};

constexpr std::array<Action, 39> kActions{{
    {"save", save_action},
    {"add_folder", add_folder_action},
    {"add_project_folder", add_project_folder_action},
    {"add_category", add_category_action},
    {"add_project_category", add_project_category_action},
    {"add_tag", add_tag_action},
    {"rename_take", rename_take_action},
    {"assign", assign_action},
    {"file_take", file_take_action},
    {"trash_take", trash_take_action},
    {"trash_project", trash_project_action},
    {"restore", restore_action},
    {"empty_trash", empty_trash_action},
    {"note_recovery", note_recovery_action},
    {"finish_recovery", finish_recovery_action},
    {"accept_recovery", accept_recovery_action},
    {"dismiss_recovery", dismiss_recovery_action},
    {"create_project", create_project_action},
    {"rename_project", rename_project_action},
    {"open_project", open_project_action},
    {"pick_brand", pick_brand_action},
    {"save_brand", save_brand_action},
    {"set_mix", set_mix_action},
    {"set_roles", set_roles_action},
    {"set_prompter", set_prompter_action},
    {"toggle_prompter", toggle_prompter_action},
    {"settings_set", settings_set_action},
    {"set_displays", set_displays_action},
    {"set_preset_displays", set_preset_displays_action},
    {"set_shortcut", set_shortcut_action},
    {"reset_shortcuts", reset_shortcuts_action},
    {"save_studio_preset", save_studio_preset_action},
    {"load_studio_preset", load_studio_preset_action},
    {"rename_studio_preset", rename_studio_preset_action},
    {"delete_studio_preset", delete_studio_preset_action},
    {"captions_style", captions_style_action},
    {"captions_generate", captions_generate_action},
    {"captions_edit", captions_edit_action},
    {"captions_export", captions_export_action},
}};

}  // namespace

std::expected<json::Value, std::string> studio_catalog_action_dispatch(Catalog& catalog, std::string_view action,
                                                                       const json::Value& payload) {
  for (const auto& a : kActions)
    if (a.name == action) return a.run(catalog, payload);
  return std::unexpected(fmt::format("unknown studio action: {}", text::quoted_input(action)));
}

}  // namespace corv::project
