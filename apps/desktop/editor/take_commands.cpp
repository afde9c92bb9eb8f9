// The commands on one take's review and recorded clicks. The review
// transcribes a short take, so it runs on the pool.
#include "corv/export/take_edits.hpp"
#include "corv/editor/take_review.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {

void register_take_commands(CommandTable& d) {
  d.async(
      "review_take",
      [](AppSession& s, const std::string& path) -> std::expected<desktop::TakeReview, std::string> {
        return desktop::review_take(CORV_TRY(session_library_folder(s)), path, s.tools.transcribers, s.tools.ffmpeg);
      },
      State{}, Arg<std::string>{"path"});
  d.sync(
      "take_click_events", [](const std::string& path) { return desktop::take_click_events(path); },
      Arg<std::string>{"path"});
  d.sync(
      "save_take_events",
      [](const std::string& path, const json::Value& events) { return desktop::save_take_events(path, events); },
      Arg<std::string>{"path"}, Arg<json::Value>{"events"});
}

}  // namespace corv::shell
