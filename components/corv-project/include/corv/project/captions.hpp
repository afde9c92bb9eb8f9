#pragma once
// A take's captions: its transcript cues with a style, kept in the catalog;
// written out as "{stem}.srt" and "{stem}.captions.json" in the library
// folder, and burned into "{stem}.captioned.mp4" beside the take.

#include <expected>
#include <filesystem>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/project/catalog_records.hpp"

namespace corv::project {

// The default style with a ready status for the cues, or the status of no
// transcriber when there are none.
[[nodiscard]] CaptionDocument generate_captions(std::vector<TranscriptCue> cues);

// SubRip text: numbered blocks "1\n00:00:00,000 --> 00:00:01,500\ntext\n"
// joined by blank lines; hours are not wrapped at 24.
[[nodiscard]] std::string captions_to_srt(const CaptionDocument& document);

// Writes both sidecars (creating the folder) and gives the SRT file's path;
// "could not save: {error}" on failure.
[[nodiscard]] std::expected<std::string, std::string> write_caption_sidecars(const std::filesystem::path& folder,
                                                                             std::string_view stem,
                                                                             const CaptionDocument& document);

// "#RRGGBB" as the subtitle renderer's "&H00BBGGRR"; anything else is white.
[[nodiscard]] std::string ass_colour(std::string_view colour);

// The subtitles filter that burns the SRT file `file_name` (looked up in
// ffmpeg's working folder, so no path ever enters the filter text) with the
// style. The font name loses "'" and "," and is escaped for both levels of
// ffmpeg's filter syntax.
[[nodiscard]] std::string caption_burn_filter(const CaptionStyle& style, std::string_view file_name);

// Why a burn-in made no file.
struct BurnFailure {
  enum class Kind { NotStarted, Failed };
  Kind kind = Kind::Failed;
  std::string detail;  // the system's text, or the program's last error line
};

// Burns the SRT file into a copy of the take at `output`.
using CaptionBurner = std::function<std::expected<void, BurnFailure>(
    const std::filesystem::path& take, const std::filesystem::path& srt, const CaptionStyle& style,
    const std::filesystem::path& output)>;

// Writes the sidecars and, with `burn`, the captioned copy; answers
// {"burned", "sidecar"} with "output" or the "reason" it was not burned. A
// failed burn-in is an answer: the sidecars stay written.
[[nodiscard]] std::expected<json::Value, std::string> export_captions(const std::filesystem::path& library_folder,
                                                                      const std::filesystem::path& take,
                                                                      std::string_view stem,
                                                                      const CaptionDocument& document, bool burn,
                                                                      const CaptionBurner& burner);

}  // namespace corv::project
