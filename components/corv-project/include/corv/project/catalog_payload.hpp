#pragma once
// How catalog requests read their payload: leniently. A key that is absent
// and a key holding another JSON type read alike, as the rule's fallback; a
// wrong type is never an error of its own.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"

namespace corv::project {

// A string as given, else the empty text.
[[nodiscard]] std::string_view payload_text(const json::Value& payload, std::string_view key);
// A string as given, else none.
[[nodiscard]] std::optional<std::string> payload_optional_text(const json::Value& payload, std::string_view key);
// Any number, else 1.0.
[[nodiscard]] double payload_level(const json::Value& payload, std::string_view key);
// true or false, else `fallback`.
[[nodiscard]] bool payload_flag(const json::Value& payload, std::string_view key, bool fallback = false);
[[nodiscard]] std::optional<bool> payload_optional_flag(const json::Value& payload, std::string_view key);
// A non-negative integer within 32 bits (no fraction, no exponent), else
// none: a larger number is not a count rather than a wrapped one.
[[nodiscard]] std::optional<std::uint32_t> payload_count(const json::Value& payload, std::string_view key);
// A non-negative integer, else 0.
[[nodiscard]] std::uint64_t payload_number(const json::Value& payload, std::string_view key);
// The non-negative integer items of an array (low 32 bits), else empty.
[[nodiscard]] std::vector<std::uint32_t> payload_id_list(const json::Value& payload, std::string_view key);
// The string items of an array, else none.
[[nodiscard]] std::optional<std::vector<std::string>> payload_text_list(const json::Value& payload,
                                                                        std::string_view key);

}  // namespace corv::project
