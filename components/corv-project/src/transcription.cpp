/*
 * Produces a transcript for a take by running a local transcriber as a child process.
 * transcribe_take_locally checks that the take is on disk, then tries the corv-parakeet program
 * with its model folder, then a whisper-style program with a model named in the environment, and
 * otherwise returns the no-local-transcriber status. TranscriberSetup gathers the environment
 * variables and the program's folder in one place, and every lookup reads only from it. Each run
 * writes into its own ScratchFolder, and the JSON left there is turned into cues by
 * parse_whisper_json. Each failure shown here becomes an "unavailable" status carrying a reason.
 */
#include "corv/project/transcription.hpp"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <system_error>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/project/program_lookup.hpp"
#include "corv/project/take_sidecars.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// resolve_parakeet_model appends this folder name unless the given path already ends in it.
constexpr std::string_view kModelFolder = "parakeet-tdt-0.6b-v3";
// A model folder counts as found only if every one of these files is a regular file.
constexpr std::string_view kModelFiles[] = {
    "Preprocessor.mlmodelc/coremldata.bin", "Encoder.mlmodelc/coremldata.bin", "Decoder.mlmodelc/coremldata.bin",
    "JointDecisionv3.mlmodelc/coremldata.bin", "parakeet_vocab.json",
};

// Keeps unset (nullopt) apart from set to an empty value.
std::optional<std::string> env_value(const char* name) {
  const char* v = std::getenv(name);
  if (v == nullptr) return std::nullopt;
  return std::string(v);
}

TranscriptStatus unavailable(std::string reason) { return {"unavailable", std::move(reason), {}}; }

bool is_file(const fs::path& path) {
  std::error_code ec;
  return fs::is_regular_file(path, ec);
}

// Paths shown in messages are converted lossily to UTF-8, so paths with any bytes can still be
// printed.
std::string path_text(const fs::path& path) { return text::lossy_utf8(path.native()); }

// Children get absolute paths, so their working folder never changes what a
// path names.
fs::path absolute_of(const fs::path& path) {
  std::error_code ec;
  auto abs = fs::absolute(path, ec);
  // If the absolute form cannot be built, the path is passed on as given.
  return ec ? path : abs;
}

constexpr std::string_view kNoScratchFolder = "could not create a folder for the transcript";

// NaN, zero and negative seconds give 0, values at or past the u64 limit saturate, and the rest
// truncate: 1.2345 s gives 1234 ms.
std::uint64_t seconds_to_ms(double seconds) {
  if (std::isnan(seconds) || seconds <= 0) return 0;
  double ms = seconds * 1000.0;
  if (ms >= 18446744073709551615.0) return std::numeric_limits<std::uint64_t>::max();
  return static_cast<std::uint64_t>(ms);
}

// An absent key gives nullopt, but a present key that is not a number gives 0.
std::optional<std::uint64_t> segment_time(const json::Value& element, std::string_view key) {
  const auto* v = element.get(key);
  if (!v) return std::nullopt;
  auto seconds = v->as_f64();
  return seconds ? seconds_to_ms(*seconds) : 0;
}

// ---------------------------------------------------------------- Parakeet

std::optional<fs::path> program_folder_of_process() {
  std::error_code ec;
  auto exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec || !exe.has_parent_path()) return std::nullopt;
  return exe.parent_path();
}

std::optional<fs::path> find_parakeet(const TranscriberSetup& setup) {
  // An explicit program setting is final: if it is not a file, nothing else is searched and the
  // whisper lookup runs next.
  if (setup.parakeet_bin) {
    if (is_file(*setup.parakeet_bin)) return fs::path(*setup.parakeet_bin);
    return std::nullopt;
  }
  // Otherwise PATH is searched with and without ".exe", then the program's own folder, there only
  // under the bare name.
  auto names = program_file_names("corv-parakeet");
  if (auto found = search_tool_path_in(setup.search_path, names)) return fs::path(*found);
  if (setup.program_folder && is_file(*setup.program_folder / "corv-parakeet"))
    return *setup.program_folder / "corv-parakeet";
  return std::nullopt;
}

ParakeetModel find_parakeet_model(const TranscriberSetup& setup) {
  // An explicit model setting is used as resolved, even when refused or not found; the bundle
  // places are tried only without one.
  if (setup.parakeet_model) return resolve_parakeet_model(*setup.parakeet_model);
  if (!setup.program_folder) return {};
  // Next to the executable first, then in a Resources folder one level up.
  for (const char* place : {"Parakeet", "../Resources/Parakeet"}) {
    auto model = resolve_parakeet_model(path_text(*setup.program_folder / place));
    if (model.lookup == ParakeetModel::Lookup::Found) return model;
  }
  return {};
}

TranscriptStatus run_parakeet(const fs::path& program, const fs::path& take, const TranscriberSetup& setup) {
  auto model = find_parakeet_model(setup);
  // A refused or missing model ends the run before any scratch folder is made or any process
  // started.
  if (model.lookup == ParakeetModel::Lookup::Refused)
    return unavailable("Parakeet stays on this computer. A remote model URL was refused.");
  if (model.lookup == ParakeetModel::Lookup::NotFound)
    return unavailable("Parakeet TDT 0.6B v3 is not in the app bundle. Corvanta does not download it.");

  auto made = ScratchFolder::make("corv-parakeet-");
  if (!made) return unavailable(std::string(kNoScratchFolder));
  const ScratchFolder scratch = std::move(*made);
  auto output = scratch.path() / "words.json";

  // Every path handed to the child is absolute, and output goes into the scratch folder.
  process::Command command{.program = absolute_of(program).native(),
                           .args = {"--model", absolute_of(model.folder).native(), "--input",
                                    absolute_of(take).native(), "--output", output.native()}};
  auto ran = process::run(command);
  if (!ran) return unavailable("corv-parakeet did not start: " + process::start_cause(ran.error(), command.program));
  // On a failed exit, the last non-blank line of stderr becomes the reason.
  if (!ran->success()) return unavailable(last_nonblank_line(text::lossy_utf8(ran->err)).value_or("Parakeet failed"));
  auto written = read_file(output);
  if (!written) return unavailable("corv-parakeet finished without a transcript file");
  // The program's output file is read with the same parser as whisper JSON.
  auto cues = parse_whisper_json(*written);
  if (!cues) return unavailable("corv-parakeet finished without a transcript file");
  return transcript_status_from_cues(std::move(*cues));
}

// ---------------------------------------------------------------- whisper

std::optional<fs::path> find_whisper(const TranscriberSetup& setup) {
  // For each name in turn, WHISPER_PATH is checked first, as a file and then as a folder holding
  // that name, and only then PATH; a WHISPER_PATH that is a file is therefore returned in the
  // first round.
  for (std::string_view name : {"whisper", "whisper-cli", "faster-whisper"}) {
    auto names = program_file_names(name);
    if (setup.whisper_path) {
      // A WHISPER_PATH that names a file wins, under the first name.
      if (is_file(*setup.whisper_path)) return fs::path(*setup.whisper_path);
      for (const auto& candidate : names)
        if (is_file(fs::path(*setup.whisper_path) / candidate)) return fs::path(*setup.whisper_path) / candidate;
    }
    if (auto found = search_tool_path_in(setup.search_path, names)) return fs::path(*found);
  }
  return std::nullopt;
}

// whisper-cli and faster-whisper, with ".exe" stripped first and matched as name endings, get the
// short flags; any other name gets the long-option form.
bool compact_style(const fs::path& program) {
  std::string name = path_text(program.filename());
  if (name.ends_with(".exe")) name.resize(name.size() - 4);
  return name.ends_with("whisper-cli") || name.ends_with("faster-whisper");
}

// The first ".json" file of the folder, in name order, that holds text.
std::optional<std::string> first_json_file(const fs::path& folder) {
  std::error_code ec;
  std::vector<fs::path> entries;
  // A folder that cannot be listed gives no entries; sorting makes the pick follow name order, and
  // files that are not valid UTF-8 are skipped.
  for (const auto& entry : fs::directory_iterator(folder, ec)) entries.push_back(entry.path());
  std::ranges::sort(entries);
  for (const auto& entry : entries) {
    if (entry.extension() != ".json") continue;
    auto bytes = read_file(entry);
    if (bytes && text::is_valid_utf8(*bytes)) return std::move(*bytes);
  }
  return std::nullopt;
}

TranscriptStatus run_whisper(const fs::path& program, const fs::path& take, const TranscriberSetup& setup) {
  const std::string shown = path_text(program);
  // The whisper model is never searched for; it must be set in the environment and name a regular
  // file.
  if (!setup.whisper_model)
    return unavailable(fmt::format(
        "{} is installed and no local Whisper model was found. Set CORVANTA_WHISPER_MODEL to a model file.", shown));
  const fs::path model(*setup.whisper_model);
  if (!is_file(model))
    return unavailable(fmt::format(
        "{} is installed and {} is not a model file. Set CORVANTA_WHISPER_MODEL to a model file.", shown,
        path_text(model)));

  auto made = ScratchFolder::make("corv-whisper-");
  if (!made) return unavailable(std::string(kNoScratchFolder));
  const ScratchFolder scratch = std::move(*made);

  process::Command command{.program = absolute_of(program).native()};
  const auto model_arg = absolute_of(model).native();
  const auto take_arg = absolute_of(take).native();
  // The short form names its output stem inside the scratch folder; the long form picks its own
  // file name in the output folder, which is why first_json_file searches for it.
  if (compact_style(program))
    command.args = {"-m", model_arg, "-f", take_arg, "-oj", "-of", (scratch.path() / "words").native()};
  else
    command.args = {take_arg, "--model", model_arg, "--output_format", "json", "--output_dir", scratch.path().native()};

  auto ran = process::run(command);
  if (!ran) return unavailable(fmt::format("{} did not start: {}", shown, process::start_cause(ran.error(), command.program)));
  if (!ran->success())
    return unavailable(fmt::format("{} failed: {}", shown,
                                   last_nonblank_line(text::lossy_utf8(ran->err)).value_or("the transcriber failed")));
  auto written = first_json_file(scratch.path());
  // A missing file and unparsable JSON end in the same reason.
  auto cues = written ? parse_whisper_json(*written) : std::unexpected(std::string());
  if (!cues) return unavailable(fmt::format("{} finished without a transcript file", shown));
  return transcript_status_from_cues(std::move(*cues));
}

}  // namespace

TranscriberSetup TranscriberSetup::from_environment() {
  TranscriberSetup s;
  s.parakeet_bin = env_value("CORVANTA_PARAKEET_BIN");
  s.parakeet_model = env_value("CORVANTA_PARAKEET_MODEL");
  // A value that is not valid UTF-8 is dropped as if unset, so the bundle places are searched
  // instead.
  if (s.parakeet_model && !text::is_valid_utf8(*s.parakeet_model)) s.parakeet_model.reset();
  s.whisper_path = env_value("WHISPER_PATH");
  s.whisper_model = env_value("CORVANTA_WHISPER_MODEL");
  s.search_path = env_value("PATH");
  s.program_folder = program_folder_of_process();
  return s;
}

TranscriptStatus transcribe_take_locally(const fs::path& take, const TranscriberSetup& setup) {
  // A take not on disk stops the call before any tool is looked up.
  if (!take_on_disk(take)) return unavailable(std::string(kTakeNotOnDisk));
  if (auto parakeet = find_parakeet(setup)) return run_parakeet(*parakeet, take, setup);
  if (auto whisper = find_whisper(setup)) return run_whisper(*whisper, take, setup);
  return no_local_transcriber();
}

ParakeetModel resolve_parakeet_model(std::string_view value) {
  std::string_view v = text::trim(value);
  if (v.empty()) return {};
  std::string lower = text::ascii_lowercase(v);
  constexpr std::string_view file_scheme = "file://";
  if (lower.find("://") != std::string::npos && !lower.starts_with(file_scheme))
    return {ParakeetModel::Lookup::Refused, {}};
  if (lower.starts_with(file_scheme)) v.remove_prefix(file_scheme.size());
  fs::path candidate{std::string(v)};
  // "…/parakeet-tdt-0.6b-v3/" names the folder itself too.
  auto last = fs::path(std::string(v)).lexically_normal().filename();
  if (last.empty()) last = fs::path(std::string(v)).lexically_normal().parent_path().filename();
  if (last != kModelFolder) candidate /= std::string(kModelFolder);
  for (auto file : kModelFiles)
    if (!is_file(candidate / std::string(file))) return {};
  return {ParakeetModel::Lookup::Found, candidate};
}

// Accepts two shapes: a "transcription" array with integer "offsets" from and to, taken as ms, or
// a "segments" array with "start" and "end" in seconds. Any other document yields an empty list,
// not an error. Blank texts are skipped, texts are trimmed, a missing start becomes 0 and an end
// before the start is raised to it: a segment at 1.5 s ending at 1.2 s gives 1500..1500.
std::expected<std::vector<TranscriptCue>, std::string> parse_whisper_json(std::string_view text) {
  auto doc = json::parse(text);
  if (!doc) return std::unexpected(doc.error().text());
  std::vector<TranscriptCue> cues;
  auto add = [&](std::optional<std::uint64_t> start, std::optional<std::uint64_t> end, const json::Value& element) {
    const auto* said = element["text"].as_string();
    if (!said || text::is_blank(*said)) return;
    std::uint64_t start_ms = start.value_or(0);
    std::uint64_t end_ms = end && *end >= start_ms ? *end : start_ms;
    cues.push_back({start_ms, end_ms, std::string(text::trim(*said))});
  };
  if (const auto* words = (*doc)["transcription"].as_array()) {
    for (const auto& element : *words) {
      const auto& offsets = element["offsets"];
      add(offsets["from"].as_u64(), offsets["to"].as_u64(), element);
    }
  } else if (const auto* segments = (*doc)["segments"].as_array()) {
    for (const auto& element : *segments) add(segment_time(element, "start"), segment_time(element, "end"), element);
  }
  return cues;
}

// An empty cue list, including one from an unrecognized document, is reported as unavailable
// rather than as a ready empty transcript.
TranscriptStatus transcript_status_from_cues(std::vector<TranscriptCue> cues) {
  if (cues.empty()) return unavailable("the transcriber did not return aligned words");
  return {"ready", "", std::move(cues)};
}

// An absent or blank program name gives the generic no-transcriber status; otherwise the trimmed
// name goes into the reason.
TranscriptStatus transcriber_gave_no_words(std::optional<std::string_view> program) {
  if (!program || text::is_blank(*program)) return no_local_transcriber();
  return unavailable(fmt::format("{} is installed but did not return aligned words", text::trim(*program)));
}

// Walks lines from the end and strips one '\r' from each: "error: bad\r\n\n" skips the two empty
// trailing lines and returns "error: bad". All-blank or empty output gives nullopt.
std::optional<std::string> last_nonblank_line(std::string_view output) {
  while (!output.empty()) {
    auto cut = output.rfind('\n', output.size() - 1);
    std::string_view line = cut == std::string_view::npos ? output : output.substr(cut + 1);
    if (line.ends_with('\r')) line.remove_suffix(1);
    if (!text::is_blank(line)) return std::string(line);
    if (cut == std::string_view::npos) break;
    output = output.substr(0, cut);
  }
  return std::nullopt;
}

// The bare name comes first; a name already ending in ".exe" gets no second entry.
std::vector<std::string> program_file_names(std::string_view name) {
  std::vector<std::string> names{std::string(name)};
  if (!name.ends_with(".exe")) names.push_back(std::string(name) + ".exe");
  return names;
}

}  // namespace corv::project
