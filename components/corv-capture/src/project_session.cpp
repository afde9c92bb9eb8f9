/*
 * Plans and runs a multi-track ("ISO") project capture. capture_iso_tracks creates the folder,
 * maps each source to a file named after a slug of its id, stamps the start time and asks the back
 * end for an EventWorker that collects click events on its own thread. write_session_manifest
 * later raises the session's stop flag, joins that worker to take its clicks, and writes the track
 * list as JSON. The worker body gets a shared stop flag and runs until it sees that flag set.
 */
#include "corv/capture/project_session.hpp"

#include <chrono>
#include <exception>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/backend.hpp"

namespace corv::capture {
namespace {

// Only these three kinds have an extension. Any other kind makes capture_iso_tracks refuse the
// whole session.
std::optional<std::string_view> track_extension(std::string_view kind) {
  if (kind == "microphone") return "m4a";
  if (kind == "display" || kind == "camera") return "mp4";
  return std::nullopt;
}

std::uint64_t unix_ms_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  // A clock set before the epoch gives 0 instead of wrapping round to a huge unsigned value.
  if (since.count() < 0) return 0;
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

bool slug_keeps(char c) {
  return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '-';
}

}  // namespace

// The body receives the shared stop flag and is expected to return once it sees the flag set. Its
// result is kept for finish().
EventWorker::EventWorker(Body body) : stop_(std::make_shared<std::atomic<bool>>(false)) {
  thread_ = std::thread([this, body = std::move(body)] {
    try {
      events_ = body(stop_);
    } catch (...) {
      events_.clear();  // a worker that failed gives no events
    }
  });
}

// The flag is set before the join, which is what lets a dropped worker end. Without it the join
// would wait on a body that never stops.
EventWorker::~EventWorker() {
  stop_->store(true);
  if (thread_.joinable()) thread_.join();
}

std::vector<project::ClickEvent> EventWorker::finish() {
  stop_->store(true);
  if (thread_.joinable()) thread_.join();
  // events_ is only read after the join, so the worker thread has finished writing it.
  return std::move(events_);
}

SessionStop& SessionStop::operator=(SessionStop&& other) noexcept {
  if (this != &other) {
    release();
    flag_ = std::move(other.flag_);
  }
  return *this;
}

// take_chars takes one character at a time, and a character may span several bytes. A multi-byte
// character, or a byte other than a digit, an ASCII letter or '-', becomes a single '_'. For
// example "café" gives "caf_".
std::string track_slug(std::string_view source_id) {
  std::string out;
  while (!source_id.empty()) {
    std::string_view ch = text::take_chars(source_id, 1);
    out += ch.size() == 1 && slug_keeps(ch[0]) ? ch[0] : '_';
    source_id.remove_prefix(ch.size());
  }
  return out;
}

std::expected<ProjectSession, CaptureError> capture_iso_tracks(CaptureBackend& backend,
                                                               const std::filesystem::path& folder,
                                                               const std::vector<IsoSource>& sources,
                                                               const std::vector<std::string>& exclude_apps,
                                                               std::uint32_t output_long_edge) {
  // The folders are made before any source is checked, so a refused session still leaves its
  // folder behind.
  if (auto made = create_folders(folder); !made) return std::unexpected(CaptureError::other(made.error()));
  ProjectSession session;
  session.folder = folder;
  for (const auto& source : sources) {
    auto extension = track_extension(source.kind);
    if (!extension) return std::unexpected(CaptureError::other("unknown ISO source kind: " + text::quoted_input(source.kind)));
    std::string slug = track_slug(source.source_id);
    // An empty id would give a bare ".mp4", so an id of "" with kind camera becomes track.mp4.
    if (slug.empty()) slug = "track";
    session.tracks.push_back(SessionTrack{source.source_id, source.label, source.kind,
                                          text::lossy_utf8((folder / (slug + "." + std::string(*extension))).native())});
  }
  session.started_unix_ms = unix_ms_now();
  auto worker = backend.start_project_capture(session, exclude_apps, output_long_edge);
  // On refusal the session and its planned tracks are dropped, and no worker exists.
  if (!worker) return std::unexpected(std::move(worker).error());
  session.events = std::move(*worker);
  return session;
}

std::expected<StoppedSession, CaptureError> write_session_manifest(ProjectSession session) {
  // The flag is raised before finishing the worker so that its body sees the stop and returns.
  session.stop.flag()->store(true);
  StoppedSession stopped;
  if (session.events) stopped.events = session.events->finish();
  stopped.tracks = session.tracks;
  SessionManifest manifest{session.started_unix_ms, session.tracks};
  // The manifest is written even with no tracks or no worker. On a write failure only the error
  // comes back, and the collected events are not returned.
  auto written = write_file_atomic(session.folder / kSessionManifestFileName, json::to_pretty(manifest));
  if (!written) return std::unexpected(CaptureError::other(written.error()));
  return stopped;
}

}  // namespace corv::capture
