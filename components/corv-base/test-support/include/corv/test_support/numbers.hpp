#pragma once
// Numbers the tests feed to readers and clamps.

#include <limits>

namespace corv::test_support {

inline constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

}  // namespace corv::test_support
