#pragma once
// How the export renderers run ffmpeg and hand it a filter graph. Motion
// graphs grow long, so a graph goes to ffmpeg in a text file when the
// installed ffmpeg takes one; which option form it takes ("-/filter_complex"
// of newer releases, "-filter_complex_script" of older ones, or none) is
// learned once per program and process by a tiny probe run.
//
// A graph file, and the probe's, lives in a scratch folder of its own (see
// `ScratchFolder`), removed once the run that reads it has ended, whatever
// its outcome.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/unique_fd.hpp"

namespace corv::desktop {

// The scratch folders of renders in the system's temporary folder: filter
// graphs (also a caption burn's subtitles), and the parts of a concatenation.
inline constexpr std::string_view kFilterScratchPrefix = "corv-filter-";
inline constexpr std::string_view kConcatScratchPrefix = "corv-concat-";

enum class FilterFileOption : std::uint8_t {
  SlashOption = 0,   // "-/filter_complex FILE", "-/vf FILE"
  ScriptOption = 1,  // "-filter_complex_script FILE", "-filter_script:v FILE"
  InlineGraph = 2,   // "-filter_complex GRAPH", "-vf GRAPH"
};

// A filter graph in a file of a scratch folder, deleted with the folder when
// its owner goes.
class FilterGraphFile {
 public:
  FilterGraphFile(ScratchFolder folder, std::filesystem::path path)
      : folder_(std::move(folder)), path_(std::move(path)) {}

  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  ScratchFolder folder_;
  std::filesystem::path path_;
};

// Runs `ffmpeg` (the program resolved at start-up) with the arguments, both
// outputs captured, no time limit: a render takes as long as the take. Only a
// start failure is an error: "ffmpeg did not start: {cause}".
[[nodiscard]] std::expected<process::Result, std::string> run_ffmpeg_child(const std::string& ffmpeg,
                                                                           std::vector<std::string> args);

// Runs "ffprobe" from the search path the same way, within the probe time
// limit; "ffprobe did not start: {cause}".
[[nodiscard]] std::expected<process::Result, std::string> run_ffprobe_child(std::vector<std::string> args);

// Writes the graph to a file of a new scratch folder.
[[nodiscard]] std::expected<FilterGraphFile, std::string> write_filter_graph_file(std::string_view graph);

// The form `ffmpeg` takes, found by running it at most twice on a 16 by 16
// colour source; every failure falls to a weaker form, down to inline.
[[nodiscard]] FilterFileOption probe_filter_file_option(const std::string& ffmpeg);

// The probe's answer for `ffmpeg` in this process, probed on its first use.
[[nodiscard]] FilterFileOption filter_file_option(const std::string& ffmpeg);

// Appends a complex graph, or a single video filter, in the form `option`
// (the installed ffmpeg's, from `filter_file_option`); gives the file the
// command now names (none for the inline form), which must outlive the run.
[[nodiscard]] std::expected<std::optional<FilterGraphFile>, std::string> add_filter_graph_args(
    std::vector<std::string>& args, std::string_view graph, FilterFileOption option);
[[nodiscard]] std::expected<std::optional<FilterGraphFile>, std::string> add_video_filter_args(
    std::vector<std::string>& args, std::string_view filter, FilterFileOption option);

// Whether an ffmpeg run that writes a file did so: it ended well and
// reported no write error. Debian's ffmpeg exits 0 after it could not write
// an output's trailer or close it (a full disk, say), leaving the file torn,
// so its exit code alone proves nothing. The error is the signal that ended
// it ("ffmpeg was ended by signal SIGXFSZ (File size limit exceeded)"),
// ffmpeg's last line, the line of its first write error, or kFfmpegDiskFull
// when a write error says the disk had no space left.
[[nodiscard]] std::expected<void, std::string> check_ffmpeg_run(const process::Result& ran);

// Where a render is made: a private folder beside its final file, this
// prefix and six random characters.
inline constexpr std::string_view kRenderFolderPrefix = ".corv-render-";

// An output rendered in a folder of its own beside its final name (made by
// mkdtemp: new, private, and held while the render lives, see
// `ScratchFolder::make_in`), under the final file's name, and renamed into
// place only once ffmpeg wrote it whole, so that a failed, killed or torn
// render never replaces the file that was there, and whatever another user
// planted under the final name (a link, a FIFO) is replaced, never written
// through. ffmpeg runs in the folder, which it enters through the held
// descriptor, and names its output there by its bare name: nobody else can
// put anything where it writes, even by renaming the folder in a shared
// folder that is not sticky. Dropping it unfinished removes the folder with
// what was written; the folders of killed studios go when the next render
// starts beside them, with the hidden render files
// ".{stem}.rendering-{pid}-{n}{extension}" that earlier versions left there
// and the scratch folders of dead programs.
class PendingOutput {
 public:
  // The error names the final file: "could not write {final}: {reason}";
  // a full disk is kFfmpegDiskFull.
  [[nodiscard]] static std::expected<PendingOutput, std::string> create(const std::filesystem::path& final_path);

  PendingOutput(PendingOutput&& other) noexcept = default;
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput() = default;

  // The render by its folder's name; it keeps the final name, and so its
  // extension, by which ffmpeg picks the container.
  [[nodiscard]] std::filesystem::path path() const { return folder_.path() / name_; }
  // Writes a file that ffmpeg reads by its bare name (a subtitle file, say)
  // into the folder; a full disk is kFfmpegDiskFull.
  [[nodiscard]] std::expected<void, std::string> add_file(std::string_view name, std::string_view bytes) const;
  // Writes a file that describes the render (its motion document, say) into
  // the folder, flushed, to be renamed to `final_path` right after the
  // render: whatever can fail in writing it fails before anything is
  // replaced. `final_path` must be one `write_file_atomic` could replace now
  // (see `check_file_writable`). Errors are worded as that writer's, naming
  // `final_path`.
  [[nodiscard]] std::expected<void, std::string> add_companion(const std::filesystem::path& final_path,
                                                               std::string_view bytes);
  // `ffmpeg` with `args` and then the render as its output, run in the
  // folder.
  [[nodiscard]] process::Command command(const std::string& ffmpeg, std::vector<std::string> args) const;
  // Whether the run of `command` wrote the render whole: `check_ffmpeg_run`,
  // then a file that is there and reads back with a duration (in an MP4
  // file, from the movie header its boxes lead to, which the trailer writes
  // last, and only when its boxes cover the whole file with media data among
  // them: a movie header moved to the front leaves a file cut after it
  // looking whole; in others, from ffprobe, or `ffmpeg` as the last resort).
  // Errors: those of `check_ffmpeg_run`, "ffmpeg wrote nothing for {final}",
  // "could not write {final}: its render folder was moved", "ffmpeg's
  // output for {final} does not read back whole".
  [[nodiscard]] std::expected<void, std::string> check(const process::Result& ran, const std::string& ffmpeg) const;
  // Runs `command` and checks it; "ffmpeg did not start: {cause}" first.
  [[nodiscard]] std::expected<void, std::string> render(const std::string& ffmpeg, std::vector<std::string> args) const;
  // Whether anything was written to it.
  [[nodiscard]] bool written() const;
  // Moves the written file to its final name, flushed to disk first so that
  // after a crash the name holds the earlier file or the whole render, then
  // the companions to theirs, and flushes the folders renamed into. The
  // error names the final file ("could not write {final}: {reason}"; a full
  // disk found by the flush is kFfmpegDiskFull), or the companion that could
  // not be put in place after the render.
  [[nodiscard]] std::expected<void, std::string> commit();

 private:
  PendingOutput(std::filesystem::path final_path, ScratchFolder folder)
      : final_(std::move(final_path)), name_(final_.filename()), folder_(std::move(folder)) {}

  // The folder as this process reaches it through the held descriptor,
  // "/proc/self/fd/{n}": what is written under it lands beside the render
  // whatever the folder's name has become.
  [[nodiscard]] std::filesystem::path held_folder() const;

  // A file of the folder and the name it goes to with the render.
  struct Companion {
    std::string name;
    std::filesystem::path final_path;
  };

  std::filesystem::path final_;
  std::filesystem::path name_;
  ScratchFolder folder_;
  std::vector<Companion> companions_;
};

}  // namespace corv::desktop
