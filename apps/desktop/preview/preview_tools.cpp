/*
 * Finds out whether the GStreamer command-line tools and the four elements the preview pipeline
 * uses are present, and turns that into a one-line status and a JSON fact object.
 * probe_gstreamer_elements runs gst-inspect-1.0 and scans its listing with listing_names_element.
 * check_preview_tools adds a gst-launch-1.0 version run and hands both results to
 * preview_tools_check_of, which builds the text.
 */
#include "corv/preview/preview_tools.hpp"

#include <vector>

#include "corv/base/process.hpp"
#include "corv/base/text.hpp"

namespace corv::desktop {
namespace {

// Returns false when the program can't be started or exits without success; out is written only on
// success, so a failed run never leaves partial output there.
bool tool_runs(const process::Command& command, std::string* out = nullptr) {
  auto run = process::run(command);
  if (!run || !run->success()) return false;
  if (out) *out = std::move(run->out);
  return true;
}

}  // namespace

bool listing_names_element(std::string_view listing, std::string_view element) {
  std::string decoded = text::lossy_utf8(listing);
  for (auto word : text::split_whitespace(decoded)) {
    // Each colon-separated segment of a word is compared whole and case-sensitively, so in
    // "pipewire:pipewiresrc:PipeWire" the second segment matches, while "pipewiresrcbin:" or
    // "mypipewiresrc:" never do.
    while (true) {
      auto colon = word.find(':');
      if (word.substr(0, colon) == element) return true;
      if (colon == std::string_view::npos) break;
      word.remove_prefix(colon + 1);
    }
  }
  return false;
}

GstElementReport probe_gstreamer_elements() {
  std::string listing;
  // A failed or non-zero gst-inspect run gives the default report, so its output is ignored even
  // if it names every element.
  if (!tool_runs({.program = "gst-inspect-1.0", .timeout = kPreviewToolTimeLimit}, &listing)) return {};
  return GstElementReport{.gst_inspect = true,
                          .pipewiresrc = listing_names_element(listing, "pipewiresrc"),
                          .videoconvert = listing_names_element(listing, "videoconvert"),
                          .jpegenc = listing_names_element(listing, "jpegenc"),
                          .fdsink = listing_names_element(listing, "fdsink"),
                          .publishing = false};
}

PreviewToolsCheck preview_tools_check_of(bool gst_launch, const GstElementReport& report) {
  const std::pair<std::string_view, bool> checks[] = {
      {"gst-launch-1.0", gst_launch},       {"gst-inspect-1.0", report.gst_inspect}, {"pipewiresrc", report.pipewiresrc},
      {"videoconvert", report.videoconvert}, {"jpegenc", report.jpegenc},             {"fdsink", report.fdsink}};
  std::string missing;
  // Missing names keep the table's order: with only gst-launch and jpegenc absent, the line is
  // "Missing gst-launch-1.0, jpegenc.".
  for (const auto& [name, found] : checks) {
    if (found) continue;
    if (!missing.empty()) missing += ", ";
    missing += name;
  }
  // A generic object writes its keys in ascending order.
  json::Value::Object facts{{"fdsink", json::Value(report.fdsink)},
                            {"gst_inspect", json::Value(report.gst_inspect)},
                            {"gst_launch", json::Value(gst_launch)},
                            {"jpegenc", json::Value(report.jpegenc)},
                            {"pipewiresrc", json::Value(report.pipewiresrc)},
                            {"publishing", json::Value(report.publishing)},
                            {"videoconvert", json::Value(report.videoconvert)}};
  return PreviewToolsCheck{missing.empty() ? "Preview tools ready" : "Missing " + missing + ".",
                           json::to_compact(json::Value(std::move(facts)))};
}

PreviewToolsCheck check_preview_tools() {
  bool launch = tool_runs({.program = "gst-launch-1.0", .args = {"--version"}, .timeout = kPreviewToolTimeLimit});
  return preview_tools_check_of(launch, probe_gstreamer_elements());
}

}  // namespace corv::desktop
