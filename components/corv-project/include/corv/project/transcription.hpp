#pragma once
// Local transcription: a transcriber program installed on this computer turns
// the speech of a take into timed cues. Nothing goes over the network and no
// model is downloaded. The first program found runs ("corv-parakeet", then
// "whisper", "whisper-cli", "faster-whisper"); its failure is reported, no
// other program is tried. Every problem is an "unavailable" status whose
// reason the page shows as it stands.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/project/transcript.hpp"

namespace corv::project {

// The environment the transcribers are looked up in.
struct TranscriberSetup {
  std::optional<std::string> parakeet_bin;    // CORVANTA_PARAKEET_BIN, when set (even empty)
  std::optional<std::string> parakeet_model;  // CORVANTA_PARAKEET_MODEL, when set and valid text
  std::optional<std::string> whisper_path;    // WHISPER_PATH
  std::optional<std::string> whisper_model;   // CORVANTA_WHISPER_MODEL
  std::optional<std::string> search_path;     // PATH
  std::optional<std::filesystem::path> program_folder;  // the folder of the running program

  static TranscriberSetup from_environment();
};

// The status of the take's speech; never fails.
[[nodiscard]] TranscriptStatus transcribe_take_locally(const std::filesystem::path& take,
                                                       const TranscriberSetup& setup);

struct ParakeetModel {
  enum class Lookup : std::uint8_t { Found, NotFound, Refused };
  Lookup lookup = Lookup::NotFound;
  std::filesystem::path folder;  // Found only
};

// The model folder "parakeet-tdt-0.6b-v3" named by the value or inside it; a
// remote address is refused ("file://" names a local folder).
[[nodiscard]] ParakeetModel resolve_parakeet_model(std::string_view value);

// The cues of a transcriber's JSON output: {"transcription": [{offsets:
// {from, to}, text}]} in milliseconds, or {"segments": [{start, end, text}]}
// in seconds. Valid JSON of neither form has no cues; only text that is not
// JSON is an error.
[[nodiscard]] std::expected<std::vector<TranscriptCue>, std::string> parse_whisper_json(std::string_view text);

// Ready with the cues, or unavailable when there are none.
[[nodiscard]] TranscriptStatus transcript_status_from_cues(std::vector<TranscriptCue> cues);

// "{name} is installed but did not return aligned words"; without a name the
// status of no transcriber at all.
[[nodiscard]] TranscriptStatus transcriber_gave_no_words(std::optional<std::string_view> program);

// The last line of a child's error output that holds more than white space,
// without its line end; none when there is none. The last line, not the
// first: programs print banners and progress before the line that says what
// went wrong.
[[nodiscard]] std::optional<std::string> last_nonblank_line(std::string_view output);

// The file names a program is looked for under: the name, then the name with
// ".exe" unless it already ends so.
[[nodiscard]] std::vector<std::string> program_file_names(std::string_view name);

}  // namespace corv::project
