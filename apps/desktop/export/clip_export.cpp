/*
 * Probes media with ffprobe, works out which motion document an export uses, and encodes the clips
 * of an edit with ffmpeg. render_edit loads the motion spec, probes the source's size and frame
 * rate only when a clip has motion to draw, and builds each clip's encode with clip_encode. One
 * clip is rendered straight into the pending output; several are each encoded to a part in a
 * scratch folder and joined with the concat demuxer by stream copy. The motion companion is then
 * staged and the output committed, so nothing replaces the output until every step has worked.
 */
#include "corv/export/clip_export.hpp"

#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cmath>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/export/ffmpeg_runner.hpp"
#include "corv/media/media_probe.hpp"
#include "corv/project/motion_filters.hpp"
#include "corv/project/motion_presets.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/zoom_curves.hpp"

namespace corv::desktop {
namespace {

using project::MotionSpec;

// Milliseconds as seconds with three decimals for -ss and -to: 1234 gives "1.234".
std::string seconds_arg(std::uint64_t ms) { return fmt::format("{:.3f}", static_cast<double>(ms) / 1000.0); }

std::optional<double> parse_double(std::string_view text) {
  text = text::trim(text);
  double out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  // The whole trimmed text must parse: "29.97" is read, while "29.97fps" and "" give nullopt.
  if (ec != std::errc{} || end != text.data() + text.size() || text.empty()) return std::nullopt;
  return out;
}

// Any failure gives 0, which the size check below rejects as under 2.
std::uint32_t parse_side(std::string_view text) {
  text = text::trim(text);
  std::uint32_t out = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), out);
  if (ec != std::errc{} || end != text.data() + text.size()) return 0;
  return out;
}

bool is_file(const std::filesystem::path& path) {
  std::error_code ec;
  return std::filesystem::is_regular_file(path, ec);
}

// A motion file that does not load falls back to the spec made from the clicks; one that loads is
// brought in line with the clicks first.
MotionSpec synced_or_from_clicks(const std::filesystem::path& file, std::span<const project::ClickEvent> clicks) {
  auto spec = project::load_motion_spec(file);
  if (!spec) return project::motion_spec_from_clicks(clicks);
  project::sync_motion_with_clicks(*spec, clicks);
  return std::move(*spec);
}

// True as soon as any click's zoom window, or any instance other than a click zoom, overlaps any
// clip; click-zoom instances are not looked at here.
bool edit_needs_motion(std::span<const project::TimelineClip> clips, std::span<const project::ClickEvent> clicks,
                       const MotionSpec& spec) {
  for (const auto& clip : clips) {
    for (const auto& c : clicks)
      if (project::zoom_window_overlaps(c, clip.start_ms, clip.end_ms)) return true;
    for (const auto& m : spec.instances)
      if (m.preset != "click-zoom" && project::motion_instance_overlaps(m, clip.start_ms, clip.end_ms)) return true;
  }
  return false;
}

}  // namespace

// Backslashes become forward slashes and each single quote becomes '\'' (close, escaped quote,
// reopen), so C:\a'b gives the line file 'C:/a'\''b'.
std::string concat_list_line(const std::filesystem::path& part) {
  std::string text = text::lossy_utf8(part.native());
  std::string out = "file '";
  for (char c : text) {
    if (c == '\\') out += '/';
    else if (c == '\'') out += "'\\''";
    else out += c;
  }
  out += "'\n";
  return out;
}

// A rate given as a fraction is divided, so "30000/1001" gives about 29.97; an empty text, a parse
// failure, a zero denominator, a non-finite value or one outside 1 to 120 gives 30.
double frame_rate_from_text(std::string_view text) {
  text = text::trim(text);
  if (text.empty()) return 30.0;
  std::optional<double> value;
  if (auto slash = text.find('/'); slash != std::string_view::npos) {
    auto num = parse_double(text.substr(0, slash));
    auto den = parse_double(text.substr(slash + 1));
    if (num && den && *den != 0) value = *num / *den;
  } else {
    value = parse_double(text);
  }
  if (!value || !std::isfinite(*value) || *value < 1 || *value > 120) return 30.0;
  return *value;
}

// A probe that fails to run or ends in failure also gives 30.
double probe_frame_rate(const std::filesystem::path& path) {
  auto ran = run_ffprobe_child({"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=r_frame_rate", "-of",
                          "csv=p=0", ffmpeg_input_arg(path)});
  if (!ran || !ran->success()) return 30.0;
  return frame_rate_from_text(text::lossy_utf8(ran->out));
}

// Reads "WIDTHxHEIGHT": "1281x721" gives 1280x720, as each side is rounded down to even; text with
// no 'x' gets a height of 0 and is refused with sides under 2.
std::expected<VideoSize, std::string> video_size_from_text(std::string_view text) {
  text = text::trim(text);
  auto x = text.find('x');
  std::string_view first = text.substr(0, x);
  std::string_view second = x == std::string_view::npos ? "0" : text.substr(x + 1);
  // Anything after a further 'x' is cut off before the height is parsed.
  second = second.substr(0, second.find('x'));
  std::uint32_t w = parse_side(first), h = parse_side(second);
  if (w < 2 || h < 2) return std::unexpected(std::string("could not read the video size"));
  return VideoSize{w & ~1u, h & ~1u};
}

std::expected<VideoSize, std::string> probe_video_size(const std::filesystem::path& path) {
  auto ran = CORV_TRY(run_ffprobe_child({"-v", "error", "-select_streams", "v:0", "-show_entries", "stream=width,height",
                                   "-of", "csv=s=x:p=0", ffmpeg_input_arg(path)}));
  if (!ran.success()) return std::unexpected(ffmpeg_error_text(ran.err));
  return video_size_from_text(text::lossy_utf8(ran.out));
}

bool probe_has_audio(const std::filesystem::path& path) {
  auto ran = run_ffprobe_child({"-v", "error", "-select_streams", "a", "-show_entries", "stream=index", "-of", "csv=p=0",
                          ffmpeg_input_arg(path)});
  // True only when ffprobe ran, succeeded and listed at least one audio stream.
  return ran && ran->success() && !text::is_blank(ran->out);
}

// The source's own motion file wins; a bubble-mix take without one uses its clicks alone and never
// the folder's motion.json; otherwise the folder's motion.json is used when it is a file, and the
// clicks when it is not.
MotionSpec export_motion_spec(const std::filesystem::path& source, std::span<const project::ClickEvent> click_events) {
  auto own = project::motion_file_path(source);
  if (std::error_code ec; std::filesystem::exists(own, ec)) return synced_or_from_clicks(own, click_events);
  if (project::take_stem(source) == "bubble-mix") return project::motion_spec_from_clicks(click_events);
  auto folder = project::take_folder(source);
  if (!folder.empty() && is_file(folder / "motion.json"))
    return synced_or_from_clicks(folder / "motion.json", click_events);
  return project::motion_spec_from_clicks(click_events);
}

// Paths are the same file when equal as written or when both resolve to the same canonical path;
// if either cannot be resolved, for instance because it does not exist, only the literal
// comparison counts.
bool same_media_file(const std::filesystem::path& a, const std::filesystem::path& b) {
  if (a == b) return true;
  std::error_code ea, eb;
  auto ca = std::filesystem::canonical(a, ea);
  auto cb = std::filesystem::canonical(b, eb);
  return !ea && !eb && ca == cb;
}

std::expected<void, std::string> check_export_motion_path(const std::filesystem::path& source,
                                                          const std::filesystem::path& output) {
  // Writing the export over its own source is let through here; that case shares the motion file
  // by being the same file.
  if (same_media_file(source, output)) return {};
  if (project::motion_file_path(source) == project::motion_file_path(output))
    return std::unexpected(std::string("this export would share the source motion file. Choose a different name."));
  return {};
}

std::expected<void, std::string> add_default_motion_spec(PendingOutput& pending, const std::filesystem::path& output) {
  auto file = project::motion_file_path(output);
  auto text = CORV_TRY(project::prepare_motion_spec_save(file, project::default_motion_spec()));
  return pending.add_companion(file, text);
}

// When source and output share the motion file, nothing is staged, so the source's motion document
// is left as it is.
std::expected<void, std::string> carry_motion_spec(const std::filesystem::path& source,
                                                   const std::filesystem::path& output, PendingOutput& pending) {
  CORV_TRY(check_export_motion_path(source, output));
  if (project::motion_file_path(source) == project::motion_file_path(output)) return {};
  return add_default_motion_spec(pending, output);
}

namespace {

// The arguments of a clip's encode up to its output, with the graph file
// they name, which must outlive the run.
struct ClipEncode {
  std::vector<std::string> args;
  // Stays empty when the graph is passed inline or there is no filter.
  std::optional<FilterGraphFile> graph_file;
};

std::expected<ClipEncode, std::string> clip_encode(const std::filesystem::path& source, std::uint64_t start_ms,
                                                   std::uint64_t end_ms, const std::optional<std::string>& video_filter,
                                                   const std::optional<std::string>& audio_graph,
                                                   const std::string& ffmpeg) {
  // -ss and -to come before -i, so they pick the clip's span of the input.
  ClipEncode out{{"-y", "-hide_banner", "-loglevel", "error", "-ss", seconds_arg(start_ms), "-to", seconds_arg(end_ms),
                  "-i", ffmpeg_input_arg(source)},
                 {}};
  auto& args = out.args;
  // The audio graph is only used when the source has sound; the video part falls back to the
  // "null" pass-through so both [vout] and [aout] exist for the maps.
  if (audio_graph && probe_has_audio(source)) {
    std::string graph = "[0:v]" + video_filter.value_or("null") + "[vout];" + *audio_graph;
    out.graph_file = CORV_TRY(add_filter_graph_args(args, graph, filter_file_option(ffmpeg)));
    args.insert(args.end(), {"-map", "[vout]", "-map", "[aout]"});
  } else if (video_filter) {
    out.graph_file = CORV_TRY(add_video_filter_args(args, *video_filter, filter_file_option(ffmpeg)));
    // "0:a:0?" maps the first audio stream if there is one, so a silent source still encodes.
    args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?"});
  } else {
    args.insert(args.end(), {"-map", "0:v:0", "-map", "0:a:0?"});
  }
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "veryfast", "-pix_fmt", "yuv420p", "-c:a", "aac",
                           "-movflags", "+faststart"});
  return out;
}

}  // namespace

// Writes straight to output with no pending step; render_edit uses it for scratch parts.
std::expected<void, std::string> encode_clip(const std::filesystem::path& source, std::uint64_t start_ms,
                                             std::uint64_t end_ms, const std::filesystem::path& output,
                                             const std::optional<std::string>& video_filter,
                                             const std::optional<std::string>& audio_graph,
                                             const std::string& ffmpeg) {
  auto encode = CORV_TRY(clip_encode(source, start_ms, end_ms, video_filter, audio_graph, ffmpeg));
  encode.args.push_back(ffmpeg_input_arg(output));
  auto ran = CORV_TRY(run_ffmpeg_child(ffmpeg, std::move(encode.args)));
  return check_ffmpeg_run(ran);
}

std::expected<void, std::string> render_edit(const std::filesystem::path& source,
                                             std::span<const project::TimelineClip> clips,
                                             std::span<const project::ClickEvent> click_events,
                                             const std::filesystem::path& output, const std::string& ffmpeg) {
  if (clips.empty()) return std::unexpected(std::string("the edit needs at least one clip"));
  // The motion path is checked before anything is probed or encoded.
  CORV_TRY(check_export_motion_path(source, output));
  auto spec = export_motion_spec(source, click_events);

  bool motion = edit_needs_motion(clips, click_events, spec);
  VideoSize size;
  double fps = 30.0;
  // Without motion, size stays unset and the rate unused, since video() gives no filter.
  if (motion) {
    size = CORV_TRY(probe_video_size(source));
    fps = probe_frame_rate(source);
  }
  auto video = [&](const project::TimelineClip& clip) -> std::optional<std::string> {
    if (!motion) return std::nullopt;
    return project::motion_video_filter(size.width, size.height, click_events, spec, clip.start_ms, clip.end_ms, fps);
  };
  // The audio graph is asked for each clip even without video motion; an absent graph leaves the
  // clip's sound as it is.
  auto audio = [&](const project::TimelineClip& clip) {
    return project::motion_audio_graph(spec, clip.start_ms, clip.end_ms);
  };

  auto pending = CORV_TRY(PendingOutput::create(output));
  if (clips.size() == 1) {
    const auto& clip = clips[0];
    auto encode = CORV_TRY(clip_encode(source, clip.start_ms, clip.end_ms, video(clip), audio(clip), ffmpeg));
    CORV_TRY(pending.render(ffmpeg, std::move(encode.args)));
  } else {
    // Parts live in a scratch folder that is only needed until the joined render has run.
    auto work = CORV_TRY(ScratchFolder::make(kConcatScratchPrefix));
    std::string list;
    for (std::size_t i = 0; i < clips.size(); ++i) {
      auto part = work.path() / fmt::format("part-{}.mp4", i);
      CORV_TRY(encode_clip(source, clips[i].start_ms, clips[i].end_ms, part, video(clips[i]), audio(clips[i]), ffmpeg));
      list += concat_list_line(part);
    }
    auto list_file = work.path() / "list.txt";
    CORV_TRY(write_file_atomic(list_file, list));
    // -safe 0 lets the list name absolute paths, and -c copy joins the parts without encoding
    // again, which works as each part was encoded with the same settings.
    CORV_TRY(pending.render(ffmpeg, {"-y", "-hide_banner", "-loglevel", "error", "-f", "concat", "-safe", "0", "-i",
                                     ffmpeg_input_arg(list_file), "-c", "copy"}));
  }
  // The motion companion is staged only after the render succeeded, and written together with the
  // output on commit.
  CORV_TRY(carry_motion_spec(source, output, pending));
  return pending.commit();
}

}  // namespace corv::desktop
