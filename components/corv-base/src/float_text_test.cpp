/*
 * Tests shortest_text twice: fixed layouts at the edges between plain decimals and exponents for
 * doubles and floats, and exact read-back of random finite doubles.
 */
#include <gtest/gtest.h>

#include <charconv>
#include <cstring>
#include <random>

#include "corv/base/float_text.hpp"

namespace corv {

TEST(ShortestText, LaysOutLikeStoredDocuments) {
  // The decimal point position decides the layout: 1e15 puts it at 16, within 16 digits, so plain;
  // 1e16 puts it at 17, so "1e16"; 0.00001 puts it at -4, above -5, so plain; 1e-6 at -5 takes an
  // exponent.
  const std::pair<double, const char*> doubles[] = {
      {0.0, "0.0"},          {-0.0, "-0.0"},       {1.0, "1.0"},         {2000.0, "2000.0"},
      {1.5, "1.5"},          {0.1, "0.1"},         {1e15, "1000000000000000.0"}, {1e16, "1e16"},
      {1.5e17, "1.5e17"},    {0.00001, "0.00001"}, {1e-6, "1e-6"},       {1.25e-7, "1.25e-7"},
      {123.456, "123.456"},  {-3.75, "-3.75"},     {5e-324, "5e-324"},
      {1.7976931348623157e308, "1.7976931348623157e308"},
      {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (auto [value, text] : doubles) EXPECT_EQ(shortest_text(value), text);

  // Floats allow 13 digits and go down to -6: 1e-6f puts the point at -5 and stays plain, 1e-7f at
  // -6 takes an exponent.
  const std::pair<float, const char*> floats[] = {
      {0.1f, "0.1"}, {1.0f, "1.0"}, {1e12f, "1000000000000.0"}, {1e13f, "1e13"}, {1e-5f, "0.00001"}, {1e-6f, "0.000001"}, {1e-7f, "1e-7"},
  };
  for (auto [value, text] : floats) EXPECT_EQ(shortest_text(value), text);
}

TEST(ShortestText, ReadsBackToTheSameValue) {
  // A fixed seed makes failures repeat; raw bit patterns reach subnormals and every exponent, and
  // only finite values are checked.
  std::mt19937_64 rng(42);
  for (int i = 0; i < 20000; ++i) {
    std::uint64_t bits = rng();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    if (!std::isfinite(v)) continue;
    auto text = shortest_text(v);
    double back = 0;
    auto r = std::from_chars(text.data(), text.data() + text.size(), back);
    ASSERT_EQ(r.ec, std::errc()) << text;
    ASSERT_EQ(back, v) << text;
  }
}

}  // namespace corv
