/*
 * Tests local transcription end to end: parsing the two JSON shapes a transcriber may write, the
 * status and reason built from the cues, and transcribe_take_locally choosing a program and a
 * model from a TranscriberSetup. The Transcribers fixture puts shell-script stubs into a temporary
 * bin folder, and that folder is the only search path, so each test decides which programs exist.
 * Every stub first writes its arguments, one per line, to a file that args() reads back. That lets
 * a test check the command line and find the scratch output path the code chose. Tests change
 * setup_ and the stubs in sequence, so later expectations depend on the state that earlier lines
 * left behind.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/transcription.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

namespace fs = std::filesystem;

// Offsets under "transcription" are milliseconds and "start"/"end" under "segments" are seconds.
// So 2.5 becomes 2500 and 1.0009 becomes 1000, which drops the part below a millisecond. Text is
// trimmed. An end below the start is raised to the start, as with the non-number end that gives
// 9000. 1e30 seconds saturates at the largest 64-bit value.
TEST(TranscriberOutput, BothFormsAndTheirEdges) {
  struct Case {
    const char* json;
    std::vector<TranscriptCue> cues;
  } cases[] = {
      // An end before the start is the start; a fractional offset is absent.
      {R"({"transcription":[{"offsets":{"from":1200,"to":900},"text":"  word "}]})", {{1200, 1200, "word"}}},
      {R"({"transcription":[{"offsets":{"from":1200.5,"to":1500},"text":"a"},{"text":"b"},{"offsets":{"to":7},"text":""}]})",
       {{0, 1500, "a"}, {0, 0, "b"}}},
      // Seconds, negatives as 0, a non-number as 0, blank texts dropped, order kept.
      {R"({"segments":[{"start":-1,"end":2.5,"text":"hello"},{"start":3,"end":4,"text":"  "},)"
       R"({"start":9,"end":"x","text":"later"},{"start":1.0009,"end":1e30,"text":"earlier"}]})",
       {{0, 2500, "hello"}, {9000, 9000, "later"}, {1000, 18446744073709551615u, "earlier"}}},
      // "transcription" wins when it is a list; otherwise "segments" is used.
      {R"({"transcription":[],"segments":[{"start":1,"end":2,"text":"x"}]})", {}},
      {R"({"transcription":{},"segments":[{"start":1,"end":2,"text":"x"}]})", {{1000, 2000, "x"}}},
      {R"({"text":"no timings"})", {}},
      {"[1,2]", {}},
  };
  // Streaming the JSON into the failure message shows which case broke.
  for (const auto& c : cases) EXPECT_EQ(parse_whisper_json(c.json), c.cues) << c.json;
  // Input that is not JSON fails outright, unlike well-formed JSON without usable cues, which
  // gives an empty list.
  EXPECT_FALSE(parse_whisper_json("{nope"));

  // No cues means the transcriber ran but gave nothing usable, so the status is "unavailable" with
  // a reason. Any cue makes it "ready" and carries the cues unchanged.
  EXPECT_EQ(transcript_status_from_cues({}),
            (TranscriptStatus{"unavailable", "the transcriber did not return aligned words", {}}));
  EXPECT_EQ(transcript_status_from_cues({{1, 2, "a"}}), (TranscriptStatus{"ready", "", {{1, 2, "a"}}}));
  // The program name is trimmed before it goes into the reason. A name that is blank after
  // trimming, or no name at all, gives the same status as having no transcriber.
  EXPECT_EQ(transcriber_gave_no_words("  whisper "),
            (TranscriptStatus{"unavailable", "whisper is installed but did not return aligned words", {}}));
  EXPECT_EQ(transcriber_gave_no_words("   "), no_local_transcriber());
  EXPECT_EQ(transcriber_gave_no_words(std::nullopt), no_local_transcriber());
  // A bare name is also looked for with .exe appended. A name that already ends in .exe is not
  // doubled.
  EXPECT_EQ(program_file_names("whisper"), (std::vector<std::string>{"whisper", "whisper.exe"}));
  EXPECT_EQ(program_file_names("main.exe"), (std::vector<std::string>{"main.exe"}));
}

// The result is the last line holding any non-whitespace character. Its own spaces are kept, but a
// trailing carriage return is not, so CRLF endings stay out of reasons. Empty input, or lines of
// only spaces, tabs and carriage returns, gives no line.
TEST(TranscriberOutput, LastNonBlankLine) {
  const std::pair<const char*, std::optional<std::string>> cases[] = {
      {"banner\n  \nerror: bad model\r\n\n   \n", "error: bad model"},
      {"\n \nonly line", "only line"},
      {"  padded  \n", "  padded  "},
      {"", std::nullopt},
      {"\n\t\n \r\n", std::nullopt},
  };
  for (const auto& [out, line] : cases) EXPECT_EQ(last_nonblank_line(out), line) << out;
}

class Transcribers : public test::TempFolderTest {
 protected:
  void SetUp() override {
    // search_path points only at the fixture's bin folder, so programs installed on the machine
    // are never found. The take is a small real file because a folder or a missing path is
    // reported as not on disk.
    TempFolderTest::SetUp();
    fs::create_directories(dir_ / "bin");
    take_ = dir_ / "take.mp4";
    std::ofstream(take_, std::ios::binary) << "media";
    setup_.search_path = (dir_ / "bin").string();
  }

  // A stub program that records its arguments, one a line, then runs `body`.
  fs::path stub(const fs::path& path, std::string_view body) {
    fs::create_directories(path.parent_path());
    // The script overwrites the args file on each run, so args() shows the latest call. The loop
    // runs before body, so arguments are recorded even when body fails. The chmod to 0755
    // afterwards makes the script runnable.
    std::ofstream(path) << "#!/bin/sh\nfor a in \"$@\"; do printf '%s\\n' \"$a\"; done > " << (dir_ / "args").string()
                        << "\n"
                        << body << "\n";
    ::chmod(path.c_str(), 0755);
    return path;
  }
  // When no stub has run there is no args file, and the text "(not run)" makes that visible in
  // failure output.
  std::string args() { return read_file(dir_ / "args").value_or("(not run)"); }

  // A Parakeet model folder with its five files.
  fs::path model(const fs::path& folder) {
    // The model lookups in these tests accept a folder holding these five paths. Each file holds a
    // single byte.
    for (const char* f : {"Preprocessor.mlmodelc/coremldata.bin", "Encoder.mlmodelc/coremldata.bin",
                          "Decoder.mlmodelc/coremldata.bin", "JointDecisionv3.mlmodelc/coremldata.bin",
                          "parakeet_vocab.json"}) {
      fs::create_directories((folder / f).parent_path());
      std::ofstream(folder / f) << "x";
    }
    return folder;
  }

  fs::path take_;
  TranscriberSetup setup_;
};

TEST_F(Transcribers, NoneInstalledAndNoTake) {
  // With no programs on the search path, the generic no-transcriber status comes back. A folder
  // passed as the take, or a path that does not exist, is reported as not on disk instead.
  EXPECT_EQ(transcribe_take_locally(take_, setup_), no_local_transcriber());
  EXPECT_EQ(transcribe_take_locally(dir_, setup_), (TranscriptStatus{"unavailable", "that take is not on disk", {}}));
  EXPECT_EQ(transcribe_take_locally(dir_ / "gone.mp4", setup_).reason, "that take is not on disk");
}

TEST_F(Transcribers, ParakeetRunsWithItsModelAndNeverFallsBack) {
  // The model sits one level below the folder that parakeet_model names. The lookup accepts a
  // parent holding a subfolder with this exact name.
  auto models = model(dir_ / "models" / "parakeet-tdt-0.6b-v3");
  stub(dir_ / "bin" / "whisper", "exit 0");  // never reached while Parakeet is found
  stub(dir_ / "bin" / "corv-parakeet",
       R"(while [ $# -gt 0 ]; do [ "$1" = --output ] && out=$2; shift; done
printf '{"transcription":[{"offsets":{"from":0,"to":800},"text":" Hello "}]}' > "$out")");

  setup_.parakeet_model = (dir_ / "models").string();
  auto status = transcribe_take_locally(take_, setup_);
  EXPECT_EQ(status, (TranscriptStatus{"ready", "", {{0, 800, "Hello"}}}));
  auto a = args();
  // The order is --model, --input, --output. The output path is the last recorded argument.
  EXPECT_TRUE(a.starts_with("--model\n" + models.string() + "\n--input\n" + take_.string() + "\n--output\n")) << a;
  // Searching back from size() - 2 skips the final newline, so the substring is the last argument
  // with its newline still on it.
  auto out = a.substr(a.rfind('\n', a.size() - 2) + 1);
  // The transcript goes into a fresh scratch folder under the system temp directory. That folder
  // must be gone once the call returns.
  EXPECT_TRUE(out.starts_with((fs::temp_directory_path() / "corv-parakeet-").string())) << out;
  EXPECT_FALSE(fs::exists(fs::path(out.substr(0, out.size() - 1)).parent_path())) << "scratch folder left behind";

  // Its failures are reported as they are, with the last line of its errors.
  stub(dir_ / "bin" / "corv-parakeet", "echo 'loading model' >&2; echo 'out of memory' >&2; echo >&2; exit 3");
  // Standard error is reduced to its last non-blank line. "loading model" and the empty line after
  // "out of memory" are ignored.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "out of memory");
  stub(dir_ / "bin" / "corv-parakeet", "exit 3");
  // With no error output, the reason is a fixed text. The exit status does not appear in it.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "Parakeet failed");
  stub(dir_ / "bin" / "corv-parakeet", "exit 0");
  // A zero exit that never writes the output file is still a failure.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "corv-parakeet finished without a transcript file");
  stub(dir_ / "bin" / "corv-parakeet",
       R"(while [ $# -gt 0 ]; do [ "$1" = --output ] && out=$2; shift; done; echo '{}' > "$out")");
  // Valid JSON without a cue list gives the same reason as any empty parse.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "the transcriber did not return aligned words");
}

TEST_F(Transcribers, ParakeetModelLookup) {
  auto models = model(dir_ / "models" / "parakeet-tdt-0.6b-v3");
  EXPECT_EQ(resolve_parakeet_model(" " + models.string() + " ").folder, models);
  EXPECT_EQ(resolve_parakeet_model((dir_ / "models").string()).folder, models);
  EXPECT_EQ(resolve_parakeet_model("file://" + (dir_ / "models").string()).folder, models);
  EXPECT_EQ(resolve_parakeet_model("HTTPS://example.com/parakeet").lookup, ParakeetModel::Lookup::Refused);
  EXPECT_EQ(resolve_parakeet_model((dir_ / "nothing").string()).lookup, ParakeetModel::Lookup::NotFound);
  EXPECT_EQ(resolve_parakeet_model("  ").lookup, ParakeetModel::Lookup::NotFound);

  stub(dir_ / "bin" / "corv-parakeet", "exit 0");
  setup_.parakeet_model = "s3://bucket/model";
  // A refused URL stops the run even though a program is present.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "Parakeet stays on this computer. A remote model URL was refused.");
  // A set value is final: the folders beside the program are not tried.
  model(dir_ / "app" / "Parakeet" / "parakeet-tdt-0.6b-v3");
  // A model is placed beside program_folder so that the next expectation shows it is ignored while
  // parakeet_model names a missing folder.
  setup_.program_folder = dir_ / "app";
  setup_.parakeet_model = (dir_ / "nothing").string();
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            "Parakeet TDT 0.6B v3 is not in the app bundle. Corvanta does not download it.");
  // Only with parakeet_model unset does the lookup fall back to the Parakeet folder under
  // program_folder, as the recorded --model argument confirms.
  setup_.parakeet_model.reset();
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "corv-parakeet finished without a transcript file");
  EXPECT_NE(args().find((dir_ / "app" / "Parakeet" / "parakeet-tdt-0.6b-v3").string()), std::string::npos) << args();
}

TEST_F(Transcribers, ParakeetProgramLookup) {
  // When nothing is on the search path, a corv-parakeet in program_folder is used. A copy on the
  // search path, here with .exe, takes over once it exists.
  model(dir_ / "app" / "Parakeet" / "parakeet-tdt-0.6b-v3");
  setup_.program_folder = dir_ / "app";
  stub(dir_ / "app" / "corv-parakeet", "echo beside the app >&2; exit 1");
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "beside the app");
  stub(dir_ / "bin" / "corv-parakeet.exe", "echo on the path >&2; exit 1");
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "on the path");

  // CORVANTA_PARAKEET_BIN, once set, is the only place looked at.
  setup_.parakeet_bin = (dir_ / "missing").string();
  // A parakeet_bin that names a missing file disables that program, so the run falls through to
  // whisper. Whisper's failure reason starts with its full path. The take file passes as a whisper
  // model here only because it exists.
  stub(dir_ / "bin" / "whisper", "echo whisper ran >&2; exit 1");
  setup_.whisper_model = take_.string();
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, (dir_ / "bin" / "whisper").string() + " failed: whisper ran");
  // Once the custom path exists, its program runs in place of every other.
  setup_.parakeet_bin = stub(dir_ / "custom" / "my-parakeet", "echo custom >&2; exit 1").string();
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, "custom");
  ::chmod(setup_.parakeet_bin->c_str(), 0644);
  // A file that cannot be executed is reported with the OS error text and number, not as a
  // transcriber failure.
  auto reason = transcribe_take_locally(take_, setup_).reason;
  EXPECT_EQ(reason, "corv-parakeet did not start: Permission denied (os error 13)");
}

TEST_F(Transcribers, WhisperProgramsTheirModelAndArgumentStyles) {
  const auto model_file = dir_ / "ggml.bin";
  std::ofstream(model_file) << "model";
  // The two stubs mirror the two argument styles. writes_b treats its last argument as an output
  // folder and writes take.json in seconds. writes_compact reads the base after -of and writes
  // base.json in milliseconds. Both must parse to the same cue.
  const std::string writes_b = R"(for a in "$@"; do last=$a; done
printf '{"segments":[{"start":0.5,"end":1.25,"text":"hi there"}]}' > "$last/take.json")";
  const std::string writes_compact = R"(while [ $# -gt 0 ]; do [ "$1" = -of ] && base=$2; shift; done
printf '{"transcription":[{"offsets":{"from":500,"to":1250},"text":"hi there"}]}' > "$base.json")";
  const TranscriptStatus ready{"ready", "", {{500, 1250, "hi there"}}};

  auto whisper = stub(dir_ / "bin" / "whisper", writes_b);
  // A whisper program without a model gives a reason that names the program and asks for the model
  // setting.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            whisper.string() +
                " is installed and no local Whisper model was found. Set CORVANTA_WHISPER_MODEL to a model file.");
  setup_.whisper_model = "missing.bin ";
  // The model value appears in the message untrimmed, with its trailing space.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            whisper.string() +
                " is installed and missing.bin  is not a model file. Set CORVANTA_WHISPER_MODEL to a model file.");

  setup_.whisper_model = model_file.string();
  EXPECT_EQ(transcribe_take_locally(take_, setup_), ready);
  auto a = args();
  // The long style passes the take first, then the model, the output format and the output folder.
  // The folder is taken from the last argument to check its corv-whisper- name and that it is
  // removed afterwards.
  auto scratch = a.substr(a.rfind('\n', a.size() - 2) + 1);
  scratch.pop_back();
  EXPECT_EQ(a, take_.string() + "\n--model\n" + model_file.string() + "\n--output_format\njson\n--output_dir\n" +
                   scratch + "\n");
  EXPECT_TRUE(fs::path(scratch).filename().string().starts_with("corv-whisper-")) << scratch;
  EXPECT_FALSE(fs::exists(scratch));

  // whisper-cli and faster-whisper (with or without .exe) take the compact style.
  fs::remove(whisper);
  // With whisper removed, faster-whisper.exe is found on the search path and called in the compact
  // style: -m, -f, -oj, then -of with an output base.
  stub(dir_ / "bin" / "faster-whisper.exe", writes_compact);
  EXPECT_EQ(transcribe_take_locally(take_, setup_), ready);
  EXPECT_TRUE(args().starts_with("-m\n" + model_file.string() + "\n-f\n" + take_.string() + "\n-oj\n-of\n")) << args();

  // WHISPER_PATH naming a file wins under the first name; its style follows its file name.
  setup_.whisper_path = stub(dir_ / "tools" / "whisper-cli.exe", writes_compact).string();
  // whisper_path naming a file overrides the search path, and that file's name picks the style.
  // whisper-cli.exe gets -m first, while main.exe gets the take first.
  EXPECT_EQ(transcribe_take_locally(take_, setup_), ready);
  EXPECT_TRUE(args().starts_with("-m\n")) << args();
  setup_.whisper_path = stub(dir_ / "tools" / "main.exe", writes_b).string();
  EXPECT_EQ(transcribe_take_locally(take_, setup_), ready);
  EXPECT_TRUE(args().starts_with(take_.string())) << args();

  // Failures: the program's path, then its last error line.
  stub(dir_ / "tools" / "main.exe", "echo 'whisper v1.5' >&2; echo 'error: no such model' >&2; exit 2");
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            (dir_ / "tools" / "main.exe").string() + " failed: error: no such model");
  stub(dir_ / "tools" / "main.exe", "exit 2");
  // Without error output, a generic phrase follows "failed:".
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            (dir_ / "tools" / "main.exe").string() + " failed: the transcriber failed");
  stub(dir_ / "tools" / "main.exe", R"(for a in "$@"; do last=$a; done; echo 'not json' > "$last/take.json")");
  // Output that is not JSON is reported the same way as a missing file.
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason,
            (dir_ / "tools" / "main.exe").string() + " finished without a transcript file");
}

TEST_F(Transcribers, WhisperPathFolderIsSearchedForEachName) {
  std::ofstream(dir_ / "model.bin") << "model";
  setup_.whisper_model = (dir_ / "model.bin").string();
  setup_.whisper_path = (dir_ / "tools").string();
  // A whisper_path naming a folder is searched for each known program name, so faster-whisper.exe
  // is found even though no file there is called whisper.
  auto faster = stub(dir_ / "tools" / "faster-whisper.exe", "echo found >&2; exit 1");
  EXPECT_EQ(transcribe_take_locally(take_, setup_).reason, faster.string() + " failed: found");
}

}  // namespace
}  // namespace corv::project
