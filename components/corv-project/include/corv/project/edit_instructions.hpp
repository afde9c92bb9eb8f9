#pragma once
// The editor's own grammar of plain-text instructions ("trim 0:02 0:09.5",
// "split at 1:30", "hide microphone", "move bubble to 0.2 0.8"...), turned
// into edit actions. What the grammar cannot read goes to the AI suggestion.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

#include "corv/base/error.hpp"
#include "corv/base/json.hpp"

namespace corv::project {

// The sentence of the refusal that hands an instruction to the AI suggestion
// (its kind is ErrorKind::NeedsModel).
inline constexpr std::string_view kNeedsModel = "needs a model";

// An edit action from a trimmed instruction that does not begin with "{", or
// the refusal.
[[nodiscard]] std::expected<json::Value, Error> read_instruction(std::string_view instruction);

// A time word in milliseconds: 1500, 1:05 (minutes and seconds), 1:02:03.5
// (hours too); none for any other form (signs, units, empty parts).
[[nodiscard]] std::optional<std::uint64_t> instruction_time(std::string_view word);

[[nodiscard]] bool instruction_mentions_bubble(std::string_view instruction);

}  // namespace corv::project
