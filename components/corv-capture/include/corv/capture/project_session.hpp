#pragma once
// A project session captures every chosen source (each display, each camera,
// the microphone) into a file of its own inside one session folder, while a
// worker records the clicks made during the session. The plan of the track
// files, the running session that the shell keeps, its stop, and its
// manifest "session.json".

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/capture/capture_error.hpp"
#include "corv/project/clicks.hpp"

namespace corv::capture {

class CaptureBackend;

using Flag = std::shared_ptr<std::atomic<bool>>;

// One chosen source as the capture side receives it.
struct IsoSource {
  std::string source_id;  // "{kind}-{n}": the camera index, else the display id, else 0
  std::string kind;       // "microphone", "display" or "camera"
  std::string label;
  std::optional<std::uint32_t> camera_index;
  std::optional<std::uint32_t> display_id;

  friend bool operator==(const IsoSource&, const IsoSource&) = default;
};

// One planned track file.
struct SessionTrack {
  std::string source_id;
  std::string label;
  std::string kind;
  std::string path;  // the track file's full path

  friend bool operator==(const SessionTrack&, const SessionTrack&) = default;
};

constexpr auto describe(std::type_identity<SessionTrack>) {
  using namespace corv::json;
  using T = SessionTrack;
  return record<T>("SessionTrack", required("source_id", &T::source_id), required("label", &T::label),
                   required("kind", &T::kind), required("path", &T::path));
}

// The content of "session.json".
struct SessionManifest {
  std::uint64_t started_unix_ms = 0;
  std::vector<SessionTrack> tracks;

  friend bool operator==(const SessionManifest&, const SessionManifest&) = default;
};

constexpr auto describe(std::type_identity<SessionManifest>) {
  using namespace corv::json;
  using M = SessionManifest;
  return record<M>("SessionManifest", required("started_unix_ms", &M::started_unix_ms),
                   required("tracks", &M::tracks));
}

inline constexpr std::string_view kSessionManifestFileName = "session.json";

// A thread that records a session's click events until it is stopped.
class EventWorker {
 public:
  using Body = std::function<std::vector<project::ClickEvent>(const Flag& stop)>;

  explicit EventWorker(Body body);
  // Stops the worker and waits for it.
  ~EventWorker();
  EventWorker(const EventWorker&) = delete;
  EventWorker& operator=(const EventWorker&) = delete;

  // Stops the worker, waits for it and gives its events; none when its body
  // failed. Asked once.
  std::vector<project::ClickEvent> finish();

 private:
  Flag stop_;
  std::vector<project::ClickEvent> events_;  // written by the thread, read after the join
  std::thread thread_;
};

// The session's stop flag, set when the session is released, so that a
// session dropped anywhere never leaves its capture running.
class SessionStop {
 public:
  SessionStop() : flag_(std::make_shared<std::atomic<bool>>(false)) {}
  SessionStop(SessionStop&& other) noexcept : flag_(std::move(other.flag_)) {}
  SessionStop& operator=(SessionStop&& other) noexcept;
  ~SessionStop() { release(); }

  [[nodiscard]] const Flag& flag() const { return flag_; }

 private:
  void release() const {
    if (flag_) flag_->store(true);
  }
  Flag flag_;
};

// A running session. While the shell's session slot holds one, the studio
// counts as busy. Releasing it sets its stop flag first, then stops and
// waits for its event worker (members go in reverse order).
struct ProjectSession {
  std::filesystem::path folder;
  std::vector<SessionTrack> tracks{};
  std::uint64_t started_unix_ms = 0;  // 0 when the clock read before 1970
  std::unique_ptr<EventWorker> events{};
  SessionStop stop{};
};

// ASCII letters, digits and "-" kept, every other character (one per
// character, not per byte) made "_".
[[nodiscard]] std::string track_slug(std::string_view source_id);

// Creates the session folder, plans one track file per source in order
// ("m4a" for a microphone, "mp4" for a display or a camera, "unknown ISO
// source kind: {kind}" for anything else), notes the start time and asks the
// back end to capture. Nothing is left running when it fails.
[[nodiscard]] std::expected<ProjectSession, CaptureError> capture_iso_tracks(
    CaptureBackend& backend, const std::filesystem::path& folder, const std::vector<IsoSource>& sources,
    const std::vector<std::string>& exclude_apps, std::uint32_t output_long_edge);

struct StoppedSession {
  std::vector<SessionTrack> tracks;
  std::vector<project::ClickEvent> events;
};

// Stops the session, collects its click events, writes "session.json" into
// its folder (pretty) and gives the tracks and events. The session is
// released either way.
[[nodiscard]] std::expected<StoppedSession, CaptureError> write_session_manifest(ProjectSession session);

}  // namespace corv::capture
