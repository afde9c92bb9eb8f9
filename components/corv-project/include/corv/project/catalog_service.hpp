#pragma once
// The one entry to the studio catalog, for the page and for the rest of the
// studio: a library folder, a request name and a payload. Reads run without
// the lock; every other request runs the changing cycle around the action
// dispatcher. Nothing is kept between requests.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/action_table.hpp"
#include "corv/base/json.hpp"
#include "corv/project/captions.hpp"
#include "corv/project/catalog.hpp"
#include "corv/project/transcription.hpp"

namespace corv::project {

// The outside programs the caption work reaches: where "captions_generate"
// looks for a transcriber, and what makes the captioned copy of
// "captions_export" with "burn" (without one, burning is reported as not
// possible).
struct CaptionTools {
  TranscriberSetup transcribers;
  CaptionBurner burner;
};

// `payload` is a JSON object (anything else reads as one without members).
[[nodiscard]] std::expected<json::Value, std::string> catalog_service_dispatch(const std::filesystem::path& folder,
                                                                               std::string_view action,
                                                                               const json::Value& payload,
                                                                               const CaptionTools& tools = {});

// Where the request runs: the caption work that reaches a transcriber or
// ffmpeg ("captions_generate", "captions_export") on the blocking pool, so it
// holds up no later command; everything else on the serial command thread.
[[nodiscard]] ActionLane catalog_action_lane(std::string_view action);

// Catalog changes the rest of the studio makes, each in one changing cycle
// of the catalog store. A recovery offer for a take being recorded or
// reviewed; dropping the take's offers once it is saved or stopped; filing a
// new take under a project; pausing or resuming the open project's prompter
// (the new paused flag).
[[nodiscard]] std::expected<void, std::string> note_take_recovery(const std::filesystem::path& folder,
                                                                  std::string_view kind, std::string_view path);
[[nodiscard]] std::expected<void, std::string> finish_take_recovery(const std::filesystem::path& folder,
                                                                    std::string_view path);
[[nodiscard]] std::expected<void, std::string> assign_take_to_project(const std::filesystem::path& folder,
                                                                      std::string_view path,
                                                                      std::string_view project_id);
[[nodiscard]] std::expected<bool, std::string> toggle_catalog_prompter(const std::filesystem::path& folder);

// The studio presets kept in the catalog, each answering the page's preset
// answer: storing the settings a preset payload holds, making a preset the
// active one, renaming it; removing one answers {"presets", "activePreset"}.
[[nodiscard]] std::expected<json::Value, std::string> store_catalog_preset(const std::filesystem::path& folder,
                                                                           const json::Value& payload);
[[nodiscard]] std::expected<json::Value, std::string> activate_catalog_preset(const std::filesystem::path& folder,
                                                                              std::string_view id);
[[nodiscard]] std::expected<json::Value, std::string> rename_catalog_preset(const std::filesystem::path& folder,
                                                                            std::string_view id, std::string_view name);
[[nodiscard]] std::expected<json::Value, std::string> delete_catalog_preset(const std::filesystem::path& folder,
                                                                            std::string_view id);

// The rows of the library view: not trashed, not discarded, in the folder,
// category and tag when given, and matching the query (trimmed, any case) in
// the title or, failing that, the caption text. Catalog order.
[[nodiscard]] std::vector<LibraryRow> filter_library_rows(const Catalog& catalog, std::string_view folder_id,
                                                          std::string_view category_id, std::string_view tag,
                                                          std::string_view query);

// The take's caption cues joined by single spaces; empty without captions.
[[nodiscard]] std::string take_caption_text(const Catalog& catalog, const std::string& path);

// Puts a new caption transcript into the take's timeline sidecar, made for the
// take alone when it has none or it cannot be read, and into its editor
// document and undo steps. A transcript without cues changes nothing;
// failures are not reported.
void sync_take_captions(const std::string& take_path, const TranscriptStatus& transcript);

// The key stored for a shortcut action when it is not blank; none otherwise,
// also when the catalog cannot be read (the caller then uses the default).
[[nodiscard]] std::optional<std::string> stored_shortcut_binding(const std::filesystem::path& folder,
                                                                 std::string_view action);

}  // namespace corv::project
