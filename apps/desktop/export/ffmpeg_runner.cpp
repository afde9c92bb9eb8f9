#include "corv/export/ffmpeg_runner.hpp"

#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

std::atomic<std::uint64_t> pending_counter{1};

// ".{stem}.rendering-{digits}-{digits}", then the extension if any.
bool is_rendering_name(std::string_view name) {
  constexpr std::string_view kMark = ".rendering-";
  auto mark = name.rfind(kMark);
  if (!name.starts_with('.') || mark == std::string_view::npos || mark == 0) return false;
  std::string_view rest = name.substr(mark + kMark.size());
  auto digits = [&] {
    std::size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    rest.remove_prefix(n);
    return n > 0;
  };
  if (!digits() || !rest.starts_with('-')) return false;
  rest.remove_prefix(1);
  return digits() && (rest.empty() || rest.starts_with('.'));
}

// A graph file in a new scratch folder.
std::expected<FilterGraphFile, std::string> write_graph_file(std::string_view text) {
  auto folder = ScratchFolder::make(kFilterScratchPrefix);
  if (!folder) return std::unexpected(std::move(folder).error());
  auto path = folder->path() / "graph.txt";
  auto written = write_new_file(path, text);
  if (!written) return std::unexpected(std::move(written).error());
  if (!*written) return std::unexpected(file_error_text(path, EEXIST));
  return FilterGraphFile(std::move(*folder), std::move(path));
}

bool probe_with(const std::string& ffmpeg, std::string_view option, const std::filesystem::path& file) {
  auto ran = process::run({.program = ffmpeg,
                           .args = {"-hide_banner", "-loglevel", "error", "-f", "lavfi", "-i",
                                    "color=c=black:s=16x16:d=0.04", std::string(option), file.string(), "-frames:v",
                                    "1", "-f", "null", "-"},
                           .timeout = std::chrono::seconds(30)});
  return ran && ran->success();
}

std::expected<std::optional<FilterGraphFile>, std::string> add_graph(std::vector<std::string>& args,
                                                                     std::string_view graph, FilterFileOption option,
                                                                     std::string_view slash, std::string_view script,
                                                                     std::string_view inline_form) {
  if (option == FilterFileOption::InlineGraph) {
    args.emplace_back(inline_form);
    args.emplace_back(graph);
    return std::optional<FilterGraphFile>{};
  }
  auto file = write_filter_graph_file(graph);
  if (!file) return std::unexpected(std::move(file).error());
  args.emplace_back(option == FilterFileOption::SlashOption ? slash : script);
  args.push_back(file->path().string());
  return std::optional<FilterGraphFile>{std::move(*file)};
}

// "{name} did not start: {cause}", with the system's cause alone.
std::expected<process::Result, std::string> run_child(std::string_view name, const process::Command& command) {
  auto ran = process::run(command);
  if (ran) return std::move(*ran);
  if (ran.error().kind == ErrorKind::Cancelled) return std::unexpected(std::move(ran).error().message);
  return std::unexpected(fmt::format("{} did not start: {}", name, process::start_cause(ran.error(), command.program)));
}

}  // namespace

std::expected<process::Result, std::string> run_ffmpeg_child(const std::string& ffmpeg,
                                                             std::vector<std::string> args) {
  return run_child("ffmpeg", {.program = ffmpeg, .args = std::move(args)});
}

std::expected<process::Result, std::string> run_ffprobe_child(std::vector<std::string> args) {
  return run_child("ffprobe", {.program = "ffprobe", .args = std::move(args), .timeout = kProbeTimeLimit});
}

std::expected<FilterGraphFile, std::string> write_filter_graph_file(std::string_view graph) {
  auto file = write_graph_file(graph);
  if (!file) return std::unexpected("could not write the filter graph: " + file.error());
  return std::move(*file);
}

FilterFileOption probe_filter_file_option(const std::string& ffmpeg) {
  auto file = write_graph_file("null");
  if (!file) return FilterFileOption::InlineGraph;
  if (probe_with(ffmpeg, "-/vf", file->path())) return FilterFileOption::SlashOption;
  if (probe_with(ffmpeg, "-filter_script:v", file->path())) return FilterFileOption::ScriptOption;
  return FilterFileOption::InlineGraph;
}

FilterFileOption filter_file_option(const std::string& ffmpeg) {
  // Concurrent first renders wait for the one probe of their program.
  static std::mutex lock;
  static std::map<std::string, FilterFileOption, std::less<>> probed;
  std::lock_guard hold(lock);
  auto known = probed.find(ffmpeg);
  if (known != probed.end()) return known->second;
  return probed.emplace(ffmpeg, probe_filter_file_option(ffmpeg)).first->second;
}

std::expected<std::optional<FilterGraphFile>, std::string> add_filter_graph_args(std::vector<std::string>& args,
                                                                                 std::string_view graph,
                                                                                 FilterFileOption option) {
  return add_graph(args, graph, option, "-/filter_complex", "-filter_complex_script", "-filter_complex");
}

std::expected<std::optional<FilterGraphFile>, std::string> add_video_filter_args(std::vector<std::string>& args,
                                                                                 std::string_view filter,
                                                                                 FilterFileOption option) {
  return add_graph(args, filter, option, "-/vf", "-filter_script:v", "-vf");
}

std::expected<PendingOutput, std::string> PendingOutput::create(const std::filesystem::path& final_path) {
  auto folder = final_path.parent_path();
  // What a killed render left: its output here, and its graph files.
  remove_abandoned(folder.empty() ? std::filesystem::path(".") : folder, is_rendering_name, Abandoned::files);
  remove_abandoned_scratch_folders(kFilterScratchPrefix);
  remove_abandoned_scratch_folders(kConcatScratchPrefix);
  auto stem = final_path.stem().string();
  auto extension = final_path.extension().string();
  // A name already taken is someone else's: the next number is tried.
  for (int attempt = 0; attempt < 16; ++attempt) {
    auto name = fmt::format(".{}.rendering-{}-{}{}", stem, ::getpid(), pending_counter.fetch_add(1), extension);
    auto temp = folder.empty() ? std::filesystem::path(name) : folder / name;
    // Made as ffmpeg would make it, for the final file's sake.
    auto held = create_held_file(temp, 0666);
    if (held) return PendingOutput(final_path, std::move(temp), std::move(*held));
    if (held.error() != EEXIST)
      return std::unexpected(fmt::format("could not write {}: {}", final_path.string(), os_error_text(held.error())));
  }
  return std::unexpected(fmt::format("could not write {}: {}", final_path.string(), os_error_text(EEXIST)));
}

PendingOutput::~PendingOutput() {
  if (!committed_ && !temp_.empty()) ::unlink(temp_.c_str());
}

bool PendingOutput::written() const {
  struct stat st{};
  return ::lstat(temp_.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size > 0;
}

std::expected<void, std::string> PendingOutput::commit() {
  // ffmpeg can end well and still write nothing (an input without a
  // picture, say); that is told apart from a move that failed.
  if (!written()) return std::unexpected(fmt::format("ffmpeg wrote nothing for {}", final_.string()));
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    return std::unexpected(fmt::format("could not write {}: {}", final_.string(), os_error_text(errno)));
  }
  committed_ = true;
  return {};
}

}  // namespace corv::desktop
