#pragma once
// The studio's side of the outside preview control: the page polls
// `sync_external_preview` every half second, once the last poll has
// answered; each poll takes a controller's pending request, carries it out
// on the studio, rewrites the published watch and answers the page with the
// words of what changed, joined by "|". Around it sit the page's small
// preview commands.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace corv::shell {

class AppSession;

// ---- the answer words

// "window:ID" when a window is given, else "display:ID", else none.
[[nodiscard]] std::optional<std::string> preview_source_label(std::optional<std::uint32_t> display,
                                                              std::optional<std::uint32_t> window);

// "screen" (when switched), the fit (when not empty) and "source:" with the
// label, joined by "|"; none without a word.
[[nodiscard]] std::optional<std::string> sync_answer_words(bool switched, const std::optional<std::string>& fit,
                                                           const std::optional<std::string>& label);

// The answer with `word` among its words: unchanged when it is one already,
// the word alone for an absent or empty answer, else appended after "|".
[[nodiscard]] std::optional<std::string> add_answer_word(const std::optional<std::string>& answer,
                                                         std::string_view word);

// The answer without any word "held"; none when nothing is left.
[[nodiscard]] std::optional<std::string> drop_held_words(const std::optional<std::string>& answer);

// For a verb of five or more characters beginning with "hides": the words of
// the two hiding switches it names ("private:on"/"private:off",
// "finder:on"/"finder:off"), possibly an empty text; none for other verbs.
[[nodiscard]] std::optional<std::string> hiding_words(std::string_view verb);

// ---- the commands

// One poll: null (none), the words, or the error of writing the watch, of a
// failed start or change, or of a failed still. A poll that could not take
// the control lock publishes the watch all the same and answers why
// ("preview control is busy").
[[nodiscard]] std::expected<std::optional<std::string>, std::string> sync_external_preview(AppSession& session);

// The page's presentation of its preview, published in the watch (the fit
// only for the studio's own view); the error of writing it.
[[nodiscard]] std::expected<void, std::string> set_preview_presentation(AppSession& session, const std::string& fit,
                                                                       bool studio,
                                                                       const std::optional<std::string>& crop,
                                                                       const std::optional<std::string>& aspect);

// "window:ID" or "display:ID" of the controller's saved source when it is
// still listed, else "display:any"; brings the preview back to the chosen
// source first; the error is that of storing the studio picture then.
[[nodiscard]] std::expected<std::string, std::string> saved_preview_source(AppSession& session, bool include_private);

// Stops the preview and gives it back to the studio; the error of writing
// the holder file.
[[nodiscard]] std::expected<void, std::string> cancel_preview(AppSession& session);

// Saves the preview's current picture as the still; answers its path.
[[nodiscard]] std::expected<std::string, std::string> save_preview_still(AppSession& session);

// Whether the bubble shows in the preview: accepted and not kept, since
// nothing in the back end draws it.
[[nodiscard]] std::expected<void, std::string> set_preview_bubble(AppSession& session, bool enabled);

// The pieces of a preview source text between "|", without empty pieces and
// without the marker "held" (exact case). The views point into `source_text`.
[[nodiscard]] std::vector<std::string_view> source_spec_words(std::string_view source_text);

}  // namespace corv::shell
