// The preview and media commands: sharing the live preview with outside
// controllers, the preview tools of a Linux desktop, and playing library
// takes through the loopback media server.
#include "corv/media/media_server.hpp"
#include "corv/preview/preview_control.hpp"
#include "corv/preview/preview_tools.hpp"
#include "corv/session/app_session.hpp"
#include "corv/preview/preview_sync.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_preview_commands(CommandTable& d) {
  d.sync("sync_external_preview", [](AppSession& s) { return sync_external_preview(s); }, State{});
  d.sync(
      "set_preview_presentation",
      [](const std::string& fit, bool studio, const std::optional<std::string>& crop,
         const std::optional<std::string>& aspect,
         AppSession& s) { return set_preview_presentation(s, fit, studio, crop, aspect); },
      Arg<std::string>{"fit"}, Arg<bool>{"studio"}, OptArg<std::string>{"crop"}, OptArg<std::string>{"aspect"},
      State{});
  d.sync(
      "saved_preview_source",
      [](const std::optional<bool>& include_private, AppSession& s) {
        return saved_preview_source(s, include_private.value_or(false));
      },
      OptArg<bool>{"includePrivate"}, State{});
  d.sync("cancel_preview", [](AppSession& s) { return cancel_preview(s); }, State{});
  d.sync("save_preview_still", [](AppSession& s) { return save_preview_still(s); }, State{});
  d.sync(
      "set_preview_bubble", [](bool enabled, AppSession& s) { return set_preview_bubble(s, enabled); },
      Arg<bool>{"enabled"}, State{});
  // The page and the preview capture share the one long edge the session
  // holds, so the page is told that edge rather than one made for its view.
  d.sync(
      "set_preview_long_edge",
      [](std::uint32_t, std::uint32_t, double, std::uint32_t, std::uint32_t, AppSession& s) {
        return s.preview.long_edge.load();
      },
      Arg<std::uint32_t>{"cssWidth"}, Arg<std::uint32_t>{"cssHeight"}, Arg<double>{"scale"},
      Arg<std::uint32_t>{"sourceWidth"}, Arg<std::uint32_t>{"sourceHeight"}, State{});
  d.async("preview_gst_check", [] { return desktop::probe_gstreamer_elements(); });
  d.async("preview_tools_check", [] { return desktop::check_preview_tools(); });
  d.sync(
      "take_over_preview", [](AppSession& s) { return desktop::set_preview_holder(s.paths, "studio"); }, State{});
  d.sync(
      "set_preview_match",
      [](bool matches, const std::string& sentence, AppSession& s) {
        return desktop::write_preview_match(s.paths, matches, sentence);
      },
      Arg<bool>{"matches"}, Arg<std::string>{"sentence"}, State{});
  d.sync(
      "take_media_url",
      [](AppSession& s, const std::string& path) -> std::expected<std::string, std::string> {
        return desktop::take_media_url(CORV_TRY(session_library_folder(s)), path);
      },
      State{}, Arg<std::string>{"path"});
}

}  // namespace corv::shell
