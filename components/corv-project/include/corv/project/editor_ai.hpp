#pragma once
// What the editor sends to the AI chat-completions service when an
// instruction is beyond its own grammar, and how it reads the answer. The
// request itself goes out from the desktop library.

#include <expected>
#include <string>
#include <string_view>

#include "corv/base/json.hpp"
#include "corv/project/timeline.hpp"

namespace corv::project {

// "duration {ms} ms. tracks {id:kind:label, ...}. clips {id start-end, ...}."
[[nodiscard]] std::string editor_summary(const Timeline& timeline);

// The compact request body: the system prompt, the summary with the
// instruction, the model and temperature 0.
[[nodiscard]] std::string ai_edit_request_body(std::string_view instruction, std::string_view summary);

// The edit inside the service's answer: the JSON value of the first choice's
// message content, code fences stripped; or the sentence why there is none.
[[nodiscard]] std::expected<json::Value, std::string> ai_edit_from_answer(std::string_view answer);

}  // namespace corv::project
