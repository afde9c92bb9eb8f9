#include "corv/export/ffmpeg_runner.hpp"

#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <fstream>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

std::atomic<std::uint64_t> graph_counter{1};
std::atomic<std::uint64_t> pending_counter{1};

std::expected<std::filesystem::path, std::string> temp_folder() {
  std::error_code ec;
  auto folder = std::filesystem::temp_directory_path(ec);
  if (ec) return std::unexpected(os_error_text(ec.value()));
  return folder;
}

// Writes the text to a new file in place (the names are unique to this
// process and this graph, so there is nothing to replace atomically).
std::expected<void, std::string> write_new_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  if (!out) return std::unexpected(os_error_text(errno));
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
  out.close();
  if (!out) return std::unexpected(os_error_text(errno ? errno : EIO));
  return {};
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

FilterGraphFile& FilterGraphFile::operator=(FilterGraphFile&& other) noexcept {
  if (this != &other) {
    if (!path_.empty()) ::unlink(path_.c_str());
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

FilterGraphFile::~FilterGraphFile() {
  if (!path_.empty()) ::unlink(path_.c_str());
}

std::expected<process::Result, std::string> run_ffmpeg_child(const std::string& ffmpeg,
                                                             std::vector<std::string> args) {
  return run_child("ffmpeg", {.program = ffmpeg, .args = std::move(args)});
}

std::expected<process::Result, std::string> run_ffprobe_child(std::vector<std::string> args) {
  return run_child("ffprobe", {.program = "ffprobe", .args = std::move(args), .timeout = kProbeTimeLimit});
}

std::expected<FilterGraphFile, std::string> write_filter_graph_file(std::string_view graph) {
  auto folder = temp_folder();
  if (!folder) return std::unexpected("could not write the filter graph: " + folder.error());
  auto path = *folder / fmt::format("corv-filter-{}-{}.txt", ::getpid(), graph_counter.fetch_add(1));
  FilterGraphFile file(path);  // removes a partly written file on failure
  if (auto written = write_new_file(path, graph); !written)
    return std::unexpected("could not write the filter graph: " + written.error());
  return file;
}

FilterFileOption probe_filter_file_option(const std::string& ffmpeg) {
  auto folder = temp_folder();
  if (!folder) return FilterFileOption::InlineGraph;
  auto path = *folder / fmt::format("corv-filter-probe-{}.txt", ::getpid());
  if (!write_new_file(path, "null")) {
    ::unlink(path.c_str());
    return FilterFileOption::InlineGraph;
  }
  FilterFileOption found = FilterFileOption::InlineGraph;
  if (probe_with(ffmpeg, "-/vf", path)) found = FilterFileOption::SlashOption;
  else if (probe_with(ffmpeg, "-filter_script:v", path)) found = FilterFileOption::ScriptOption;
  ::unlink(path.c_str());
  return found;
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

PendingOutput::PendingOutput(const std::filesystem::path& final_path) : final_(final_path) {
  auto name = fmt::format(".{}.rendering-{}-{}{}", final_path.stem().string(), ::getpid(), pending_counter.fetch_add(1),
                          final_path.extension().string());
  temp_ = final_path.has_parent_path() ? final_path.parent_path() / name : std::filesystem::path(name);
}

PendingOutput::~PendingOutput() {
  if (!committed_) ::unlink(temp_.c_str());
}

std::expected<void, std::string> PendingOutput::commit() {
  if (::rename(temp_.c_str(), final_.c_str()) != 0) {
    // ffmpeg can end well and still write nothing (an input without a
    // picture, say); that is told apart from a move that failed.
    if (errno == ENOENT) return std::unexpected(fmt::format("ffmpeg wrote nothing for {}", final_.string()));
    return std::unexpected(fmt::format("could not write {}: {}", final_.string(), os_error_text(errno)));
  }
  committed_ = true;
  return {};
}

}  // namespace corv::desktop
