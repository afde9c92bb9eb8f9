#pragma once
// The records the studio catalog keeps: library rows, folders, Trash entries,
// recovery offers, projects, the studio settings, the shortcut bindings and
// the caption documents of takes. Readers check kinds only; the catalog
// actions keep the relations between records.

#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/brand_kit.hpp"
#include "corv/project/catalog_looks.hpp"
#include "corv/project/categories.hpp"
#include "corv/project/timeline.hpp"
#include "corv/project/transcript.hpp"

namespace corv::project {

// One take of the library, found by its path.
struct LibraryRow {
  std::string path;
  std::string scene;
  std::uint64_t created_unix_ms = 0;  // 0: added by an action without a known time
  std::string thumbnail;
  std::string folder_id;
  std::string category_id;
  std::vector<std::string> tags;
  std::string project_id;
  std::string title;
  bool trashed = false;

  friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};

constexpr auto describe(std::type_identity<LibraryRow>) {
  using namespace corv::json;
  using R = LibraryRow;
  return record<R>("LibraryRow", required("path", &R::path), required("scene", &R::scene),
                   required("created_unix_ms", &R::created_unix_ms), field("thumbnail", &R::thumbnail),
                   field("folder_id", &R::folder_id), field("category_id", &R::category_id), field("tags", &R::tags),
                   field("project_id", &R::project_id), field("title", &R::title), field("trashed", &R::trashed));
}

struct LibraryFolder {
  std::string id;
  std::string name;
  std::string project_id;  // empty: a folder of the whole library

  friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
};

constexpr auto describe(std::type_identity<LibraryFolder>) {
  using namespace corv::json;
  return record<LibraryFolder>("LibraryFolder", required("id", &LibraryFolder::id),
                               required("name", &LibraryFolder::name),
                               field("project_id", &LibraryFolder::project_id));
}

[[nodiscard]] inline std::string default_brand_kit_id() { return "corvanta"; }

struct NamedProject {
  std::string id;
  std::string name;
  std::vector<std::string> folders;  // folder names, not ids
  std::vector<Category> categories;
  std::vector<std::string> tags;
  std::string brand_kit_id = default_brand_kit_id();
  AudioMix mix;
  CameraRoles roles;
  PrompterScript prompter;
  std::string thumbnail;

  friend bool operator==(const NamedProject&, const NamedProject&) = default;
};

constexpr auto describe(std::type_identity<NamedProject>) {
  using namespace corv::json;
  using P = NamedProject;
  return record<P>("NamedProject", required("id", &P::id), required("name", &P::name), field("folders", &P::folders),
                   field("categories", &P::categories), field("tags", &P::tags),
                   field("brand_kit_id", &P::brand_kit_id), field("mix", &P::mix), field("roles", &P::roles),
                   field("prompter", &P::prompter), field("thumbnail", &P::thumbnail));
}

// One item in Trash: a take (with its row as it stood), a project (whole), or
// a clip (only ever from a hand-edited file).
struct TrashEntry {
  std::string id;
  std::string kind;  // "take", "project" or "clip"; any text reads
  std::string path;
  std::optional<NamedProject> project;
  std::optional<LibraryRow> row;
  std::optional<TimelineClip> clip;

  friend bool operator==(const TrashEntry&, const TrashEntry&) = default;
};

constexpr auto describe(std::type_identity<TrashEntry>) {
  using namespace corv::json;
  using E = TrashEntry;
  return record<E>("TrashEntry", required("id", &E::id), required("kind", &E::kind), field("path", &E::path),
                   field("project", &E::project), field("row", &E::row), field("clip", &E::clip));
}

// A recording or an edit that was under way and can be picked up again.
struct RecoveryOffer {
  std::string id;
  std::string kind;  // "recording" or "edit"; any text reads
  std::string path;

  friend bool operator==(const RecoveryOffer&, const RecoveryOffer&) = default;
};

constexpr auto describe(std::type_identity<RecoveryOffer>) {
  using namespace corv::json;
  return record<RecoveryOffer>("RecoveryOffer", required("id", &RecoveryOffer::id),
                               required("kind", &RecoveryOffer::kind), required("path", &RecoveryOffer::path));
}

struct StudioSettings {
  std::string recording_folder;
  std::string camera_default;
  std::vector<std::uint32_t> displays;
  std::optional<std::uint32_t> bubble_display;

  friend bool operator==(const StudioSettings&, const StudioSettings&) = default;
};

constexpr auto describe(std::type_identity<StudioSettings>) {
  using namespace corv::json;
  using S = StudioSettings;
  return record<S>("StudioSettings", field("recording_folder", &S::recording_folder),
                   field("camera_default", &S::camera_default), field("displays", &S::displays),
                   field("bubble_display", &S::bubble_display));
}

// Shortcut action name to key text, sorted by action name.
struct ShortcutMap {
  std::map<std::string, std::string> bindings;

  friend bool operator==(const ShortcutMap&, const ShortcutMap&) = default;
};

constexpr auto describe(std::type_identity<ShortcutMap>) {
  using namespace corv::json;
  return record<ShortcutMap>("ShortcutMap", required("bindings", &ShortcutMap::bindings));
}

struct CaptionStyle {
  std::string font = "Geist";
  std::uint32_t size = 32;
  std::string color = "#FFFFFF";
  std::string background = "#111111";
  std::string position = "bottom";  // "top", "middle" or "center"; anything else is the bottom

  friend bool operator==(const CaptionStyle&, const CaptionStyle&) = default;
};

constexpr auto describe(std::type_identity<CaptionStyle>) {
  using namespace corv::json;
  using S = CaptionStyle;
  return record<S>("CaptionStyle", field("font", &S::font), field("size", &S::size), field("color", &S::color),
                   field("background", &S::background), field("position", &S::position));
}

[[nodiscard]] inline CaptionStyle default_caption_style() { return {}; }

struct CaptionDocument {
  TranscriptStatus status;
  CaptionStyle style;

  friend bool operator==(const CaptionDocument&, const CaptionDocument&) = default;
};

constexpr auto describe(std::type_identity<CaptionDocument>) {
  using namespace corv::json;
  return record<CaptionDocument>("CaptionDocument", required("status", &CaptionDocument::status),
                                 field("style", &CaptionDocument::style));
}

// The take's caption document, first inserting the document of a take that no
// transcriber has worked on when it has none.
CaptionDocument& caption_document_entry(std::map<std::string, CaptionDocument>& captions, const std::string& path);

// Sets cue `index` to the trimmed text and the times and marks the captions
// ready. Refuses a cue that ends before it starts, and an index past the cues.
[[nodiscard]] std::expected<void, std::string> edit_caption_cue(CaptionDocument& document, std::uint64_t index,
                                                                std::string_view text, std::uint64_t start_ms,
                                                                std::uint64_t end_ms);

// One project as the answers list it; never stored.
struct ProjectSummary {
  std::string id;
  std::string name;
  std::uint64_t recordings = 0;  // takes outside Trash
  std::string thumbnail;

  friend bool operator==(const ProjectSummary&, const ProjectSummary&) = default;
};

constexpr auto describe(std::type_identity<ProjectSummary>) {
  using namespace corv::json;
  using S = ProjectSummary;
  return record<S>("ProjectSummary", required("id", &S::id), required("name", &S::name),
                   required("recordings", &S::recordings), required("thumbnail", &S::thumbnail));
}

// What `restore` hands back: {kind, path} for a take, {kind, id} for a
// project, {kind, path, clip} for a clip.
struct RestoredItem {
  std::string kind;
  std::string path;
  std::string id;
  std::optional<TimelineClip> clip;

  friend bool operator==(const RestoredItem&, const RestoredItem&) = default;
};

[[nodiscard]] json::Value restored_item_value(const RestoredItem& item);

}  // namespace corv::project

// Compiled once, in catalog_records.cpp.
CORV_JSON_EXTERN(corv::project::LibraryRow);
CORV_JSON_EXTERN(corv::project::LibraryFolder);
CORV_JSON_EXTERN(corv::project::NamedProject);
CORV_JSON_EXTERN(corv::project::TrashEntry);
CORV_JSON_EXTERN(corv::project::RecoveryOffer);
CORV_JSON_EXTERN(corv::project::StudioSettings);
CORV_JSON_EXTERN(corv::project::ShortcutMap);
CORV_JSON_EXTERN(corv::project::CaptionStyle);
CORV_JSON_EXTERN(corv::project::CaptionDocument);
CORV_JSON_EXTERN(corv::project::ProjectSummary);
