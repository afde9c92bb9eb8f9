/*
 * Tests that a library opened on use yields a callable function, and that each failure names the
 * library or function that is missing.
 */
#include "corv/base/system_library.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace corv {
namespace {

// The second test expects a failed open to come back as this function's own error.
std::expected<double, std::string> cosine_through(const char* soname, double x) {
  auto lib = CORV_TRY(SystemLibrary::open(soname));
  auto cosine = CORV_LIBRARY_FUNCTION(lib, cos);
  return cosine(x);
}

TEST(SystemLibraryTest, CallsAFunctionOfALibraryOpenedOnUse) {
  auto value = cosine_through("libm.so.6", 0.0);
  ASSERT_TRUE(value) << value.error();
  // cos(0) is exactly 1.0, so an exact comparison holds.
  EXPECT_EQ(*value, 1.0);
}

TEST(SystemLibraryTest, SaysWhichLibraryOrFunctionIsMissing) {
  auto missing = cosine_through("libcorv-missing.so.1", 0.0);
  ASSERT_FALSE(missing);
  // The text after the colon comes from dlerror and varies, so only the prefix is checked.
  EXPECT_TRUE(missing.error().starts_with("libcorv-missing.so.1 could not be loaded: ")) << missing.error();

  auto lib = SystemLibrary::open("libm.so.6");
  ASSERT_TRUE(lib) << lib.error();
  auto absent = lib->function<double(double)>("corv_no_such_function");
  ASSERT_FALSE(absent);
  // This message is built entirely by symbol(), so it can be matched whole.
  EXPECT_EQ(absent.error(), "libm.so.6 has no function corv_no_such_function");
}

}  // namespace
}  // namespace corv
