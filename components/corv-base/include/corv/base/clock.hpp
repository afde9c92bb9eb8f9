#pragma once
// The wall clock as the studio stores it in its files.

#include <chrono>
#include <cstdint>

namespace corv {

// Milliseconds since 1970 (UTC); 0 for a clock set before then.
inline std::uint64_t unix_time_ms() {
  auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::system_clock::now().time_since_epoch());
  return ms.count() < 0 ? 0 : static_cast<std::uint64_t>(ms.count());
}

}  // namespace corv
