#pragma once
// The variables of the environment that commands read beyond paths, tools
// and service addresses (the stream key, the AI service's key and address,
// the publishing credentials, the cloud storage overrides), taken once at
// start-up. A
// command sees the environment the studio started with; each reader keeps
// its own rules (trimmed or as it stands, blank or not).

#include <map>
#include <string>
#include <string_view>

namespace corv::desktop {

class EnvironmentValues {
 public:
  using Values = std::map<std::string, std::string, std::less<>>;

  EnvironmentValues() = default;  // nothing set
  explicit EnvironmentValues(Values values) : values_(std::move(values)) {}

  // Those of `kEnvironmentNames` that are set, as they are now.
  [[nodiscard]] static EnvironmentValues from_environment();

  // The value as it was set, or null when it was not.
  [[nodiscard]] const std::string* find(std::string_view name) const {
    auto found = values_.find(name);
    return found == values_.end() ? nullptr : &found->second;
  }

 private:
  Values values_;
};

inline constexpr std::string_view kEnvironmentNames[] = {
    "CORVANTA_STREAM_KEY",
    "XAI_API_KEY",
    "CORVANTA_AI_ENDPOINT",
    "CORVANTA_YOUTUBE_CLIENT_ID",
    "CORVANTA_YOUTUBE_CLIENT_SECRET",
    "CORVANTA_YOUTUBE_REFRESH_TOKEN",
    "CORVANTA_X_API_KEY",
    "CORVANTA_X_API_SECRET",
    "CORVANTA_X_ACCESS_TOKEN",
    "CORVANTA_X_ACCESS_TOKEN_SECRET",
    "CORVANTA_S3_ENDPOINT",
    "CORVANTA_S3_BUCKET",
    "CORVANTA_S3_ACCESS_KEY_ID",
    "CORVANTA_S3_SECRET_ACCESS_KEY",
    "CORVANTA_S3_REGION",
};

}  // namespace corv::desktop
