// Transcription, captions with their burn-in, take review and a take's click
// events through the real program. Stand-in transcribers on the search path
// write each JSON form; the captions are burned by Debian's real ffmpeg and
// the result is checked with ffprobe and a sampled frame.
#include <gtest/gtest.h>
#include <unistd.h>

#include <fmt/format.h>

#include <cmath>
#include <map>
#include <optional>
#include <ranges>

#include "corv/project/catalog_store.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "take_fixture.hpp"
#include "../support/mount_namespace.hpp"
#include "../support/unprivileged.hpp"

namespace corv::testing {
namespace {

class TakeCli : public EditorCli {
 protected:
  void SetUp() override {
    EditorCli::SetUp();
    model_ = home_ / "ggml-base.bin";
    std::ofstream(model_) << "model";
  }
  Env with_model() { return {{"CORVANTA_WHISPER_MODEL", model_.string()}}; }
  std::string catalog(std::string_view action, std::string_view payload, Env extra = {}) {
    return call("studio_catalog", fmt::format(R"({{"action":"{}","payload":{}}})", action, payload), std::move(extra));
  }
  std::string path_payload(const fs::path& take, std::string_view more = "") {
    return fmt::format(R"({{"path":{}{}}})", json_text(take.string()), more);
  }
  fs::path lib() const { return home_ / ".corvanta"; }

  // One grey frame of the file at `seconds`.
  static std::string frame(const fs::path& file, std::string_view seconds) {
    auto r = process::run({.program = "ffmpeg",
                           .args = {"-v", "error", "-ss", std::string(seconds), "-i", "file:" + file.string(),
                                    "-frames:v", "1", "-f", "rawvideo", "-pix_fmt", "gray", "-"},
                           .timeout = std::chrono::seconds(60)});
    return r && r->success() ? r->out : std::string();
  }
  static double mean_difference(std::string_view a, std::string_view b, std::size_t from, std::size_t to) {
    double sum = 0;
    for (std::size_t i = from; i < to; ++i)
      sum += std::abs(static_cast<int>(static_cast<unsigned char>(a[i])) - static_cast<unsigned char>(b[i]));
    return sum / static_cast<double>(to - from);
  }
  static std::string streams(const fs::path& file) {
    auto r = process::run({.program = "ffprobe",
                           .args = {"-v", "error", "-show_entries", "stream=codec_type,codec_name,width,height", "-of",
                                    "csv=p=0", "file:" + file.string()},
                           .timeout = std::chrono::seconds(30)});
    return r && r->success() ? r->out : "<unreadable>";
  }

  fs::path model_;
};

TEST_F(TakeCli, TranscriptionIsStoredAndCaptionsAreBurnedIn) {
  make_media(take_, picture_and_tone("3"));
  program("whisper-cli", kWhisperCli);
  const std::string ready =
      R"({"state":"ready","reason":"","cues":[{"start_ms":0,"end_ms":2500,"text":"Hello there"},)"
      R"({"start_ms":2500,"end_ms":3000,"text":"bye"}]})";

  EXPECT_EQ(call("transcribe_take", path_payload(take_), with_model()), ready);
  auto sidecar = project::read_take_timeline(take_);
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(json::to_compact(sidecar->transcript), ready);
  EXPECT_EQ(sidecar->duration_ms, 3000u);

  // The catalog's captions come from the same transcriber.
  (void)editor(take_, "open");
  auto generated = catalog("captions_generate", path_payload(take_), with_model());
  EXPECT_NE(generated.find(R"("text":"Hello there")"), std::string::npos) << generated;
  EXPECT_EQ(editor(take_, "get")["captionNote"], json::Value(""));  // the editor document has the words too

  auto exported = json::parse(catalog("captions_export", path_payload(take_, R"(,"burn":true)")));
  ASSERT_TRUE(exported);
  const auto output = home_ / "takes" / "take.captioned.mp4";
  EXPECT_EQ(json::to_compact(*exported),
            json::to_compact(json::Value(json::Value::Object{{"burned", true},
                                                             {"output", output.string()},
                                                             {"sidecar", (lib() / "take.srt").string()}})));
  EXPECT_EQ(read_file(lib() / "take.srt"),
            "1\n00:00:00,000 --> 00:00:02,500\nHello there\n\n2\n00:00:02,500 --> 00:00:03,000\nbye\n");
  EXPECT_EQ(streams(output), "h264,video,160,120\naac,audio\n");

  // The words are drawn at the bottom; the top of the picture is as it was.
  auto before = frame(take_, "1");
  auto after = frame(output, "1");
  ASSERT_EQ(before.size(), 160u * 120u);
  ASSERT_EQ(after.size(), before.size());
  double top = mean_difference(before, after, 0, 160 * 40);
  double bottom = mean_difference(before, after, 160 * 80, 160 * 120);
  EXPECT_GT(bottom, 4 * top + 2) << "top " << top << " bottom " << bottom;

  // A take whose path would break the filter syntax burns like any other.
  auto odd = home_ / "it's: [odd]; take" / "clip,1.mp4";
  make_media(odd, picture_and_tone("2"));
  (void)catalog("captions_generate", path_payload(odd), with_model());
  auto odd_export = catalog("captions_export", path_payload(odd, R"(,"burn":true)"));
  EXPECT_NE(odd_export.find(R"("burned":true)"), std::string::npos) << odd_export;
  EXPECT_TRUE(fs::exists(odd.parent_path() / "clip,1.captioned.mp4"));
}

TEST_F(TakeCli, FailuresAreReportedWithTheProgramsLastLine) {
  make_media(take_, picture_and_tone("2"));
  program("whisper-cli", kWhisperCli);
  ASSERT_NE(catalog("captions_generate", path_payload(take_), with_model()).find("Hello there"), std::string::npos);

  // A failing transcriber is an unavailable transcript with its last error line...
  auto whisper = program("whisper-cli", "echo 'whisper.cpp v1.5.4' >&2; echo 'loading model' >&2; "
                                        "echo 'error: failed to read model' >&2; echo >&2; exit 1");
  EXPECT_EQ(call("transcribe_take", path_payload(take_), with_model()),
            fmt::format(R"({{"state":"unavailable","reason":"{} failed: error: failed to read model","cues":[]}})",
                        whisper.string()));
  // ...and leaves the captions already made as they were.
  auto kept = catalog("captions_generate", path_payload(take_), with_model());
  EXPECT_NE(kept.find("Hello there"), std::string::npos) << kept;
  auto stored = project::load_studio_catalog(lib());
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->captions.at(take_.string()).status.state, "ready");

  // A burn-in that fails says why in ffmpeg's last line, not its banner.
  auto broken = home_ / "takes" / "broken.mp4";
  std::ofstream(broken) << "not a video";
  auto failed = json::parse(catalog("captions_export", path_payload(broken, R"(,"burn":true)")));
  ASSERT_TRUE(failed);
  auto reason = str((*failed)["reason"]);
  EXPECT_TRUE(reason.starts_with("Burning captions failed: ")) << reason;
  EXPECT_TRUE(reason.ends_with(". The sidecar was written.")) << reason;
  EXPECT_EQ(reason.find("ffmpeg version"), std::string::npos) << reason;
  EXPECT_NE(reason.find("Invalid data found when processing input"), std::string::npos) << reason;
  EXPECT_EQ((*failed)["burned"], json::Value(false));

  EXPECT_EQ(call("transcribe_take", R"({"path":"/nowhere/take.mp4"})"), "error: that take is not on disk");
}

TEST_F(TakeCli, ReviewRebuildsTheSidecarAndKeepsTheUsersWork) {
  make_media(take_, picture_and_tone("3"));
  // No sidecar, no transcriber: one clip over the whole take.
  EXPECT_EQ(call("review_take", path_payload(take_)),
            R"({"duration_ms":3000,"trim_start_ms":0,"trim_end_ms":3000,"clips":[{"id":"clip-1","start_ms":0,"end_ms":3000}],)"
            R"("transcript":{"state":"unavailable","reason":"no local transcriber is installed","cues":[]}})");
  auto catalog_now = project::load_studio_catalog(lib());
  ASSERT_TRUE(catalog_now);
  ASSERT_EQ(catalog_now->recovery.size(), 1u);
  EXPECT_EQ(catalog_now->recovery[0].kind, "edit");
  ASSERT_EQ(catalog_now->rows.size(), 1u);
  EXPECT_EQ(catalog_now->rows[0].scene, "edit");

  // A stored sidecar: its usable clips, clicks, graphics, bubbles and tracks
  // stay; the length and transcript are worked out anew.
  auto stored = project::quick_timeline(take_.string(), 99999, project::no_local_transcriber());
  stored.tracks.push_back({"mic", "Mic", "microphone", "/m.wav"});
  stored.clips = {{"a", 1000, 2000}, {"b", 2500, 999999}};
  stored.events = {{"c1", 500, 10, 20, 1, 0, "single", std::nullopt, project::ZoomEdit{}}};
  stored.graphics = {{"g1", "lower_third", 0, 1000, {{"name", "Ada"}}}};
  stored.bubbles = {{"bubble-1", 0, 3000, 0.5, 0.5, 0.2, "circle", false, false, false, {}}};
  stored.layout = "side_by_side";
  ASSERT_TRUE(project::write_take_timeline(take_, stored));
  program("whisper-cli", kWhisperCli);
  auto review = json::parse(call("review_take", path_payload(take_), with_model()));
  ASSERT_TRUE(review);
  EXPECT_EQ(json::to_compact((*review)["clips"]), R"([{"end_ms":2000,"id":"a","start_ms":1000}])");
  EXPECT_EQ(u64((*review)["trim_start_ms"]), 1000u);
  EXPECT_EQ(str((*review)["transcript"]["state"]), "ready");
  auto rebuilt = project::read_take_timeline(take_);
  ASSERT_TRUE(rebuilt);
  EXPECT_EQ(rebuilt->duration_ms, 3000u);
  EXPECT_EQ(rebuilt->tracks, stored.tracks);
  EXPECT_EQ(rebuilt->events, stored.events);
  EXPECT_EQ(rebuilt->graphics, stored.graphics);
  EXPECT_EQ(rebuilt->bubbles, stored.bubbles);
  EXPECT_EQ(rebuilt->layout, "side_by_side");

  // A ready transcript is not worked out again.
  program("whisper-cli", "touch " + (home_ / "transcribed").string() + "; exit 1");
  EXPECT_EQ(str(json::parse(call("review_take", path_payload(take_), with_model())).value_or(json::Value())["transcript"]["state"]),
            "ready");
  EXPECT_FALSE(fs::exists(home_ / "transcribed"));

  EXPECT_EQ(call("review_take", path_payload(home_ / "takes")), "error: that take is not on disk");
  std::ofstream(home_ / "takes" / "empty.bin") << "";
  EXPECT_EQ(call("review_take", path_payload(home_ / "takes" / "empty.bin")),
            "error: could not read this take's duration. MP4 and MOV are read from the file. Other files need "
            "ffprobe or ffmpeg.");
}

TEST_F(TakeCli, ALongTakeIsDeferredWithoutATranscriber) {
  auto long_take = home_ / "takes" / "long.mp4";
  make_media(long_take, {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=1:duration=121", "-c:v", "libx264",
                         "-preset", "ultrafast"});
  program("whisper-cli", "touch " + (home_ / "transcribed").string() + "; exit 1");
  const std::string deferred =
      R"("transcript":{"state":"deferred","reason":"This take is longer than a couple of minutes. Onboard )"
      R"(transcription stays available when you ask for it. Cloud transcription is offered when you export.","cues":[]}})";
  auto first = call("review_take", path_payload(long_take), with_model());
  EXPECT_TRUE(first.ends_with(deferred)) << first;
  EXPECT_TRUE(call("review_take", path_payload(long_take), with_model()).ends_with(deferred));
  EXPECT_FALSE(fs::exists(home_ / "transcribed"));
}

TEST_F(TakeCli, ClickEventsOfATake) {
  make_media(take_, picture_and_tone("1"));
  EXPECT_EQ(call("take_click_events", path_payload(take_)), "[]");
  EXPECT_EQ(call("take_click_events", path_payload(home_ / "takes")), "error: that take is not on disk");

  // The list is read before the take is looked at.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"path":"/nowhere.mp4","events":{"id":"c"}})", "error: events have to be a list"},
      {R"({"path":"/nowhere.mp4","events":null})", "error: events have to be a list"},
      {R"({"path":"/nowhere.mp4","events":[{"id":" c7 ","x":1,"y":2}]})", "error: c7 needs time_ms"},
      {R"({"path":"/nowhere.mp4","events":[]})", "error: that take is not on disk"},
  };
  for (const auto& [args, answer] : refused) EXPECT_EQ(call("save_take_events", args), answer) << args;
  auto missing = invoke("save_take_events", path_payload(take_), env());
  EXPECT_EQ(missing.code, 1);
  EXPECT_NE(missing.out.find("missing required key events"), std::string::npos) << missing.out;

  const std::string events =
      R"([{"id":"c1","time_ms":400,"x":10,"y":20,"display_id":1,"button":0,"kind":"single","key":null,)"
      R"("zoom_applied":true,"magnitude":0.8,"duration_ms":600,"easing":"linear"},)"
      R"({"id":"k1","time_ms":900,"x":0,"y":0,"kind":"key","key":" Enter "}])";
  const std::string stored =
      R"([{"id":"c1","time_ms":400,"x":10,"y":20,"display_id":1,"button":0,"kind":"single",)"
      R"("zoom":{"magnitude":0.8,"duration_ms":600,"easing":"linear"}},)"
      R"({"id":"k1","time_ms":900,"x":0,"y":0,"display_id":0,"button":0,"kind":"key","key":"Enter"}])";
  EXPECT_EQ(call("save_take_events", path_payload(take_, ",\"events\":" + events)), stored);
  EXPECT_EQ(call("take_click_events", path_payload(take_)), stored);
  auto sidecar = project::read_take_timeline(take_);
  ASSERT_TRUE(sidecar);
  EXPECT_EQ(sidecar->duration_ms, 0u);  // a sidecar made for the events alone
  EXPECT_EQ(sidecar->events.size(), 2u);
}

using Calls = std::vector<std::pair<std::string, std::string>>;

// How a take's folder is kept from being written.
enum class Unwritable : std::uint8_t {
  mount,     // mounted read-only, in a private mount namespace
  by_owner,  // made read-only (0555) by its owner, a user who is not root
};

// Runs each command and its arguments where `folder` cannot be written; the
// answers as `call` gives them, or why that cannot be arranged here. The
// folder's mode is restored after, so that it can be removed.
std::expected<std::vector<std::string>, std::string> call_unwritable(Unwritable how, const fs::path& folder,
                                                                     const Calls& calls, const Env& env) {
  const std::string each = R"(bin=$2; shift 2
while [ $# -gt 0 ]; do "$bin" invoke "$1" "$2"; echo "$?"; shift 2; done)";
  std::vector<std::string> args{folder.string(), CORVANTA_BIN};
  for (const auto& [command, arguments] : calls) args.insert(args.end(), {command, arguments});
  process::Command run;
  std::optional<fs::perms> mode;
  switch (how) {
    case Unwritable::mount:
      run = in_mount_namespace(std::string(kMountReadOnly) + "\n" + each, args);
      break;
    case Unwritable::by_owner:
      if (auto why = unprivileged_unavailable(CORVANTA_BIN)) return std::unexpected(*why);
      mode = fs::status(folder).permissions();
      fs::permissions(folder, fs::perms(0555));
      args.insert(args.begin(), {"-c", each, "sh"});
      run = as_unprivileged({.program = "sh", .args = std::move(args)});
      break;
  }
  run.timeout = std::chrono::seconds(300);
  run.env = env;
  auto r = process::run(run);
  if (mode) fs::permissions(folder, *mode);
  EXPECT_TRUE(r) << r.error().message;
  if (!r) return std::unexpected(r.error().message);
  if (mount_refused(*r)) return std::unexpected("no read-only mount can be made here");
  EXPECT_EQ(r->err, "");
  // Each answer is one line, followed by a line with the exit code.
  std::vector<std::string> lines;
  for (auto line : std::views::split(std::string_view(r->out), '\n')) lines.emplace_back(line.begin(), line.end());
  if (!lines.empty() && lines.back().empty()) lines.pop_back();
  EXPECT_EQ(lines.size(), 2 * calls.size()) << r->out;
  std::vector<std::string> answers;
  for (std::size_t i = 0; i + 1 < lines.size(); i += 2) {
    if (lines[i + 1] == "0") {
      answers.push_back(lines[i]);
      continue;
    }
    auto sentence = json::from_text<std::string>(lines[i]);
    answers.push_back("error: " + (sentence ? *sentence : lines[i]));
  }
  return answers;
}

// Every entry of `folder` and what it holds.
std::map<std::string, std::string> folder_contents(const fs::path& folder) {
  std::map<std::string, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(folder))
    out.emplace(entry.path().lexically_relative(folder),
                entry.is_regular_file() ? read_file(entry.path()).value_or("<unreadable>") : "<not a file>");
  return out;
}

// A take in a folder that cannot be written is looked at as in any other:
// every reading command answers as it does where the folder can be written,
// and stores nothing. The folder is a read-only mount, or one its owner made
// read-only after using it, where the lock files made then still open for
// writing. The takes: one with an edit, clicks and a transcript (and so state
// and lock files beside it), a bare one, and one with a timeline lock alone.
// A change there answers the file system's error and changes nothing.
TEST_F(TakeCli, ReadingCommandsWorkInAFolderThatCannotBeWritten) {
  make_media(take_, picture_and_tone("2"));
  const auto folder = take_.parent_path();
  const auto bare = folder / "bare.mp4";
  const auto lock_alone = folder / "locked.mp4";
  fs::copy_file(take_, bare);
  fs::copy_file(take_, lock_alone);
  std::ofstream(state_lock_path(project::take_timeline_path(lock_alone))).flush();
  program("whisper-cli", kWhisperCli);
  (void)editor(take_, "open", R"({"project":"Demo"})");
  (void)editor(take_, "split", R"({"atMs":800})");
  ASSERT_FALSE(call("save_take_events", path_payload(take_, R"(,"events":[{"id":"c1","time_ms":400,"x":1,"y":2}])"))
                   .starts_with("error:"));

  auto reads_of = [&](const fs::path& take) -> Calls {
    const auto path = path_payload(take);
    // In this order the commands that store something come last, so a take
    // without state reads the same where they stored it and where they could not.
    return {{"take_duration_ms", path},
            {"take_click_events", path},
            {"take_motion_spec", path},
            {"editor_take", editor_args(take, "get", "{}")},
            {"editor_take", editor_args(take, "open", R"({"project":"Demo"})")},
            {"review_take", path},
            {"transcribe_take", path}};
  };
  auto answers_here = [&](const Calls& calls) {
    std::vector<std::string> answers;
    for (const auto& [command, args] : calls) answers.push_back(call(command, args, with_model()));
    return answers;
  };
  // The edited take is read where it can be written first; the others only
  // after, so that they have no state beside them while it cannot be.
  Calls calls = reads_of(take_);
  auto expected = answers_here(calls);
  for (std::size_t i = 0; i < expected.size(); ++i)
    EXPECT_FALSE(expected[i].starts_with("error:")) << calls[i].first << ": " << expected[i];
  for (const auto& take : {bare, lock_alone}) std::ranges::copy(reads_of(take), std::back_inserter(calls));
  const auto reads = calls.size();
  calls.insert(calls.end(),
               {{"editor_take", editor_args(take_, "split", R"({"atMs":1500})")},
                {"save_take_clips", path_payload(take_, R"(,"clips":[{"id":"a","startMs":0,"endMs":1000}])")},
                {"save_take_events", path_payload(take_, R"(,"events":[])")},
                {"apply_take_zoom", path_payload(take_, R"(,"timeMs":400)")},
                {"save_take_events", path_payload(bare, R"(,"events":[])")}});

  Env e = env(with_model());
  e.insert(e.end(), {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
  hand_to_unprivileged(home_);
  const auto before = folder_contents(folder);
  struct SetUp {
    Unwritable how;
    std::string_view what;
    std::string_view refusal;  // how a change ends
  };
  const SetUp setups[] = {
      {Unwritable::mount, "a read-only mount", ": Read-only file system (os error 30)"},
      {Unwritable::by_owner, "a folder made read-only", ": Permission denied (os error 13)"},
  };
  std::vector<std::pair<const SetUp*, std::vector<std::string>>> answered;
  std::string unavailable;
  for (const auto& setup : setups) {
    auto answers = call_unwritable(setup.how, folder, calls, e);
    if (!answers) {
      unavailable += fmt::format("{}: {}. ", setup.what, answers.error());
      continue;
    }
    ASSERT_EQ(answers->size(), calls.size()) << setup.what;
    for (std::size_t i = reads; i < calls.size(); ++i)
      EXPECT_TRUE((*answers)[i].starts_with("error: ") && (*answers)[i].ends_with(setup.refusal))
          << setup.what << ": " << calls[i].first << " " << calls[i].second << ": " << (*answers)[i];
    EXPECT_EQ(folder_contents(folder), before) << setup.what;
    answered.emplace_back(&setup, std::move(*answers));
  }

  for (const auto& take : {bare, lock_alone})
    std::ranges::copy(answers_here(reads_of(take)), std::back_inserter(expected));
  for (const auto& [setup, answers] : answered)
    for (std::size_t i = 0; i < reads; ++i)
      EXPECT_EQ(answers[i], expected[i]) << setup->what << ": " << calls[i].first << " " << calls[i].second;
  if (!unavailable.empty()) GTEST_SKIP() << unavailable;
}

// A FIFO named like a take would hold ffprobe, ffmpeg or a transcriber until
// its time limit, or for ever. Every take command refuses it as it refuses a
// take that is not on disk, before any child starts and without writing
// beside it. The stand-ins note a start instead of waiting on the FIFO.
TEST_F(TakeCli, AFifoInATakesPlaceIsRefusedBeforeAnyChildStarts) {
  fs::create_directories(take_.parent_path());
  ASSERT_EQ(::mkfifo(take_.c_str(), 0644), 0);
  const auto started = home_ / "started";
  auto noted = [&](std::string_view name) {
    return program(name, fmt::format("echo {} >> '{}'; exit 1", name, started.string()));
  };
  noted("ffprobe");
  noted("whisper-cli");
  Env tools = with_model();
  tools.emplace_back("FFMPEG_PATH", noted("ffmpeg").string());
  Env cloud = tools;
  cloud.insert(cloud.end(), {{"CORVANTA_S3_ENDPOINT", "https://127.0.0.1:9"},
                             {"CORVANTA_S3_BUCKET", "b"},
                             {"CORVANTA_S3_ACCESS_KEY_ID", "k"},
                             {"CORVANTA_S3_SECRET_ACCESS_KEY", "s"}});
  fs::create_directories(lib());
  ASSERT_TRUE(write_file_atomic(lib() / "settings.json", R"({"folder":"","cloud_enabled":true})"));
  Env youtube = tools;
  youtube.insert(youtube.end(), {{"CORVANTA_YOUTUBE_CLIENT_ID", "i"},
                                 {"CORVANTA_YOUTUBE_CLIENT_SECRET", "s"},
                                 {"CORVANTA_YOUTUBE_REFRESH_TOKEN", "r"}});

  const std::string path = path_payload(take_);
  const std::string clips = path_payload(take_, R"(,"clips":[{"id":"a","startMs":0,"endMs":1000}])");
  const std::string not_on_disk = "error: that take is not on disk";
  auto catalog_args = [&](std::string_view action, std::string_view more = "") {
    return fmt::format(R"({{"action":"{}","payload":{}}})", action, path_payload(take_, more));
  };
  struct Case {
    std::string command, args, answer;
    Env env;
  };
  const Case cases[] = {
      {"take_duration_ms", path, "null", tools},
      {"editor_take", editor_args(take_, "get", "{}"), not_on_disk, tools},
      {"review_take", path, not_on_disk, tools},
      {"transcribe_take", path, not_on_disk, tools},
      {"export_take", clips, not_on_disk, tools},
      {"export_editor", path, not_on_disk, tools},
      {"save_take_clips", clips, not_on_disk, tools},
      {"take_click_events", path, not_on_disk, tools},
      {"save_take_events", path_payload(take_, R"(,"events":[])"), not_on_disk, tools},
      {"take_motion_spec", path, not_on_disk, tools},
      {"apply_take_zoom", path_payload(take_, R"(,"timeMs":100)"), not_on_disk, tools},
      {"remove_take_zoom", path_payload(take_, R"(,"timeMs":100)"), not_on_disk, tools},
      {"reveal_take", path, not_on_disk, tools},
      {"copy_take_file", path, not_on_disk, tools},
      {"copy_to_cloud", path, not_on_disk, cloud},
      {"publish_take", path_payload(take_, R"(,"destination":"youtube","clips":[])"), not_on_disk, youtube},
      {"take_media_url", path, "error: This take cannot play here. The file is still in the library.", tools},
      {"studio_catalog", catalog_args("captions_generate"),
       R"({"captions":{"status":{"cues":[],"reason":"that take is not on disk","state":"unavailable"},)"
       R"("style":{"background":"#111111","color":"#FFFFFF","font":"Geist","position":"bottom","size":32}}})",
       tools},
      {"studio_catalog", catalog_args("captions_export", R"(,"burn":true)"),
       fmt::format(R"({{"burned":false,"reason":"Burning captions into the picture needs the take on disk. )"
                   R"(The sidecar was written.","sidecar":{}}})",
                   json_text((lib() / "take.srt").string())),
       tools},
  };
  auto takes_folder = [&] {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(take_.parent_path())) names.push_back(entry.path().filename());
    std::ranges::sort(names);
    return names;
  };
  const auto before = takes_folder();
  for (const auto& c : cases) {
    EXPECT_EQ(call(c.command, c.args, c.env), c.answer) << c.command << " " << c.args;
    EXPECT_FALSE(fs::exists(started)) << c.command << " started " << read_file(started).value_or("");
    EXPECT_EQ(takes_folder(), before) << c.command;
    fs::remove(started);
  }
}

}  // namespace
}  // namespace corv::testing
