#pragma once
// Lenient readings of JSON arrays from the page: the items of the wanted kind
// are kept in order and every other item is skipped, never refused.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "corv/base/json/value.hpp"

namespace corv::json {

// A non-negative JSON integer kept as its low 32 bits: larger values wrap
// instead of being refused.
[[nodiscard]] inline std::optional<std::uint32_t> low_u32(const Value& v) {
  auto n = v.as_u64();
  if (!n) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

// The items that are JSON strings, unchanged (empty ones too).
[[nodiscard]] inline std::vector<std::string> string_items(const Value::Array& items) {
  std::vector<std::string> out;
  for (const auto& item : items)
    if (const auto* s = item.as_string()) out.push_back(*s);
  return out;
}

// The items that are non-negative JSON integers, each as its low 32 bits.
[[nodiscard]] inline std::vector<std::uint32_t> id_items(const Value::Array& items) {
  std::vector<std::uint32_t> out;
  for (const auto& item : items)
    if (auto id = low_u32(item)) out.push_back(*id);
  return out;
}

}  // namespace corv::json
