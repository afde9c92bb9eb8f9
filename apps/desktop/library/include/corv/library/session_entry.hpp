#pragma once
// The sidecar of a finished take, "{take file name}.json" in the library
// folder, and one entry of the library listing: the take's catalog fields
// with its transcript text.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::desktop {

// (Every member has an initializer so that designated initializers may leave
// members out without missing-initializer warnings.)
struct SessionEntry {
  std::string path{};
  std::string scene{};
  std::uint64_t created_unix_ms = 0;
  std::string thumbnail{};
  std::string folder_id{};
  std::string category_id{};
  std::vector<std::string> tags{};
  std::string project_id{};
  std::string title{};
  std::string transcript{};
  bool trashed = false;

  friend bool operator==(const SessionEntry&, const SessionEntry&) = default;
};

constexpr auto describe(std::type_identity<SessionEntry>) {
  using namespace corv::json;
  using E = SessionEntry;
  return record<E>("SessionEntry", required("path", &E::path), required("scene", &E::scene),
                   required("created_unix_ms", &E::created_unix_ms), field("thumbnail", &E::thumbnail),
                   field("folder_id", &E::folder_id), field("category_id", &E::category_id),
                   field("tags", &E::tags), field("project_id", &E::project_id), field("title", &E::title),
                   field("transcript", &E::transcript), field("trashed", &E::trashed));
}

// One sidecar's whole text; the error is the JSON reader's message.
[[nodiscard]] std::expected<SessionEntry, std::string> read_session_entry(std::string_view text);

}  // namespace corv::desktop

// Compiled once, in session_entry.cpp.
CORV_JSON_EXTERN(corv::desktop::SessionEntry);
