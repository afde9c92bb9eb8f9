/*
 * Checks that hex_encode keeps the text already in out and adds two lowercase digits per byte,
 * zero-padded below 16.
 */
#include "corv/net/digest.hpp"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

namespace corv::desktop {
namespace {

TEST(FormatHelpers, HexEncodeAppendsTwoLowerCaseDigitsPerByte) {
  const std::array<std::uint8_t, 5> bytes = {0, 15, 16, 255, 10};
  std::string out = "token=";
  hex_encode(bytes, out);
  EXPECT_EQ(out, "token=000f10ff0a");
}

}  // namespace
}  // namespace corv::desktop
