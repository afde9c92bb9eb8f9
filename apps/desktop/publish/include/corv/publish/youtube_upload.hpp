#pragma once
// A finished video on YouTube as a private video: a fresh access token from
// the stored refresh token, a resumable upload session, and the whole file
// in one streamed PUT. Nothing is kept between uploads and nothing is
// retried.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/publish/publish_services.hpp"

namespace corv::desktop {

// Answers "Uploaded to YouTube as a private video. " and the video's short
// link, or the sentence of the first failure.
[[nodiscard]] std::expected<std::string, std::string> upload_to_youtube(const PublishServices& services,
                                                                        std::string_view client_id,
                                                                        std::string_view client_secret,
                                                                        std::string_view refresh_token,
                                                                        const std::filesystem::path& video,
                                                                        std::string_view title);

}  // namespace corv::desktop
