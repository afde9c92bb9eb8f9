#pragma once
// The AI edit suggestion: an instruction beyond the editor's grammar goes to
// the AI chat-completions service with a summary of the take's timeline, and
// the edit action it answers comes back. The request is sent from this
// process over libcurl: the key travels only in the request's header, never
// in a child's arguments, a log or a file.

#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/settings/app_tools.hpp"

namespace corv::desktop {

// The chat-completions endpoint; CORVANTA_AI_ENDPOINT names another https
// address (a local test service).
[[nodiscard]] std::string ai_edit_endpoint(const EnvironmentValues& environment);

// XAI_API_KEY as the studio started with it; none when unset, not text or
// blank.
[[nodiscard]] std::optional<std::string> ai_edit_key(const EnvironmentValues& environment);

// The edit the service suggests, or the sentence why there is none (every
// sentence ends "The take was not uploaded."); the key, the address and the
// HTTP client's certificates come from `tools`.
[[nodiscard]] std::expected<json::Value, std::string> ask_ai_edit(std::string_view instruction,
                                                                  std::string_view summary, const AppTools& tools);

}  // namespace corv::desktop
