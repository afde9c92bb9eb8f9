/*
 * Edits named projects, brand kits and studio settings in a Catalog, and checks prompter fields
 * before they are stored. The project edits check their input first and only then find the project
 * through find_catalog_project. create_named_project and set_roles also make their project
 * current, and toggle_prompter acts on that current project. The check_prompter functions change
 * nothing and return the value in the form to save. resolve_display_selection works out a display
 * choice, and apply_display_selection stores it in settings.
 */
#include "corv/project/catalog_projects.hpp"

#include <algorithm>
#include <cctype>
#include <fmt/format.h>

#include "corv/base/text.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/base/try.hpp"

namespace corv::project {
namespace {

// The cast to unsigned char keeps isxdigit away from negative char values, for which its behaviour
// is undefined.
bool is_hex(char c) { return std::isxdigit(static_cast<unsigned char>(c)) != 0; }

bool font_char(char c) {
  return std::isalnum(static_cast<unsigned char>(c)) != 0 || c == ' ' || c == ',' || c == '-';
}

}  // namespace

std::expected<std::string, std::string> create_named_project(Catalog& catalog, std::string_view name_in) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a project needs a name");
  auto id = CORV_TRY(next_catalog_id(catalog, "proj"));
  NamedProject project;
  project.id = id;
  project.name = name;
  catalog.projects.push_back(std::move(project));
  // A new project becomes the current one.
  catalog.current_project = id;
  return id;
}

std::expected<void, std::string> rename_project(Catalog& catalog, std::string_view id, std::string_view name_in) {
  auto name = text::trim(name_in);
  if (name.empty()) return std::unexpected("a project needs a name");
  auto project = CORV_TRY(find_catalog_project(catalog, id));
  project->name = name;
  return {};
}

std::expected<std::string, std::string> pick_brand(Catalog& catalog, std::string_view project_id,
                                                   std::string_view kit_id) {
  auto kit = std::ranges::find(catalog.kits, kit_id, &BrandKit::id);
  if (kit == catalog.kits.end()) return std::unexpected("that brand kit is not saved");
  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  project->brand_kit_id = kit->id;
  // The returned text labels the chosen kit for display, for example "Studio brand kit".
  return fmt::format("{} brand kit", kit->name);
}

std::expected<void, std::string> save_brand(Catalog& catalog, const BrandKit& kit) {
  if (text::is_blank(kit.name)) return std::unexpected("a brand kit needs a name");
  if (text::is_blank(kit.id)) return std::unexpected("a brand kit needs an id");
  // A kit with the same id is overwritten whole; any other kit is appended.
  if (auto same = std::ranges::find(catalog.kits, kit.id, &BrandKit::id); same != catalog.kits.end()) *same = kit;
  else catalog.kits.push_back(kit);
  return {};
}

std::expected<CameraRoles, std::string> set_roles(Catalog& catalog, std::string_view project_id,
                                                  std::optional<std::uint32_t> primary,
                                                  std::vector<std::uint32_t> secondaries, std::string_view program_in) {
  // Normalises the program name: " Side-By-Side " becomes "side_by_side". An empty name or
  // "picture_in_picture" becomes "pip".
  std::string program = text::ascii_lowercase(text::trim(program_in));
  std::ranges::replace(program, '-', '_');
  std::ranges::replace(program, ' ', '_');
  if (program.empty() || program == "picture_in_picture") program = "pip";
  if (program != "pip" && program != "side_by_side" && program != "cut")
    return std::unexpected(
        fmt::format("unknown camera program: {}. Use picture in picture, side by side, or cut.",
                    text::quoted_input(program)));

  if (primary && std::ranges::find(secondaries, *primary) != secondaries.end())
    return std::unexpected("the primary camera is not also a secondary");
  if (!primary && !secondaries.empty()) return std::unexpected("choose a primary camera");
  // Compares each secondary with the ones before it, so [2, 3, 2] fails on the third entry. An
  // empty list with no primary passes.
  for (auto it = secondaries.begin(); it != secondaries.end(); ++it)
    if (std::find(secondaries.begin(), it, *it) != it) return std::unexpected("a secondary camera is listed twice");

  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  project->roles = CameraRoles{primary, std::move(secondaries), std::move(program)};
  // Editing a project's roles also makes that project current.
  catalog.current_project = project->id;
  return project->roles;
}

std::expected<AudioMix, std::string> set_mix(Catalog& catalog, std::string_view project_id, const AudioMix& mix) {
  const std::pair<double, std::string_view> levels[] = {
      {mix.mic, "microphone"}, {mix.system, "system"}, {mix.camera, "camera"}};
  for (const auto& [level, source] : levels)
    if (!(level >= 0.0 && level <= 1.0)) return std::unexpected(fmt::format("{} level must be from 0 to 1", source));
  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  project->mix = mix;
  return mix;
}

std::expected<PrompterScript, std::string> set_prompter_text_and_speed(Catalog& catalog, std::string_view project_id,
                                                                       std::string_view text, std::uint32_t speed) {
  if (speed == 0) return std::unexpected("the prompter speed must be at least 1 word per minute");
  auto project = CORV_TRY(find_catalog_project(catalog, project_id));
  // Starts from the stored script so that alignment, font, color and pause state survive. The font
  // size is raised to at least 12, and capture exclusion is always switched back on.
  PrompterScript script = project->prompter;
  script.text = text;
  script.speed = speed;
  script.font_size = std::max<std::uint32_t>(script.font_size, 12);
  script.excluded_from_capture = true;
  project->prompter = script;
  return script;
}

std::expected<std::string, std::string> check_prompter_align(std::string_view text) {
  auto align = text::ascii_lowercase(text::trim(text));
  if (align == "left" || align == "right") return align;
  // British and "middle" spellings all come back as "center".
  if (align == "center" || align == "centre" || align == "middle") return std::string("center");
  return std::unexpected("prompter alignment is left, center, or right");
}

std::expected<std::string, std::string> check_prompter_font(std::string_view text) {
  auto font = text::trim(text);
  // Empty or "system" (any case) gives the empty text. A family name given in any case comes back
  // in lowercase. Any other name of up to 64 allowed characters is kept as typed.
  if (font.empty() || text::eq_ignore_ascii_case(font, "system")) return std::string();
  for (std::string_view family : {"serif", "sans", "mono"})
    if (text::eq_ignore_ascii_case(font, family)) return std::string(family);
  if (font.size() > 64 || !std::ranges::all_of(font, font_char))
    return std::unexpected("prompter font uses letters, numbers, spaces, commas, or a hyphen");
  return std::string(font);
}

std::expected<std::string, std::string> check_prompter_color(std::string_view text) {
  auto color = text::trim(text);
  // Only one leading '#' is removed, so "##fff" fails the hex check.
  if (color.starts_with('#')) color.remove_prefix(1);
  if ((color.size() != 3 && color.size() != 6) || !std::ranges::all_of(color, is_hex))
    return std::unexpected("prompter color is a hex color such as #ffffff");
  std::string out = "#";
  // Lowercases and doubles each digit of a short color: "#ABC" becomes "#aabbcc", while six digits
  // are only lowercased.
  for (char c : text::ascii_lowercase(color)) out.append(color.size() == 3 ? 2 : 1, c);
  return out;
}

std::expected<bool, std::string> toggle_prompter(Catalog& catalog) {
  auto* project = catalog_project(catalog, catalog.current_project);
  // Fails when no project is current or the current id is not found. Otherwise it flips the pause
  // flag and returns the new value.
  if (!project || catalog.current_project.empty()) return std::unexpected("that project is not in the list");
  project->prompter.paused = !project->prompter.paused;
  return project->prompter.paused;
}

void set_studio_settings(Catalog& catalog, const std::optional<std::string>& folder,
                         const std::optional<std::string>& camera_default) {
  // An absent or blank value leaves the stored setting as it was, so these settings cannot be
  // cleared here.
  if (folder && !text::is_blank(*folder)) catalog.settings.recording_folder = *folder;
  if (camera_default && !text::is_blank(*camera_default)) catalog.settings.camera_default = *camera_default;
}

DisplaySelection resolve_display_selection(std::optional<std::uint32_t> bubble,
                                           const std::vector<std::uint32_t>& displays) {
  DisplaySelection out;
  // Drops id 0 and repeats, keeping the first-seen order.
  for (auto id : displays)
    if (id != 0 && std::ranges::find(out.displays, id) == out.displays.end()) out.displays.push_back(id);
  // A bubble of 0 means no bubble. A bubble not among the displays is put at the front. Example:
  // bubble 5 with displays {2, 0, 2, 3} gives displays {5, 2, 3} and bubble 5.
  if (bubble == 0u) bubble.reset();
  if (bubble && std::ranges::find(out.displays, *bubble) == out.displays.end())
    out.displays.insert(out.displays.begin(), *bubble);
  out.bubble = bubble;
  return out;
}

DisplaySelection apply_display_selection(Catalog& catalog, std::optional<std::uint32_t> bubble,
                                         const std::vector<std::uint32_t>& displays) {
  auto chosen = resolve_display_selection(bubble, displays);
  catalog.settings.displays = chosen.displays;
  catalog.settings.bubble_display = chosen.bubble;
  return chosen;
}

}  // namespace corv::project
