/*
 * Tests AssetTable lookup and inflation on entries compressed in-process with zlib, the mapping of
 * page addresses to asset paths, and the context that build_context produces.
 */
#include "corv/ipc/app_config.hpp"

#include <gtest/gtest.h>
#include <zlib.h>

#include <vector>

namespace corv::shell {
namespace {

// compressBound gives the worst-case size. compress2 at level 9 writes the real length back into
// size, and the buffer is cut to it.
std::vector<unsigned char> deflate_text(std::string_view text) {
  uLongf size = compressBound(static_cast<uLong>(text.size()));
  std::vector<unsigned char> out(size);
  compress2(out.data(), &size, reinterpret_cast<const Bytef*>(text.data()), static_cast<uLong>(text.size()), 9);
  out.resize(size);
  return out;
}

TEST(AssetTable, FindsEntriesByExactPathAndInflatesThem) {
  static const auto index = deflate_text("<!doctype html>");
  static const auto script = deflate_text("console.log(1)");
  // The third field is the inflated length: "console.log(1)" has 14 characters and "<!doctype
  // html>" has 15.
  static const AssetEntry entries[] = {
      {"/assets/main-1.js", "text/javascript", 14, script},
      {"/index.html", "text/html", 15, index},
  };
  AssetTable table(entries);
  EXPECT_EQ(*table.read("/index.html"), "<!doctype html>");
  EXPECT_EQ(table.find("/assets/main-1.js")->mime, "text/javascript");
  // Lookup is exact: a missing slash, a different case, a shorter name, a bare folder or root all
  // find nothing.
  for (const char* missing : {"/", "index.html", "/index.htm", "/INDEX.html", "/assets/", "/zzz"})
    EXPECT_EQ(table.find(missing), nullptr) << missing;
  EXPECT_EQ(table.read("/nope").error(), "no asset /nope");

  // This entry's bytes inflate to the 14-character script while it states 15 for the page, and
  // read reports failure.
  static const AssetEntry damaged[] = {{"/index.html", "text/html", 15, script}};
  EXPECT_FALSE(AssetTable(damaged).read("/index.html"));
}

TEST(AssetTable, PageAddressesMapToAssetPaths) {
  const std::pair<const char*, const char*> cases[] = {
      {"/", "/index.html"},
      {"", "/index.html"},
      {"/?prompter=1", "/index.html"},
      {"/index.html#top", "/index.html"},
      {"/assets/main-1.js?v=2", "/assets/main-1.js"},
  };
  // Query strings and fragments are stripped, and an empty address or "/" maps to the index page.
  for (const auto& [address, path] : cases) EXPECT_EQ(page_asset_path(address), path) << address;
}

TEST(AppConfig, ContextCarriesTheMainWindowAndTheServices) {
  auto context = build_context(AssetTable{});
  ASSERT_TRUE(context) << context.error();
  const AppConfig& c = context->config;
  ASSERT_EQ(c.windows.size(), 1u);
  EXPECT_EQ(c.windows[0].label, "main");
  EXPECT_EQ(c.windows[0].title, "Corvanta");
  EXPECT_EQ(c.windows[0].width, 1280);
  EXPECT_EQ(c.windows[0].height, 820);
  EXPECT_EQ(c.identifier, "com.corvanta.desktop");
  EXPECT_EQ(deep_link_schemes(c), std::vector<std::string>{"brightquarry"});
  // The version string must survive a round trip through the parsed major, minor and patch.
  EXPECT_EQ(c.version, fmt::format("{}.{}.{}", context->package.major, context->package.minor,
                                   context->package.patch));
  // No inline script, and nothing fetched from outside the program's origin.
  EXPECT_NE(c.content_security_policy.find("script-src 'self';"), std::string::npos);
  EXPECT_EQ(c.content_security_policy.find("unsafe-inline"), std::string::npos);
  EXPECT_EQ(c.content_security_policy.find("https:"), std::string::npos);
}

}  // namespace
}  // namespace corv::shell
