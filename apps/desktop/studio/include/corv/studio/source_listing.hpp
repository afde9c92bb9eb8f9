#pragma once
// The capture sources as the studio offers them: the back end's listing with
// the user's names and pins, window pictures, and the rules with which the
// rest of the studio finds a source again (a typed reference, the saved
// preview source, the source a preview shows).

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/capture/backend.hpp"

namespace corv::desktop {

struct CaptureSource {
  std::uint32_t id = 0;
  std::string label;
  std::string kind;  // "display" or "window"
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::optional<std::string> alias;  // the user's name; the key is left out without one
  bool pinned = false;

  bool operator==(const CaptureSource&) const = default;
};

constexpr auto describe(std::type_identity<CaptureSource>) {
  using namespace corv::json;
  using S = CaptureSource;
  return record<S>("CaptureSource", field("id", &S::id), field("label", &S::label), field("kind", &S::kind),
                   field("width", &S::width), field("height", &S::height), omitted_if_none("alias", &S::alias),
                   field("pinned", &S::pinned));
}

struct SourceListing {
  std::vector<CaptureSource> sources;
  std::optional<std::string> auto_label;
  std::optional<std::uint32_t> auto_display_id;

  bool operator==(const SourceListing&) const = default;
};

constexpr auto describe(std::type_identity<SourceListing>) {
  using namespace corv::json;
  using L = SourceListing;
  return record<L>("SourceListing", field("sources", &L::sources), field("auto", &L::auto_label),
                   field("auto_display_id", &L::auto_display_id));
}

// "display" or "window".
std::string_view source_kind_text(const capture::BackendSource& source);
bool is_window_source(const capture::BackendSource& source);

// The back end's sources with the saved names and pins of `home`: pinned
// sources first within their kind, and the automatic choice named after its
// display's saved name. The error is the back end's text.
[[nodiscard]] std::expected<SourceListing, std::string> list_sources(capture::CaptureBackend& backend,
                                                                     const std::filesystem::path& home,
                                                                     bool include_private);

// Within each kind, pinned sources in pin order, then the rest in list
// order; no source moves to a place that held another kind.
void order_sources_by_pins(std::vector<capture::BackendSource>& sources, const std::vector<std::string>& pins);

CaptureSource capture_source_row(const capture::BackendSource& source, const std::filesystem::path& home);

// The back end's window picture as a JPEG data URL, or its error text.
[[nodiscard]] std::expected<std::string, std::string> window_thumbnail(capture::CaptureBackend& backend);

// A source as a typed reference is matched against it.
struct NamedSource {
  std::string kind;
  std::string label;
  std::uint32_t id = 0;

  bool operator==(const NamedSource&) const = default;
};

struct ResolvedSource {
  enum class Kind : std::uint8_t { display, window };
  Kind kind = Kind::display;
  std::uint32_t id = 0;

  bool operator==(const ResolvedSource&) const = default;
};

// A window by its number, a display by "display-id N", its label, or
// "display N"; otherwise the error names the closest sources.
[[nodiscard]] std::expected<ResolvedSource, std::string> resolve_source_reference(
    std::string_view reference, const std::vector<NamedSource>& sources);

// "kind:id" of the saved source when it is listed, else "display:any".
std::string match_saved_source(const std::optional<std::pair<std::string, std::uint32_t>>& saved,
                               const std::vector<std::pair<std::string, std::uint32_t>>& listed);

// The source a preview or a take shows.
struct SourceChoice {
  std::string label;
  std::optional<std::uint32_t> width;   // both present only when both are known
  std::optional<std::uint32_t> height;
  std::optional<std::uint32_t> display_id;

  bool operator==(const SourceChoice&) const = default;
};

std::optional<SourceChoice> pick_capture_source(const capture::BackendListing& listing,
                                                std::optional<std::uint32_t> display,
                                                std::optional<std::uint32_t> window);

bool device_id_listed(bool on, std::uint32_t id, const std::vector<std::uint32_t>& ids);

// The given text trimmed when it is not blank, else the default.
std::string trimmed_or_default(std::string_view fallback, const std::optional<std::string>& text);

// A rectangle of four non-negative whole numbers "x", "y", "width" and
// "height" (each kept to its low 32 bits); none otherwise.
std::optional<capture::NormRect> read_rect_fields(const json::Value& object);

std::vector<std::pair<std::string, std::uint32_t>> source_kind_ids(const std::vector<capture::BackendSource>& sources);
std::vector<std::uint32_t> window_source_ids(const std::vector<capture::BackendSource>& sources);
std::vector<std::uint32_t> display_ids_in_list(const std::vector<capture::BackendSource>& sources);

// The sources whose kind contains "window" and whose trimmed label equals
// the text in any ASCII case; and the sources whose kind contains "display".
std::vector<NamedSource> window_sources_labelled(const std::vector<NamedSource>& sources, std::string_view label);
std::vector<NamedSource> display_sources(const std::vector<NamedSource>& sources);

}  // namespace corv::desktop

// Compiled once, in source_listing.cpp.
CORV_JSON_EXTERN(corv::desktop::CaptureSource);
CORV_JSON_EXTERN(corv::desktop::SourceListing);
