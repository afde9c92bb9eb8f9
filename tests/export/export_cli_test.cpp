// Exports and the zoom, clip and motion edits of one take through
// `corvanta invoke`, rendered by Debian's ffmpeg from lavfi takes and checked
// with ffprobe and sampled pixels; and the studio commands of the open project,
// which find none open on this platform.
#include <sys/stat.h>

#include <sstream>

#include "../editor/take_fixture.hpp"
#include "../support/media_samples.hpp"
#include "../support/mount_namespace.hpp"
#include "../support/running_program.hpp"
#include "corv/project/motion_spec.hpp"
#include "corv/project/timeline.hpp"

namespace corv::testing {
namespace {

// Where renders are made, beside what they become.
constexpr std::string_view kRenderFolder = ".corv-render-";
constexpr std::string_view kDiskFull = "the disk is full, so ffmpeg could not write its output";

// The studio's ffmpeg child that writes `output`, once it runs; none when
// the studio ends first.
std::optional<ProcessView> wait_for_render(RunningProgram& studio, std::string_view output) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
  while (!studio.ended() && std::chrono::steady_clock::now() < deadline) {
    for (auto& child : children_of(studio.pid()))
      if (child.command.find(output) != std::string::npos) return std::move(child);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return std::nullopt;
}

class ExportCli : public EditorCli {
 protected:
  std::string path_args(const fs::path& take, std::string_view rest = "") {
    return fmt::format(R"({{"path":{}{}}})", json_text(take.string()), rest);
  }
  // The catalog's arguments for burning the take's captions into a copy.
  std::string burn_args(const fs::path& take) {
    return fmt::format(R"({{"action":"captions_export","payload":{}}})", path_args(take, R"(,"burn":true)"));
  }
  // A stand-in transcriber, and the environment that finds it.
  Env transcriber() {
    program("whisper-cli", kWhisperCli);
    std::ofstream(home_ / "ggml-base.bin") << "model";
    return {{"CORVANTA_WHISPER_MODEL", (home_ / "ggml-base.bin").string()}};
  }
  // The take's captions, from the stand-in transcriber.
  void generate_captions(const fs::path& take) {
    auto generated = call("studio_catalog", fmt::format(R"({{"action":"captions_generate","payload":{}}})",
                                                        path_args(take)),
                          transcriber());
    ASSERT_NE(generated.find("Hello there"), std::string::npos) << generated;
  }
  // Runs `script` in a mount namespace of its own (see in_mount_namespace),
  // where it mounts its tmpfs or exits 77, with the studio's environment.
  process::Result run_in_mount_namespace(const std::string& script, const std::vector<std::string>& script_args,
                                         Env extra, std::chrono::seconds limit) {
    auto run = in_mount_namespace(script, script_args);
    run.env = env(std::move(extra));
    run.env.insert(run.env.end(), {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
    run.timeout = limit;
    auto r = process::run(run);
    EXPECT_TRUE(r) << r.error().message;
    return r ? std::move(*r) : process::Result{};
  }
  // The names in the folder that hold `part`.
  static std::vector<std::string> in_folder(const fs::path& folder, std::string_view part) {
    std::vector<std::string> found;
    for (const auto& e : fs::directory_iterator(folder))
      if (e.path().filename().string().find(part) != std::string::npos) found.push_back(e.path().filename().string());
    return found;
  }
};

TEST_F(ExportCli, AnExportOfTwoClipsWithAClickZoomAndATransition) {
  make_quarters(take_, 4.0);
  // A click on the red quarter at 2.75 s and a marker at 1.0 s.
  auto saved = call("save_take_events",
                    path_args(take_, R"(,"events":[{"id":"a","time_ms":2750,"x":80,"y":60,"kind":"single"},)"
                                     R"({"id":"m","time_ms":1000,"x":5,"y":5,"kind":"single"}])"));
  ASSERT_FALSE(saved.starts_with("error:")) << saved;
  auto zoomed = value("apply_take_zoom", path_args(take_, R"(,"id":"a","durationMs":800,"easing":"linear")"));
  EXPECT_EQ(json::to_compact(item(zoomed, 0)["zoom"]), R"({"duration_ms":800,"easing":"linear","magnitude":1.0})");
  EXPECT_TRUE(item(zoomed, 1)["zoom"].is_null());

  // The take's own motion document carries a transition at the marker.
  auto spec = value("take_motion_spec", path_args(take_));
  EXPECT_EQ(str(item(spec["instances"], 0)["id"]), "click-zoom-a");
  EXPECT_FALSE(fs::exists(home_ / "takes" / "take.motion.json"));
  auto doc = json::from_value<project::MotionSpec>(spec).value();
  doc.instances.push_back({"transition-m", "transition", "panel", 1000, "m",
                           {1.0f, 240, 0, "ease-out", true, 0, 0, "", "", 1.0f}});
  ASSERT_TRUE(write_file_atomic(home_ / "takes" / "take.motion.json", json::to_pretty(doc)));

  auto out = call("export_take", path_args(take_, R"(,"clips":[{"id":"one","startMs":0,"endMs":1500},)"
                                                  R"({"id":"two","start_ms":2000,"end_ms":3500}])"));
  ASSERT_FALSE(out.starts_with("error:")) << out;
  auto exported = home_ / "takes" / "take-export.mp4";
  EXPECT_EQ(out, json_text(exported.string()));
  EXPECT_NEAR(stream_seconds(exported, "v:0"), 3.0, 0.1);
  EXPECT_NEAR(stream_seconds(exported, "a:0"), 3.0, 0.1);
  EXPECT_EQ(stream_entry(exported, "v:0", "width,height"), "320,240");
  EXPECT_EQ(colour_name(pixel_at(exported, 0.5, 300, 20)), "lime");
  EXPECT_EQ(colour_name(pixel_at(exported, 1.0, 300, 20)), "black");  // the transition at the marker
  EXPECT_EQ(colour_name(pixel_at(exported, 2.25, 300, 20)), "red");   // the zoom on the red quarter
  EXPECT_EQ(read_file(home_ / "takes" / "take-export.motion.json").value_or(""),
            json::to_pretty(project::default_motion_spec()));

  // The exported clips became the take's edit.
  auto sidecar = json::from_text<project::Timeline>(read_file(home_ / "takes" / "take.timeline.json").value()).value();
  EXPECT_EQ(sidecar.clips, (std::vector<project::TimelineClip>{{"one", 0, 1500}, {"two", 2000, 3500}}));

  // Removing the zoom rewrites the motion document in step.
  auto removed = value("remove_take_zoom", path_args(take_, R"(,"timeMs":2600)"));
  EXPECT_TRUE(item(removed, 0)["zoom"].is_null());
  auto after = json::from_text<project::MotionSpec>(read_file(home_ / "takes" / "take.motion.json").value()).value();
  ASSERT_EQ(after.instances.size(), 1u);
  EXPECT_EQ(after.instances[0].id, "transition-m");
}

TEST_F(ExportCli, EditorExportAndClipErrors) {
  make_quarters(take_, 2.0);
  EXPECT_EQ(call("export_take", path_args(take_, R"(,"clips":[])")), "error: the edit needs at least one clip");
  EXPECT_EQ(call("save_take_clips", path_args(take_, R"(,"clips":[{"id":" ","startMs":0,"endMs":10}])")),
            "error: a clip needs an id");
  EXPECT_EQ(call("apply_take_zoom", path_args(take_, R"(,"id":"a")")), "error: this take has no recorded clicks");
  EXPECT_EQ(call("export_editor", path_args(home_ / "takes")), "error: that take is not on disk");

  editor(take_, "hide", R"({"track":"quick"})");
  EXPECT_EQ(call("export_editor", path_args(take_)), "error: The video track is hidden. Show it before export.");
  editor(take_, "show", R"({"track":"quick"})");
  editor(take_, "split", R"({"atMs":1000})");
  auto out = call("export_editor", path_args(take_));
  ASSERT_FALSE(out.starts_with("error:")) << out;
  EXPECT_NEAR(stream_seconds(home_ / "takes" / "take-export.mp4", "v:0"), 2.0, 0.1);
}

// The take on a filesystem that is full: a small tmpfs, filled after the
// take is copied in.
TEST_F(ExportCli, AnExportOnAFullDiskSaysSo) {
  make_media(take_, picture_and_tone("2"));
  const auto full = home_ / "full";
  fs::create_directories(full);
  const std::string script = R"(mount -t tmpfs -o size=1m tmpfs "$1" || exit 77
cp "$2" "$1/take.mp4" && { cat /dev/zero > "$1/fill"; } 2>/dev/null
"$3" invoke export_take "$4"; ls -A "$1")";
  auto r = run_in_mount_namespace(script,
                                  {full.string(), take_.string(), CORVANTA_BIN,
                                   path_args(full / "take.mp4", R"(,"clips":[{"id":"a","startMs":0,"endMs":1500}])")},
                                  {}, std::chrono::seconds(120));
  if (mount_refused(r)) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  // The answer, and no half-written render left on the disk.
  EXPECT_EQ(r.out, fmt::format("{}\nfill\ntake.mp4\n", json_text(kDiskFull))) << r.err;
}

// A studio killed in the middle of an export takes its ffmpeg with it; what
// the two left (the render's folder beside the export, the scratch folder of
// the zoom's graph) goes at the next export.
TEST_F(ExportCli, AKilledExportLeavesNothingOnceTheNextOneRan) {
  make_quarters(take_, 20.0);
  const auto click = R"(,"events":[{"id":"a","time_ms":2750,"x":80,"y":60,"kind":"single"}])";
  ASSERT_FALSE(call("save_take_events", path_args(take_, click)).starts_with("error:"));
  ASSERT_FALSE(call("apply_take_zoom", path_args(take_, R"(,"id":"a","durationMs":800,"easing":"linear")"))
                   .starts_with("error:"));
  const auto tmp = home_ / "tmp";
  fs::create_directories(tmp);

  // ffmpeg at the pace of the take, so that the render is still under way
  // when the kill comes.
  auto paced = program("ffmpeg", R"(exec /usr/bin/ffmpeg -re "$@")");
  auto studio_env = env({{"TMPDIR", tmp.string()}, {"FFMPEG_PATH", paced.string()}});
  studio_env.insert(studio_env.end(), {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
  RunningProgram studio(
      {CORVANTA_BIN, "invoke", "export_take", path_args(take_, R"(,"clips":[{"id":"all","startMs":0,"endMs":20000}])")},
      studio_env);
  auto render = wait_for_render(studio, "take-export.mp4");
  ASSERT_TRUE(render) << "the export never started its render";
  studio.kill();
  EXPECT_TRUE(ends_within(render->pid, std::chrono::seconds(30))) << "ffmpeg outlived the studio: " << render->command;
  EXPECT_EQ(in_folder(take_.parent_path(), kRenderFolder).size(), 1u);
  EXPECT_EQ(in_folder(tmp, "corv-").size(), 1u);

  auto out = call("export_take", path_args(take_, R"(,"clips":[{"id":"all","startMs":0,"endMs":2000}])"),
                  {{"TMPDIR", tmp.string()}});
  ASSERT_FALSE(out.starts_with("error:")) << out;
  EXPECT_NEAR(stream_seconds(home_ / "takes" / "take-export.mp4", "v:0"), 2.0, 0.1);
  EXPECT_EQ(in_folder(take_.parent_path(), kRenderFolder), std::vector<std::string>{});
  EXPECT_EQ(in_folder(tmp, ""), std::vector<std::string>{});
}

// A disk with a few KB left, where Debian's ffmpeg still exits 0 after it
// could not write the trailer: the answer is the full disk, the export and
// the captioned copy made before stay byte for byte, and no render is left.
TEST_F(ExportCli, ANearlyFullDiskKeepsTheEarlierExportAndCaptionedCopy) {
  // A busy picture, so that a render needs far more room than is left.
  make_media(take_, {"-f", "lavfi", "-i", "testsrc2=size=320x240:rate=25:duration=3", "-f", "lavfi", "-i",
                     "sine=frequency=440:duration=3", "-c:v", "libx264", "-preset", "ultrafast", "-c:a", "aac",
                     "-shortest"});
  const auto disk = home_ / "disk";
  fs::create_directories(disk);
  const std::string script = R"(disk=$1 bin=$3
mount -t tmpfs -o size=4m tmpfs "$disk" || exit 77
cp "$2" "$disk/take.mp4" && cd "$disk" || exit 1
"$bin" invoke studio_catalog "$4" > /dev/null && "$bin" invoke export_take "$5" > /dev/null &&
  "$bin" invoke studio_catalog "$6" > /dev/null || exit 1
md5sum take-export.mp4 take.captioned.mp4 > ../sums && ls -A > ../before
for free in 8 40 80; do
  cat /dev/zero > fill 2> /dev/null; truncate -s -${free}K fill
  "$bin" invoke export_take "$5"; "$bin" invoke studio_catalog "$6"
  md5sum --check --quiet ../sums; rm fill
done
ls -A | diff ../before - && echo same files)";
  const auto take = disk / "take.mp4";
  auto r = run_in_mount_namespace(script,
                                  {disk.string(), take_.string(), CORVANTA_BIN,
                                   fmt::format(R"({{"action":"captions_generate","payload":{}}})", path_args(take)),
                                   path_args(take, R"(,"clips":[{"id":"a","startMs":0,"endMs":3000}])"), burn_args(take)},
                                  transcriber(), std::chrono::seconds(240));
  if (mount_refused(r)) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  const std::string full(kDiskFull);
  const auto not_burned = json::to_compact(json::Value(json::Value::Object{
      {"burned", false},
      {"reason", "Burning captions failed: " + full + ". The sidecar was written."},
      {"sidecar", (home_ / ".corvanta" / "take.srt").string()}}));
  std::string expected;
  for (int round = 0; round < 3; ++round) expected += json_text(full) + "\n" + not_burned + "\n";
  EXPECT_EQ(r.out, expected + "same files\n") << r.err;
}

// A disk with room for the render alone, the earlier export open in a
// player (so that replacing it frees no room): the export's motion document
// is what fails, and it fails before the render replaces anything, so the
// earlier export and its document (hand edited here) stay byte for byte.
// The room is measured by rendering the same edit once before.
TEST_F(ExportCli, AFullDiskAtTheMotionDocumentKeepsTheEarlierExportAndItsDocument) {
  make_media(take_, picture_and_tone("3"));
  const auto disk = home_ / "disk";
  fs::create_directories(disk);
  const std::string script = R"(disk=$1 bin=$3
mount -t tmpfs -o size=4m tmpfs "$disk" || exit 77
cp "$2" "$disk/take.mp4" && cd "$disk" || exit 1
"$bin" invoke export_take "$5" > /dev/null && size=$(stat -c %s take-export.mp4) &&
  "$bin" invoke export_take "$4" > /dev/null && printf '%s' "$6" > take-export.motion.json || exit 1
md5sum take-export.mp4 take-export.motion.json > ../sums && ls -A > ../before
page=$(getconf PAGESIZE) && exec 3< take-export.mp4
cat /dev/zero > fill 2> /dev/null; truncate -s -$(( (size + page - 1) / page * page )) fill
"$bin" invoke export_take "$5"
md5sum --check --quiet ../sums; rm fill
ls -A | diff ../before - && echo same files)";
  auto edited = project::default_motion_spec();
  edited.seed = 7;
  const auto take = disk / "take.mp4";
  auto r = run_in_mount_namespace(script,
                                  {disk.string(), take_.string(), CORVANTA_BIN,
                                   path_args(take, R"(,"clips":[{"id":"a","startMs":0,"endMs":3000}])"),
                                   path_args(take, R"(,"clips":[{"id":"a","startMs":0,"endMs":2000}])"),
                                   json::to_pretty(edited)},
                                  {}, std::chrono::seconds(240));
  if (mount_refused(r)) GTEST_SKIP() << "no tmpfs can be mounted here: " << r.err;
  const auto document = disk / "take-export.motion.json";
  EXPECT_EQ(r.out, json_text(document.string() + ": No space left on device (os error 28)") + "\nsame files\n")
      << r.err;
}

// A link or a FIFO that another user put where the captioned copy goes is
// replaced by the copy: the link's target keeps its bytes, and nothing waits
// on the FIFO.
TEST_F(ExportCli, ACaptionedCopyTakesThePlaceOfWhatWasPlantedThere) {
  make_media(take_, picture_and_tone("2"));
  generate_captions(take_);
  const auto copy = home_ / "takes" / "take.captioned.mp4";
  const auto victim = home_ / "victim.mp4";
  make_media(victim, picture_and_tone("1"));
  const auto kept = read_file(victim).value();
  struct Case {
    const char* what;
    void (*plant)(const fs::path& at, const fs::path& victim);
  };
  const Case cases[] = {
      {"link", [](const fs::path& at, const fs::path& to) { fs::create_symlink(to, at); }},
      {"fifo", [](const fs::path& at, const fs::path&) { ASSERT_EQ(::mkfifo(at.c_str(), 0666), 0); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(copy);
    c.plant(copy, victim);
    auto burned = call("studio_catalog", burn_args(take_));
    EXPECT_NE(burned.find(R"("burned":true)"), std::string::npos) << burned;
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(copy)));
    EXPECT_NEAR(stream_seconds(copy, "v:0"), 2.0, 0.15);
    EXPECT_TRUE(read_file(victim).value() == kept) << "the link's target was written";
    EXPECT_EQ(in_folder(home_ / "takes", kRenderFolder), std::vector<std::string>{});
  }
}

// A studio killed while it burns captions in takes its ffmpeg with it and
// leaves the copy made before as it was; the next burn clears the render.
TEST_F(ExportCli, AKilledBurnKeepsTheEarlierCaptionedCopy) {
  make_media(take_, picture_and_tone("20"));
  generate_captions(take_);
  ASSERT_NE(call("studio_catalog", burn_args(take_)).find(R"("burned":true)"), std::string::npos);
  const auto copy = home_ / "takes" / "take.captioned.mp4";
  const auto earlier = read_file(copy).value();

  auto paced = program("ffmpeg", R"(exec /usr/bin/ffmpeg -re "$@")");
  auto studio_env = env({{"FFMPEG_PATH", paced.string()}});
  studio_env.insert(studio_env.end(), {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}});
  RunningProgram studio({CORVANTA_BIN, "invoke", "studio_catalog", burn_args(take_)}, studio_env);
  auto render = wait_for_render(studio, "take.captioned.mp4");
  ASSERT_TRUE(render) << "the burn never started";
  studio.kill();
  EXPECT_TRUE(ends_within(render->pid, std::chrono::seconds(30))) << "ffmpeg outlived the studio: " << render->command;
  EXPECT_TRUE(read_file(copy).value() == earlier) << "the earlier copy was replaced";
  EXPECT_EQ(in_folder(home_ / "takes", kRenderFolder).size(), 1u);

  ASSERT_NE(call("studio_catalog", burn_args(take_)).find(R"("burned":true)"), std::string::npos);
  EXPECT_EQ(in_folder(home_ / "takes", kRenderFolder), std::vector<std::string>{});
}

// An export is rendered in a folder of its own beside it that only its
// maker may enter, and ffmpeg names its output there without a path: no
// render file is opened by a name anyone else could put something under.
TEST_F(ExportCli, AnExportIsRenderedInAPrivateFolderBesideIt) {
  make_media(take_, picture_and_tone("2"));
  const auto log = home_ / "renders.log";
  auto logging = program("ffmpeg", fmt::format(R"(for last; do :; done
echo "$(pwd -P) $(stat -c %a .) $last" >> '{}'
exec /usr/bin/ffmpeg "$@")",
                                               log.string()));
  for (std::string_view clips : {R"([{"id":"a","startMs":0,"endMs":1000}])",
                                 R"([{"id":"a","startMs":0,"endMs":500},{"id":"b","startMs":1000,"endMs":1500}])"}) {
    SCOPED_TRACE(clips);
    fs::remove(log);
    auto out = call("export_take", path_args(take_, fmt::format(R"(,"clips":{})", clips)),
                    {{"FFMPEG_PATH", logging.string()}});
    ASSERT_FALSE(out.starts_with("error:")) << out;
    EXPECT_NEAR(stream_seconds(home_ / "takes" / "take-export.mp4", "v:0"), 1.0, 0.1);
    std::vector<std::string> renders;
    std::istringstream lines(read_file(log).value_or(""));
    for (std::string line; std::getline(lines, line);)
      if (line.ends_with(" file:take-export.mp4")) renders.push_back(line);
    ASSERT_EQ(renders.size(), 1u) << read_file(log).value_or("");
    const auto folder = fs::path(renders[0].substr(0, renders[0].find(' ')));
    EXPECT_EQ(folder.parent_path(), home_ / "takes");
    EXPECT_TRUE(folder.filename().string().starts_with(kRenderFolder)) << renders[0];
    EXPECT_NE(renders[0].find(" 700 file:"), std::string::npos) << renders[0];
    EXPECT_EQ(in_folder(home_ / "takes", kRenderFolder), std::vector<std::string>{});
  }
}

// A motion document that no longer reads is kept beside itself before a
// zoom edit writes a new one, each time.
TEST_F(ExportCli, ADamagedMotionDocumentIsKeptBeforeAZoomEditReplacesIt) {
  make_quarters(take_, 2.0);
  const auto motion = home_ / "takes" / "take.motion.json";
  ASSERT_FALSE(call("save_take_events",
                    path_args(take_, R"(,"events":[{"id":"a","time_ms":500,"x":80,"y":60,"kind":"single"}])"))
                   .starts_with("error:"));
  struct Case {
    const char* command;
    const char* args;
    const char* damaged;
    const char* copy;
  };
  const Case cases[] = {
      {"apply_take_zoom", R"(,"id":"a","durationMs":800,"easing":"linear")", R"({"version":1,"beats":[)",
       "take.motion.json.damaged"},
      {"remove_take_zoom", R"(,"id":"a")", "not json at all", "take.motion.json.damaged.2"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    ASSERT_TRUE(write_file_atomic(motion, c.damaged));
    auto out = call(c.command, path_args(take_, c.args));
    ASSERT_FALSE(out.starts_with("error:")) << out;
    EXPECT_EQ(read_file(home_ / "takes" / c.copy).value_or("<none>"), c.damaged);
    EXPECT_TRUE(json::from_text<project::MotionSpec>(read_file(motion).value_or("")));
  }
}

TEST_F(ExportCli, NoProjectIsOpenHere) {
  EXPECT_EQ(call("studio_timeline", "{}"), "null");
  for (const auto& [command, args] : std::vector<std::pair<std::string, std::string>>{
           {"studio_motion_spec", "{}"},
           {"studio_motion_apply", R"({"preset":"callout","id":"a"})"},
           {"studio_motion_contact", R"({"format":"16:9","width":0,"height":0})"},
           {"studio_suggest_zooms", R"({"preset":"demo"})"},
           {"studio_set_zoom", R"({"ids":["a"],"enabled":true})"},
           {"studio_zoom_kind", R"({"kind":"single"})"},
           {"studio_set_zoom_length", R"({"id":"a","durationMs":500,"easing":"linear"})"},
           {"studio_set_selection_zoom_length", R"({"ids":["a"],"durationMs":500,"easing":"linear"})"},
           {"studio_seed_bubble", "{}"},
           {"studio_split_bubble", R"({"id":"b"})"},
           {"studio_reset_bubble", R"({"id":"b"})"},
           {"studio_apply_bubble", R"({"id":"b"})"},
           {"studio_set_bubble", R"({"id":"b","x":1,"y":1,"size":0.2,"shape":"square"})"},
           {"studio_span_poster", R"({"id":"b"})"},
           {"studio_screen_frame", "{}"},
           {"studio_export_mix", "{}"},
       })
    EXPECT_EQ(call(command, args), "error: no project is open") << command;
}

}  // namespace
}  // namespace corv::testing
