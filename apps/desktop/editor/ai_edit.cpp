/*
 * Sends one AI edit request from this process: the address and key come from the environment the
 * studio started with, the body from the project's request builder, and the answer's body goes to
 * the project's parser. A missing key returns before any connection is made, and both of this
 * file's own failure sentences say the take was not uploaded.
 */
#include "corv/editor/ai_edit.hpp"

#include "corv/base/text.hpp"
#include "corv/net/http_client.hpp"
#include "corv/project/editor_ai.hpp"

namespace corv::desktop {
namespace {

constexpr std::string_view kDefaultEndpoint = "https://api.x.ai/v1/chat/completions";
constexpr std::chrono::milliseconds kTimeLimit{40'000};

}  // namespace

std::string ai_edit_endpoint(const EnvironmentValues& environment) {
  const std::string* v = environment.find("CORVANTA_AI_ENDPOINT");
  // A set value is trimmed before use; an unset or blank one falls back to the default address.
  if (v != nullptr && !text::is_blank(*v)) return std::string(text::trim(*v));
  return std::string(kDefaultEndpoint);
}

std::optional<std::string> ai_edit_key(const EnvironmentValues& environment) {
  const std::string* v = environment.find("XAI_API_KEY");
  // Text that is not valid UTF-8 counts as unset, just as a blank key does.
  if (v == nullptr || !text::is_valid_utf8(*v) || text::is_blank(*v)) return std::nullopt;
  return *v;  // as it stands, blanks and all
}

std::expected<json::Value, std::string> ask_ai_edit(std::string_view instruction, std::string_view summary,
                                                    const AppTools& tools) {
  auto key = ai_edit_key(tools.environment);
  if (!key) return std::unexpected("Set XAI_API_KEY to ask Grok. The take was not uploaded.");
  // The key goes nowhere but a TLS connection.
  http::Request request{.method = "POST",
                        .url = ai_edit_endpoint(tools.environment),
                        .headers = {{"Content-Type", "application/json"}, {"Authorization", "Bearer " + *key}},
                        .body = project::ai_edit_request_body(instruction, summary),
                        .secret = true,
                        .https_only = true,
                        .timeout = kTimeLimit};
  // With https_only set, a plain http endpoint ends here without a response, which the next check
  // reports as no answer.
  auto answer = http::send(request, {.ca_file = tools.ca_file});
  // An error status still carries the service's own answer, which is read
  // like any other (it holds no edit).
  if (!answer && !answer.error().response) return std::unexpected("Grok did not answer. The take was not uploaded.");
  const auto& body = answer ? answer->body : answer.error().response->body;
  // The parser alone decides what the body yields; this function adds nothing to it.
  return project::ai_edit_from_answer(body);
}

}  // namespace corv::desktop
