#pragma once
// The live studio state around its file "studio-live.json" in the library
// folder: saving the live picture, taking in the settings' default layout
// once per settings revision, and remembering the display of a capture.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <type_traits>

#include "corv/base/json.hpp"
#include "corv/session/app_session.hpp"

namespace corv::shell {

// Whether the live-stream slot holds a stream.
bool live_stream_runs(AppSession& session);

// Writes the live picture, with the catalog's remembered bubble display, to
// "studio-live.json" of the library folder. The window and every `corvanta
// invoke` share the file, so under its lock only the fields this process
// changed since it last read or wrote the file go over what the file holds
// now, and the live set-up takes in the fields another process changed
// meanwhile. The error is the lock's or the writer's sentence; the live
// set-up keeps the change, which the next save writes.
[[nodiscard]] std::expected<void, std::string> save_live_studio_picture(AppSession& session);

// The same with the bubble display already known, and `adjust` changing the
// picture as it is stored (not the live set-up).
[[nodiscard]] std::expected<void, std::string> save_live_studio_picture(
    AppSession& session, std::optional<std::uint32_t> bubble_display,
    const std::function<void(desktop::StudioState&)>& adjust);

// Takes into the live set-up what another process changed in
// "studio-live.json" since this one last read or wrote it; a field this
// process changed and has not saved yet stays. Commands that act on the set-up
// call it first. Writes nothing.
void take_in_studio_file(AppSession& session);

// Takes the settings' default layout into the studio when its revision has
// not been seen, unless a take records or a stream runs (a later sync tries
// again). Does not save the file.
void sync_default_layout(AppSession& session);

// Marks the settings' current revision seen, after the studio itself stored
// the default layout.
void mark_default_layout_seen(AppSession& session);

// Remembers the display in the catalog of the library folder and, when
// there is a saved picture, in "studio-live.json" (that one field of it).
// Display 0 does nothing.
[[nodiscard]] std::expected<void, std::string> remember_capture_display(const std::filesystem::path& library,
                                                                        std::uint32_t display_id);

// The answer of `sync_saved_studio`: the studio's layout after the sync and
// the display's camera bubble.
struct SavedStudioSync {
  std::string layout;
  std::uint32_t display = 1;
  double x = 0;
  double y = 0;
  double size = 0;

  bool operator==(const SavedStudioSync&) const = default;
};

constexpr auto describe(std::type_identity<SavedStudioSync>) {
  using namespace corv::json;
  using S = SavedStudioSync;
  return record<S>("SavedStudioSync", field("layout", &S::layout), field("display", &S::display),
                   field("x", &S::x), field("y", &S::y), field("size", &S::size));
}

// Takes in the library folder's picture and the settings' default layout,
// restarts the preview when that changed the layout and no stream runs, and
// answers the layout with the bubble of the display (1 when none or 0 is
// given); why the library folder is unknown otherwise.
[[nodiscard]] std::expected<SavedStudioSync, std::string> sync_saved_studio(AppSession& session,
                                                                           std::optional<std::uint32_t> display_id);

}  // namespace corv::shell

// Compiled once, in studio_state.cpp.
CORV_JSON_EXTERN(corv::shell::SavedStudioSync);
