#include "corv/export/ffmpeg_runner.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace media = corv::testing;

using testing::HomeTest;
using testing::ScopedEnv;

class FfmpegRunner : public HomeTest {
 protected:
  // A stand-in ffmpeg that writes its arguments to a log, then runs `body`.
  std::string stand_in(std::string_view name, std::string_view body) {
    auto path = home_ / name;
    std::ofstream(path) << "#!/bin/sh\necho \"$@\" >> " << (home_ / "calls.log").string() << "\n" << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path.string();
  }
  std::string calls() { return read(home_ / "calls.log"); }
};

TEST_F(FfmpegRunner, TheProbeChoosesTheStrongestFormTheProgramTakes) {
  struct Case {
    const char* body;
    FilterFileOption option;
    bool asks_script;  // whether the script form was tried
  };
  const Case cases[] = {
      {"exit 0", FilterFileOption::SlashOption, false},
      {"case \"$*\" in *-/vf*) exit 1;; esac\nexit 0", FilterFileOption::ScriptOption, true},
      {"exit 1", FilterFileOption::InlineGraph, true},
  };
  for (const auto& c : cases) {
    std::filesystem::remove(home_ / "calls.log");
    auto option = probe_filter_file_option(stand_in("ffmpeg", c.body));
    EXPECT_EQ(option, c.option) << c.body;
    EXPECT_EQ(calls().find("-filter_script:v") != std::string::npos, c.asks_script) << calls();
    // The probe reads a 16 by 16 colour source through the file it wrote.
    EXPECT_NE(calls().find("-hide_banner -loglevel error -f lavfi -i color=c=black:s=16x16:d=0.04 -/vf /"),
              std::string::npos)
        << calls();
  }
  EXPECT_EQ(probe_filter_file_option((home_ / "no-such-ffmpeg").string()), FilterFileOption::InlineGraph);
  // Debian's ffmpeg 5.1 takes the script options.
  EXPECT_EQ(probe_filter_file_option("ffmpeg"), FilterFileOption::ScriptOption);
  EXPECT_TRUE(media::leftover_temporaries().empty());
}

TEST_F(FfmpegRunner, AnUnwritableTemporaryFolderMeansInlineGraphs) {
  ScopedEnv tmp("TMPDIR", (home_ / "missing").string());
  EXPECT_EQ(probe_filter_file_option(stand_in("ffmpeg", "exit 0")), FilterFileOption::InlineGraph);
  auto file = write_filter_graph_file("null");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with("could not write the filter graph: ")) << file.error();
}

TEST_F(FfmpegRunner, GraphFilesAreNumberedAndRemovedWithTheirOwner) {
  std::filesystem::path first_path;
  {
    auto first = write_filter_graph_file("[0:v]null[vout]");
    auto second = write_filter_graph_file("hflip");
    ASSERT_TRUE(first && second);
    first_path = first->path();
    EXPECT_EQ(read(first->path()), "[0:v]null[vout]");  // no line end of its own
    auto counter = [](const std::filesystem::path& p) {
      auto stem = p.stem().string();
      return std::stoull(stem.substr(stem.rfind('-') + 1));
    };
    EXPECT_TRUE(first->path().filename().string().starts_with("corv-filter-" + std::to_string(::getpid()) + "-"));
    EXPECT_EQ(counter(second->path()), counter(first->path()) + 1);
  }
  EXPECT_FALSE(std::filesystem::exists(first_path));
}

TEST_F(FfmpegRunner, ArgumentForms) {
  struct Case {
    FilterFileOption option;
    const char* complex;
    const char* video;
    bool file;
  };
  const Case cases[] = {
      {FilterFileOption::SlashOption, "-/filter_complex", "-/vf", true},
      {FilterFileOption::ScriptOption, "-filter_complex_script", "-filter_script:v", true},
      {FilterFileOption::InlineGraph, "-filter_complex", "-vf", false},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args{"-i", "x"};
    auto graph = add_filter_graph_args(args, "[0:v]null[vout]", c.option);
    ASSERT_TRUE(graph);
    ASSERT_EQ(args.size(), 4u);
    EXPECT_EQ(args[2], c.complex);
    EXPECT_EQ(graph->has_value(), c.file);
    EXPECT_EQ(args[3], c.file ? (*graph)->path().string() : "[0:v]null[vout]");

    std::vector<std::string> vargs;
    auto filter = add_video_filter_args(vargs, "hflip", c.option);
    ASSERT_TRUE(filter);
    EXPECT_EQ(vargs.at(0), c.video);
    EXPECT_EQ(vargs.at(1), c.file ? (*filter)->path().string() : "hflip");
    if (c.file) {
      EXPECT_EQ(read((*filter)->path()), "hflip");
    }
  }
}

TEST_F(FfmpegRunner, APendingOutputAppearsOnlyWhenCommitted) {
  std::filesystem::create_directories(home_ / "out");
  auto final_path = home_ / "out" / "demo-export.mp4";
  {
    PendingOutput pending(final_path);
    EXPECT_EQ(pending.path().parent_path(), final_path.parent_path());
    EXPECT_EQ(pending.path().extension(), ".mp4");
    write(pending.path(), "half");
  }
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "out"));
  PendingOutput pending(final_path);
  write(pending.path(), "whole");
  ASSERT_TRUE(pending.commit());
  EXPECT_EQ(read(final_path), "whole");
  EXPECT_FALSE(std::filesystem::exists(pending.path()));

  // A run that ended well without writing is told apart from a failed move.
  PendingOutput unwritten(home_ / "out" / "other.mp4");
  EXPECT_EQ(unwritten.commit().error(), "ffmpeg wrote nothing for " + (home_ / "out" / "other.mp4").string());
  std::filesystem::create_directories(home_ / "out" / "taken.mp4" / "inside");
  PendingOutput blocked(home_ / "out" / "taken.mp4");
  write(blocked.path(), "whole");
  auto refused = blocked.commit();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not write " + (home_ / "out" / "taken.mp4").string() + ": "))
      << refused.error();
}

TEST_F(FfmpegRunner, AProgramThatCannotStartIsReported) {
  write(home_ / "ffmpeg", "not a program");  // a file, but not one that runs
  auto ran = run_ffmpeg_child((home_ / "ffmpeg").string(), {"-version"});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "ffmpeg did not start: Permission denied (os error 13)");
}

}  // namespace
}  // namespace corv::desktop
