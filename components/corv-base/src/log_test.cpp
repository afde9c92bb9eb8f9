#include <gtest/gtest.h>

#include "corv/base/log.hpp"

namespace corv::log {
namespace {

TEST(LogFilter, ReadsLevelsAndTargets) {
  using spdlog::level::level_enum;
  struct Case {
    const char* text;
    bool valid;
    level_enum level;
    std::size_t targets;
  };
  const Case cases[] = {
      {"debug", true, level_enum::debug, 0},
      {"warning", true, level_enum::warn, 0},
      {"corvanta_desktop_shell=trace,error", true, level_enum::err, 1},
      {"corvanta_desktop_shell=trace", true, level_enum::info, 1},
      {"loud", false, level_enum::info, 0},
      {"x=loud", false, level_enum::info, 0},
      {"=debug", false, level_enum::info, 0},
      {"", false, level_enum::info, 0},
  };
  for (const auto& c : cases) {
    auto f = parse_filter(c.text);
    ASSERT_EQ(f.has_value(), c.valid) << c.text;
    if (!f) continue;
    EXPECT_EQ(f->level, c.level) << c.text;
    EXPECT_EQ(f->targets.size(), c.targets) << c.text;
  }
}

}  // namespace
}  // namespace corv::log
