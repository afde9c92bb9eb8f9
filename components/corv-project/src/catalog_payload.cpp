/*
 * Reads single fields out of a JSON payload and turns a missing key or a value of the wrong type
 * into a fallback rather than an error. The fallbacks are an empty view, nullopt, 1.0 for a level,
 * the caller's flag, 0 for a number, or an empty id list. The optional forms let a caller tell an
 * absent field from a present one.
 */
#include "corv/project/catalog_payload.hpp"

#include <limits>

#include "corv/base/json/lists.hpp"

namespace corv::project {

// The view points at the string held inside payload, so payload must outlive it.
std::string_view payload_text(const json::Value& payload, std::string_view key) {
  const auto* s = payload[key].as_string();
  return s ? std::string_view(*s) : std::string_view();
}

std::optional<std::string> payload_optional_text(const json::Value& payload, std::string_view key) {
  const auto* s = payload[key].as_string();
  if (!s) return std::nullopt;
  return *s;
}

// The level is not range-checked here; set_mix refuses values outside 0 to 1.
double payload_level(const json::Value& payload, std::string_view key) { return payload[key].as_f64().value_or(1.0); }

bool payload_flag(const json::Value& payload, std::string_view key, bool fallback) {
  const auto* b = payload[key].as_bool();
  return b ? *b : fallback;
}

std::optional<bool> payload_optional_flag(const json::Value& payload, std::string_view key) {
  const auto* b = payload[key].as_bool();
  if (!b) return std::nullopt;
  return *b;
}

std::optional<std::uint32_t> payload_count(const json::Value& payload, std::string_view key) {
  auto n = payload[key].as_u64();
  // Values above the 32-bit range give nullopt rather than a truncated count: 4294967296 reads as
  // absent.
  if (!n || *n > std::numeric_limits<std::uint32_t>::max()) return std::nullopt;
  return static_cast<std::uint32_t>(*n);
}

std::uint64_t payload_number(const json::Value& payload, std::string_view key) {
  return payload[key].as_u64().value_or(0);
}

std::vector<std::uint32_t> payload_id_list(const json::Value& payload, std::string_view key) {
  const auto* items = payload[key].as_array();
  return items ? json::id_items(*items) : std::vector<std::uint32_t>{};
}

std::optional<std::vector<std::string>> payload_text_list(const json::Value& payload, std::string_view key) {
  const auto* items = payload[key].as_array();
  if (!items) return std::nullopt;
  return json::string_items(*items);
}

}  // namespace corv::project
