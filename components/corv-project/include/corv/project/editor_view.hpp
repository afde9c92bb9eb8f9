#pragma once
// The editor view: the one JSON object every editor action answers with (the
// document's label and playhead, the timeline as the editor shows it, the
// caption and undo counts, the waveform and the notes). Its keys come out in
// ascending byte order.

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/editor.hpp"

namespace corv::project {

inline constexpr std::string_view kCaptionsNeedTranscript = "Captions stay empty until this take has a transcript.";

// `waveform` holds the take's peaks (empty when none could be made); the undo
// count is that of the take's undo file.
[[nodiscard]] json::Value build_editor_view(const std::filesystem::path& take, const Timeline& timeline,
                                            const EditorDoc& doc, std::string_view note,
                                            const std::vector<float>& waveform);

}  // namespace corv::project
