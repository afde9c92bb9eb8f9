#pragma once
// The library listing: the takes' sidecars in the library folder merged with
// the rows of the studio catalog, newest first, without what Trash holds or
// what was discarded. Reads only; runs no child process.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corv/library/session_entry.hpp"
#include "corv/project/catalog.hpp"

namespace corv::desktop {

// Discarded by the catalog, or in Trash by any of its rows with that path.
[[nodiscard]] bool is_take_hidden(const project::Catalog& catalog, std::string_view path);

// Gives an entry without a thumbnail the take's thumbnail file when that is
// a non-empty file.
void fill_listing_thumbnail(SessionEntry& entry);

// Every sidecar directly in the folder (a ".json" file other than the
// catalog that reads as a `SessionEntry`) with the organisation of its
// catalog row laid over it, then each catalog row without a sidecar whose
// take is on disk. The transcript is the take's caption text of the catalog.
// Sorted by time, newest first, equal times keeping that order. A catalog
// that cannot be read is the answer ("could not read the studio catalog: …"),
// as is a folder that is there but cannot be listed: an empty library in
// their place would hide every take. A missing folder gives no takes, and an
// unreadable sidecar is passed over.
[[nodiscard]] std::expected<std::vector<SessionEntry>, std::string> list_library_takes(
    const std::filesystem::path& library);

// The same takes as compact JSON text, written into one buffer sized for them.
[[nodiscard]] std::expected<std::string, std::string> library_listing_json(const std::filesystem::path& library);

}  // namespace corv::desktop
