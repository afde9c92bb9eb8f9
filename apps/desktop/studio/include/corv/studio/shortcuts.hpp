#pragma once
// The three system-wide shortcuts that work while another program has the
// focus: "record" starts or stops a quick take, "bubble_hide" hides or shows
// the camera bubble, "pause" pauses or resumes the prompter. Their key
// combinations come from the studio catalog's bindings, else from fixed
// defaults; the set-up hook registers them, and `apply_shortcuts` again after
// the page changed a binding. A press posts its row ("plugin:shortcut|record",
// "plugin:shortcut|bubble_hide", "plugin:shortcut|pause") to the command
// table, so the work runs on the table's threads, never on the main loop that
// heard the key; without a road into the table (`post` empty) the press acts
// at once.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

#include "corv/ipc/app_handle.hpp"
#include "corv/session/app_session.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/setup_host.hpp"

namespace corv::shell {

enum class ShortcutState : std::uint8_t { Pressed, Released };

struct ShortcutAction {
  std::string_view name;
  std::string_view fallback;  // the combination when none is stored
};

inline constexpr ShortcutAction kRecordShortcut{"record", "CommandOrControl+Shift+R"};
inline constexpr ShortcutAction kBubbleHideShortcut{"bubble_hide", "CommandOrControl+Shift+H"};
inline constexpr ShortcutAction kPauseShortcut{"pause", "CommandOrControl+Shift+P"};

// The stored combination of the action in the library folder's catalog
// when it is not blank, else the action's default.
[[nodiscard]] std::string shortcut_accelerator(const std::filesystem::path& library, const ShortcutAction& action);

// Presses act; releases do nothing. The record shortcut sends its answer or
// error as the event "recording-state"; the pause shortcut sends the
// prompter's new state as "prompter-paused"; the hide shortcut sends nothing.
void on_record_shortcut(AppSession& session, AppHandle& app, ShortcutState state);
void on_bubble_hide_shortcut(AppSession& session, AppHandle& app, ShortcutState state);
void on_pause_shortcut(AppSession& session, AppHandle& app, ShortcutState state);

// Registers one action: its stored combination, the default when that does
// not parse; the host's failure otherwise. The session and the application
// outlive the host's shortcuts (all live as long as the program).
[[nodiscard]] std::expected<void, std::string> register_record_shortcut(AppSession& session, AppHandle& app,
                                                                        SetupHost& host, const PostCall& post = {});
[[nodiscard]] std::expected<void, std::string> register_bubble_hide_shortcut(AppSession& session, AppHandle& app,
                                                                             SetupHost& host,
                                                                             const PostCall& post = {});
[[nodiscard]] std::expected<void, std::string> register_pause_shortcut(AppSession& session, AppHandle& app,
                                                                       SetupHost& host, const PostCall& post = {});

// The set-up hook's part: each failure is a warning and the others are still
// registered.
void register_shortcuts(AppSession& session, AppHandle& app, SetupHost& host, const PostCall& post = {});

// Drops every shortcut of the application, then registers record,
// bubble_hide and pause in that order; the first failure is the answer and
// the actions after it stay unregistered.
[[nodiscard]] std::expected<void, std::string> apply_shortcuts(AppSession& session, AppHandle& app, SetupHost& host,
                                                               const PostCall& post = {});

// The command: the application's own shortcut service, when it has one.
[[nodiscard]] std::expected<void, std::string> apply_shortcuts_command(AppSession& session, AppHandle& app,
                                                                       const PostCall& post = {});

// The rows the presses post. The record shortcut starts or stops a take, so
// it queues with the capture commands on the pool; the others are quick.
void register_shortcut_rows(CommandTable& t);

}  // namespace corv::shell
