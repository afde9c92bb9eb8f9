/*
 * Parses a session sidecar's JSON text into a SessionEntry, and on failure returns the parser's
 * error as plain message text.
 */
#include "corv/library/session_entry.hpp"

namespace corv::desktop {

std::expected<SessionEntry, std::string> read_session_entry(std::string_view text) {
  auto entry = json::from_text<SessionEntry>(text);
  if (!entry) return std::unexpected(entry.error().text());
  return std::move(*entry);
}

}  // namespace corv::desktop

CORV_JSON_INSTANTIATE(corv::desktop::SessionEntry);
