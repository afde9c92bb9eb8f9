#pragma once
// The live studio state around its file "studio-live.json" in the library
// folder: saving the live picture, taking in the settings' default layout
// once per settings revision, and remembering the display of a capture.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <string>

#include "corv/shell/app_session.hpp"

namespace corv::shell {

// Whether the live-stream slot holds a stream.
bool live_stream_runs(AppSession& session);

// Writes the live picture, with the catalog's remembered bubble display, to
// "studio-live.json" of the library folder. The file is a convenience: a
// failed write is not reported.
void save_live_studio_picture(AppSession& session);

// Takes the settings' default layout into the studio when its revision has
// not been seen, unless a take records or a stream runs (a later sync tries
// again). Does not save the file.
void sync_default_layout(AppSession& session);

// Marks the settings' current revision seen, after the studio itself stored
// the default layout.
void mark_default_layout_seen(AppSession& session);

// Remembers the display in the catalog of the recording folder and, when
// there is a saved picture, in "studio-live.json". Display 0 does nothing.
[[nodiscard]] std::expected<void, std::string> remember_capture_display(const std::filesystem::path& home,
                                                                        std::uint32_t display_id);

}  // namespace corv::shell
