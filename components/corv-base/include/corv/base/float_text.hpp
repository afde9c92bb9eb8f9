#pragma once
// The shortest decimal text that reads back to the same floating-point value.
// Whole values keep ".0" (1.0); values far from 1 use an exponent ("1e16",
// "1.5e-7"). Non-finite values give "NaN", "inf" or "-inf"; callers that write
// JSON turn those into null first.

#include <string>

namespace corv {

std::string shortest_text(double value);
std::string shortest_text(float value);

}  // namespace corv
