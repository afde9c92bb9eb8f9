/*
 * Tests the web-process helpers on inputs built by hand: gl_is_software on literal GlFacts,
 * reload_address on fixed addresses, and WebProcessGuard on time points counted from the clock's
 * epoch, so no real time passes. Each table case names itself in its failure message.
 */
#include "gtk/web_process.hpp"

#include <gtest/gtest.h>

namespace corv::platform {
namespace {

// Environment values are trimmed and lower-cased before the comparison, so " Yes " counts as yes,
// while " 0 ", "False" and "" count as no.
TEST(WebProcess, SoftwareGlFromTheFreeSigns) {
  const std::vector<std::string> gpu{"/dev/dri/renderD128"};
  struct Case {
    const char* name;
    GlFacts facts;
    bool software;
  } cases[] = {
      {"a render node and nothing said", {gpu, std::nullopt, std::nullopt}, false},
      {"no render node", {{}, std::nullopt, std::nullopt}, true},
      {"Mesa told to use software", {gpu, "1", std::nullopt}, true},
      {"software turned off", {gpu, " 0 ", std::nullopt}, false},
      {"software in words", {gpu, " Yes ", std::nullopt}, true},
      {"software turned off in words", {gpu, "False", std::nullopt}, false},
      {"an empty value", {gpu, "", std::nullopt}, false},
      {"llvmpipe chosen", {gpu, std::nullopt, "llvmpipe"}, true},
      {"softpipe chosen", {gpu, std::nullopt, "SoftPipe"}, true},
      {"a hardware driver chosen", {gpu, std::nullopt, "radeonsi"}, false},
  };
  for (const auto& c : cases) EXPECT_EQ(gl_is_software(c.facts), c.software) << c.name;
}

TEST(WebProcess, TheReloadAddressIsMarkedOnce) {
  // The "notreloaded=1" case shows that the mark is matched as a whole query item, not as a
  // substring.
  const std::pair<const char*, const char*> cases[] = {
      {"corvanta://localhost/index.html", "corvanta://localhost/index.html?reloaded=1"},
      {"corvanta://localhost/index.html?view=library", "corvanta://localhost/index.html?view=library&reloaded=1"},
      {"corvanta://localhost/?view=live#top", "corvanta://localhost/?view=live&reloaded=1#top"},
      {"corvanta://localhost/?", "corvanta://localhost/?reloaded=1"},
      {"corvanta://localhost/?view=quick&reloaded=1", "corvanta://localhost/?view=quick&reloaded=1"},
      {"corvanta://localhost/?notreloaded=1", "corvanta://localhost/?notreloaded=1&reloaded=1"},
  };
  for (const auto& [uri, expected] : cases) EXPECT_EQ(reload_address(uri), expected) << uri;
}

TEST(WebProcess, ReloadsUntilThirdDeathWithinAMinute) {
  using namespace std::chrono_literals;
  const WebProcessGuard::Clock::time_point t0{};
  WebProcessGuard guard;
  EXPECT_TRUE(guard.may_reload(t0));
  EXPECT_TRUE(guard.may_reload(t0 + 30s));
  // The first death is a minute old: two count, so the page comes back.
  EXPECT_TRUE(guard.may_reload(t0 + 60s));
  // At t0 + 60s the first death is exactly one span old, and may_reload drops any death at least
  // that old, so only the deaths at 30s and 60s remain.
  EXPECT_EQ(guard.recent_deaths(), 2u);
  // Three deaths now fall within the minute, and 3 < 3 fails.
  EXPECT_FALSE(guard.may_reload(t0 + 61s));
  EXPECT_FALSE(guard.may_reload(t0 + 62s));

  // The user's Reload starts the count afresh.
  guard.forget();
  // After forget, the deaths at 63s and 64s count one and two, and the one at 65s makes three.
  EXPECT_TRUE(guard.may_reload(t0 + 63s));
  EXPECT_TRUE(guard.may_reload(t0 + 64s));
  EXPECT_FALSE(guard.may_reload(t0 + 65s));
}

}  // namespace
}  // namespace corv::platform
