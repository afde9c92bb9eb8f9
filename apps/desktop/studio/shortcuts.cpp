/*
 * Registers three system-wide shortcuts (record, bubble hide and pause) and the command rows that
 * run the same actions. Each shortcut's combination comes from the library's stored binding. It
 * falls back to the action's default when no library folder is known or when the host rejects the
 * stored one. With a PostCall, a press posts to the row "plugin:shortcut|<name>" instead of
 * calling the handler, so it runs through the command table like any other call.
 * register_shortcuts only logs failures, while apply_shortcuts first clears every registration and
 * stops at the first failure.
 */
#include "corv/studio/shortcuts.hpp"

#include "corv/base/log.hpp"
#include "corv/studio/bubble_changes.hpp"
#include "corv/settings/storage_settings.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/session/app_session.hpp"
#include "corv/studio/take_recording.hpp"
#include "corv/ipc/families.hpp"

namespace corv::shell {
namespace {

using Handler = void (*)(AppSession&, AppHandle&, ShortcutState);

// The shortcut's name becomes the command row's name; for example, an action named "record" gives
// "plugin:shortcut|record".
std::string row_key(const ShortcutAction& action) { return fmt::format("plugin:shortcut|{}", action.name); }

std::expected<void, std::string> register_action(AppSession& session, AppHandle& app, SetupHost& host,
                                                 const ShortcutAction& action, Handler handler, const PostCall& post) {
  // With no library folder known the defaults stand.
  auto library = session.library.folder();
  std::string combination = library ? shortcut_accelerator(*library, action) : std::string(action.fallback);
  // A stored combination that the host rejects is replaced by the default. If the default is
  // rejected too, that error is returned.
  if (!host.check_shortcut(combination)) {
    combination = std::string(action.fallback);
    CORV_TRY(host.check_shortcut(combination));
  }
  // With a PostCall, a press posts an empty object to the action's row. Without one, the handler
  // runs in the callback and holds references to session and app, which must outlive the
  // registration.
  if (post)
    return host.register_shortcut(combination,
                                  [post, key = row_key(action)] { post(key, json::Value(json::Value::Object{})); });
  return host.register_shortcut(combination,
                                [&session, &app, handler] { handler(session, app, ShortcutState::Pressed); });
}

void warn(std::string_view message, std::string_view error) {
  log::target("corvanta_desktop_shell")->warn("{} error={}", message, error);
}

}  // namespace

std::string shortcut_accelerator(const std::filesystem::path& library, const ShortcutAction& action) {
  auto stored = project::stored_shortcut_binding(library, action.name);
  return stored ? *stored : std::string(action.fallback);
}

void on_record_shortcut(AppSession& session, AppHandle& app, ShortcutState state) {
  if (state != ShortcutState::Pressed) return;
  // The toggle's answer, or its error text, is sent as the "recording-state" event; a failed emit
  // is ignored.
  auto answer = toggle_quick_capture(session);
  (void)app.emit("recording-state", json::Value(answer ? *answer : answer.error()));
}

void on_bubble_hide_shortcut(AppSession& session, AppHandle&, ShortcutState state) {
  if (state != ShortcutState::Pressed) return;
  (void)desktop::toggle_bubble_hidden(session.paths.data_folder);  // nothing to tell anyone
}

void on_pause_shortcut(AppSession& session, AppHandle& app, ShortcutState state) {
  if (state != ShortcutState::Pressed) return;
  auto folder = session.library.folder();
  if (!folder) return;  // no catalog, so no prompter to pause
  auto paused = project::toggle_catalog_prompter(*folder);
  // An event goes out only when the toggle succeeds, carrying its value as "prompter-paused".
  if (paused) (void)app.emit("prompter-paused", json::Value(*paused));
}

std::expected<void, std::string> register_record_shortcut(AppSession& session, AppHandle& app, SetupHost& host,
                                                          const PostCall& post) {
  return register_action(session, app, host, kRecordShortcut, on_record_shortcut, post);
}

std::expected<void, std::string> register_bubble_hide_shortcut(AppSession& session, AppHandle& app,
                                                               SetupHost& host, const PostCall& post) {
  return register_action(session, app, host, kBubbleHideShortcut, on_bubble_hide_shortcut, post);
}

std::expected<void, std::string> register_pause_shortcut(AppSession& session, AppHandle& app, SetupHost& host,
                                                         const PostCall& post) {
  return register_action(session, app, host, kPauseShortcut, on_pause_shortcut, post);
}

void register_shortcuts(AppSession& session, AppHandle& app, SetupHost& host, const PostCall& post) {
  if (auto r = register_record_shortcut(session, app, host, post); !r) warn("global shortcut unavailable", r.error());
  if (auto r = register_bubble_hide_shortcut(session, app, host, post); !r)
    warn("bubble hide shortcut unavailable", r.error());
  if (auto r = register_pause_shortcut(session, app, host, post); !r) warn("pause shortcut unavailable", r.error());
}

std::expected<void, std::string> apply_shortcuts(AppSession& session, AppHandle& app, SetupHost& host,
                                                 const PostCall& post) {
  // Old registrations are cleared first so the same combinations can be registered again. A
  // failure part-way leaves the earlier shortcuts registered and the later ones not.
  host.unregister_all_shortcuts();
  CORV_TRY(register_record_shortcut(session, app, host, post));
  CORV_TRY(register_bubble_hide_shortcut(session, app, host, post));
  CORV_TRY(register_pause_shortcut(session, app, host, post));
  return {};
}

std::expected<void, std::string> apply_shortcuts_command(AppSession& session, AppHandle& app, const PostCall& post) {
  // The desktop window is both the application handle and the shortcut
  // service; an application without a window has no shortcuts to register.
  auto* host = dynamic_cast<SetupHost*>(&app);
  if (!host) return std::unexpected(std::string("system-wide shortcuts need the desktop window"));
  return apply_shortcuts(session, app, *host, post);
}

void register_shortcut_rows(CommandTable& t) {
  // Rows get no state argument, so each wraps its handler as if the key had just been pressed.
  auto pressed = [](Handler handler) {
    return [handler](AppSession& s, AppHandle& app) { handler(s, app, ShortcutState::Pressed); };
  };
  // The record row runs on the capture queue with takes and streams; the other two rows run
  // synchronously.
  t.async(row_key(kRecordShortcut), pressed(on_record_shortcut), State{}, App{}).queue(kCaptureQueue);
  t.sync(row_key(kBubbleHideShortcut), pressed(on_bubble_hide_shortcut), State{}, App{});
  t.sync(row_key(kPauseShortcut), pressed(on_pause_shortcut), State{}, App{});
}

}  // namespace corv::shell
