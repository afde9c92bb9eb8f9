// The preview control files, stills and preview tool checks through
// `corvanta invoke` (one command per process) and `corvanta repl` (state held
// in one process), in a fresh home.
#include <fmt/format.h>
#include <gtest/gtest.h>

#include <fstream>
#include <string>

#include "../support/repl_session.hpp"
#include "../support/studio_cli.hpp"
#include "corv/base/fs.hpp"

namespace corv::testing {
namespace {

class PreviewCli : public StudioCli {
 protected:
  std::filesystem::path data() const { return home_ / ".corvanta"; }
  void put(std::string_view name, std::string_view text) const {
    std::filesystem::create_directories(data());
    std::ofstream(data() / name, std::ios::binary) << text;
  }
  std::string file(std::string_view name) const { return read_file(data() / name).value_or("<missing>"); }
  bool has(std::string_view name) const { return std::filesystem::exists(data() / name); }
};

TEST_F(PreviewCli, HolderAndMatchFiles) {
  auto r = invoke("take_over_preview");
  EXPECT_EQ(r.out, "null");
  EXPECT_EQ(file("preview-holder"), "studio");

  r = invoke("set_preview_match", R"({"matches":false,"sentence":"The preview crops the \"top\"."})");
  EXPECT_EQ(r.out, "null");
  EXPECT_EQ(file("preview-match.json"), R"({"matches":false,"sentence":"The preview crops the \"top\"."})");
  r = invoke("set_preview_match", R"({"matches":true})");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out,
            R"("invalid args `sentence` for command `set_preview_match`: command set_preview_match missing required key sentence")");

  // A data folder that cannot be made: the system's text, and the match is
  // dropped without an error.
  std::filesystem::remove_all(data());
  std::ofstream(data()) << "a file where the data folder should be";
  r = invoke("take_over_preview");
  EXPECT_EQ(r.code, 1);
  EXPECT_EQ(r.out, R"x("File exists (os error 17)")x");
  EXPECT_EQ(invoke("set_preview_match", R"({"matches":true,"sentence":""})").out, "null");
}

TEST_F(PreviewCli, PreviewToolChecksReadTheGstreamerTools) {
  auto bin = home_ / "bin";
  std::filesystem::create_directories(bin);
  auto tool = [&](std::string_view name, std::string_view out) {
    std::ofstream(bin / name) << "#!/bin/sh\nprintf '" << out << "'\n";
    std::filesystem::permissions(bin / name, std::filesystem::perms::owner_all);
  };
  const Env path{{"PATH", bin.string()}};
  EXPECT_EQ(invoke("preview_gst_check", "{}", path).out,
            R"({"gst_inspect":false,"pipewiresrc":false,"videoconvert":false,"jpegenc":false,"fdsink":false,"publishing":false})");
  EXPECT_EQ(invoke("preview_tools_check", "{}", path).out,
            R"({"line":"Missing gst-launch-1.0, gst-inspect-1.0, pipewiresrc, videoconvert, jpegenc, fdsink.","json":"{\"fdsink\":false,\"gst_inspect\":false,\"gst_launch\":false,\"jpegenc\":false,\"pipewiresrc\":false,\"publishing\":false,\"videoconvert\":false}"})");

  tool("gst-inspect-1.0", "a:  fdsink: x\\nb:  pipewiresrc: x\\nc:  videoconvert: x\\n");
  tool("gst-launch-1.0", "1.22\\n");
  EXPECT_EQ(invoke("preview_gst_check", "{}", path).out,
            R"({"gst_inspect":true,"pipewiresrc":true,"videoconvert":true,"jpegenc":false,"fdsink":true,"publishing":false})");
  EXPECT_EQ(invoke("preview_tools_check", "{}", path).out,
            R"({"line":"Missing jpegenc.","json":"{\"fdsink\":true,\"gst_inspect\":true,\"gst_launch\":true,\"jpegenc\":false,\"pipewiresrc\":true,\"publishing\":false,\"videoconvert\":true}"})");
}

}  // namespace
}  // namespace corv::testing
