/*
 * Builds a ServiceAddresses from five environment variables. A value replaces its field's default
 * only when it is valid UTF-8 and something is left after trimming it and dropping its trailing
 * slashes.
 */
#include "corv/settings/service_addresses.hpp"

#include <cstdlib>
#include <string_view>

#include "corv/base/text.hpp"

namespace corv::desktop {

ServiceAddresses ServiceAddresses::from_environment() {
  ServiceAddresses out;
  auto take = [](const char* variable, std::string& field) {
    const char* value = std::getenv(variable);
    if (value == nullptr || !text::is_valid_utf8(value)) return;
    std::string_view base = text::trim(value);
    while (base.ends_with('/')) base.remove_suffix(1);
    if (!base.empty()) field = std::string(base);
  };
  take("CORVANTA_GOOGLE_OAUTH_BASE", out.google_oauth);
  take("CORVANTA_YOUTUBE_UPLOAD_BASE", out.youtube_upload);
  take("CORVANTA_X_UPLOAD_BASE", out.x_upload);
  take("CORVANTA_X_API_BASE", out.x_api);
  take("CORVANTA_SHARE_BASE", out.share);
  return out;
}

}  // namespace corv::desktop
