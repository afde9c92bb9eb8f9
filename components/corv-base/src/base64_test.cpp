/*
 * Checks the encoder against known outputs: empty input, every padding length, and bytes with the
 * high bit set followed by a NUL.
 */
#include <gtest/gtest.h>

#include "corv/base/base64.hpp"

namespace corv {

TEST(Base64, StandardAlphabetWithPadding) {
  using namespace std::string_literals;
  const std::pair<std::string, std::string> cases[] = {
      {"", ""}, {"f", "Zg=="}, {"fo", "Zm8="}, {"foo", "Zm9v"}, {"foobar", "Zm9vYmFy"}, {"\xff\xfe\x00"s, "//4A"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(encode_base64(in), out);
}

}  // namespace corv
