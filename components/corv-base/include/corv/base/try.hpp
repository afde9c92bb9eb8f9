#pragma once
// One propagation idiom for results. `CORV_TRY(expr)` evaluates a
// std::expected; a failure returns its error from the enclosing function
// (which must return a std::expected whose error the failure converts to),
// a success yields the value:
//
//   auto text = CORV_TRY(read_file(path));
//   CORV_TRY(write_file_atomic(path, bytes));
//
// `__extension__` keeps -Wpedantic quiet about the statement expression,
// which g++ and clang both support.

#include <expected>
#include <utility>

#define CORV_TRY(...)                                              \
  __extension__({                                                  \
    auto&& corv_try_result = (__VA_ARGS__);                        \
    if (!corv_try_result)                                          \
      return std::unexpected(std::move(corv_try_result).error());  \
    std::move(corv_try_result).value();                            \
  })
