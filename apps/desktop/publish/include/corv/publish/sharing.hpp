#pragma once
// Sharing a take as a link through the web share service, with the session
// of the last desktop sign-in (or a fresh exchange of a desktop token).

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/http_types.hpp"

namespace corv::desktop {

// The studio's own address that reaches no one; refused as a recipient.
std::string_view placeholder_recipient();

// The trimmed address, when it is not empty, holds an "@" that neither
// begins nor ends it, and is not the placeholder (in any letter case).
[[nodiscard]] std::expected<std::string, std::string> check_share_recipient(std::string_view email);

// Shares one take (titled "Corvanta") with `email`; answers the share link.
[[nodiscard]] std::expected<std::string, std::string> share_take(const http::Sender& send,
                                                                 const std::filesystem::path& data_folder,
                                                                 const std::filesystem::path& take,
                                                                 std::string_view base,
                                                                 std::string_view desktop_token,
                                                                 std::string_view email);

// The same for the newest take of the library ("library is empty" without one).
[[nodiscard]] std::expected<std::string, std::string> share_latest_take(const http::Sender& send,
                                                                        const std::filesystem::path& data_folder,
                                                                        const std::filesystem::path& library,
                                                                        std::string_view base,
                                                                        std::string_view desktop_token,
                                                                        std::string_view email);

// The `share_last` command. Blank texts count as absent; the library folder
// is asked for only when no take is named (why it is unknown is the answer).
[[nodiscard]] std::expected<std::string, std::string> share_last(
    const http::Sender& send, const std::filesystem::path& data_folder,
    const std::function<std::expected<std::filesystem::path, std::string>()>& library_folder,
    const std::optional<std::string>& base_url,
    const std::optional<std::string>& token, const std::optional<std::string>& email,
    const std::optional<std::string>& path);

}  // namespace corv::desktop
