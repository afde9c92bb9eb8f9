// The live bubble made visible outside its memory: the display's entry of
// "camera-bubbles.json" and the live file "camera-bubble-live.json", and the
// reader that shows a bubble published by this or another process.
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cmath>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/capture/live_bubble.hpp"
#include "live_bubble_session.hpp"

namespace corv::capture {
namespace {

// A live file whose seen_ms is more than 5000 ms old counts as gone.
constexpr std::uint64_t kStaleAfterMs = 5000;

// Milliseconds since 1970; none when the clock reads earlier.
std::optional<std::uint64_t> unix_ms_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A negative count means a time before 1970.
  if (since.count() < 0) return std::nullopt;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

// Builds the JSON object for one entry of the bubbles file; upsert_bubble_entry copies these keys
// over a matching entry.
json::Value entry_object(const project::CameraBubble& b) {
  json::Value::Object o;
  o["shape"] = json::Value(b.shape);
  o["x"] = json::Value::from_f64(b.x);
  o["y"] = json::Value::from_f64(b.y);
  o["size"] = json::Value::from_f64(b.size);
  o["display_id"] = json::Value::from_u64(b.display_id);
  o["mirror"] = json::Value(b.mirror);
  o["border"] = json::Value(b.border);
  o["hidden"] = json::Value(b.hidden);
  o["cutout_quality"] = json::Value(b.cutout_quality);
  return json::Value(std::move(o));
}

// Whether another process of this id runs. Only ids a process can have are
// asked: a negative or zero id would address a whole process group.
bool process_alive(std::uint64_t pid) {
  // Ids above 2147483647 would not fit a positive 32-bit pid_t. Signal 0 only checks for the
  // process; kill fails with EPERM for a process the caller may not signal, and that also counts
  // as not alive here.
  if (pid < 1 || pid > 2147483647) return false;
  return ::kill(static_cast<pid_t>(pid), 0) == 0;
}

// Reads key with read and converts the result; a missing key or a value that read rejects gives
// fallback.
template <class T, class Read>
T value_or(const json::Value& o, std::string_view key, T fallback, Read read) {
  const json::Value* v = o.get(key);
  if (!v) return fallback;
  auto got = read(*v);
  return got ? T(*got) : fallback;
}

}  // namespace

namespace detail {

// Runs only when a publish is pending and a bubble file is known. exchange clears the flag first,
// so a change made during the write sets it again for the next call. The display's entry is
// upserted into the bubbles file, then the live file is rewritten whole with the process id and
// wall-clock time that readers use to judge it.
void publish_live_bubble(LiveBubble& b) {
  if (!b.publish_pending.exchange(false) || !b.bubble_file) return;
  const auto& file = *b.bubble_file;
  LiveBubbleView now = view_of(b);
  (void)create_folders(file.parent_path());
  // The file is shared with the studio's own writer and other processes: the
  // entry goes in under the file's lock, and a damaged file is kept first.
  auto written = update_state_file(file, {.readable = reads_as_json_array},
                                   [&](const StateFile& old) -> std::expected<std::optional<std::string>, std::string> {
                                     return upsert_bubble_entry(old.bytes ? *old.bytes : std::string("[]"), now.bubble);
                                   });
  if (!written) {
    b.publish_pending.store(true);  // the next publish tries again
    return;
  }
  const auto& nb = now.bubble;
  // last_entry and bubble_file_seen remember what this process wrote.
  b.last_entry.set(BubbleFileEntry{nb.shape, nb.x, nb.y, nb.size, nb.border, nb.mirror, nb.hidden, nb.cutout_quality});
  if (auto t = modified_time(file)) b.bubble_file_seen.set(t);

  // A second view is taken after the write, so the live file shows any change that came in
  // meanwhile.
  LiveBubbleView v = view_of(b);
  json::Value::Object live;
  live["border"] = json::Value(v.bubble.border);
  live["cutout_quality"] = json::Value(v.bubble.cutout_quality);
  live["display_id"] = json::Value::from_u64(v.bubble.display_id);
  live["hidden"] = json::Value(v.bubble.hidden);
  live["mirror"] = json::Value(v.bubble.mirror);
  live["pid"] = json::Value::from_u64(static_cast<std::uint64_t>(::getpid()));
  // A clock before 1970 writes 0, which readers with a working clock then see as stale.
  live["seen_ms"] = json::Value::from_u64(unix_ms_now().value_or(0));
  live["shape"] = json::Value(v.bubble.shape);
  live["size"] = json::Value::from_f64(v.bubble.size);
  live["toolbar"] = json::Value(v.toolbar);
  live["x"] = json::Value::from_f64(v.bubble.x);
  live["y"] = json::Value::from_f64(v.bubble.y);
  (void)create_folders(file.parent_path());
  // Readers in other processes see the old file or the new one, never half.
  (void)write_file_atomic(file.parent_path() / kLiveBubbleFileName, json::to_compact(json::Value(std::move(live))));
}

}  // namespace detail

// Every field is optional: a missing key or a value of the wrong JSON type leaves the field unset
// rather than defaulted.
BubbleFileEntry read_bubble_entry(const json::Value& object) {
  BubbleFileEntry e;
  auto text = [&](std::string_view key) -> std::optional<std::string> {
    const json::Value* v = object.get(key);
    const std::string* s = v ? v->as_string() : nullptr;
    return s ? std::optional(*s) : std::nullopt;
  };
  auto number = [&](std::string_view key) -> std::optional<double> {
    const json::Value* v = object.get(key);
    return v ? v->as_f64() : std::nullopt;
  };
  auto flag = [&](std::string_view key) -> std::optional<bool> {
    const json::Value* v = object.get(key);
    const bool* b = v ? v->as_bool() : nullptr;
    return b ? std::optional(*b) : std::nullopt;
  };
  e.shape = text("shape");
  e.x = number("x");
  e.y = number("y");
  e.size = number("size");
  e.border = flag("border");
  e.mirror = flag("mirror");
  e.hidden = flag("hidden");
  e.cutout_quality = text("cutout_quality");
  return e;
}

// Text that is not a JSON array starts from an empty array. The first object with the same
// display_id has every key of the new entry written over it and keeps its other keys; if none
// matches, the entry is appended. Example: [{"display_id":2,"note":1}] upserted for display 2
// keeps "note" and updates the rest.
std::string upsert_bubble_entry(std::string_view text, const project::CameraBubble& bubble) {
  json::Value::Array elements;
  if (auto parsed = json::parse(text); parsed && parsed->as_array()) elements = std::move(*parsed->as_array());
  json::Value entry = entry_object(bubble);
  bool found = false;
  for (auto& element : elements) {
    auto* object = element.as_object();
    if (!object) continue;
    const json::Value* id = element.get("display_id");
    if (!id || id->as_u64() != bubble.display_id) continue;
    for (const auto& [key, value] : *entry.as_object()) (*object)[key] = value;
    found = true;
    break;
  }
  if (!found) elements.push_back(std::move(entry));
  return json::to_compact(json::Value(std::move(elements)));
}

// Reads the bubble shown on display, with 0 meaning 1. A bubble running in this process is
// answered from memory. Otherwise the live file is used only when it is fresh and its pid names
// either this process or another live process.
std::optional<LiveBubbleView> read_live_bubble(const std::filesystem::path& data_folder, std::uint32_t display) {
  const std::uint32_t d = display == 0 ? 1 : display;
  if (auto b = detail::running_bubble()) {
    // This process's own bubble is asked directly; its live file is not read.
    if (detail::display_or_one(*b) != d) return std::nullopt;
    return detail::view_of(*b);
  }
  auto text = read_state_file(data_folder / kLiveBubbleFileName);
  if (!text || !*text) return std::nullopt;
  auto parsed = json::parse(**text);
  if (!parsed || !parsed->as_object()) return std::nullopt;
  const json::Value& o = *parsed;

  auto u64 = [](const json::Value& v) { return v.as_u64(); };
  std::uint64_t pid = value_or<std::uint64_t>(o, "pid", 0, u64);
  std::uint64_t seen = value_or<std::uint64_t>(o, "seen_ms", 0, u64);
  auto now = unix_ms_now();
  // The file is stale only when the clock is readable and more than 5000 ms have passed; a seen_ms
  // in the future counts as fresh.
  bool stale = now && (*now > seen ? *now - seen : 0) > kStaleAfterMs;
  // A missing, zero or out-of-range pid rejects the file.
  if (pid == 0 || pid > 4294967295u) return std::nullopt;
  // A file bearing this process's own id is judged by age alone, since this process is plainly
  // alive.
  if (pid == static_cast<std::uint64_t>(::getpid())) {
    if (stale) return std::nullopt;
  } else if (stale || !process_alive(pid)) {
    return std::nullopt;
  }

  // A missing, zero or too large display_id counts as display 1.
  std::uint64_t file_display = value_or<std::uint64_t>(o, "display_id", 1, u64);
  if (file_display == 0 || file_display > 4294967295u) file_display = 1;
  if (file_display != d) return std::nullopt;
  auto str = [](const json::Value& v) { return v.as_string(); };
  auto num = [](const json::Value& v) { return v.as_f64(); };
  auto flag = [](const json::Value& v) { return v.as_bool(); };
  LiveBubbleView view;
  // A missing or mistyped field takes a default. The defaults x and y 1.0, size 0.22 and quality
  // balanced match those of start_live_bubble, and shape falls back to widescreen.
  view.bubble.shape = value_or<std::string>(o, "shape", "widescreen", str);
  view.bubble.x = value_or<double>(o, "x", 1.0, num);
  view.bubble.y = value_or<double>(o, "y", 1.0, num);
  view.bubble.size = value_or<double>(o, "size", 0.22, num);
  view.bubble.border = value_or<bool>(o, "border", false, flag);
  view.bubble.mirror = value_or<bool>(o, "mirror", false, flag);
  view.bubble.hidden = value_or<bool>(o, "hidden", false, flag);
  view.bubble.cutout_quality = value_or<std::string>(o, "cutout_quality", "balanced", str);
  view.bubble.display_id = d;
  view.toolbar = value_or<bool>(o, "toolbar", false, flag);
  return view;
}

}  // namespace corv::capture
