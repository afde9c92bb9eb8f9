#pragma once
// "preview-watch.json": the state of the live preview that the studio
// publishes for outside preview controllers.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>

#include "corv/base/json.hpp"

namespace corv::desktop {

inline constexpr std::string_view kPreviewWatchFileName = "preview-watch.json";

// (Every member has an initializer so that designated initializers may leave
// members out.)
struct PreviewWatch {
  bool watching = false;
  bool has_frame = false;
  bool unavailable = false;
  std::string note{};
  std::string shared{};
  std::uint64_t at_ms = 0;       // when the record was written, Unix milliseconds
  std::uint64_t applied_ms = 0;  // the stamp of the last control request taken
  std::string fit{};
  std::string crop{};
  std::string aspect{};
  std::string source{};
  std::optional<std::uint32_t> width{};
  std::optional<std::uint32_t> height{};
  bool replaced = false;

  bool operator==(const PreviewWatch&) const = default;
};

constexpr auto describe(std::type_identity<PreviewWatch>) {
  using namespace corv::json;
  using W = PreviewWatch;
  return record<W>("PreviewWatch", required("watching", &W::watching), required("has_frame", &W::has_frame),
                   required("unavailable", &W::unavailable), required("note", &W::note),
                   required("shared", &W::shared), required("at_ms", &W::at_ms),
                   required("applied_ms", &W::applied_ms), field("fit", &W::fit), field("crop", &W::crop),
                   field("aspect", &W::aspect), field("source", &W::source), field("width", &W::width),
                   field("height", &W::height), field("replaced", &W::replaced));
}

// Reads the whole text of the file; the error is the JSON reader's message.
[[nodiscard]] std::expected<PreviewWatch, std::string> parse_preview_watch(std::string_view text);

}  // namespace corv::desktop
