#pragma once
// The one state object of the running shell. It is not one big locked record:
// each part has its own lock (or is a single atomic value), so commands that
// touch different parts never wait for each other. Where several parts are
// held at once the order is: session gate, live-stream slot, studio state,
// project session. The recording-handle slot may be held while the catalog's
// file lock is taken.

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "corv/capture/backend.hpp"
#include "corv/capture/project_session.hpp"
#include "corv/desktop/app_paths.hpp"
#include "corv/desktop/preview_source.hpp"
#include "corv/desktop/recording_thread.hpp"
#include "corv/desktop/service_addresses.hpp"
#include "corv/desktop/studio_picture.hpp"

namespace corv::shell {

// A value behind its own lock. `with` runs a function on the value while the
// lock is held; `copy` takes the value out.
template <class T>
class Guarded {
 public:
  Guarded() = default;
  explicit Guarded(T value) : value_(std::move(value)) {}

  template <class F>
  decltype(auto) with(F&& f) {
    std::lock_guard lock(mutex_);
    return std::forward<F>(f)(value_);
  }
  T copy() const {
    std::lock_guard lock(mutex_);
    return value_;
  }
  void set(T value) {
    std::lock_guard lock(mutex_);
    value_ = std::move(value);
  }

 private:
  mutable std::mutex mutex_;
  T value_{};
};

// The source an outside preview controller picked last.
struct PickedSource {
  enum class Kind : std::uint8_t { None, Display, Window };
  Kind kind = Kind::None;
  std::uint32_t id = 0;
  bool operator==(const PickedSource&) const = default;
};

// One live stream: its stop flag, shared by the live-stream slot, the
// publisher and the watcher. Two handles are the same stream only when they
// are the same object.
struct StreamHandle {
  std::atomic<bool> stop{false};
};

class AppSession {
 public:
  // The capture back end is this platform's unless a test hands in its own.
  AppSession(desktop::AppPaths start_paths, desktop::StudioState start_studio,
             std::filesystem::path start_library_folder, std::optional<std::uint64_t> start_layout_seen,
             desktop::ServiceAddresses start_services = {},
             std::shared_ptr<capture::CaptureBackend> start_capture = capture::make_platform_capture_backend())
      : paths(std::move(start_paths)),
        services(std::move(start_services)),
        capture(std::move(start_capture)),
        studio(std::move(start_studio)),
        library_folder(std::move(start_library_folder)),
        layout_seen(start_layout_seen) {}

  const desktop::AppPaths paths;                            // home root and data folder, fixed at start-up
  const desktop::ServiceAddresses services;                 // publishing and sharing services, fixed at start-up
  const std::shared_ptr<capture::CaptureBackend> capture;   // screens, windows, cameras and the live preview
  Guarded<desktop::StudioState> studio;                     // the live studio set-up and the recording flag
  Guarded<std::filesystem::path> library_folder;            // where the catalog and the takes lie
  Guarded<std::optional<std::filesystem::path>> open_project;  // the folder of the last project session
  Guarded<std::optional<capture::ProjectSession>> project_session;  // the running project session
  Guarded<std::optional<desktop::RecordingHandle>> recording_handle;  // the running take
  std::atomic<bool> preview_wanted{false};                  // the page asked for the live preview
  desktop::PreviewSourceCache preview_sources;              // the source the preview showed last
  std::atomic<std::uint64_t> take_generation{0};            // advanced at every take start and stop
  Guarded<std::optional<std::uint64_t>> layout_seen;        // settings' layout revision already taken in
  Guarded<PickedSource> picked_source;
  std::atomic<std::uint32_t> preview_long_edge{960};
  std::mutex session_gate;                                  // held while a project session starts or stops
  Guarded<bool> preview_running;
  Guarded<bool> outside_start_requested;
  std::atomic<bool> preview_bubble_shown{false};
  // How the page presents its preview; a back end with a live preview reads them.
  std::atomic<bool> preview_fill{false};
  std::atomic<bool> preview_stretch{false};
  std::atomic<bool> preview_studio_view{false};
  std::atomic<std::uint8_t> preview_crop{0};  // 0 center, 1 top, 2 left
  std::atomic<bool> preview_portrait{false};  // aspect 9:16
  std::atomic<bool> preview_presentation_set{false};
  Guarded<std::shared_ptr<StreamHandle>> live_stream;       // the running stream, or empty
  // The sign-in begun last: the one-time state its callback must carry, and
  // the share service's base address it was begun with. Memory only.
  Guarded<std::optional<std::string>> pending_sign_in_state;
  Guarded<std::string> pending_sign_in_base;
};

// The library folder, copied out under its lock.
std::filesystem::path session_library_folder(AppSession& session);

// Whether a take records (asked first) or a project session runs.
bool capture_busy(AppSession& session);
// Whether the live-stream slot holds a stream.
[[nodiscard]] bool stream_running(AppSession& session);

// Moves the library to `folder` (desktop::change_library_folder) and makes
// the stored folder the session's library folder.
[[nodiscard]] std::expected<void, std::string> change_library_folder(AppSession& session, std::string_view folder);

}  // namespace corv::shell
