#pragma once
// Sums of times and sizes that stop at the top of their range instead of
// wrapping: an end past the last millisecond stays the last millisecond.

#include <cstdint>
#include <limits>

namespace corv {

[[nodiscard]] constexpr std::uint64_t saturating_add(std::uint64_t a, std::uint64_t b) {
  constexpr std::uint64_t kMax = std::numeric_limits<std::uint64_t>::max();
  return a > kMax - b ? kMax : a + b;
}

}  // namespace corv
