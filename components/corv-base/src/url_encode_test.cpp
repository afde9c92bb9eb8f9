#include "corv/base/url_encode.hpp"

#include <gtest/gtest.h>

namespace corv {

TEST(PercentEncode, KeepsOnlyTheUnreservedCharacters) {
  const std::pair<std::string, std::string> cases[] = {
      {"AZaz09-._~", "AZaz09-._~"},
      {"= & + / ", "%3D%20%26%20%2B%20%2F%20"},
      {"\xC3\xBC", "%C3%BC"},           // one group per UTF-8 byte
      {"100%", "100%25"},
      {std::string("a\0b", 3), "a%00b"},
      {"\xff", "%FF"},                  // upper-case digits, also for bytes that are no text
      {"", ""},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_encode(in), out) << in;
}

TEST(FormEncode, JoinsThePairsInTheirOrder) {
  EXPECT_EQ(form_encode({{"a", "1"}, {"b c", "2"}}), "a=1&b%20c=2");
  EXPECT_EQ(form_encode({{"z", ""}, {"a", "x&y=z"}}), "z=&a=x%26y%3Dz");
  EXPECT_EQ(form_encode({}), "");
}

}  // namespace corv
