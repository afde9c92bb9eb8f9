/*
 * Builds the ffmpeg filter graph of a bubble mix and renders it, with the screen as input 0, the
 * camera as input 1 and microphones from input 2 on. bubble_mix_graph starts from the bubble
 * composite labelled [vout], adds a transition stage ([vdip]) and a speed-ramp stage ([vmix]) when
 * the motion spec asks for them, and reports the last label as the video to map. For sound it
 * either maps the microphone mix as it stands or feeds it, or the screen's own sound, through the
 * ramp's re-timing. render_bubble_mix checks the tracks and the output path, probes the screen,
 * renders into a pending output, and only commits after checking that no track would be replaced.
 */
#include "corv/export/bubble_mix_render.hpp"

#include <algorithm>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/try.hpp"
#include "corv/export/clip_export.hpp"
#include "corv/export/ffmpeg_runner.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/bubble_mix.hpp"
#include "corv/project/motion_filters.hpp"

namespace corv::desktop {
namespace {

// A take of length 0 is drawn with no end: 2^62 - 1 ms.
constexpr std::uint64_t kNoEndMs = 4611686018427387903ull;

bool on_disk(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::exists(path, ec);
}

// The search resumes after the inserted text, so a replacement is never matched again: "[aout]"
// into "[amix]" changes each pad once.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
}

}  // namespace

std::expected<BubbleMixGraph, std::string> bubble_mix_graph(std::span<const project::BubbleSegment> segments,
                                                            std::span<const project::ClickEvent> clicks,
                                                            const project::MotionSpec& spec, std::uint64_t length_ms,
                                                            std::uint32_t width, std::uint32_t height, double fps,
                                                            std::uint32_t microphones,
                                                            const std::function<bool()>& screen_has_audio) {
  // A length of 0 becomes the no-end value, so motion anywhere in the take is drawn.
  const std::uint64_t end = length_ms == 0 ? kNoEndMs : length_ms;
  // When no motion chain is given, nullopt is passed and the composite is built without one.
  auto motion = project::motion_picture_chain(width, height, clicks, spec, 0, end, fps);
  BubbleMixGraph out;
  out.graph = CORV_TRY(project::bubble_mix_filter_graph(
      segments, width, height, motion ? std::optional<std::string_view>(*motion) : std::nullopt));
  out.video_label = "[vout]";
  if (auto transitions = project::motion_transition_chain(spec, 0, end)) {
    out.graph += ";" + out.video_label + *transitions + "[vdip]";
    out.video_label = "[vdip]";
  }
  if (auto setpts = project::speed_ramp_setpts(spec, 0, end)) {
    out.graph += ";" + out.video_label + *setpts + "[vmix]";
    out.video_label = "[vmix]";
  }

  // The pad the speed ramp re-times: the screen's [0:a] with no microphone, the single
  // microphone's [2:a] with one, and with two or more the [amix] that the microphone mix is
  // renamed to below.
  std::string_view retimed_input = microphones == 0 ? "[0:a]" : microphones == 1 ? "[2:a]" : "[amix]";
  auto motion_audio = project::speed_ramp_audio_graph(spec, 0, end, retimed_input);
  // The screen is only probed for sound when there is no microphone and a ramp exists; the
  // short-circuit keeps other cases from running the probe.
  bool screen_sound = microphones == 0 && motion_audio && screen_has_audio();
  auto mics = project::bubble_mix_audio_filter(microphones);
  // Here the microphone filter decides the sound as it is: per the tests, "0:a:0?" with no
  // microphone, "2:a:0" with one, or its own [aout] graph with two.
  if (!motion_audio || (microphones == 0 && !screen_sound)) {
    // Nothing re-times the sound, or there is no sound to re-time.
    if (!mics.graph.empty()) out.graph += ";" + mics.graph;
    out.audio_label = mics.label;
    return out;
  }
  // The microphone mix ends at [aout]; it is renamed to [amix] so the ramp graph reads it and
  // makes the final [aout] itself. With one microphone the ramp reads [2:a] directly and no mix
  // graph is added.
  if (microphones >= 2) {
    std::string mixed = mics.graph;
    replace_all(mixed, "[aout]", "[amix]");
    out.graph += ";" + mixed;
  }
  out.graph += ";" + *motion_audio;
  out.audio_label = "[aout]";
  return out;
}

std::expected<void, std::string> render_bubble_mix(const std::filesystem::path& screen,
                                                   const std::filesystem::path& camera,
                                                   std::span<const std::filesystem::path> microphones,
                                                   std::span<const project::BubbleSegment> segments,
                                                   std::span<const project::ClickEvent> clicks,
                                                   const project::MotionSpec& spec, std::uint64_t length_ms,
                                                   const std::filesystem::path& output, const std::string& ffmpeg) {
  // These checks run before anything is created or probed.
  if (!on_disk(screen) || !on_disk(camera))
    return std::unexpected(std::string("the screen and camera tracks are not on disk"));
  for (const auto& mic : microphones)
    if (!on_disk(mic)) return std::unexpected(std::string("the microphone track is not on disk"));
  // The order here sets the input numbers the graph uses: screen 0, camera 1, microphones 2
  // onward.
  std::vector<std::filesystem::path> tracks{screen, camera};
  tracks.insert(tracks.end(), microphones.begin(), microphones.end());
  // The output path is checked against every track, microphones included.
  CORV_TRY(project::check_mix_output_path(tracks, output));
  if (output.has_parent_path()) CORV_TRY(create_folders(output.parent_path()));

  // Size and rate come from the screen track, which the whole graph is laid out on.
  auto size = CORV_TRY(probe_video_size(screen));
  double fps = probe_frame_rate(screen);
  auto mix = CORV_TRY(bubble_mix_graph(segments, clicks, spec, length_ms, size.width, size.height, fps,
                                       static_cast<std::uint32_t>(microphones.size()),
                                       [&] { return probe_has_audio(screen); }));

  // The render writes into the pending output, and the file at output is only replaced when commit
  // succeeds.
  auto pending = CORV_TRY(PendingOutput::create(output));
  std::vector<std::string> args{"-y", "-hide_banner", "-loglevel", "error"};
  for (const auto& track : tracks) args.insert(args.end(), {"-i", ffmpeg_input_arg(track)});
  // The returned graph file is kept in a variable because the arguments may name it, so it has to
  // outlive the render.
  auto graph_file = CORV_TRY(add_filter_graph_args(args, mix.graph, filter_file_option(ffmpeg)));
  // The audio label can be a plain stream specifier such as "0:a:0?", where ffmpeg's trailing "?"
  // lets the map be skipped when the screen has no sound.
  args.insert(args.end(), {"-map", mix.video_label, "-map", mix.audio_label, "-c:v", "libx264", "-preset", "veryfast",
                           "-pix_fmt", "yuv420p", "-c:a", "aac", "-movflags", "+faststart"});
  CORV_TRY(pending.render(ffmpeg, std::move(args)));
  // Checked again before the rename, so that a track put in the output's
  // place during the run (a link, say) is never replaced.
  bool replaces_track = std::ranges::any_of(tracks, [&](const auto& t) { return same_media_file(output, t); });
  if (replaces_track) return std::unexpected(std::string("the mix did not write a new file"));
  // The mix gets the default motion document as a companion, written with the output on commit.
  CORV_TRY(add_default_motion_spec(pending, output));
  return pending.commit();
}

}  // namespace corv::desktop
