/*
 * Turns named studio actions into changes to the Catalog and JSON answers. A static ActionTable
 * maps each action name to a handler and to argument specs that pull named members out of the
 * payload. studio_catalog_action_dispatch looks the name up and runs the row. Each handler calls a
 * catalog operation from another header, and CORV_TRY returns that operation's error string
 * unchanged. The handler then answers with the part of the catalog the caller needs, often the
 * full snapshot.
 */
#include "corv/project/catalog_actions.hpp"

#include <algorithm>
#include <fmt/format.h>

#include "corv/base/json/lists.hpp"
#include "corv/base/action_table.hpp"
#include "corv/base/text.hpp"
#include "corv/project/catalog_answers.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/project/catalog_projects.hpp"
#include "corv/project/catalog_trash.hpp"
#include "corv/project/shortcut_bindings.hpp"
#include "corv/project/studio_presets.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

using Answer = std::expected<json::Value, std::string>;
using Text = Arg<std::string>;
using OptText = OptArg<std::string>;
using Count = OptArg<std::uint32_t>;
using Items = Arg<json::Value::Array>;

// Wraps object members as a json::Value to shorten the answer builders.
json::Value object(json::Value::Object members) { return json::Value(std::move(members)); }

// An absent number becomes a default json::Value instead of a number, so callers can tell "none"
// from 0.
json::Value optional_number(std::optional<std::uint32_t> n) { return n ? json::Value::from_u64(*n) : json::Value(); }

// Runs an operation that gives nothing, then answers the snapshot.
template <class Result>
[[nodiscard]] Answer then_snapshot(const Catalog& catalog, Result&& done) {
  // The operation's success value is thrown away; only its error is kept, so any expected type
  // works.
  if (!done) return std::unexpected(std::forward<Result>(done).error());
  return catalog_snapshot(catalog);
}

// Answers the whole shortcut list after a change or a reset.
json::Value shortcuts_answer(const Catalog& catalog) { return object({{"shortcuts", json::to_value(catalog.shortcuts)}}); }

// ---------------------------------------------------------------- library

[[nodiscard]] Answer save_action(Catalog& catalog) { return catalog_snapshot(catalog); }

// Answers the new id with every folder, while add_project_folder answers a full snapshot for the
// same operation.
[[nodiscard]] Answer add_folder_action(Catalog& catalog, const std::string& name, const std::string& project_id) {
  auto id = CORV_TRY(add_library_folder(catalog, name, project_id));
  return object({{"id", json::Value(id)}, {"folders", json::to_value(catalog.folders)}});
}

[[nodiscard]] Answer add_project_folder_action(Catalog& catalog, const std::string& name, const std::string& project_id) {
  return then_snapshot(catalog, add_library_folder(catalog, name, project_id));
}

[[nodiscard]] Answer add_category_action(Catalog& catalog, const std::string& name) {
  auto id = CORV_TRY(create_library_category(catalog, name));
  return object({{"id", json::Value(id)}, {"categories", json::to_value(catalog.categories)}});
}

// Only the new category's id is returned, not the category list.
[[nodiscard]] Answer add_project_category_action(Catalog& catalog, const std::string& project_id,
                                                 const std::string& name) {
  auto id = CORV_TRY(create_project_category(catalog, project_id, name));
  return object({{"id", json::Value(id)}});
}

// Tagging, renaming and assigning each change a take and answer the full snapshot.
[[nodiscard]] Answer add_tag_action(Catalog& catalog, const std::string& path, const std::string& tag) {
  return then_snapshot(catalog, add_take_tag(catalog, path, tag));
}

[[nodiscard]] Answer rename_take_action(Catalog& catalog, const std::string& path, const std::string& title) {
  return then_snapshot(catalog, set_take_title(catalog, path, title));
}

[[nodiscard]] Answer assign_action(Catalog& catalog, const std::string& path, const std::string& project_id) {
  return then_snapshot(catalog, assign_take_project(catalog, path, project_id));
}

[[nodiscard]] Answer file_take_action(Catalog& catalog, const std::string& path, std::optional<std::string> folder_id,
                                      std::optional<std::string> category_id,
                                      const std::optional<json::Value::Array>& tags,
                                      std::optional<std::string> thumbnail) {
  // Tags are converted only when given, so absent tags stay nullopt and are not turned into an
  // empty list.
  TakeFiling filing{std::move(folder_id), std::move(category_id),
                    tags ? std::optional(json::string_items(*tags)) : std::nullopt, std::move(thumbnail)};
  return then_snapshot(catalog, file_take_in_library(catalog, path, filing));
}

// ---------------------------------------------------------------- Trash and recovery

[[nodiscard]] Answer trash_answer(const Catalog& catalog, std::expected<std::string, std::string> trashed) {
  // The trash operation's id is answered with the trash list as it stands after the change.
  auto id = CORV_TRY(std::move(trashed));
  return object({{"id", json::Value(id)}, {"trash", json::to_value(catalog.trash)}});
}

[[nodiscard]] Answer trash_take_action(Catalog& catalog, const std::string& path) {
  return trash_answer(catalog, trash_take(catalog, path));
}

[[nodiscard]] Answer trash_project_action(Catalog& catalog, const std::string& id) {
  return trash_answer(catalog, trash_project(catalog, id));
}

// The restored item is described by restored_item_value next to the trash that remains.
[[nodiscard]] Answer restore_action(Catalog& catalog, const std::string& id) {
  auto restored = CORV_TRY(restore_from_trash(catalog, id));
  return object({{"restored", restored_item_value(restored)}, {"trash", json::to_value(catalog.trash)}});
}

// The confirm flag goes straight to empty_trash, and the answer counts what was removed.
[[nodiscard]] Answer empty_trash_action(Catalog& catalog, bool confirm) {
  auto removed = CORV_TRY(empty_trash(catalog, confirm));
  return object({{"removed", json::Value::from_u64(removed)}, {"trash", json::to_value(catalog.trash)}});
}

json::Value recovery_answer(const Catalog& catalog) { return object({{"recovery", json::to_value(catalog.recovery)}}); }

// Records a recovery offer for a kind and path and answers its id with the updated list.
[[nodiscard]] Answer note_recovery_action(Catalog& catalog, const std::string& kind, const std::string& path) {
  auto id = CORV_TRY(note_recovery(catalog, kind, path));
  return object({{"id", json::Value(id)}, {"recovery", json::to_value(catalog.recovery)}});
}

// Dropping offers for a path cannot fail here, so this action always answers the recovery list.
[[nodiscard]] Answer finish_recovery_action(Catalog& catalog, const std::string& path) {
  drop_recovery_offers_for_path(catalog, path);
  return recovery_answer(catalog);
}

// Accepting and dismissing both take the offer out of the list; only accepting sends the offer
// back.
[[nodiscard]] Answer accept_recovery_action(Catalog& catalog, const std::string& id) {
  auto offer = CORV_TRY(take_recovery_offer(catalog, id));
  return object({{"offer", json::to_value(offer)}, {"recovery", json::to_value(catalog.recovery)}});
}

[[nodiscard]] Answer dismiss_recovery_action(Catalog& catalog, const std::string& id) {
  CORV_TRY(take_recovery_offer(catalog, id));
  return recovery_answer(catalog);
}

// ---------------------------------------------------------------- projects

[[nodiscard]] Answer create_project_action(Catalog& catalog, const std::string& name) {
  // Project actions answer project_summaries, not the raw project list.
  auto id = CORV_TRY(create_named_project(catalog, name));
  return object({{"id", json::Value(id)}, {"projects", json::to_value(project_summaries(catalog))}});
}

[[nodiscard]] Answer rename_project_action(Catalog& catalog, const std::string& id, const std::string& name) {
  CORV_TRY(rename_project(catalog, id, name));
  return object({{"projects", json::to_value(project_summaries(catalog))}});
}

// A missing or empty id closes the current project. An unknown id is refused and leaves
// current_project unchanged.
[[nodiscard]] Answer open_project_action(Catalog& catalog, const std::optional<std::string>& id) {
  if (!id || id->empty()) {
    catalog.current_project.clear();
    return catalog_snapshot(catalog);
  }
  if (!catalog_has_project(catalog, *id)) return std::unexpected("that project is not in the list");
  catalog.current_project = *id;
  return catalog_snapshot(catalog);
}

// Answers only the footer that pick_brand returns for the chosen kit.
[[nodiscard]] Answer pick_brand_action(Catalog& catalog, const std::string& project_id, const std::string& kit_id) {
  auto footer = CORV_TRY(pick_brand(catalog, project_id, kit_id));
  return object({{"footer", json::Value(footer)}});
}

// The kit is parsed from the payload first, so a shape error is reported as JSON error text before
// save_brand runs.
[[nodiscard]] Answer save_brand_action(Catalog& catalog, const json::Value& given) {
  auto kit = json::from_value<BrandKit>(given);
  if (!kit) return std::unexpected(kit.error().text());
  CORV_TRY(save_brand(catalog, *kit));
  return object({{"kits", json::to_value(catalog.kits)}});
}

[[nodiscard]] Answer set_mix_action(Catalog& catalog, std::optional<double> mic, bool mic_mute,
                                    std::optional<double> system, bool system_mute, std::optional<double> camera,
                                    bool camera_mute, const std::string& project_id) {
  // Absent levels default to 1.0, while each mute flag is required by its Arg<bool> row.
  AudioMix asked{mic.value_or(1.0), mic_mute, system.value_or(1.0), system_mute, camera.value_or(1.0), camera_mute};
  auto mix = CORV_TRY(set_mix(catalog, project_id, asked));
  // mix_levels turns the stored mix into the three gains answered next to it.
  auto [mic_gain, system_gain, camera_gain] = mix_levels(mix);
  return object({{"mix", json::to_value(mix)},
                 {"gain", object({{"mic", json::Value::from_f64(mic_gain)},
                                  {"system", json::Value::from_f64(system_gain)},
                                  {"camera", json::Value::from_f64(camera_gain)}})}});
}

// The indexes pair holds the primary and the first secondary, each null when absent. For example,
// no primary and secondaries [3, 5] give [null, 3].
[[nodiscard]] Answer set_roles_action(Catalog& catalog, std::optional<std::uint32_t> primary,
                                      const json::Value::Array& secondaries, const std::string& project_id,
                                      const std::string& program) {
  auto roles = CORV_TRY(set_roles(catalog, project_id, primary, json::id_items(secondaries), program));
  std::optional<std::uint32_t> first_secondary;
  if (!roles.secondaries.empty()) first_secondary = roles.secondaries.front();
  return object(
      {{"roles", json::to_value(roles)},
       {"tracks", json::to_value(camera_role_tracks(roles))},
       {"indexes", json::Value(json::Value::Array{optional_number(roles.primary), optional_number(first_secondary)})}});
}

// The align, font and colour checks run before the project is touched, so a bad look value is
// reported even when the project id is also wrong.
[[nodiscard]] Answer set_prompter_action(Catalog& catalog, const std::string& project_id, const std::string& text,
                                         std::optional<std::uint32_t> speed, const std::optional<std::string>& align_given,
                                         const std::optional<std::string>& font_given,
                                         const std::optional<std::string>& color_given,
                                         std::optional<std::uint32_t> font_size, std::optional<std::uint32_t> margin,
                                         std::optional<bool> mirror, std::optional<bool> paused) {
  // The look rules are reported before the speed and the project.
  auto checked = [](const std::optional<std::string>& given,
                    auto check) -> std::expected<std::optional<std::string>, std::string> {
    // An absent look value stays absent, and only a given one is checked and replaced by its
    // checked form.
    if (!given) return std::optional<std::string>{};
    auto form = CORV_TRY(check(*given));
    return std::optional<std::string>{std::move(form)};
  };
  auto align = CORV_TRY(checked(align_given, check_prompter_align));
  auto font = CORV_TRY(checked(font_given, check_prompter_font));
  auto color = CORV_TRY(checked(color_given, check_prompter_color));

  // An absent speed becomes 140 before the text and speed are stored.
  auto script = CORV_TRY(set_prompter_text_and_speed(catalog, project_id, text, speed.value_or(140)));
  // Font size is clamped to 12..160, so 200 becomes 160 and 4 becomes 12. The margin below is only
  // capped, at 240.
  if (font_size) script.font_size = std::clamp<std::uint32_t>(*font_size, 12, 160);
  if (align) script.align = *align;
  if (font) script.font = *font;
  if (color) script.color = *color;
  if (margin) script.margin = std::min<std::uint32_t>(*margin, 240);
  if (mirror) script.mirror = *mirror;
  if (paused) script.paused = *paused;

  // The adjusted script is written back to the project after all look changes. Without this, the
  // clamped size and other look values would stay only in the answer.
  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  project->prompter = script;
  return object({{"prompter", json::to_value(script)}});
}

// Answers only the paused flag after the toggle.
[[nodiscard]] Answer toggle_prompter_action(Catalog& catalog) {
  auto paused = CORV_TRY(toggle_prompter(catalog));
  return object({{"paused", json::Value(paused)}});
}

// ---------------------------------------------------------------- studio settings

[[nodiscard]] Answer settings_set_action(Catalog& catalog, const std::optional<std::string>& folder,
                                         const std::optional<std::string>& camera_default) {
  // Absent settings are handed on as nullopt, and the answer is the whole settings object.
  set_studio_settings(catalog, folder, camera_default);
  return object({{"settings", json::to_value(catalog.settings)}});
}

// Shared by both display actions so their answers use the same bubbleDisplay and displays keys.
json::Value::Object display_members(const DisplaySelection& chosen) {
  return {{"bubbleDisplay", optional_number(chosen.bubble)}, {"displays", json::to_value(chosen.displays)}};
}

[[nodiscard]] Answer set_displays_action(Catalog& catalog, std::optional<std::uint32_t> bubble,
                                         const json::Value::Array& displays) {
  auto chosen = apply_display_selection(catalog, bubble, json::id_items(displays));
  return object(display_members(chosen));
}

// Applies the selection as set_displays does, then copies the displays into the active preset if
// one matches active_preset. When none matches, only the selection changes.
[[nodiscard]] Answer set_preset_displays_action(Catalog& catalog, std::optional<std::uint32_t> bubble,
                                                const json::Value::Array& displays) {
  auto chosen = apply_display_selection(catalog, bubble, json::id_items(displays));
  auto active = std::ranges::find(catalog.presets, catalog.active_preset, &StudioPreset::id);
  if (active != catalog.presets.end()) active->displays = chosen.displays;
  auto members = display_members(chosen);
  // emplace keeps any existing key, and display_members never has these two keys, so both are
  // added.
  members.emplace("presets", json::to_value(catalog.presets));
  members.emplace("activePreset", json::Value(catalog.active_preset));
  return object(std::move(members));
}

// A refused binding leaves the answer unsent and returns the binding error.
[[nodiscard]] Answer set_shortcut_action(Catalog& catalog, const std::string& action, const std::string& keys) {
  CORV_TRY(bind_shortcut_key(catalog.shortcuts, action, keys));
  return shortcuts_answer(catalog);
}

[[nodiscard]] Answer reset_shortcuts_action(Catalog& catalog) {
  restore_default_shortcuts(catalog.shortcuts);
  return shortcuts_answer(catalog);
}

// ---------------------------------------------------------------- presets

[[nodiscard]] Answer preset_answer(const Catalog& catalog, std::expected<StudioPreset, std::string> stored) {
  // A stored or activated preset is answered through studio_preset_answer with the catalog for
  // context.
  auto preset = CORV_TRY(std::move(stored));
  return studio_preset_answer(preset, catalog);
}

}  // namespace

// These four preset handlers sit outside the anonymous namespace, so they have external linkage.
Answer save_studio_preset_action(Catalog& catalog, const json::Value& payload) {
  return preset_answer(catalog, store_studio_preset(catalog, payload));
}

Answer load_studio_preset_action(Catalog& catalog, const std::string& id) {
  return preset_answer(catalog, activate_studio_preset(catalog, id));
}

Answer rename_studio_preset_action(Catalog& catalog, const std::string& id, const std::string& name) {
  return preset_answer(catalog, rename_stored_preset(catalog, id, name));
}

// Deleting answers the remaining presets and the active preset id, which may have changed.
Answer delete_studio_preset_action(Catalog& catalog, const std::string& id) {
  CORV_TRY(remove_studio_preset(catalog, id));
  return object({{"presets", json::to_value(catalog.presets)}, {"activePreset", json::Value(catalog.active_preset)}});
}

namespace {

// ---------------------------------------------------------------- captions

[[nodiscard]] Answer captions_style_action(Catalog& catalog, const std::string& path,
                                           const std::optional<std::string>& font,
                                           const std::optional<std::string>& color,
                                           const std::optional<std::string>& background,
                                           const std::optional<std::string>& position,
                                           std::optional<std::uint32_t> size) {
  // Only the fields given change. The size is stored as given, and caption_burn_filter raises
  // sizes below 8 only when burning.
  auto& document = caption_document_entry(catalog.captions, path);
  if (font) document.style.font = *font;
  if (color) document.style.color = *color;
  if (background) document.style.background = *background;
  if (position) document.style.position = *position;
  if (size) document.style.size = *size;
  return object({{"captions", json::to_value(document)}});
}

using Table = ActionTable<Catalog, Answer>;

// Each row names an action, its handler and one argument spec per handler parameter, in the same
// order. Text and Arg require a member, OptArg may be absent, and WholePayload passes the payload
// itself.
Table make_table() {
  Table t;
  t.row("save", save_action)
      .row("add_folder", add_folder_action, Text{"name"}, Text{"projectId"})
      .row("add_project_folder", add_project_folder_action, Text{"name"}, Text{"projectId"})
      .row("add_category", add_category_action, Text{"name"})
      .row("add_project_category", add_project_category_action, Text{"projectId"}, Text{"name"})
      .row("add_tag", add_tag_action, Text{"path"}, Text{"tag"})
      .row("rename_take", rename_take_action, Text{"path"}, Text{"title"})
      .row("assign", assign_action, Text{"path"}, Text{"projectId"})
      .row("file_take", file_take_action, Text{"path"}, OptText{"folderId"}, OptText{"categoryId"},
           OptArg<json::Value::Array>{"tags"}, OptText{"thumbnail"})
      .row("trash_take", trash_take_action, Text{"path"})
      .row("trash_project", trash_project_action, Text{"id"})
      .row("restore", restore_action, Text{"id"})
      .row("empty_trash", empty_trash_action, Arg<bool>{"confirm"})
      .row("note_recovery", note_recovery_action, Text{"kind"}, Text{"path"})
      .row("finish_recovery", finish_recovery_action, Text{"path"})
      .row("accept_recovery", accept_recovery_action, Text{"id"})
      .row("dismiss_recovery", dismiss_recovery_action, Text{"id"})
      .row("create_project", create_project_action, Text{"name"})
      .row("rename_project", rename_project_action, Text{"id"}, Text{"name"})
      .row("open_project", open_project_action, OptText{"id"})
      .row("pick_brand", pick_brand_action, Text{"projectId"}, Text{"kitId"})
      .row("save_brand", save_brand_action, Arg<json::Value>{"kit"})
      .row("set_mix", set_mix_action, OptArg<double>{"mic"}, Arg<bool>{"micMute"}, OptArg<double>{"system"},
           Arg<bool>{"systemMute"}, OptArg<double>{"camera"}, Arg<bool>{"cameraMute"}, Text{"projectId"})
      .row("set_roles", set_roles_action, Count{"primary"}, Items{"secondaries"}, Text{"projectId"}, Text{"program"})
      .row("set_prompter", set_prompter_action, Text{"projectId"}, Text{"text"}, Count{"speed"}, OptText{"align"},
           OptText{"font"}, OptText{"color"}, Count{"fontSize"}, Count{"margin"}, OptArg<bool>{"mirror"},
           OptArg<bool>{"paused"})
      .row("toggle_prompter", toggle_prompter_action)
      .row("settings_set", settings_set_action, OptText{"folder"}, OptText{"cameraDefault"})
      .row("set_displays", set_displays_action, Count{"bubble"}, Items{"displays"})
      .row("set_preset_displays", set_preset_displays_action, Count{"bubble"}, Items{"displays"})
      .row("set_shortcut", set_shortcut_action, Text{"action"}, Text{"keys"})
      .row("reset_shortcuts", reset_shortcuts_action)
      .row("save_studio_preset", save_studio_preset_action, WholePayload{})
      .row("load_studio_preset", load_studio_preset_action, Text{"id"})
      .row("rename_studio_preset", rename_studio_preset_action, Text{"id"}, Text{"name"})
      .row("delete_studio_preset", delete_studio_preset_action, Text{"id"})
      .row("captions_style", captions_style_action, Text{"path"}, OptText{"font"}, OptText{"color"},
           OptText{"background"}, OptText{"position"}, Count{"size"});
  // Adding an action means adding a handler and a row; dispatch needs no other change.
  return t;
}

// The table is built once, on first use, as a function-local static whose initialisation C++
// guarantees to run only once.
const Table& table() {
  static const Table t = make_table();
  return t;
}

}  // namespace

std::expected<json::Value, std::string> studio_catalog_action_dispatch(Catalog& catalog, std::string_view action,
                                                                       const json::Value& payload) {
  // An unknown name is refused with the name quoted by text::quoted_input, and the catalog is left
  // untouched.
  if (const auto* row = table().find(action)) return row->run(catalog, payload);
  return std::unexpected(fmt::format("unknown studio action: {}", text::quoted_input(action)));
}

}  // namespace corv::project
