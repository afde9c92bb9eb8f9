#pragma once
// The state of the running shell, split by the subsystem that owns it.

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
#include "corv/settings/app_paths.hpp"
#include "corv/settings/app_tools.hpp"
#include "corv/studio/preview_source.hpp"
#include "corv/studio/recording_thread.hpp"
#include "corv/settings/service_addresses.hpp"
#include "corv/settings/studio_picture.hpp"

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

// The picture this process last read from or wrote to its "studio-live.json",
// and that file: a save writes over the file only the fields the live set-up
// changed since, and a read takes in only those another process changed.
struct StudioFileSeen {
  std::filesystem::path file;
  desktop::StudioState picture;
};

// What the capture side is doing at one moment.
enum class CaptureActivity : std::uint8_t { Idle, Take, ProjectSession };

// Capture: the live studio set-up, the take that records and the project
// session. A take records exactly while the studio's recording flag is set;
// its handle is held only meanwhile (a start sets the flag first, a stop
// clears it last). Every take start and stop advances the take generation, so
// a start overtaken by a stop knows it. Locks in order: session gate, studio,
// studio file seen, recording handle, project session; the lock of the studio
// file is taken before the studio's.
class CaptureState {
 public:
  CaptureState(desktop::StudioState start_studio, std::optional<std::uint64_t> start_layout_seen)
      : studio(std::move(start_studio)), layout_seen(start_layout_seen) {}

  Guarded<desktop::StudioState> studio;                               // the live set-up and the recording flag
  Guarded<std::optional<desktop::RecordingHandle>> recording_handle;  // the running take
  std::atomic<std::uint64_t> take_generation{0};
  std::mutex session_gate;                                            // held while a project session starts or stops
  Guarded<std::optional<capture::ProjectSession>> project_session;    // the running project session
  Guarded<std::optional<std::filesystem::path>> open_project;         // the folder of the last project session
  Guarded<std::optional<std::uint64_t>> layout_seen;  // settings' layout revision already taken in
  Guarded<std::optional<StudioFileSeen>> studio_file_seen;  // kept by the saves and reads of the studio file

  // A take (asked first) or a project session, read at one moment: the
  // studio lock is held while the other two are read.
  CaptureActivity activity();
  bool busy() { return activity() != CaptureActivity::Idle; }
};

// The live preview as the studio runs it.
struct PreviewState {
  Guarded<bool> running;
  Guarded<bool> outside_start_requested;  // an outside controller's start holds the preview
  Guarded<PickedSource> picked_source;
  std::atomic<std::uint32_t> long_edge{960};
  desktop::PreviewSourceCache sources;  // the source the preview showed last
};

// The live-stream slot: the running stream, or empty. A stream and a take or
// project session never run together; starts check the slot while holding it.
class LiveStreamState : public Guarded<std::shared_ptr<StreamHandle>> {
 public:
  bool runs() const { return copy() != nullptr; }
};

// The sign-in begun last: the one-time state its callback must carry and the
// share service's base address it was begun with, set together. A matched
// callback clears the state, never the base. Memory only.
struct PendingSignIn {
  std::optional<std::string> state;
  std::string base;
};

// The library: the running program's one copy of the library folder, taken
// from the settings at start-up and moved only by `change_library_folder`.
// Settings that could not be read name no folder: then it holds why, and
// every command that needs the folder answers that.
class LibraryState {
 public:
  explicit LibraryState(std::expected<std::filesystem::path, std::string> start_folder)
      : folder_(std::move(start_folder)) {}
  std::expected<std::filesystem::path, std::string> folder() const { return folder_.copy(); }
  void set_folder(std::filesystem::path folder) { folder_.set(std::move(folder)); }

 private:
  Guarded<std::expected<std::filesystem::path, std::string>> folder_;
};

// The state of the running shell, each part owned by its subsystem with its
// own lock(s), so commands that touch different parts never wait for each
// other. Where several parts are held at once the order is: session gate,
// live-stream slot, studio state, recording handle, project session. The
// recording-handle slot may be held while the catalog's file lock is taken.
class AppSession {
 public:
  // The capture back end is this platform's unless a test hands in its own;
  // the tools are looked up as the session is made unless they are given.
  AppSession(desktop::AppPaths start_paths, desktop::StudioState start_studio,
             std::expected<std::filesystem::path, std::string> start_library_folder,
             std::optional<std::uint64_t> start_layout_seen,
             desktop::ServiceAddresses start_services = {},
             std::shared_ptr<capture::CaptureBackend> start_capture = capture::make_platform_capture_backend(),
             desktop::AppTools start_tools = desktop::AppTools::from_environment())
      : paths(std::move(start_paths)),
        services(std::move(start_services)),
        tools(std::move(start_tools)),
        capture(std::move(start_capture)),
        capturing(std::move(start_studio), start_layout_seen),
        library(std::move(start_library_folder)) {
    // The start-up set-up holds the saved picture merged over the defaults.
    if (auto folder = library.folder())
      capturing.studio_file_seen.set(StudioFileSeen{
          *folder / desktop::kStudioPictureFileName,
          desktop::snapshot_studio_picture(capturing.studio.copy(), std::nullopt)});
  }

  const desktop::AppPaths paths;                           // home root and data folder, fixed at start-up
  const desktop::ServiceAddresses services;                // publishing and sharing services, fixed at start-up
  const desktop::AppTools tools;                           // programs, certificates and keys, fixed at start-up
  const std::shared_ptr<capture::CaptureBackend> capture;  // screens, windows, cameras and the live preview
  CaptureState capturing;
  PreviewState preview;
  LiveStreamState live_stream;
  Guarded<PendingSignIn> sign_in;
  LibraryState library;
};

// The library folder, copied out under its lock, or why it is unknown or
// cannot be used now (a chosen folder that is gone: check_library_folder_present).
[[nodiscard]] std::expected<std::filesystem::path, std::string> session_library_folder(AppSession& session);

// Whether a take records (asked first) or a project session runs.
bool capture_busy(AppSession& session);
// Whether the live-stream slot holds a stream.
[[nodiscard]] bool stream_running(AppSession& session);

// Moves the library to `folder` (desktop::change_library_folder) and makes
// the stored folder the session's library folder.
[[nodiscard]] std::expected<void, std::string> change_library_folder(AppSession& session, std::string_view folder);

}  // namespace corv::shell
