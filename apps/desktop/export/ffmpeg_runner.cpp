#include "corv/export/ffmpeg_runner.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <map>
#include <mutex>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/media/media_probe.hpp"

namespace corv::desktop {
namespace {

// How ffmpeg's lines about an output it could not write begin: a packet,
// the trailer, or the file's closing (where a network file system tells of
// a failed write). Newer releases put "[out#0/mp4 @ 0x...] " first.
constexpr std::array<std::string_view, 4> kWriteErrors{"av_interleaved_write_frame(): ", "Error muxing a packet",
                                                        "Error writing trailer", "Error closing file"};

// The line without the "[name @ 0x1f2e] " that names the part of ffmpeg
// that logged it, if it has one.
std::string_view without_log_context(std::string_view line) {
  if (!line.starts_with('[')) return line;
  auto close = line.find("] ");
  if (close == std::string_view::npos) return line;
  std::string_view context = line.substr(1, close - 1);
  auto at = context.rfind(" @ 0x");
  if (at == std::string_view::npos || at + 5 == context.size()) return line;
  for (char c : context.substr(at + 5))
    if (!std::isxdigit(static_cast<unsigned char>(c))) return line;
  return line.substr(close + 2);
}

// The sentence for ffmpeg's first write error, kFfmpegDiskFull when any of
// them says the disk had no space left. Only a line that is a write error
// counts, as it stands: the banner and its metadata (a title, a tag's name)
// are indented and never count. Progress lines end in a carriage return
// alone, so a line ends at either.
std::optional<std::string> write_error_line(std::string_view err) {
  std::string decoded = text::lossy_utf8(err);
  std::string_view rest = decoded;
  std::optional<std::string> first;
  bool disk_full = false;
  while (!rest.empty()) {
    auto cut = rest.find_first_of("\r\n");
    std::string_view line = rest.substr(0, cut);
    rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + 1);
    while (!line.empty() && std::isspace(static_cast<unsigned char>(line.back()))) line.remove_suffix(1);
    std::string_view said = without_log_context(line);
    if (!std::ranges::any_of(kWriteErrors, [&](auto mark) { return said.starts_with(mark); })) continue;
    if (!first) first = std::string(line);
    disk_full = disk_full || line.ends_with("No space left on device");
  }
  if (disk_full) return std::string(kFfmpegDiskFull);
  return first;
}

// "ffmpeg was ended by signal SIGXFSZ (File size limit exceeded)": a
// file-size limit, say, leaves no line of ffmpeg's own to show.
std::string ended_by_signal_text(int signal) {
  const char* name = ::sigabbrev_np(signal);
  const char* meaning = ::sigdescr_np(signal);
  if (name == nullptr || meaning == nullptr) return fmt::format("ffmpeg was ended by signal {}", signal);
  return fmt::format("ffmpeg was ended by signal SIG{} ({})", name, meaning);
}

// Whether a finished render has a duration. An MP4 file (it starts with its
// "ftyp" box) must have its movie header where its boxes lead, which the
// trailer writes last and a torn file lacks, and boxes that end where the
// file does, media data among them: with the header moved to the front, a
// file cut after it still has one. ffprobe would make do with less. Other
// containers are asked of ffprobe, then of ffmpeg.
bool reads_back(const std::filesystem::path& render, const std::string& ffmpeg) {
  auto file = MediaFile::open(render);
  if (!file) return false;
  std::array<std::uint8_t, 4> type{};
  if (file->read_at(4, type) && std::string_view(reinterpret_cast<const char*>(type.data()), type.size()) == "ftyp") {
    auto ms = mp4_duration_ms(*file, 0, file->size());
    return ms && *ms != 0 && mp4_boxes_cover_file(*file);
  }
  return probe_media_duration(render, ffmpeg).has_value();
}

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

// Writes `bytes` as `name` in the held folder; the error is the reason
// alone, without the held folder's "/proc/self/fd" name, which means
// nothing to the user.
std::expected<void, std::string> write_in_folder(const std::filesystem::path& held, std::string_view name,
                                                 std::string_view bytes) {
  auto target = held / name;
  auto written = write_file_atomic(target, bytes);
  if (written) return {};
  std::string reason = std::move(written).error();
  if (auto lead = target.string() + ": "; reason.starts_with(lead)) reason.erase(0, lead.size());
  return std::unexpected(std::move(reason));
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

std::expected<void, std::string> check_ffmpeg_run(const process::Result& ran) {
  if (ran.signal != 0 && !ran.timed_out) return std::unexpected(ended_by_signal_text(ran.signal));
  if (!ran.success()) return std::unexpected(ffmpeg_error_text(ran.err));
  if (auto line = write_error_line(ran.err)) return std::unexpected(std::move(*line));
  return {};
}

std::expected<PendingOutput, std::string> PendingOutput::create(const std::filesystem::path& final_path) {
  auto folder = final_path.parent_path();
  if (folder.empty()) folder = ".";
  // What killed renders left: the hidden files of earlier versions beside
  // their outputs, and the graph files. Their render folders go as the new
  // one is made.
  remove_abandoned(folder, is_rendering_name, Abandoned::files);
  remove_abandoned_scratch_folders(kFilterScratchPrefix);
  remove_abandoned_scratch_folders(kConcatScratchPrefix);
  auto made = ScratchFolder::make_in(folder, kRenderFolderPrefix);
  if (made) return PendingOutput(final_path, std::move(*made));
  if (made.error() == ENOSPC || made.error() == EDQUOT) return std::unexpected(std::string(kFfmpegDiskFull));
  return std::unexpected(fmt::format("could not write {}: {}", final_path.string(), os_error_text(made.error())));
}

std::filesystem::path PendingOutput::held_folder() const {
  return fmt::format("/proc/self/fd/{}", folder_.descriptor());
}

std::expected<void, std::string> PendingOutput::add_file(std::string_view name, std::string_view bytes) const {
  auto written = write_in_folder(held_folder(), name, bytes);
  if (written) return {};
  // Told as for the render itself.
  if (written.error() == os_error_text(ENOSPC)) return std::unexpected(std::string(kFfmpegDiskFull));
  return std::unexpected(fmt::format("could not write {}: {}", (folder_.path() / name).string(), written.error()));
}

std::expected<void, std::string> PendingOutput::add_companion(const std::filesystem::path& final_path,
                                                              std::string_view bytes) {
  CORV_TRY(check_file_writable(final_path));
  std::string name = fmt::format("companion-{}", companions_.size());
  if (name == name_.native()) name += '_';  // never the render's own name
  auto written = write_in_folder(held_folder(), name, bytes);
  if (!written) return std::unexpected(fmt::format("{}: {}", final_path.string(), written.error()));
  companions_.push_back({std::move(name), final_path});
  return {};
}

process::Command PendingOutput::command(const std::string& ffmpeg, std::vector<std::string> args) const {
  args.push_back("file:" + name_.string());
  // A program named by a relative path must not be looked for in the folder.
  std::string program = ffmpeg;
  if (ffmpeg.find('/') != std::string::npos) {
    std::error_code ec;
    auto absolute = std::filesystem::absolute(ffmpeg, ec);
    if (!ec) program = absolute.string();
  }
  // The child enters the folder before its exec, while it still has the
  // descriptor, so "/proc/self" is the child and the folder is the held one.
  return {.program = std::move(program), .args = std::move(args), .cwd = held_folder()};
}

std::expected<void, std::string> PendingOutput::check(const process::Result& ran, const std::string& ffmpeg) const {
  CORV_TRY(check_ffmpeg_run(ran));
  if (!written()) return std::unexpected(fmt::format("ffmpeg wrote nothing for {}", final_.string()));
  // The file is read back by its folder's name, which must still be this
  // folder's.
  struct stat held{};
  struct stat named{};
  if (::fstat(folder_.descriptor(), &held) != 0 || ::lstat(folder_.path().c_str(), &named) != 0 ||
      held.st_dev != named.st_dev || held.st_ino != named.st_ino)
    return std::unexpected(fmt::format("could not write {}: its render folder was moved", final_.string()));
  if (!reads_back(path(), ffmpeg))
    return std::unexpected(fmt::format("ffmpeg's output for {} does not read back whole", final_.string()));
  return {};
}

std::expected<void, std::string> PendingOutput::render(const std::string& ffmpeg,
                                                       std::vector<std::string> args) const {
  auto ran = CORV_TRY(run_child("ffmpeg", command(ffmpeg, std::move(args))));
  return check(ran, ffmpeg);
}

bool PendingOutput::written() const {
  struct stat st{};
  return ::fstatat(folder_.descriptor(), name_.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(st.st_mode) &&
         st.st_size > 0;
}

std::expected<void, std::string> PendingOutput::commit() {
  // ffmpeg can end well and still write nothing (an input without a
  // picture, say); that is told apart from a move that failed.
  if (!written()) return std::unexpected(fmt::format("ffmpeg wrote nothing for {}", final_.string()));
  auto failed = [&](int error) {
    return std::unexpected(fmt::format("could not write {}: {}", final_.string(), os_error_text(error)));
  };
  // A rename that reaches the disk before the bytes it names would leave
  // the final name holding a part of the render after a crash.
  UniqueFd render(::openat(folder_.descriptor(), name_.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
  if (!render.valid()) return failed(errno);
  if (::fsync(render.get()) != 0) {
    // Where the bytes of a write find their room only now (a network file
    // system, say), this is where a full disk shows.
    if (errno == ENOSPC || errno == EDQUOT) return std::unexpected(std::string(kFfmpegDiskFull));
    return failed(errno);
  }
  render.reset();
  if (::renameat(folder_.descriptor(), name_.c_str(), AT_FDCWD, final_.c_str()) != 0) return failed(errno);
  std::expected<void, std::string> placed;
  std::vector<std::filesystem::path> folders{final_.parent_path()};
  for (const auto& companion : companions_) {
    if (::renameat(folder_.descriptor(), companion.name.c_str(), AT_FDCWD, companion.final_path.c_str()) != 0) {
      placed = std::unexpected(file_error_text(companion.final_path, errno));
      break;
    }
    if (std::ranges::find(folders, companion.final_path.parent_path()) == folders.end())
      folders.push_back(companion.final_path.parent_path());
  }
  companions_.clear();
  for (const auto& folder : folders) flush_folder(folder);
  return placed;
}

}  // namespace corv::desktop
