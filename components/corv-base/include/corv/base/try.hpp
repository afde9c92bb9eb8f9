#pragma once
// One propagation idiom for results: `CORV_TRY(expr)` returns the error of a
// failed std::expected from the enclosing function, which must return a
// std::expected with the same error type.

#include <expected>
#include <utility>

#define CORV_TRY(...)                                             \
  do {                                                            \
    if (auto&& corv_try_result = (__VA_ARGS__); !corv_try_result) \
      return std::unexpected(std::move(corv_try_result).error()); \
  } while (false)
