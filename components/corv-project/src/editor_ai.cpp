/*
 * Builds a chat request that asks a model for one JSON edit, and reads that edit back from the
 * model's answer. editor_summary gives the model the timeline's duration, tracks and clips as one
 * line. The system prompt limits the model to the edit actions and field names that the edit
 * actions read. The answer's first choice is stripped of code fences and parsed. Either parse
 * failing gives a fixed message.
 */
#include "corv/project/editor_ai.hpp"

#include <fmt/format.h>

#include "corv/base/text.hpp"

namespace corv::project {
namespace {

constexpr std::string_view kSystemPrompt =
    "Return one JSON object and no markdown. action is trim, split, hide, show, add, trash, bubble, or captions. "
    "Fields you may set: clipId, startMs, endMs, atMs, track, kind, label, source, x, y. Do not invent transcript "
    "words. Do not ask to delete a file.";

constexpr std::string_view kFence = "```";

// Drops a leading "```json" (3 + 4 characters) and then any bare fences at either end, so
// "```json\n{...}\n```" leaves only the object.
std::string_view strip_fences(std::string_view s) {
  s = text::trim(s);
  while (s.starts_with("```json")) s.remove_prefix(kFence.size() + 4);
  while (s.starts_with(kFence)) s.remove_prefix(kFence.size());
  while (s.ends_with(kFence)) s.remove_suffix(kFence.size());
  return text::trim(s);
}

json::Value message(std::string_view content, std::string_view role) {
  return json::Value(json::Value::Object{{"content", content}, {"role", role}});
}

}  // namespace

// Example: the two-clip test timeline gives "duration 10000 ms. tracks video:video:Video,
// mic:microphone:Audio, input:input:Input. clips clip-1 0-6000, clip-2 6000-10000."
std::string editor_summary(const Timeline& timeline) {
  std::string tracks;
  for (const auto& t : timeline.tracks) {
    if (!tracks.empty()) tracks += ", ";
    tracks += fmt::format("{}:{}:{}", t.id, t.kind, t.label);
  }
  std::string clips;
  for (const auto& c : timeline.clips) {
    if (!clips.empty()) clips += ", ";
    clips += fmt::format("{} {}-{}", c.id, c.start_ms, c.end_ms);
  }
  return fmt::format("duration {} ms. tracks {}. clips {}.", timeline.duration_ms, tracks, clips);
}

// Temperature 0 asks for the same edit each time for the same input. The summary comes before the
// instruction in the user message.
std::string ai_edit_request_body(std::string_view instruction, std::string_view summary) {
  json::Value body(json::Value::Object{
      {"messages", json::Value::Array{message(kSystemPrompt, "system"),
                                      message(fmt::format("{}\nInstruction: {}", summary, instruction), "user")}},
      {"model", "grok-build-0.1"},
      {"temperature", json::Value::from_u64(0)},
  });
  return json::to_compact(body);
}

std::expected<json::Value, std::string> ai_edit_from_answer(std::string_view answer) {
  auto doc = json::parse(answer);
  if (!doc) return std::unexpected("Grok did not return JSON. The take was not uploaded.");
  std::string_view content;
  // A missing or empty choices array, or content that is not a string, leaves content empty.
  // Parsing then fails and the second message is returned.
  if (const auto* choices = (*doc)["choices"].as_array(); choices && !choices->empty())
    if (const auto* text = (*choices)[0]["message"]["content"].as_string()) content = *text;
  auto edit = json::parse(strip_fences(content));
  if (!edit) return std::unexpected("Grok did not return an edit. The take was not uploaded.");
  return std::move(*edit);
}

}  // namespace corv::project
