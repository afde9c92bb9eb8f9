#include "corv/export/ffmpeg_runner.hpp"

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/media/media_probe.hpp"
#include "media_samples.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

// The flushes of this program, noted while a test watches: what was
// flushed, and what the two names a commit renames to held at that moment.
struct FlushNote {
  dev_t dev = 0;
  ino_t ino = 0;
  ino_t final_ino = 0;
  ino_t companion_ino = 0;
};
struct FlushWatch {
  std::filesystem::path final_path;
  std::filesystem::path companion;
  std::vector<FlushNote> notes;
};
FlushWatch* g_flush_watch = nullptr;

ino_t inode_at(const std::filesystem::path& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

}  // namespace

void note_flush(int fd) {
  struct stat st{};
  if (g_flush_watch == nullptr || ::fstat(fd, &st) != 0) return;
  g_flush_watch->notes.push_back(
      {st.st_dev, st.st_ino, inode_at(g_flush_watch->final_path), inode_at(g_flush_watch->companion)});
}

}  // namespace corv::desktop

// A definition in the program comes before the C library's, so every flush
// the code under test asks for is seen here on its way to the system.
extern "C" int fsync(int fd) {
  static auto* const real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fsync"));
  corv::desktop::note_flush(fd);
  return real(fd);
}
extern "C" int fdatasync(int fd) {
  static auto* const real = reinterpret_cast<int (*)(int)>(::dlsym(RTLD_NEXT, "fdatasync"));
  corv::desktop::note_flush(fd);
  return real(fd);
}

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
  media::OwnTemporaryFolder tmp_;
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
  EXPECT_TRUE(tmp_.entries().empty());
}

TEST_F(FfmpegRunner, AnUnwritableTemporaryFolderMeansInlineGraphs) {
  ScopedEnv tmp("TMPDIR", (home_ / "missing").string());
  EXPECT_EQ(probe_filter_file_option(stand_in("ffmpeg", "exit 0")), FilterFileOption::InlineGraph);
  auto file = write_filter_graph_file("null");
  ASSERT_FALSE(file);
  EXPECT_TRUE(file.error().starts_with("could not write the filter graph: ")) << file.error();
}

// Each graph file, and the probe's, is in a private folder of its own, made
// anew: a link planted under a name such a file once had (one per process
// id) is neither followed nor removed, and its target keeps its bytes.
TEST_F(FfmpegRunner, GraphFilesArePrivateAndRemovedWithTheirOwner) {
  write(home_ / "victim.txt", "keep");
  std::vector<std::filesystem::path> planted{tmp_.path() / fmt::format("corv-filter-probe-{}.txt", ::getpid())};
  for (int n = 1; n <= 8; ++n) planted.push_back(tmp_.path() / fmt::format("corv-filter-{}-{}.txt", ::getpid(), n));
  for (const auto& link : planted) std::filesystem::create_symlink(home_ / "victim.txt", link);

  EXPECT_EQ(probe_filter_file_option(stand_in("ffmpeg", "exit 0")), FilterFileOption::SlashOption);
  std::filesystem::path first_path;
  {
    auto first = write_filter_graph_file("[0:v]null[vout]");
    auto second = write_filter_graph_file("hflip");
    ASSERT_TRUE(first && second);
    first_path = first->path();
    EXPECT_EQ(read(first->path()), "[0:v]null[vout]");  // no line end of its own
    EXPECT_EQ(read(second->path()), "hflip");
    EXPECT_NE(first->path().parent_path(), second->path().parent_path());
    EXPECT_EQ(first->path().parent_path().parent_path(), tmp_.path());
    EXPECT_EQ(mode_of(first->path().parent_path()), 0700u);
  }
  EXPECT_FALSE(std::filesystem::exists(first_path.parent_path()));
  EXPECT_EQ(read(home_ / "victim.txt"), "keep");
  EXPECT_EQ(tmp_.entries().size(), planted.size());
  for (const auto& link : planted) EXPECT_TRUE(std::filesystem::is_symlink(link)) << link;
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
    auto pending = PendingOutput::create(final_path);
    ASSERT_TRUE(pending) << pending.error();
    // In a private folder of its own beside the final file, under its name.
    auto folder = pending->path().parent_path();
    EXPECT_EQ(folder.parent_path(), final_path.parent_path());
    EXPECT_TRUE(folder.filename().string().starts_with(kRenderFolderPrefix)) << folder;
    EXPECT_EQ(mode_of(folder), 0700u);
    EXPECT_EQ(pending->path().filename(), final_path.filename());
    write(pending->path(), "half");
  }
  EXPECT_TRUE(std::filesystem::is_empty(home_ / "out"));
  auto pending = PendingOutput::create(final_path);
  ASSERT_TRUE(pending) << pending.error();
  write(pending->path(), "whole");
  ASSERT_TRUE(pending->commit());
  EXPECT_EQ(read(final_path), "whole");
  EXPECT_FALSE(std::filesystem::exists(pending->path()));

  // A run that ended well without writing is told apart from a failed move.
  auto unwritten = PendingOutput::create(home_ / "out" / "other.mp4");
  ASSERT_TRUE(unwritten) << unwritten.error();
  EXPECT_EQ(unwritten->commit().error(), "ffmpeg wrote nothing for " + (home_ / "out" / "other.mp4").string());
  std::filesystem::create_directories(home_ / "out" / "taken.mp4" / "inside");
  auto blocked = PendingOutput::create(home_ / "out" / "taken.mp4");
  ASSERT_TRUE(blocked) << blocked.error();
  write(blocked->path(), "whole");
  auto refused = blocked->commit();
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().starts_with("could not write " + (home_ / "out" / "taken.mp4").string() + ": "))
      << refused.error();
  auto nowhere = PendingOutput::create(home_ / "missing" / "demo.mp4");
  ASSERT_FALSE(nowhere);
  EXPECT_EQ(nowhere.error(), "could not write " + (home_ / "missing" / "demo.mp4").string() +
                                 ": No such file or directory (os error 2)");
}

// Renders that a killed studio left in a folder, which nobody holds, go
// when the next render starts there; a render under way and anything not
// named like a render stay.
TEST_F(FfmpegRunner, RendersLeftByAKilledRunGoWhenTheNextStarts) {
  const auto out = home_ / "out";
  std::filesystem::create_directories(out);
  struct Case {
    const char* name;
    bool removed;
  };
  const Case cases[] = {
      {".demo-export.rendering-4242-1.mp4", true},
      {".other-export.rendering-4242-7.mov", true},  // any export's
      {".clip.rendering-17-3", true},                // no extension
      {"demo-export.mp4", false},                    // an earlier export
      {".demo-export.rendering-x-1.mp4", false},
      {".demo-export.rendering-4242.mp4", false},
      {"demo.rendering-4242-1.mp4", false},  // not hidden: not a name a render gets
  };
  for (const auto& c : cases) write(out / c.name, "left");
  // Render folders of killed runs, with what they held; a link under such a
  // name is not one.
  write(out / ".corv-render-dead00" / "demo-export.mp4", "left");
  std::filesystem::create_directories(out / ".corv-render-dead01" / "inside");
  write(home_ / "victim" / "keep", "keep");
  std::filesystem::create_directory_symlink(home_ / "victim", out / ".corv-render-link00");
  auto running = PendingOutput::create(out / "running.mp4");
  ASSERT_TRUE(running) << running.error();
  write(running->path(), "under way");
  auto next = PendingOutput::create(out / "demo-export.mp4");
  ASSERT_TRUE(next) << next.error();
  for (const auto& c : cases) EXPECT_EQ(std::filesystem::exists(out / c.name), !c.removed) << c.name;
  EXPECT_FALSE(std::filesystem::exists(out / ".corv-render-dead00"));
  EXPECT_FALSE(std::filesystem::exists(out / ".corv-render-dead01"));
  EXPECT_TRUE(std::filesystem::is_symlink(out / ".corv-render-link00"));
  EXPECT_EQ(read(home_ / "victim" / "keep"), "keep");
  EXPECT_EQ(read(running->path()), "under way");
  EXPECT_TRUE(std::filesystem::is_directory(next->path().parent_path()));
}

// ffmpeg's exit code proves nothing about its output: a render replaces the
// earlier file only when ffmpeg reported no write error and the file reads
// back whole. Whatever the outcome, nothing of the render stays behind.
TEST_F(FfmpegRunner, ARenderReplacesTheEarlierFileOnlyWhenWhole) {
  const auto sample = home_ / "sample.mp4";
  media::make_colour(sample, "blue", 1, 64, 48);
  const auto out = home_ / "out";
  const auto final_path = out / "demo-export.mp4";
  write(final_path, "the earlier export");
  // The stand-in finds its output in the last argument.
  const std::string output = "for out; do :; done; out=${out#file:}\n";
  auto copy_of = [&](std::string_view name) {
    return output + fmt::format("cp '{}' \"$out\"\n", (home_ / name).string());
  };
  const std::string copy = copy_of("sample.mp4");
  // With its movie header moved to the front, as exports have it, a file
  // cut short anywhere after the header still has one.
  const auto faststart = home_ / "faststart.mp4";
  media::run_ok({"-hide_banner", "-loglevel", "error", "-i", "file:" + sample.string(), "-c", "copy", "-movflags",
                 "+faststart", "file:" + faststart.string()});
  const std::string front = read(faststart);
  ASSERT_LT(front.find("moov"), front.find("mdat"));
  write(home_ / "cut-in-data.mp4", front.substr(0, front.size() - 16));
  write(home_ / "cut-before-data.mp4", front.substr(0, front.find("mdat") - 4));
  struct Case {
    const char* what;
    std::string body;
    std::string error;  // none: the render is kept
  };
  const Case cases[] = {
      {"failed", "echo 'Conversion failed!' >&2; exit 1", "Conversion failed!"},
      {"wrote nothing", "exit 0", "ffmpeg wrote nothing for " + final_path.string()},
      {"torn", output + fmt::format("head -c -16 '{}' > \"$out\"", sample.string()),
       "ffmpeg's output for " + final_path.string() + " does not read back whole"},
      {"header first, cut in the media data", copy_of("cut-in-data.mp4"),
       "ffmpeg's output for " + final_path.string() + " does not read back whole"},
      {"header first, cut before the media data", copy_of("cut-before-data.mp4"),
       "ffmpeg's output for " + final_path.string() + " does not read back whole"},
      {"not a video", output + "echo text > \"$out\"",
       "ffmpeg's output for " + final_path.string() + " does not read back whole"},
      // Debian's ffmpeg exits 0 after these.
      {"full disk", copy + "echo \"Error writing trailer of $out: No space left on device\" >&2",
       std::string(kFfmpegDiskFull)},
      {"closing", copy + "echo 'Error closing file x.mp4: Input/output error' >&2",
       "Error closing file x.mp4: Input/output error"},
      {"newer form", copy + "echo '[out#0/mp4 @ 0x55d1] Error muxing a packet' >&2 ",
       "[out#0/mp4 @ 0x55d1] Error muxing a packet"},
      // A write error logged right after a progress line, which ends in a
      // carriage return alone.
      {"after progress", copy + "printf 'frame=   10 fps=0.0\\rError closing file x.mp4: Disk quota exceeded\\n' >&2",
       "Error closing file x.mp4: Disk quota exceeded"},
      {"full after progress",
       copy + "printf 'frame=   10\\r[out#0/mp4 @ 0x55d1] Error writing trailer: No space left on device\\r\\n' >&2",
       std::string(kFfmpegDiskFull)},
      // A file-size limit ends ffmpeg with a signal, after a progress line.
      {"signal", output + "echo part > \"$out\"; printf 'frame=    1\\r' >&2; ulimit -c 0; kill -s XFSZ $$",
       "ffmpeg was ended by signal SIGXFSZ (File size limit exceeded)"},
      // A name in the banner, and the input's metadata, are no errors.
      {"whole", copy + "echo \"Input #0, mov, from 'Error writing trailer: No space left on device':\" >&2", ""},
      {"title", copy + "echo '    title           : Demo: No space left on device' >&2", ""},
      {"handler", copy + "echo '      handler_name    : Error writing trailer: No space left on device' >&2", ""},
      {"tag", copy + "echo '    Error writing trailer: yes' >&2", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto pending = PendingOutput::create(final_path);
      ASSERT_TRUE(pending) << pending.error();
      auto rendered = pending->render(stand_in("ffmpeg", c.body), {"-i", "in.mp4"});
      EXPECT_EQ(rendered ? "" : rendered.error(), c.error);
      if (rendered) {
        ASSERT_TRUE(pending->commit());
      }
    }
    EXPECT_EQ(read(final_path), c.error.empty() ? read(sample) : "the earlier export");
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(out), std::filesystem::directory_iterator()), 1);
  }
}

// The render reaches the disk before its name does: it is flushed while the
// final name still holds the earlier file, and so is the document that goes
// with it; the folder is flushed once both names hold the new files.
TEST_F(FfmpegRunner, ARenderIsFlushedBeforeItReplacesTheEarlierFile) {
  const auto final_path = home_ / "out" / "demo-export.mp4";
  const auto document = home_ / "out" / "demo-export.motion.json";
  write(final_path, "the earlier export");
  write(document, "the earlier document");
  auto pending = PendingOutput::create(final_path);
  ASSERT_TRUE(pending) << pending.error();
  write(pending->path(), "the render");
  const ino_t earlier = inode_at(final_path);
  const ino_t earlier_document = inode_at(document);
  const ino_t render = inode_at(pending->path());

  FlushWatch watch{final_path, document, {}};
  g_flush_watch = &watch;
  auto added = pending->add_companion(document, "the new document");
  auto committed = added ? pending->commit() : std::expected<void, std::string>();
  g_flush_watch = nullptr;
  ASSERT_TRUE(added) << added.error();
  ASSERT_TRUE(committed) << committed.error();
  EXPECT_EQ(read(final_path), "the render");
  EXPECT_EQ(read(document), "the new document");

  const ino_t new_document = inode_at(document);
  auto flushed = [&](const std::filesystem::path& path, ino_t ino, ino_t final_held, ino_t document_held) {
    struct stat st{};
    if (::stat(path.c_str(), &st) != 0) return false;
    return std::ranges::any_of(watch.notes, [&](const FlushNote& n) {
      return n.dev == st.st_dev && n.ino == ino && n.final_ino == final_held && n.companion_ino == document_held;
    });
  };
  EXPECT_TRUE(flushed(final_path, render, earlier, earlier_document));
  EXPECT_TRUE(flushed(document, new_document, earlier, earlier_document));
  EXPECT_TRUE(flushed(final_path.parent_path(), inode_at(final_path.parent_path()), render, new_document));
}

// ffmpeg runs in the render's folder, reached through the held descriptor,
// and names its output there by its bare name. Another user who renames
// that folder away before ffmpeg starts and puts one of theirs in its place,
// with a link under the output's name, gets nothing written through the link.
TEST_F(FfmpegRunner, TheRenderIsWrittenInTheHeldFolderWhateverItsNameBecomes) {
  write(home_ / "victim.txt", "keep");
  const auto final_path = home_ / "out" / "demo-export.mp4";
  write(final_path, "the earlier export");
  auto ffmpeg = stand_in("ffmpeg", fmt::format(R"(for out; do :; done
stat -c %a . > '{}'
echo rendered > "${{out#file:}}")",
                                               (home_ / "seen").string()));
  auto pending = PendingOutput::create(final_path);
  ASSERT_TRUE(pending) << pending.error();
  const auto folder = pending->path().parent_path();
  const auto moved = folder.string() + ".moved";
  std::filesystem::rename(folder, moved);
  std::filesystem::create_directory(folder);
  std::filesystem::create_symlink(home_ / "victim.txt", pending->path());

  auto rendered = pending->render(ffmpeg, {"-i", "in.mp4"});
  EXPECT_EQ(rendered ? "" : rendered.error(), "could not write " + final_path.string() + ": its render folder was moved");
  EXPECT_EQ(read(home_ / "seen"), "700\n");  // the private folder, not the one put in its place
  EXPECT_NE(calls().find("-i in.mp4 file:demo-export.mp4"), std::string::npos) << calls();
  EXPECT_EQ(read(home_ / "victim.txt"), "keep");
  EXPECT_EQ(read(std::filesystem::path(moved) / "demo-export.mp4"), "rendered\n");
  EXPECT_EQ(read(final_path), "the earlier export");
}

TEST_F(FfmpegRunner, AProgramThatCannotStartIsReported) {
  write(home_ / "ffmpeg", "not a program");  // a file, but not one that runs
  auto ran = run_ffmpeg_child((home_ / "ffmpeg").string(), {"-version"});
  ASSERT_FALSE(ran);
  EXPECT_EQ(ran.error(), "ffmpeg did not start: Permission denied (os error 13)");
}

}  // namespace
}  // namespace corv::desktop
