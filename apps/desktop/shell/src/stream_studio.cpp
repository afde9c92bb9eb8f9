/*
 * Applies output settings, the default layout, the preview flag and the stream request to the
 * shared AppSession. Studio changes run inside studio.with, and reads take a copy.
 * sync_default_layout records each layout revision in layout_seen, so a revision it has already
 * handled is not read again.
 */
#include "stream_studio.hpp"

#include "corv/desktop/layout.hpp"
#include "corv/desktop/storage_settings.hpp"

namespace corv::shell {

void apply_output_settings(AppSession& session, std::optional<std::uint32_t> long_edge,
                           std::optional<std::uint32_t> fps, std::optional<bool> high_quality) {
  // With nothing given, the studio state is not touched.
  if (!long_edge && !fps && !high_quality) return;
  session.studio.with([&](desktop::StudioState& s) {
    if (long_edge) {
      // Any other edge, for example 1440, becomes 1920.
      bool known = *long_edge == 1280 || *long_edge == 1920 || *long_edge == 2560 || *long_edge == 3840;
      s.output_long_edge = known ? *long_edge : 1920;
    }
    // For example, 0 and 44 become 30, while 45 and 120 become 60.
    if (fps) s.fps = *fps < 45 ? 30 : 60;
    if (high_quality) s.high_quality = *high_quality;
  });
}

void sync_default_layout(AppSession& session) {
  auto revision = desktop::layout_revision(session.paths.home);
  if (session.layout_seen.copy() == revision) return;
  bool busy = session.live_stream.copy() != nullptr ||
              session.studio.with([](const desktop::StudioState& s) { return s.recording; });
  // While a stream or recording runs, both the layout and layout_seen stay as they are, so a later
  // call tries again.
  if (busy) return;
  if (auto layout = desktop::read_default_layout(session.paths.home))
    session.studio.with([&](desktop::StudioState& s) { s.layout = *layout; });
  // The revision is marked even when reading failed, so an unreadable layout is not read again
  // until the revision changes.
  session.layout_seen.set(revision);
}

void mark_preview_stopped(AppSession& session) { session.preview_running.set(false); }

// There is no live preview picture on this platform; the flag tells the page
// that none runs.
void restart_preview_now(AppSession& session) { session.preview_running.set(false); }

std::expected<desktop::StudioState, std::string> build_stream_request(AppSession& session) {
  // One copy serves both for the check and for the returned request.
  auto studio = session.studio.copy();
  if (!desktop::parse_layout(studio.layout)) return std::unexpected("unknown layout: " + studio.layout);
  return studio;
}

// No live camera bubble runs without a capture back end.
void finish_live_bubble() {}

}  // namespace corv::shell
