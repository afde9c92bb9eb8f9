/*
 * Checks that trimming, dropping the empty text and case-blind repeats leave "OBS" and "Zoom" in
 * their first order.
 */
#include <gtest/gtest.h>

#include "corv/settings/capture_options.hpp"

namespace corv::desktop {
namespace {

TEST(CaptureOptions, UniqueNonemptyStrings) {
  EXPECT_EQ(unique_nonempty_strings({" OBS ", "obs", "", "Zoom", "ZOOM ", "zoom"}),
            (std::vector<std::string>{"OBS", "Zoom"}));
}

}  // namespace
}  // namespace corv::desktop
