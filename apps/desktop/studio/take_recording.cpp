#include "corv/studio/take_recording.hpp"

#include <chrono>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/capture/live_bubble.hpp"
#include "corv/studio/recording_thread.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/studio/capture_request.hpp"
#include "corv/studio/capture_settings.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

using Answer = std::expected<std::string, std::string>;

// What the checks before a start found: nothing (go on) or the answer.
std::optional<Answer> start_refused(AppSession& session, std::uint64_t* generation, bool* hevc) {
  return session.live_stream.with([&](const std::shared_ptr<StreamHandle>& stream) -> std::optional<Answer> {
    if (stream) return std::unexpected(std::string("Stop the live stream before recording."));
    return session.capturing.studio.with([&](desktop::StudioState& s) -> std::optional<Answer> {
      if (s.recording) return Answer(std::string("already recording"));
      if (!generation) return std::nullopt;
      // The flag is set under both locks, so two starts never both pass here.
      *hevc = s.codec.is(capture::VideoCodec::hevc);
      s.recording = true;
      *generation = session.capturing.take_generation.fetch_add(1) + 1;
      return std::nullopt;
    });
  });
}

void clear_recording_flag(AppSession& session) {
  session.capturing.studio.with([](desktop::StudioState& s) { s.recording = false; });
}

// A start that failed after it marked the studio. Its thread, if it had
// one, was joined before this runs.
Answer fail_take_start(AppSession& session, std::uint64_t generation, std::string error) {
  (void)capture::finish_live_bubble(0);  // no take: no segments
  // A stop that ran since has cleared the flag already, and a newer start may
  // own it now.
  if (session.capturing.take_generation.load() == generation) clear_recording_flag(session);
  (void)restart_preview_now(session);
  return std::unexpected(std::move(error));
}

std::expected<std::uint64_t, std::string> unix_ms_now() {
  auto since = std::chrono::system_clock::now().time_since_epoch();
  if (since.count() < 0) return std::unexpected(std::string("the system clock is set before 1970"));
  return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(since).count());
}

}  // namespace

bool is_hevc(std::string_view codec) { return capture::parse_video_codec(codec) == capture::VideoCodec::hevc; }

Answer start_recording(AppSession& session, const std::optional<std::string>& layout,
                       std::optional<std::uint32_t> long_edge, std::optional<std::uint32_t> fps,
                       std::optional<bool> high_quality) {
  take_in_studio_file(session);
  set_output_settings(session, long_edge, fps, high_quality);
  return start_take_recording(session, layout ? std::optional<std::string_view>(*layout) : std::nullopt);
}

Answer start_take_recording(AppSession& session, std::optional<std::string_view> layout) {
  (void)desktop::ensure_default_recording_folder(session.paths.home);
  auto library = CORV_TRY(session_library_folder(session));
  CORV_TRY(desktop::check_recording_folder(library));
  if (auto refused = start_refused(session, nullptr, nullptr)) return *refused;
  sync_default_layout(session);
  std::uint64_t generation = 0;
  bool hevc = false;
  if (auto refused = start_refused(session, &generation, &hevc)) return *refused;
  mark_preview_stopped(session);

  if (auto made = create_folders(library); !made) return fail_take_start(session, generation, made.error());
  auto now = unix_ms_now();
  if (!now) return fail_take_start(session, generation, now.error());
  auto output = library / ("take-" + std::to_string(*now) + (hevc ? ".mov" : ".mp4"));
  auto request = build_capture_request(session, output, layout);
  if (!request) return fail_take_start(session, generation, request.error());
  auto handle = desktop::spawn_recording_thread(session.capture, *request);
  if (!handle) return fail_take_start(session, generation, handle.error());

  auto overtaken = session.capturing.recording_handle.with(
      [&](std::optional<desktop::RecordingHandle>& slot) -> std::optional<desktop::RecordingHandle> {
        if (session.capturing.take_generation.load() != generation) return std::move(*handle);
        slot = std::move(*handle);
        (void)project::note_take_recovery(library, "recording", text::lossy_utf8(output.native()));
        return std::nullopt;
      });
  if (!overtaken) return std::string("recording");
  // A stop ran while this start was on its way: the take is stopped here.
  (void)desktop::join_recording_thread(*overtaken, library);
  return std::string("stopped");
}

Answer stop_recording(AppSession& session) {
  session.capturing.take_generation.fetch_add(1);
  auto handle = session.capturing.recording_handle.with([](std::optional<desktop::RecordingHandle>& slot) {
    auto taken = std::move(slot);
    slot.reset();
    return taken;
  });
  if (!handle) {
    clear_recording_flag(session);
    return std::string("idle");
  }
  // The folder is known: a take starts only in a known one, which stays so.
  // It is taken as it is, gone or not: the take is registered where it was
  // recorded, and registering answers a folder that went away.
  auto library = session.library.folder().value_or(std::filesystem::path());
  auto entry = desktop::join_recording_thread(*handle, library);
  if (entry) (void)project::finish_take_recovery(library, entry->path);
  clear_recording_flag(session);
  (void)restart_preview_now(session);
  if (!entry) return std::unexpected(std::move(entry).error());
  return std::string("stopped");
}

Answer toggle_quick_capture(AppSession& session) {
  if (session.capturing.project_session.with([](const auto& running) { return running.has_value(); }))
    return std::unexpected(std::string("A project recording is running. Stop it in Project before using Quick capture."));
  if (session.capturing.studio.with([](const desktop::StudioState& s) { return s.recording; }))
    return stop_recording(session);
  return start_take_recording(session, std::nullopt);
}

}  // namespace corv::shell
