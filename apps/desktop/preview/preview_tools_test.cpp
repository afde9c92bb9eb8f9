/*
 * Tests the element-name matcher on hand-made listings, and the whole tools check against shell
 * scripts on a private search path that print a given listing and exit with a given code. Each
 * case rebuilds the script directory, so no tool from an earlier case is left behind.
 */
#include "corv/preview/preview_tools.hpp"

#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

using testing::HomeTest;
using testing::ScopedEnv;

TEST(PreviewTools, ListingNamesAnElementOnlyAsAWholeWord) {
  struct Case {
    std::string listing;
    bool names;
  };
  const Case cases[] = {
      {"pipewire:  pipewiresrc: PipeWire source\n", true},
      {"pipewire:pipewiresrc:PipeWire source\r\n", true},
      {"pipewiresrc\n", true},
      {"x  pipewiresrc", true},
      {"pipewire:  pipewiresrcbin: a wrapper\n", false},
      {"pipewire:  PipeWireSrc: PipeWire source\n", false},
      {"pipewire: mypipewiresrc: other\n", false},
      {"", false},
  };
  // Only whole colon-separated segments count: a longer name, another letter case or a prefix on
  // the element all give false, and so does an empty listing.
  for (const auto& c : cases) EXPECT_EQ(listing_names_element(c.listing, "pipewiresrc"), c.names) << c.listing;
}

// Stand-in GStreamer tools on a search path of their own.
class PreviewToolStubs : public HomeTest {
 protected:
  void SetUp() override {
    HomeTest::SetUp();
    // PATH is replaced by the fixture's bin directory alone, so only the scripts written by tool()
    // can be found.
    path_.emplace("PATH", (home_ / "bin").string());
  }
  void tool(std::string_view name, std::string_view out, int code) {
    auto file = home_ / "bin" / name;
    // The text goes inside single quotes and through printf, so it must hold no single quote; a
    // doubled backslash in the C++ literal reaches printf as \n and becomes a newline.
    write(file, "#!/bin/sh\nprintf '" + std::string(out) + "'\nexit " + std::to_string(code) + "\n");
    std::filesystem::permissions(file, std::filesystem::perms::owner_all);
  }
  std::optional<ScopedEnv> path_;
};

constexpr std::string_view kFullListing =
    "coreelements:  fdsink: Filedescriptor Sink\\njpeg:  jpegenc: JPEG image encoder\\n"
    "pipewire:  pipewiresrc: PipeWire source\\nvideoconvertscale:  videoconvert: Colorspace converter\\n";

TEST_F(PreviewToolStubs, ReportsWhatIsMissingInItsOrder) {
  struct Case {
    const char* what;
    std::optional<std::string_view> inspect;  // none: no such program
    int inspect_code;
    bool launch;
    std::string line;
    std::string facts;
  };
  // The last case shows that a failing inspect run discards a complete listing, so every element
  // is reported missing too.
  const Case cases[] = {
      {"everything", kFullListing, 0, true, "Preview tools ready",
       R"({"fdsink":true,"gst_inspect":true,"gst_launch":true,"jpegenc":true,"pipewiresrc":true,"publishing":false,"videoconvert":true})"},
      {"only jpegenc missing", "coreelements:  fdsink: x\\npipewire:  pipewiresrc: x\\nv:  videoconvert: x\\n", 0, true,
       "Missing jpegenc.",
       R"({"fdsink":true,"gst_inspect":true,"gst_launch":true,"jpegenc":false,"pipewiresrc":true,"publishing":false,"videoconvert":true})"},
      {"no tools", std::nullopt, 0, false,
       "Missing gst-launch-1.0, gst-inspect-1.0, pipewiresrc, videoconvert, jpegenc, fdsink.",
       R"({"fdsink":false,"gst_inspect":false,"gst_launch":false,"jpegenc":false,"pipewiresrc":false,"publishing":false,"videoconvert":false})"},
      {"inspect fails though its output names everything", kFullListing, 1, true,
       "Missing gst-inspect-1.0, pipewiresrc, videoconvert, jpegenc, fdsink.",
       R"({"fdsink":false,"gst_inspect":false,"gst_launch":true,"jpegenc":false,"pipewiresrc":false,"publishing":false,"videoconvert":false})"},
  };
  for (const auto& c : cases) {
    std::filesystem::remove_all(home_ / "bin");
    std::filesystem::create_directories(home_ / "bin");
    if (c.inspect) tool("gst-inspect-1.0", *c.inspect, c.inspect_code);
    if (c.launch) tool("gst-launch-1.0", "gst-launch-1.0 version 1.22.0\\n", 0);
    auto check = check_preview_tools();
    EXPECT_EQ(check.line, c.line) << c.what;
    EXPECT_EQ(check.json, c.facts) << c.what;
    // The probe is also run on its own: it reports gst_inspect only when the script exists and
    // exits with 0, and it never reports publishing.
    auto report = probe_gstreamer_elements();
    EXPECT_EQ(report.gst_inspect, c.inspect && c.inspect_code == 0) << c.what;
    EXPECT_FALSE(report.publishing);
  }
  // The report itself serializes its members in declaration order, unlike the check's facts
  // object, whose keys are sorted.
  EXPECT_EQ(json::to_compact(GstElementReport{true, true, false, true, false, false}),
            R"({"gst_inspect":true,"pipewiresrc":true,"videoconvert":false,"jpegenc":true,"fdsink":false,"publishing":false})");
}

}  // namespace
}  // namespace corv::desktop
