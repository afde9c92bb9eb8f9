// The window shell's services the page calls: events, the application's
// identity, windows, the process restart and the updater.
#include <cstdint>
#include <optional>
#include <string>

#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/window_host.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/updates/updater_service.hpp"

namespace corv::shell {
namespace {

// An event's target: a window label, or {"label": ...}.
[[nodiscard]] std::expected<void, std::string> emit_to(WindowHost& host, const std::string& event,
                                                       const json::Value& target, std::optional<json::Value> payload) {
  // A bare string target is the label itself; otherwise the label is read from the object's
  // "label" field, and any other shape fails the call.
  const std::string* label = target.as_string() ? target.as_string() : target["label"].as_string();
  if (!label)
    return std::unexpected(detail::args_error("target", "plugin:event|emit_to", "the target names no window label"));
  // A missing payload is sent as a default json::Value.
  host.emit_page(*label, event, payload.value_or(json::Value()));
  return {};
}

}  // namespace

// Binds each window-shell service name to a handler. The markers after each lambda (Host, Caller,
// Arg, OptArg, App, Tasks) line up in order with its parameters: the window host, the calling
// window's label, and named arguments from the page.
void register_services(CommandTable& t, UpdaterService& updater) {
  // The value that listen_page returns is the page's reply; unlisten later takes a numeric
  // "eventId".
  t.on_main("plugin:event|listen",
         [](WindowHost& h, const std::string& window, const std::string& event) { return h.listen_page(window, event); },
         Host{}, Caller{}, Arg<std::string>{"event"});
  t.on_main("plugin:event|unlisten",
         [](WindowHost& h, const std::string& window, std::uint64_t id) { h.unlisten_page(window, id); }, Host{},
         Caller{}, Arg<std::uint64_t>{"eventId"});
  t.on_main("plugin:event|emit",
         [](WindowHost& h, const std::string& event, const std::optional<json::Value>& payload) {
           // Sent with no target label, unlike emit_to, which names one.
           h.emit_page(std::nullopt, event, payload.value_or(json::Value()));
         },
         Host{}, Arg<std::string>{"event"}, OptArg<json::Value>{"payload"});
  t.on_main("plugin:event|emit_to", emit_to, Host{}, Arg<std::string>{"event"}, Arg<json::Value>{"target"},
         OptArg<json::Value>{"payload"});

  // The three identity services read fields of the host's configuration and take no arguments.
  t.on_main("plugin:app|version", [](WindowHost& h) { return h.config().version; }, Host{});
  t.on_main("plugin:app|name", [](WindowHost& h) { return h.config().product_name; }, Host{});
  t.on_main("plugin:app|identifier", [](WindowHost& h) { return h.config().identifier; }, Host{});

  // Window commands act on the window "label", else on the calling window.
  t.on_main("plugin:window|get_all_windows", [](WindowHost& h) { return h.window_labels(); }, Host{});
  t.on_main("plugin:window|show",
         [](WindowHost& h, const std::string& caller, const std::optional<std::string>& label) {
           return h.show_window(label.value_or(caller));
         },
         Host{}, Caller{}, OptArg<std::string>{"label"});
  t.on_main("plugin:window|close",
         [](WindowHost& h, const std::string& caller, const std::optional<std::string>& label) {
           // Close and destroy differ only in the flag passed to close_window: false here, true
           // for destroy.
           return h.close_window(label.value_or(caller), false);
         },
         Host{}, Caller{}, OptArg<std::string>{"label"});
  t.on_main("plugin:window|destroy",
         [](WindowHost& h, const std::string& caller, const std::optional<std::string>& label) {
           return h.close_window(label.value_or(caller), true);
         },
         Host{}, Caller{}, OptArg<std::string>{"label"});
  t.on_main("plugin:window|current_monitor",
         [](WindowHost& h, const std::string& caller, const std::optional<std::string>& label) {
           return h.current_monitor(label.value_or(caller));
         },
         Host{}, Caller{}, OptArg<std::string>{"label"});
  // The window options arrive as one object under "options".
  t.on_main("plugin:webview|create_webview_window", [](WindowHost& h, const WindowOptions& o) { return h.open_window(o); },
         Host{}, Arg<WindowOptions>{"options"});
  t.on_main("plugin:process|restart", [](WindowHost& h) { h.restart(); }, Host{});

  // The updater rows are deferred: each handler answers through the Responder it is given instead
  // of returning a value. Because updater is captured by reference, it must outlive the table.
  t.later(Runs::Main, "plugin:updater|check", [&updater](Responder r, TaskRuntime& tasks) { updater.check(tasks, std::move(r)); },
          Tasks{});
  // The page's "onEvent" argument is passed as the channel, together with the calling window and
  // the application handle.
  t.later(Runs::Main, "plugin:updater|download",
          [&updater](Responder r, std::uint64_t rid, const std::string& channel, const std::string& window,
                     AppHandle& app, TaskRuntime& tasks) {
            updater.download(rid, channel, window, app, tasks, std::move(r));
          },
          Arg<std::uint64_t>{"rid"}, Arg<std::string>{"onEvent"}, Caller{}, App{}, Tasks{});
  t.later(Runs::Main, "plugin:updater|install",
          [&updater](Responder r, std::uint64_t update_rid, std::uint64_t bytes_rid, TaskRuntime& tasks) {
            // Install takes two resource ids: the update's and the downloaded bytes'.
            updater.install(update_rid, bytes_rid, tasks, std::move(r));
          },
          Arg<std::uint64_t>{"updateRid"}, Arg<std::uint64_t>{"bytesRid"}, Tasks{});
  // Releases the resource that the page names by rid, through the updater.
  t.on_main("plugin:resources|close", [&updater](std::uint64_t rid) { updater.close(rid); }, Arg<std::uint64_t>{"rid"});
}

}  // namespace corv::shell
