// The studio's side of the outside preview control, and the page's small
// preview commands around it. Locks of the session are taken one at a time,
// only to copy a value out or write one in.
#include "corv/preview/preview_sync.hpp"

#include <algorithm>
#include <tuple>
#include <vector>

#include "corv/base/try.hpp"
#include "corv/capture/capture_error.hpp"
#include "corv/preview/preview_control.hpp"
#include "corv/preview/preview_still.hpp"
#include "corv/studio/source_listing.hpp"
#include "corv/studio/source_names.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/capture_settings.hpp"
#include "corv/studio/preview_restart.hpp"
#include "corv/studio/studio_state.hpp"

namespace corv::shell {
namespace {

// The refusal sentence used when a request names a source while capture is busy.
constexpr std::string_view kStopRecordingFirst = "Stop the recording before changing the source.";

// Either id may be set, never both, as resolve_preview_source builds it.
struct SourceIds {
  std::optional<std::uint32_t> display;
  std::optional<std::uint32_t> window;
};

// The display or window that a controller's source words name, among the
// listed sources with the names the user gave them.
std::expected<SourceIds, std::string> resolve_preview_source(AppSession& session, std::string_view words) {
  // Each listed source is paired with its kind text, a name chosen by trimmed_or_default from the
  // listed name and the name saved for that kind and id, and its id. The controller's words are
  // then matched against those.
  auto listing = session.capture->list_sources(true);
  if (!listing) return std::unexpected(capture::format_capture_error(listing.error()));
  std::vector<desktop::NamedSource> named;
  for (const auto& source : listing->sources) {
    std::string kind(desktop::source_kind_text(source));
    auto saved = desktop::custom_source_name(session.paths.home, kind, source.id);
    named.push_back({kind, desktop::trimmed_or_default(source.name, saved), source.id});
  }
  auto resolved = desktop::resolve_source_reference(words, named);
  if (!resolved) return std::unexpected(resolved.error());
  // A window result fills only the window slot; any other kind fills only the display slot.
  if (resolved->kind == desktop::ResolvedSource::Kind::window) return SourceIds{std::nullopt, resolved->id};
  return SourceIds{resolved->id, std::nullopt};
}

// What the poll read of the watch before it changed anything.
struct OldWatch {
  std::string fit;
  std::string crop;
  std::string aspect;
  std::uint64_t applied = 0;
};

// Publishes a refused request: the sentence as the note, unavailable.
std::expected<void, std::string> write_refusal_note(AppSession& session, std::uint64_t stamp, const OldWatch& old,
                                                    std::string_view sentence) {
  // The held marker is cleared before the refusal is published as an unavailable watch. The
  // refusal keeps the old presentation and carries the request's stamp as applied_ms.
  clear_preview_held(session);
  desktop::PreviewWatch watch;
  watch.watching = true;
  watch.unavailable = true;
  watch.note = std::string(sentence);
  watch.at_ms = desktop::unix_time_ms();
  watch.applied_ms = stamp;
  watch.fit = old.fit;
  watch.crop = old.crop;
  watch.aspect = old.aspect;
  return desktop::write_preview_watch(session.paths, watch);
}

// A refusal answers null once the watch says why; only a failed write is an error.
std::expected<std::optional<std::string>, std::string> refuse(AppSession& session, std::uint64_t stamp,
                                                              const OldWatch& old, std::string_view sentence,
                                                              bool withdraw_holder) {
  auto written = write_refusal_note(session, stamp, old, sentence);
  if (!written) return std::unexpected(written.error());
  // The release result is ignored; it drops the holder request only when its stamp matches.
  if (withdraw_holder) (void)desktop::release_preview_control(session.paths, stamp);  // the controller sees the watch
  return std::optional<std::string>{};
}

// Reads the running flag as a copy, so no lock stays held after the call.
bool preview_runs(AppSession& session) { return session.preview.running.copy(); }

}  // namespace

// Runs one poll. It takes at most one request and acts on its source, fit and verb, then always
// publishes a fresh watch. The answer holds the words for the page: nullopt when nothing was
// asked, "stopped" after a stop, or the answer words otherwise. Some early returns skip
// publishing: a failed restart or snapshot save returns its error, and a refusal publishes its own
// unavailable watch instead.
std::expected<std::optional<std::string>, std::string> sync_external_preview(AppSession& session) {
  const auto& paths = session.paths;
  OldWatch old;
  if (auto watch = desktop::read_preview_watch(paths)) old = {watch->fit, watch->crop, watch->aspect, watch->applied_ms};

  auto taken = desktop::take_preview_request(paths);
  // A poll that could not look for a request still publishes, then says why.
  std::optional<std::string> untaken;
  // A failed take is kept rather than returned, so the watch is still published below.
  if (!taken) untaken = std::move(taken.error());
  auto request = taken.value_or(std::nullopt);
  // Without a request the previous applied stamp is published again. For example, old.applied 17
  // stays 17 until a request with a new stamp arrives.
  std::uint64_t stamp = request ? request->stamp : old.applied;
  std::optional<std::string> answer;
  std::optional<std::string> fit;
  bool replaced = false;
  bool stopped = false;

  if (request) {
    // Recording in progress blocks any request naming a source; the controller's holder request is
    // also withdrawn.
    if (request->source && capture_busy(session)) return refuse(session, stamp, old, kStopRecordingFirst, true);
    if (request->fit) {
      fit = request->fit;
      answer = *request->fit;
    }

    SourceIds chosen;
    // pick sets the studio's source directly; its refusals keep the holder request.
    if (request->verb == "pick") {
      auto resolved = resolve_preview_source(session, request->source.value_or(""));
      // A resolution that names neither kind is turned into an error here, so the branch below can
      // dereference one of the two ids.
      if (resolved && !resolved->display && !resolved->window) resolved = std::unexpected("name a display or a window id");
      if (!resolved) return refuse(session, stamp, old, resolved.error(), false);
      bool window = resolved->window.has_value();
      auto set = set_source(session, window ? "window" : "display", window ? *resolved->window : *resolved->display);
      if (!set) return refuse(session, stamp, old, set.error(), false);
      answer = sync_answer_words(false, fit, preview_source_label(resolved->display, resolved->window));
      replaced = true;
      chosen = *resolved;
    } else if (request->source) {
      // For other verbs a source only redirects the studio's display or window. A failed
      // resolution withdraws the holder request.
      auto resolved = resolve_preview_source(session, *request->source);
      if (!resolved) return refuse(session, stamp, old, resolved.error(), true);
      chosen = *resolved;
      // The ids are always replaced, which clears the other kind. The scene and layout change only
      // when the scene was camera, and only then is `switched` true.
      bool switched = session.capturing.studio.with([&](desktop::StudioState& s) {
        s.display_id = resolved->display;
        s.window_id = resolved->window;
        using capture::Layout;
        if (!s.scene.is(capture::SceneKind::camera)) return false;
        s.scene = capture::SceneText(capture::SceneKind::screen);
        // Smart and full show the screen alone and stay as written; any other
        // layout, or another spelling of those two, becomes "full".
        bool screen_only = s.layout.is_canonical() && (s.layout.is(Layout::smart) || s.layout.is(Layout::full));
        if (!screen_only) s.layout = capture::LayoutText(Layout::full);
        return true;
      });
      answer = sync_answer_words(switched, fit, preview_source_label(resolved->display, resolved->window));
    }

    const std::string& verb = request->verb;
    // When hiding_words gives words for the verb, they replace any answer built above.
    if (auto hiding = hiding_words(verb)) {
      answer = *hiding;
    } else if (verb == "stop") {
      clear_preview_source_override(session);
      clear_preview_held(session);
      mark_preview_stopped(session);
      (void)desktop::set_preview_holder(paths, "studio");  // the holder file is the controller's to read
      stopped = true;
    } else if (verb == "start" || verb == "change") {
      // A failed restart returns at once without publishing. For start, the controller's holder
      // request is also withdrawn.
      auto restarted = restart_preview_now(session);
      if (!restarted) {
        if (verb == "start") (void)desktop::release_preview_control(paths, stamp);
        return std::unexpected(restarted.error());
      }
      // The picked source is recorded only if the preview actually runs after the restart. With no
      // source in the request, an empty PickedSource is stored.
      if (preview_runs(session)) {
        session.preview.picked_source.set(chosen.window    ? PickedSource{PickedSource::Kind::Window, *chosen.window}
                                          : chosen.display ? PickedSource{PickedSource::Kind::Display, *chosen.display}
                                                           : PickedSource{});
        if (verb == "start") session.preview.outside_start_requested.set(true);
      }
      if (verb == "change") {
        answer = add_answer_word(answer, "change");
      } else {
        answer = add_answer_word(answer, "held");
        (void)desktop::grant_preview_holder(paths, stamp);  // the controller learns of it from the holder file
      }
      replaced = true;
    } else if (verb == "snapshot") {
      auto grab = current_preview_frame(session);
      std::expected<void, std::string> saved;
      if (grab.note) {
        saved = desktop::save_preview_snapshot(paths, stamp, std::nullopt, *grab.note);
      } else {
        std::optional<std::string_view> picture;
        if (grab.jpeg)
          picture = std::string_view(reinterpret_cast<const char*>(grab.jpeg->data()), grab.jpeg->size());
        saved = desktop::save_preview_snapshot(paths, stamp, picture, desktop::kNoPictureYet);
      }
      if (!saved) return std::unexpected(saved.error());
    }
  }

  // Publish.
  bool ran = preview_runs(session);
  std::string note;
  if (ran) note = session.capture->live_preview_status();
  if (ran) {
    // Any source override is cleared and the held words are dropped from the answer.
    clear_preview_source_override(session);
    answer = drop_held_words(answer);
  }
  // Scene and ids are copied out under the studio lock in one step, so they agree with each other.
  auto [scene, display, window] = session.capturing.studio.with(
      [](const desktop::StudioState& s) { return std::tuple{s.scene, s.display_id, s.window_id}; });
  desktop::PreviewSourceChoice shown;
  if (scene.is(capture::SceneKind::camera)) shown.label = "Camera";
  else shown = session.preview.sources.choose(*session.capture, scene.text(), display, window, replaced);
  // The held marker survives only when the preview was not running at the sample above but runs
  // now.
  if (ran || !preview_runs(session)) clear_preview_held(session);

  desktop::PreviewWatch watch;
  watch.watching = true;
  watch.unavailable = ran;
  watch.note = std::move(note);
  watch.at_ms = desktop::unix_time_ms();
  watch.applied_ms = stamp;
  // A fit from this request is published; otherwise the earlier fit carries over. Crop and aspect
  // always carry over and are changed only through set_preview_presentation.
  watch.fit = fit.value_or(old.fit);
  watch.crop = old.crop;
  watch.aspect = old.aspect;
  watch.source = shown.label.value_or("");
  watch.width = shown.width;
  watch.height = shown.height;
  watch.replaced = replaced;
  auto published = desktop::write_preview_watch(paths, watch);
  // A lock that could not be had says what is wrong with the folder, which
  // the failed publication only repeats.
  if (untaken) return std::unexpected(std::move(*untaken));
  // Only when the take succeeded does a publish failure become the error.
  CORV_TRY(std::move(published));
  if (stopped) return std::optional<std::string>{"stopped"};
  // With no request and no publish error, the answer is nullopt.
  return answer;
}

std::expected<void, std::string> set_preview_presentation(AppSession& session, const std::string& fit, bool studio,
                                                          const std::optional<std::string>& crop,
                                                          const std::optional<std::string>& aspect) {
  // Outside the studio the fit is always "fit". A missing crop or aspect is sent as "center" or
  // "16:9", and set_preview_watch_presentation maps unaccepted words to its own defaults.
  return desktop::set_preview_watch_presentation(session.paths, studio ? fit : "fit", crop.value_or("center"),
                                                 aspect.value_or("16:9"));
}

// Matches the saved source against the listed sources and returns that answer. The studio picture
// is saved and the preview restarted only when drop_closed_window_source returns true or the
// chosen display is cleared below. Every other path returns the answer early.
std::expected<std::string, std::string> saved_preview_source(AppSession& session, bool include_private) {
  take_in_studio_file(session);
  auto saved = desktop::read_preview_source(session.paths);
  std::vector<std::pair<std::string, std::uint32_t>> listed;
  // If listing fails, the match runs against an empty list.
  if (auto listing = session.capture->list_sources(!include_private)) listed = desktop::source_kind_ids(listing->sources);
  std::string answer = desktop::match_saved_source(saved, listed);

  if (!drop_closed_window_source(session)) {
    auto [display, window] =
        session.capturing.studio.with(
            [](const desktop::StudioState& s) { return std::pair{s.display_id, s.window_id}; });
    // A failed check, or no chosen display, leaves the choice alone and returns at once.
    auto displays = check_display_listed(*session.capture, display, window, std::nullopt);
    if (displays && display &&
        std::find(displays->ids.begin(), displays->ids.end(), *display) == displays->ids.end()) {
      // The chosen display is gone: fall back to the automatic one, unless
      // the choice changed meanwhile.
      bool cleared = session.capturing.studio.with([&](desktop::StudioState& s) {
        // The display is cleared only if it is still the one checked, is non-zero, and no non-zero
        // window is chosen.
        if (s.display_id != display || *display == 0 || (s.window_id && *s.window_id != 0)) return false;
        s.display_id.reset();
        return true;
      });
      if (!cleared) return answer;
    } else {
      return answer;
    }
  }
  // A failure to save the studio picture is returned before any restart.
  CORV_TRY(save_live_studio_picture(session));
  (void)restart_preview_now(session);  // the answer is the source; the page sees the preview's own state
  return answer;
}

// Marks the preview stopped and hands the holder role back to the studio; only the holder write
// can fail.
std::expected<void, std::string> cancel_preview(AppSession& session) {
  mark_preview_stopped(session);
  return desktop::set_preview_holder(session.paths, "studio");
}

// The stamp is the current Unix time in milliseconds. The frame's bytes are copied into a string
// before saving.
std::expected<std::string, std::string> save_preview_still(AppSession& session) {
  auto stamp = desktop::unix_time_ms();
  auto grab = current_preview_frame(session);
  std::optional<std::string> picture;
  if (grab.jpeg) picture = std::string(grab.jpeg->begin(), grab.jpeg->end());
  return desktop::save_preview_still(session.paths, stamp, grab.note, picture);
}

std::expected<void, std::string> set_preview_bubble(AppSession&, bool) {
  return {};  // the page shows or hides the bubble itself; nothing here reads a choice
}

}  // namespace corv::shell
