#include "corv/preview/preview_control.hpp"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <charconv>
#include <fmt/format.h>
#include <thread>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/settings/home.hpp"

namespace corv::desktop {
namespace {

std::filesystem::path in_data(const AppPaths& paths, std::string_view name) { return paths.data_folder / name; }

// The file's text when it exists, is no larger than a state file may be and
// is valid UTF-8.
std::optional<std::string> read_text(const std::filesystem::path& path) {
  auto bytes = read_state_file(path);
  if (!bytes || !*bytes || !text::is_valid_utf8(**bytes)) return std::nullopt;
  return std::move(**bytes);
}

bool reads_as_watch(std::string_view text) {
  return text::is_valid_utf8(text) && parse_preview_watch(text).has_value();
}

void remove_quietly(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::remove(path, ec);  // a file already gone, or one that cannot go, changes nothing here
}

// A holder keeps the lock file for well under a millisecond; one unchanged
// for this long belongs to a holder that died. Longer than a take's patience,
// so a holder is never broken by a taker that merely waited for it.
constexpr auto kAbandonedLockAge = std::chrono::seconds(5);

bool same_file(const struct stat& a, const struct stat& b) { return a.st_dev == b.st_dev && a.st_ino == b.st_ino; }

bool unchanged_for_long(const struct stat& st) {
  using namespace std::chrono;
  auto changed = system_clock::time_point(
      duration_cast<system_clock::duration>(seconds(st.st_mtim.tv_sec) + nanoseconds(st.st_mtim.tv_nsec)));
  auto age = system_clock::now() - changed;
  // A time well ahead of the clock (the clock was set back) says nothing of a live holder either.
  return age > kAbandonedLockAge || age < -kAbandonedLockAge;
}

// What a kind of entry is called in a sentence; a lock file is regular.
std::string_view entry_kind(mode_t mode) {
  if (S_ISDIR(mode)) return "a folder";
  if (S_ISLNK(mode)) return "a symbolic link";
  if (S_ISFIFO(mode)) return "a FIFO";
  if (S_ISSOCK(mode)) return "a socket";
  return "a device";
}

// A lock the studio can never take over: its holder is gone, yet only the
// user can clear the way, so waiting for it would only repeat "busy".
std::string blocked_text(const std::filesystem::path& path, std::string_view what, std::string_view remedy) {
  return fmt::format("preview control is blocked: {} {}. {}", path.string(), what, remedy);
}

constexpr std::string_view kLeftBehind = "was left by a program that ended, and";

// Removes the lock file when its holder died: a regular file, unchanged for
// long, that no studio holds (a studio holds an flock on its lock file while
// it has it; controllers hold none). The breaker takes that flock itself while
// it judges, and removes the name only while it still names the file judged:
// two breakers of one file then never remove the lock that one of them has
// made since. True when the name is free now, false while a holder may still
// live (or the file changed under the breaker), and the user's sentence for a
// lock that no wait will free: not a regular file, one this user may not read,
// or one that cannot be removed (a read-only folder).
std::expected<bool, std::string> break_abandoned_lock(const std::filesystem::path& path) {
  constexpr std::string_view kRemoveIt = "Remove it to give the studio preview control again.";
  struct stat named{};
  if (::lstat(path.c_str(), &named) != 0) {
    if (errno == ENOENT) return true;
    return std::unexpected(file_error_text(path, errno));
  }
  if (!S_ISREG(named.st_mode))
    return std::unexpected(blocked_text(path, fmt::format("is {}, not a lock file", entry_kind(named.st_mode)), kRemoveIt));
  if (!unchanged_for_long(named)) return false;

  UniqueFd fd(::open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  if (!fd.valid()) {
    int err = errno;
    if (err == ENOENT) return true;
    if (err == EACCES || err == EPERM)
      return std::unexpected(blocked_text(
          path, fmt::format("{} this user may not read it: {}", kLeftBehind, os_error_text(err)),
          kRemoveIt));
    return false;  // replaced meanwhile (by a link, say): judged again
  }
  // Where the file system has no locks the age alone decides.
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0 && errno == EWOULDBLOCK) return false;
  struct stat opened{};
  if (::fstat(fd.get(), &opened) != 0 || !S_ISREG(opened.st_mode) || !unchanged_for_long(opened)) return false;
  if (::lstat(path.c_str(), &named) != 0) return errno == ENOENT;
  if (!same_file(opened, named)) return false;
  if (::unlink(path.c_str()) == 0 || errno == ENOENT) return true;
  int err = errno;
  auto folder = path.parent_path();
  return std::unexpected(blocked_text(
      path, fmt::format("{} the studio cannot remove it: {}", kLeftBehind, os_error_text(err)),
      fmt::format("Make {} writable again, or remove the file.", folder.string())));
}

}  // namespace

std::optional<std::uint64_t> parse_preview_stamp(std::string_view word) {
  if (word.starts_with('+')) word.remove_prefix(1);
  if (word.empty()) return std::nullopt;
  std::uint64_t value = 0;
  auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
  if (ec != std::errc() || end != word.data() + word.size()) return std::nullopt;
  return value;
}

std::optional<PreviewRequest> parse_preview_request(std::string_view text) {
  auto words = text::split_whitespace(text);
  if (words.empty()) return std::nullopt;
  PreviewRequest request;
  request.verb = std::string(words[0]);
  if (words.size() > 1) request.stamp = parse_preview_stamp(words[1]).value_or(0);
  std::size_t rest = 2;
  if ((request.verb == "fit" || request.verb == "start") && words.size() > 2 &&
      (words[2] == "stretch" || words[2] == "fill" || words[2] == "fit")) {
    request.fit = std::string(words[2]);
    rest = 3;
  }
  if (words.size() > rest) {
    std::string source;
    for (std::size_t i = rest; i < words.size(); ++i) {
      if (!source.empty()) source.push_back(' ');
      source.append(words[i]);
    }
    request.source = std::move(source);
  }
  return request;
}

std::expected<PreviewControlLock, std::string> PreviewControlLock::take(const AppPaths& paths,
                                                                        std::chrono::milliseconds patience) {
  auto path = in_data(paths, kPreviewControlLock);
  auto start = std::chrono::steady_clock::now();
  while (true) {
    auto made = create_held_file(path, 0644);
    if (made) return PreviewControlLock(path, std::move(*made));
    if (made.error() != EEXIST) return std::unexpected(file_error_text(path, made.error()));
    bool freed = CORV_TRY(break_abandoned_lock(path));
    // Checked on every round, a freed one too: a name that keeps coming back
    // is a live holder's.
    if (std::chrono::steady_clock::now() - start > patience) return std::unexpected(std::string(kPreviewControlBusy));
    if (!freed) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

PreviewControlLock::~PreviewControlLock() {
  if (!fd_.valid()) return;
  // Only the file this lock made goes: a name that another holder took over
  // meanwhile is that holder's.
  struct stat opened{};
  struct stat named{};
  if (::fstat(fd_.get(), &opened) == 0 && ::lstat(path_.c_str(), &named) == 0 && same_file(opened, named))
    ::unlink(path_.c_str());
}

std::expected<std::optional<PreviewRequest>, std::string> take_preview_request(const AppPaths& paths) {
  CORV_TRY(create_data_folder(paths.home));
  auto lock = CORV_TRY(PreviewControlLock::take(paths));
  auto file = in_data(paths, kPreviewControlFile);
  auto text = read_text(file);
  if (!text) return std::nullopt;
  // Consumed before it is parsed: a line that means nothing is gone too.
  remove_quietly(file);
  return parse_preview_request(*text);
}

std::optional<std::pair<std::uint64_t, std::string>> read_preview_holder_request(const AppPaths& paths) {
  auto text = read_text(in_data(paths, kPreviewHolderRequestFile));
  if (!text) return std::nullopt;
  auto words = text::split_whitespace(*text);
  if (words.size() < 2) return std::nullopt;
  auto stamp = parse_preview_stamp(words[0]);
  if (!stamp) return std::nullopt;
  return std::pair{*stamp, std::string(words[1])};
}

void clear_preview_holder_request(const AppPaths& paths, std::uint64_t stamp) {
  auto request = read_preview_holder_request(paths);
  if (request && request->first == stamp) remove_quietly(in_data(paths, kPreviewHolderRequestFile));
}

std::expected<void, std::string> grant_preview_holder(const AppPaths& paths, std::uint64_t stamp) {
  CORV_TRY(create_data_folder(paths.home));
  auto lock = CORV_TRY(PreviewControlLock::take(paths));
  auto request = read_preview_holder_request(paths);
  if (!request || request->first != stamp) return {};
  if (request->second == "cli" || request->second == "mcp")
    CORV_TRY(write_file_atomic(in_data(paths, kPreviewHolderFile), request->second));
  remove_quietly(in_data(paths, kPreviewHolderRequestFile));
  return {};
}

std::expected<void, std::string> release_preview_control(const AppPaths& paths, std::uint64_t stamp) {
  CORV_TRY(create_data_folder(paths.home));
  auto lock = CORV_TRY(PreviewControlLock::take(paths));
  clear_preview_holder_request(paths, stamp);
  return {};
}

std::expected<void, std::string> set_preview_holder(const AppPaths& paths, std::string_view holder) {
  CORV_TRY(create_data_folder(paths.home));
  std::string_view trimmed = text::trim(holder);
  std::string_view word = trimmed == "cli" || trimmed == "mcp" ? trimmed : "studio";
  return write_file_atomic(in_data(paths, kPreviewHolderFile), word);
}

std::expected<void, std::string> write_preview_match(const AppPaths& paths, bool matches, std::string_view sentence) {
  CORV_TRY(create_data_folder(paths.home));
  auto text = fmt::format(R"({{"matches":{},"sentence":{}}})", matches, json::to_compact(std::string(sentence)));
  return replace_state_file(in_data(paths, kPreviewMatchFile), std::move(text), {.readable = reads_as_json_object});
}

std::optional<PreviewWatch> read_preview_watch(const AppPaths& paths) {
  auto text = read_text(in_data(paths, kPreviewWatchFileName));
  if (!text) return std::nullopt;
  auto watch = parse_preview_watch(*text);
  if (!watch) return std::nullopt;
  return std::move(*watch);
}

std::expected<void, std::string> write_preview_watch(const AppPaths& paths, const PreviewWatch& watch) {
  CORV_TRY(create_data_folder(paths.home));
  return replace_state_file(in_data(paths, kPreviewWatchFileName), json::to_compact(watch),
                            {.readable = reads_as_watch});
}

std::expected<void, std::string> set_preview_watch_presentation(const AppPaths& paths, std::string_view fit,
                                                                std::string_view crop, std::string_view aspect) {
  CORV_TRY(create_data_folder(paths.home));
  return update_state_file(in_data(paths, kPreviewWatchFileName), {.readable = reads_as_watch},
                           [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                             PreviewWatch watch;
                             if (old.bytes && text::is_valid_utf8(*old.bytes))
                               watch = parse_preview_watch(*old.bytes).value_or(PreviewWatch{});
                             watch.fit = fit == "stretch" || fit == "fill" ? fit : "fit";
                             watch.crop = crop == "top" || crop == "left" ? crop : "center";
                             watch.aspect = aspect == "9:16" ? aspect : "16:9";
                             return json::to_compact(watch);
                           });
}

std::optional<std::pair<std::string, std::uint32_t>> read_preview_source(const AppPaths& paths) {
  auto text = read_text(in_data(paths, kPreviewSourceFile));
  if (!text) return std::nullopt;
  auto value = json::parse(*text);
  if (!value || !value->as_object()) return std::nullopt;
  const auto* kind = (*value)["kind"].as_string();
  auto id = (*value)["id"].as_u64();
  if (!kind || (*kind != "window" && *kind != "display") || !id || *id > 0xFFFF'FFFFu) return std::nullopt;
  return std::pair{*kind, static_cast<std::uint32_t>(*id)};
}

}  // namespace corv::desktop
