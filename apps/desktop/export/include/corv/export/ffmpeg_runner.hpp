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

// An output written under a temporary name beside its final one,
// ".{stem}.rendering-{pid}-{n}{extension}", and renamed there only once
// complete, so that a failed render never leaves a partial file under the
// final name. Dropping it unfinished removes what was written. The file is
// made empty and held here (see `create_held_file`) before ffmpeg fills it,
// so that the renders a killed studio left in the folder, which nobody
// holds, go when the next one starts there (with the scratch folders of
// dead programs).
class PendingOutput {
 public:
  // The error names the final file: "could not write {final}: {reason}".
  [[nodiscard]] static std::expected<PendingOutput, std::string> create(const std::filesystem::path& final_path);

  PendingOutput(PendingOutput&& other) noexcept
      : final_(std::exchange(other.final_, {})),
        temp_(std::exchange(other.temp_, {})),
        held_(std::move(other.held_)),
        committed_(other.committed_) {}
  PendingOutput& operator=(PendingOutput&&) = delete;
  PendingOutput(const PendingOutput&) = delete;
  PendingOutput& operator=(const PendingOutput&) = delete;
  ~PendingOutput();

  // Where ffmpeg writes; it keeps the final name's extension so that ffmpeg
  // picks the same container.
  [[nodiscard]] const std::filesystem::path& path() const { return temp_; }
  // Whether anything was written to it.
  [[nodiscard]] bool written() const;
  // Moves the written file to its final name; the error names the final file.
  [[nodiscard]] std::expected<void, std::string> commit();

 private:
  PendingOutput(std::filesystem::path final_path, std::filesystem::path temp, UniqueFd held)
      : final_(std::move(final_path)), temp_(std::move(temp)), held_(std::move(held)) {}

  std::filesystem::path final_;
  std::filesystem::path temp_;
  UniqueFd held_;
  bool committed_ = false;
};

}  // namespace corv::desktop
