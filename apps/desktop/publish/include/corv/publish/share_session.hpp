#pragma once
// The share session, "share-session.json" in the data folder: the share
// service's base address, the desktop token of the last sign-in and the
// session token the service gave for it. One session at a time; every
// completed exchange replaces it. It holds secrets: written readable by its
// owner only, and never logged or answered.

#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/http_types.hpp"

namespace corv::desktop {

inline constexpr std::string_view kShareSessionFileName = "share-session.json";

// The text without white space at both ends, or none when nothing is left.
std::optional<std::string> trim_optional_text(const std::optional<std::string>& text);

std::filesystem::path share_session_path(const std::filesystem::path& data_folder);

// Writes {"base", "desktop_token", "token"} compact, the base without
// trailing "/".
[[nodiscard]] std::expected<void, std::string> save_share_session(const std::filesystem::path& data_folder,
                                                                  std::string_view base,
                                                                  std::string_view desktop_token,
                                                                  std::string_view token);

// The stored session token when the file holds a session of this base (both
// compared without trailing "/") and exactly this desktop token, and the
// token is not empty. Anything wrong with the file reads as no session.
std::optional<std::string> cached_share_token(const std::filesystem::path& data_folder, std::string_view base,
                                              std::string_view desktop_token);

struct StoredShareTokens {
  std::string desktop_token;
  std::string token;
};

// Both tokens of a stored session of this base, when neither is empty.
std::optional<StoredShareTokens> stored_share_tokens(const std::filesystem::path& data_folder, std::string_view base);

// Trades the desktop token for a session token and stores both; nothing is
// sent when that desktop token already has a session of this base. A failed
// exchange leaves the stored session as it was.
[[nodiscard]] std::expected<void, std::string> complete_desktop_sign_in(const http::Sender& send,
                                                                        const std::filesystem::path& data_folder,
                                                                        std::string_view base,
                                                                        std::string_view desktop_token);

}  // namespace corv::desktop
