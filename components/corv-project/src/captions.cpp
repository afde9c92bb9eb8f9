#include "corv/project/captions.hpp"

#include <algorithm>
#include <system_error>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/text.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/transcription.hpp"

namespace corv::project {
namespace {

std::string srt_time(std::uint64_t ms) {
  return fmt::format("{:02}:{:02}:{:02},{:03}", ms / 3'600'000, ms / 60'000 % 60, ms / 1000 % 60, ms % 1000);
}

bool is_hex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Escapes the characters that end or quote a value when ffmpeg reads a
// filter's options.
std::string option_escaped(std::string_view s) {
  std::string out;
  for (char c : s) {
    if (c == '\\' || c == ':' || c == '\'') out += '\\';
    out += c;
  }
  return out;
}

// The subtitles filter turns an SRT source into a script of the older kind,
// which reads Alignment in its legacy numbering: 2 is bottom centre, 6 top
// centre and 10 middle centre (the numpad's 8 and 5 would land left).
int alignment(std::string_view position) {
  if (position == "top") return 6;
  if (position == "middle" || position == "center") return 10;
  return 2;
}

json::Value not_burned(std::string reason, const std::string& sidecar) {
  return json::Value(json::Value::Object{{"burned", false}, {"reason", std::move(reason)}, {"sidecar", sidecar}});
}

}  // namespace

CaptionDocument generate_captions(std::vector<TranscriptCue> cues) {
  if (cues.empty()) return {no_local_transcriber(), default_caption_style()};
  return {transcript_status_from_cues(std::move(cues)), default_caption_style()};
}

std::string captions_to_srt(const CaptionDocument& document) {
  std::string out;
  std::size_t number = 0;
  for (const auto& cue : document.status.cues) {
    if (number > 0) out += '\n';
    out += fmt::format("{}\n{} --> {}\n{}\n", ++number, srt_time(cue.start_ms), srt_time(cue.end_ms), cue.text);
  }
  return out;
}

std::expected<std::string, std::string> write_caption_sidecars(const std::filesystem::path& folder,
                                                               std::string_view stem,
                                                               const CaptionDocument& document) {
  auto saved = [](std::expected<void, std::string> r) -> std::expected<void, std::string> {
    if (!r) return std::unexpected("could not save: " + r.error());
    return {};
  };
  CORV_TRY(saved(create_folders(folder)));
  auto srt = folder / (std::string(stem) + ".srt");
  CORV_TRY(saved(write_file_atomic(srt, captions_to_srt(document))));
  CORV_TRY(saved(write_file_atomic(folder / (std::string(stem) + ".captions.json"), json::to_pretty(document))));
  return text::lossy_utf8(srt.native());
}

std::string ass_colour(std::string_view colour) {
  auto c = text::trim(colour);
  while (c.starts_with('#')) c.remove_prefix(1);
  if (c.size() != 6 || !std::ranges::all_of(c, is_hex)) return "&H00FFFFFF";
  return fmt::format("&H00{}{}{}", c.substr(4, 2), c.substr(2, 2), c.substr(0, 2));
}

std::string caption_burn_filter(const CaptionStyle& style, std::string_view file_name) {
  std::string font = style.font;
  std::erase(font, '\'');
  std::erase(font, ',');
  // The outer quotes protect the value from the graph parser (nothing inside
  // them is special there, and no "'" is left); the backslashes then protect
  // it from the option parser, which reads it next. Border style 3 draws an
  // opaque box behind the text in the outline colour, so the background
  // colour goes there.
  auto background = ass_colour(style.background);
  return fmt::format(
      "subtitles='{}':force_style='FontName={},FontSize={},PrimaryColour={},BackColour={},OutlineColour={},"
      "BorderStyle=3,Alignment={}'",
      option_escaped(file_name), option_escaped(font), std::max<std::uint32_t>(style.size, 8), ass_colour(style.color),
      background, background, alignment(style.position));
}

std::expected<json::Value, std::string> export_captions(const std::filesystem::path& library_folder,
                                                        const std::filesystem::path& take, std::string_view stem,
                                                        const CaptionDocument& document, bool burn,
                                                        const CaptionBurner& burner) {
  auto sidecar = CORV_TRY(write_caption_sidecars(library_folder, stem, document));
  if (!burn) return json::Value(json::Value::Object{{"burned", false}, {"sidecar", sidecar}});
  if (!take_on_disk(take))
    return not_burned("Burning captions into the picture needs the take on disk. The sidecar was written.", sidecar);

  auto output = take_sidecar_path(take, ".captioned.mp4");
  auto srt = library_folder / (std::string(stem) + ".srt");
  auto burned = burner ? burner(take, srt, document.style, output)
                       : std::unexpected(BurnFailure{BurnFailure::Kind::NotStarted, "no ffmpeg"});
  if (!burned && burned.error().kind == BurnFailure::Kind::NotStarted)
    return not_burned(fmt::format("Burning captions into the picture needs FFmpeg beside the app ({}). The sidecar "
                                  "was written.",
                                  burned.error().detail),
                      sidecar);
  std::error_code ec;
  if (!burned || !std::filesystem::is_regular_file(output, ec))
    return not_burned(fmt::format("Burning captions failed: {}. The sidecar was written.",
                                  burned ? std::string("ffmpeg failed") : burned.error().detail),
                      sidecar);
  return json::Value(json::Value::Object{
      {"burned", true}, {"output", text::lossy_utf8(output.native())}, {"sidecar", sidecar}});
}

}  // namespace corv::project
