#pragma once
// Trash and recovery offers: catalog bookkeeping only. Trashing, restoring and
// emptying Trash never touch a media file.

#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include "corv/project/catalog.hpp"

namespace corv::project {

// Marks the take's row trashed and files a Trash entry; a take already in
// Trash gives its entry's id again.
[[nodiscard]] std::expected<std::string, std::string> trash_take(Catalog& catalog, std::string_view path);

// Moves the whole project into a Trash entry.
[[nodiscard]] std::expected<std::string, std::string> trash_project(Catalog& catalog, std::string_view id);

[[nodiscard]] std::expected<RestoredItem, std::string> restore_from_trash(Catalog& catalog, std::string_view id);

// Drops every entry (with `confirm` only); the rows of trashed takes leave
// the catalog and their paths are discarded for good. Gives the count.
[[nodiscard]] std::expected<std::uint64_t, std::string> empty_trash(Catalog& catalog, bool confirm);

// Replaces any offer for the path with a new one; gives its id.
[[nodiscard]] std::expected<std::string, std::string> note_recovery(Catalog& catalog, std::string_view kind,
                                                                    std::string_view path);

// Removes every offer for exactly this path.
void drop_recovery_offers_for_path(Catalog& catalog, std::string_view path);

// Takes the offer out (the take keeps its row) and gives it back.
[[nodiscard]] std::expected<RecoveryOffer, std::string> take_recovery_offer(Catalog& catalog, std::string_view id);

}  // namespace corv::project
