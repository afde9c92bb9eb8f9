/*
 * Runs the studio's windows on GTK and WebKit. build() sets up one web context that serves the
 * page and asset schemes, then creates each configured window. Each window is a GTK window holding
 * a web view whose content manager injects the bridge script and routes "ipc" messages to
 * on_page_message. Page calls pass the permissions check, go to the shell, and are answered once
 * on the main thread through PendingReply. Events reach a page by a script evaluated in each
 * window that listens for them. Other threads reach the main loop through post() or the blocking
 * run_on_main(), and exit_now() refuses those calls before destroying every window and quitting
 * the application.
 */
#include "gtk/gtk_app.hpp"

#include <keybinder.h>
#include <libsoup/soup.h>

#include <algorithm>
#include <condition_variable>
#include <utility>

#include <fmt/format.h>

#include "corv/base/log.hpp"
#include "corv/base/text.hpp"
#include "corv/ipc/quit.hpp"
#include "corv/ipc/startup.hpp"
#include "corv/version.hpp"
#include "corv/base/try.hpp"
#include "gtk/accelerator.hpp"
#include "gtk/app_icon.hpp"
#include "gtk/asset_picture.hpp"
#include "gtk/page_bridge.hpp"
#include "gtk/web_process.hpp"

namespace corv::platform {
namespace {

constexpr std::string_view kCloseRequested = "window://close-requested";
constexpr std::string_view kFocus = "window://focus";
constexpr std::string_view kBlur = "window://blur";
constexpr std::string_view kDeepLink = "deep-link://new-url";
// The error run_on_main returns once exit has begun, both to new calls and to calls still waiting.
constexpr std::string_view kLoopEnding = "the studio is quitting, so the window takes no more requests";

// One call of the page, answered once on the main thread. The references to
// the reply and to its script context are dropped with the last copy.
class PendingReply {
 public:
  // Both references are taken here and dropped in the destructor. Copying is deleted because two
  // copies would drop them twice, so the object is shared through shared_ptr instead.
  PendingReply(WebKitScriptMessageReply* reply, JSCContext* context)
      : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
  ~PendingReply() {
    webkit_script_message_reply_unref(reply_);
    g_object_unref(context_);
  }
  PendingReply(const PendingReply&) = delete;
  PendingReply& operator=(const PendingReply&) = delete;

  void send(const shell::Reply& r) {
    // Only the first send reaches the page; any later one is ignored.
    if (sent_) return;
    sent_ = true;
    // r.json is spliced in as it stands, so it must already be JSON text. A success with json "3"
    // sends {"ok":true,"value":3}, passed to the page as a string.
    std::string text = r.ok ? "{\"ok\":true,\"value\":" + r.json + "}" : "{\"ok\":false,\"error\":" + r.json + "}";
    JSCValue* value = jsc_value_new_string(context_, text.c_str());
    webkit_script_message_reply_return_value(reply_, value);
    g_object_unref(value);
  }

 private:
  WebKitScriptMessageReply* reply_;
  JSCContext* context_;
  bool sent_ = false;
};

void finish_request(WebKitURISchemeRequest* request, guint status, const char* mime, GInputStream* stream,
                    gint64 size, const std::string* csp) {
  WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, size);
  webkit_uri_scheme_response_set_status(response, status, nullptr);
  webkit_uri_scheme_response_set_content_type(response, mime);
  // The headers replace the response's own, so they carry the type too.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", mime);
  soup_message_headers_append(headers, "X-Content-Type-Options", "nosniff");
  // Only page requests pass a policy; assets and error bodies go without one.
  if (csp) soup_message_headers_append(headers, "Content-Security-Policy", csp->c_str());
  webkit_uri_scheme_response_set_http_headers(response, headers);
  webkit_uri_scheme_request_finish_with_response(request, response);
  g_object_unref(response);
}

void finish_with_bytes(WebKitURISchemeRequest* request, guint status, const char* mime, const std::string& body,
                       const std::string* csp) {
  // g_bytes_new copies the body, so the caller's string may go once this returns.
  GBytes* bytes = g_bytes_new(body.data(), body.size());
  GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
  finish_request(request, status, mime, stream, static_cast<gint64>(body.size()), csp);
  g_object_unref(stream);
  g_bytes_unref(bytes);
}

// Accepts, for example, "main" or "editor/2"; an empty label or one with a space or a dot is
// refused.
bool valid_label(std::string_view label) {
  return !label.empty() && std::all_of(label.begin(), label.end(), [](char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' || c == '/' ||
           c == ':' || c == '_';
  });
}

json::Value links_value(const std::vector<std::string>& links) {
  json::Value::Array out;
  for (const auto& l : links) out.emplace_back(l);
  return out;
}

struct EditAction {
  const char* name;
  const char* command;
};
constexpr EditAction kEditActions[] = {
    {"undo", WEBKIT_EDITING_COMMAND_UNDO}, {"redo", WEBKIT_EDITING_COMMAND_REDO},
    {"cut", WEBKIT_EDITING_COMMAND_CUT},   {"copy", WEBKIT_EDITING_COMMAND_COPY},
    {"paste", WEBKIT_EDITING_COMMAND_PASTE}, {"select-all", WEBKIT_EDITING_COMMAND_SELECT_ALL},
};

}  // namespace

// Holds its own reference on the application, dropped in the destructor.
GtkApp::GtkApp(GtkApplication* application, Options options)
    : application_(GTK_APPLICATION(g_object_ref(application))), options_(options) {}

// The script context stays referenced until the process ends (see
// on_page_message).
GtkApp::~GtkApp() {
  if (menu_model_) g_object_unref(menu_model_);
  if (web_context_) g_object_unref(web_context_);
  g_object_unref(application_);
}

// Boxes the work on the heap for a one-shot idle source at default priority; GLib's destroy notify
// frees the box once the source is removed. It uses no instance state, so callbacks that hold no
// GtkApp can still use it.
void GtkApp::post(std::function<void()> work) {
  auto* boxed = new std::function<void()>(std::move(work));
  g_idle_add_full(
      G_PRIORITY_DEFAULT,
      [](gpointer data) -> gboolean {
        (*static_cast<std::function<void()>*>(data))();
        return G_SOURCE_REMOVE;
      },
      boxed, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

// One call of run_on_main from another thread. Only the main thread runs or
// refuses it, so `work` is never touched after its caller was released.
struct GtkApp::MainCall {
  // `done` is set on the main thread once the work has run; `refused` is set by end_main_calls for
  // a call whose work has not run.
  std::mutex mutex;
  std::condition_variable settled;
  bool done = false;
  bool refused = false;
};

std::expected<void, std::string> GtkApp::run_on_main(const std::function<void()>& work) {
  // On the main thread the work runs at once; posting and then waiting would block the very loop
  // that has to run it.
  if (g_main_context_is_owner(g_main_context_default())) {
    work();
    return {};
  }
  auto call = std::make_shared<MainCall>();
  {
    std::lock_guard lock(main_calls_mutex_);
    // The flag test and the push share one lock with end_main_calls, so a call either fails here
    // or is in the list when end_main_calls refuses the waiting calls.
    if (loop_ending_) return std::unexpected(std::string(kLoopEnding));
    main_calls_.push_back(call);
  }
  // `work` is captured by reference. The caller stays blocked until the call is done or refused,
  // and a refused call never runs `work`.
  post([call, &work] {
    {
      std::lock_guard lock(call->mutex);
      // The posted task and end_main_calls both run on the main thread, so once this check passes
      // no refusal can come before the work finishes.
      if (call->refused) return;
    }
    work();
    std::lock_guard lock(call->mutex);
    call->done = true;
    call->settled.notify_all();
  });
  bool refused = false;
  {
    std::unique_lock lock(call->mutex);
    // The predicate guards against spurious wake-ups and against a notify sent before this thread
    // started waiting.
    call->settled.wait(lock, [&] { return call->done || call->refused; });
    refused = call->refused;
  }
  std::lock_guard lock(main_calls_mutex_);
  // The waiting thread removes its own entry, so the list holds only calls that are still waiting
  // or have just settled.
  std::erase(main_calls_, call);
  if (refused) return std::unexpected(std::string(kLoopEnding));
  return {};
}

// Sets loop_ending_ so that later calls fail at once, and wakes each waiting call that has not run
// with `refused` set. Calls already done are left to remove themselves.
void GtkApp::end_main_calls() {
  std::lock_guard lock(main_calls_mutex_);
  loop_ending_ = true;
  for (const auto& call : main_calls_) {
    std::lock_guard call_lock(call->mutex);
    if (call->done) continue;
    call->refused = true;
    call->settled.notify_all();
  }
}

// Must run before start(). It stores the context, reads the bridge script and the asset scope, and
// registers both schemes on the web context before any window is created, since every view uses
// that context. The first failure is returned, and windows created before it stay open.
std::expected<void, std::string> GtkApp::build(shell::AppContext context, shell::Shell& shell,
                                               const std::filesystem::path& data_folder) {
  context_ = std::move(context);
  shell_ = &shell;
  auto bridge = context_.assets.read(kPageBridgeAsset);
  if (!bridge) return std::unexpected(fmt::format("the page's bridge script is missing: {}", bridge.error()));
  bridge_script_ = std::move(*bridge);
  auto scope = CORV_TRY(shell::AssetScope::from_config(context_.config.asset_scope, data_folder));
  scope_ = scope;
  page_origin_ = context_.config.page_scheme + "://localhost";

  // The page's local storage lives in the data folder and outlasts the run.
  const auto web_data = data_folder / "webview";
  WebKitWebsiteDataManager* data = webkit_website_data_manager_new(
      "base-data-directory", (web_data / "data").c_str(), "base-cache-directory", (web_data / "cache").c_str(),
      nullptr);
  web_context_ = webkit_web_context_new_with_website_data_manager(data);
  g_object_unref(data);

  webkit_web_context_register_uri_scheme(web_context_, context_.config.page_scheme.c_str(), on_page_request, this,
                                         nullptr);
  webkit_web_context_register_uri_scheme(web_context_, context_.config.asset_scheme.c_str(), on_asset_request, this,
                                         nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(web_context_);
  // The page scheme is marked both secure and CORS-enabled, the asset scheme only secure.
  webkit_security_manager_register_uri_scheme_as_secure(security, context_.config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, context_.config.page_scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_secure(security, context_.config.asset_scheme.c_str());

  // Automation is allowed only when asked for. Each automation session is given the main window's
  // view, or null when no window is labelled "main".
  if (options_.automation) {
    webkit_web_context_set_automation_allowed(web_context_, TRUE);
    g_signal_connect(web_context_, "automation-started",
                     G_CALLBACK(+[](WebKitWebContext*, WebKitAutomationSession* session, gpointer self) {
                       WebKitApplicationInfo* info = webkit_application_info_new();
                       webkit_application_info_set_name(info, "Corvanta");
                       webkit_automation_session_set_application_info(session, info);
                       webkit_application_info_unref(info);
                       g_signal_connect(session, "create-web-view",
                                        G_CALLBACK(+[](WebKitAutomationSession*, gpointer app) -> WebKitWebView* {
                                          for (auto& w : static_cast<GtkApp*>(app)->windows_)
                                            if (w.label == "main") return w.view;
                                          return nullptr;
                                        }),
                                        self);
                     }),
                     this);
  }

  GdkPixbuf* icon = draw_app_icon(256);
  gtk_window_set_default_icon(icon);
  g_object_unref(icon);

  // Configured windows open with no position. The first one that fails stops the rest, and its
  // error is returned.
  for (const auto& w : context_.config.windows) {
    CORV_TRY(create_window(WindowOptions{.label = w.label,
                                         .url = w.page,
                                         .title = w.title,
                                         .width = w.width,
                                         .height = w.height,
                                         .x = std::nullopt,
                                         .y = std::nullopt}));
  }
  return {};
}

void GtkApp::start(std::vector<std::string> links) {
  // setup_app and the first links are posted, so they run once the main loop runs and after every
  // window made by build() exists.
  running_ = true;
  post([this, links = std::move(links)] {
    shell::setup_app(shell_->context, *this);
    // The links go out as a broadcast, so native listeners hear them even when no page has
    // listened yet.
    if (!links.empty()) deliver(nullptr, std::string(kDeepLink), links_value(links));
  });
}

void GtkApp::open_links(std::vector<std::string> links) {
  // Opening with no links only raises the main window.
  if (links.empty()) return present_main();
  deliver(nullptr, std::string(kDeepLink), links_value(links));
}

void GtkApp::present_main() {
  for (auto& w : windows_)
    if (w.label == "main") gtk_window_present(GTK_WINDOW(w.window));
}

// ----- windows -----

std::expected<GtkApp::Window*, std::string> GtkApp::create_window(const WindowOptions& o) {
  // The label is checked before its uniqueness, so a malformed label is reported as malformed even
  // if it is taken.
  if (!valid_label(o.label))
    return std::unexpected(fmt::format("the window label \"{}\" may hold only letters, digits, -, /, : and _",
                                       text::quoted_input(o.label)));
  if (has_window(o.label)) return std::unexpected(fmt::format("a window labelled {} already exists", o.label));

  // Every handler below is given &w, so windows_ must keep each element at its address until
  // forget_window removes it.
  Window& w = windows_.emplace_back();
  w.label = o.label;
  w.app = this;
  w.content = webkit_user_content_manager_new();
  // Injected at document start in the top frame only, so the page's own scripts find the bridge
  // already in place.
  WebKitUserScript* script = webkit_user_script_new(bridge_script_.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                    WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(w.content, script);
  webkit_user_script_unref(script);
  // Returning TRUE takes over the reply; on_page_message answers it later through PendingReply.
  g_signal_connect(w.content, "script-message-with-reply-received::ipc",
                   G_CALLBACK(+[](WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply,
                                  gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->app->on_page_message(*win, value, reply);
                     return TRUE;
                   }),
                   &w);
  webkit_user_content_manager_register_script_message_handler_with_reply(w.content, "ipc", nullptr);

  w.view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", web_context_, "user-content-manager",
                                        w.content, "is-controlled-by-automation", options_.automation ? TRUE : FALSE,
                                        nullptr));
  apply_page_view_settings(w.view, options_.cpu_painting);
  // Only the page's own origin may be shown; no page opens other windows.
  g_signal_connect(w.view, "decide-policy",
                   G_CALLBACK(+[](WebKitWebView*, WebKitPolicyDecision* decision, WebKitPolicyDecisionType type,
                                  gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     if (type == WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
                       webkit_policy_decision_ignore(decision);
                       return TRUE;
                     }
                     // Other decisions, such as responses, are left to WebKit's default by
                     // returning FALSE.
                     if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) return FALSE;
                     WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
                         WEBKIT_NAVIGATION_POLICY_DECISION(decision));
                     std::string_view uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
                     if (uri.starts_with(win->app->page_origin_ + "/") || uri.starts_with("about:")) return FALSE;
                     webkit_policy_decision_ignore(decision);
                     return TRUE;
                   }),
                   &w);
  // A page that loads anew has no listeners yet.
  g_signal_connect(w.view, "load-changed", G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer data) {
                     // Listeners are dropped when a load starts, so events do not reach the new
                     // page until it listens again.
                     if (event != WEBKIT_LOAD_STARTED) return;
                     auto* win = static_cast<Window*>(data);
                     std::erase_if(win->app->page_listeners_,
                                   [&](const PageListener& l) { return l.window == win->label; });
                   }),
                   &w);

  g_signal_connect(w.view, "script-dialog",
                   G_CALLBACK(+[](WebKitWebView*, WebKitScriptDialog* dialog, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     // False lets WebKit show its own dialog.
                     return win->app->show_page_dialog(*win, dialog) ? TRUE : FALSE;
                   }),
                   &w);
  g_signal_connect(w.view, "web-process-terminated",
                   G_CALLBACK(+[](WebKitWebView*, WebKitWebProcessTerminationReason reason, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->app->on_web_process_ended(*win, reason);
                   }),
                   &w);

  w.window = gtk_application_window_new(application_);
  gtk_application_window_set_show_menubar(GTK_APPLICATION_WINDOW(w.window), FALSE);
  GtkWindow* window = GTK_WINDOW(w.window);
  gtk_window_set_title(window, o.title.c_str());
  gtk_window_set_default_size(window, static_cast<int>(o.width), static_cast<int>(o.height));
  // The window is moved only when both coordinates are given.
  if (o.x && o.y) gtk_window_move(window, static_cast<int>(*o.x), static_cast<int>(*o.y));
  gtk_window_set_keep_above(window, o.always_on_top);
  gtk_window_set_decorated(window, o.decorations);
  gtk_window_set_resizable(window, o.resizable);
  gtk_window_set_focus_on_map(window, o.focus);

  w.box = gtk_box_new(GTK_ORIENTATION_VERTICAL, 0);
  // The view is packed at the end, so a menu bar packed at the start sits above it.
  gtk_box_pack_end(GTK_BOX(w.box), GTK_WIDGET(w.view), TRUE, TRUE, 0);
  gtk_container_add(GTK_CONTAINER(w.window), w.box);

  // Each editing command becomes a window action such as "win.copy", the name the menu's standard
  // entries use. The command text rides on the action as object data.
  for (const auto& edit : kEditActions) {
    GSimpleAction* action = g_simple_action_new(edit.name, nullptr);
    g_object_set_data(G_OBJECT(action), "corv-editing-command", const_cast<char*>(edit.command));
    g_signal_connect(action, "activate", G_CALLBACK(+[](GSimpleAction* a, GVariant*, gpointer data) {
                       auto* win = static_cast<Window*>(data);
                       auto* command = static_cast<const char*>(g_object_get_data(G_OBJECT(a), "corv-editing-command"));
                       webkit_web_view_execute_editing_command(win->view, command);
                     }),
                     &w);
    g_action_map_add_action(G_ACTION_MAP(w.window), G_ACTION(action));
    g_object_unref(action);
  }

  // A page that listens to its close request decides itself when to close.
  g_signal_connect(w.window, "delete-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     GtkApp* app = win->app;
                     // FALSE lets GTK close the window: during exit, or when the page is not
                     // listening for the request. Otherwise the page is told and the window stays
                     // open.
                     if (app->exiting_ || !app->window_listens(win->label, kCloseRequested)) return FALSE;
                     app->deliver(&win->label, std::string(kCloseRequested), json::Value());
                     return TRUE;
                   }),
                   &w);
  g_signal_connect(w.window, "focus-in-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->app->deliver(&win->label, std::string(kFocus), json::Value());
                     // FALSE lets GTK go on handling the focus change after the event is
                     // delivered.
                     return FALSE;
                   }),
                   &w);
  g_signal_connect(w.window, "focus-out-event", G_CALLBACK(+[](GtkWidget*, GdkEvent*, gpointer data) -> gboolean {
                     auto* win = static_cast<Window*>(data);
                     win->app->deliver(&win->label, std::string(kBlur), json::Value());
                     return FALSE;
                   }),
                   &w);
  g_signal_connect(w.window, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     // Every way a window goes ends here, so this is where its bookkeeping is
                     // removed.
                     win->app->forget_window(win);
                   }),
                   &w);

  {
    std::lock_guard lock(labels_mutex_);
    // labels_ mirrors the window labels under its own mutex, the one has_window locks, so other
    // threads can ask about labels.
    labels_.insert(o.label);
  }
  // The menu bar is added now only when set_app_menu already ran; otherwise set_app_menu adds it
  // later.
  if (o.label == "main" && menu_model_) add_menu_bar(w);

  // A full page-scheme address is used as it stands. A path is joined to the origin, so
  // "index.html" and "/index.html" both give origin + "/index.html".
  std::string uri = o.url.starts_with(context_.config.page_scheme + ":")
                        ? o.url
                        : page_origin_ + (o.url.starts_with("/") ? o.url : "/" + o.url);
  // Kept for a reload when the web process dies before the page's address commits.
  w.start_uri = uri;
  webkit_web_view_load_uri(w.view, uri.c_str());
  gtk_widget_show_all(w.window);
  return &w;
}

void GtkApp::forget_window(Window* win) {
  // Handlers that hold win are disconnected before the element is erased, so none can fire later
  // with a dangling pointer.
  g_signal_handlers_disconnect_by_data(win->window, win);
  g_signal_handlers_disconnect_by_data(win->view, win);
  g_signal_handlers_disconnect_by_data(win->content, win);
  webkit_user_content_manager_unregister_script_message_handler(win->content, "ipc");
  g_object_unref(win->content);
  {
    std::lock_guard lock(labels_mutex_);
    labels_.erase(win->label);
  }
  std::erase_if(page_listeners_, [&](const PageListener& l) { return l.window == win->label; });
  // The element is erased last, after every use of win; win must not be touched after this.
  windows_.remove_if([&](const Window& w) { return &w == win; });
  // The last window closed asks the application to exit.
  if (windows_.empty() && !exiting_) raise_exit_request(0);
}

// The bar is packed above the view. An 800 x 600 window with a 30 pixel bar is resized to 800 x
// 630.
void GtkApp::add_menu_bar(Window& w) {
  GtkWidget* bar = gtk_menu_bar_new_from_model(menu_model_);
  gtk_box_pack_start(GTK_BOX(w.box), bar, FALSE, FALSE, 0);
  gtk_widget_show_all(bar);
  // The page keeps its inner size: the window grows by the menu bar.
  int bar_height = 0;
  gtk_widget_get_preferred_height(bar, nullptr, &bar_height);
  int width = 0, height = 0;
  gtk_window_get_size(GTK_WINDOW(w.window), &width, &height);
  gtk_window_resize(GTK_WINDOW(w.window), width, height + bar_height);
}

// ----- the web process -----

namespace {

std::string_view termination_text(WebKitWebProcessTerminationReason reason) {
  switch (reason) {
    case WEBKIT_WEB_PROCESS_CRASHED:
      return "crashed";
    case WEBKIT_WEB_PROCESS_EXCEEDED_MEMORY_LIMIT:
      return "exceeded its memory limit";
    case WEBKIT_WEB_PROCESS_TERMINATED_BY_API:
      return "was ended by the program";
  }
  // Any reason not handled above reads as "ended".
  return "ended";
}

}  // namespace

// Without this the window stays blank after the web process dies: nothing
// else loads the page again, and nothing says why.
void GtkApp::on_web_process_ended(Window& w, WebKitWebProcessTerminationReason reason) {
  auto why = termination_text(reason);
  auto logger = log::target("corvanta_window");
  // During exit a dying web process is expected, so nothing is reloaded or reported.
  if (exiting_) return;
  // The guard allows a reload while deaths are rare; past that limit the window shows the failure
  // screen instead.
  if (w.web_process_guard.may_reload(WebProcessGuard::Clock::now())) {
    logger->warn("the page's web process {} window={}; loading the page again", why, w.label);
    load_page_again(w, true);
    return;
  }
  logger->error("the page's web process {} window={} deaths={} within a minute; showing the failure screen", why,
             w.label, w.web_process_guard.recent_deaths());
  auto sentence = fmt::format("The page's process {} {} times within a minute, so it was not loaded again.", why,
                              w.web_process_guard.recent_deaths());
  show_failure(w, sentence);
  // The page that listened and said it rendered is gone: a quit does not wait
  // for its answer.
  std::erase_if(page_listeners_, [&](const PageListener& l) { return l.window == w.label; });
  // The main window's status becomes not rendered, with the same sentence the screen shows.
  report_window_status(w, false, sentence);
}

// Through the page's own command, so it follows any report of the page still
// waiting on the command thread.
void GtkApp::report_window_status(const Window& w, bool rendered, const std::string& reason) {
  if (w.label != "main") return;  // the status is the main window's
  json::Value args(json::Value::Object{{"rendered", json::Value(rendered)}, {"reason", json::Value(reason)}});
  // The callback only logs a failure; nothing waits on this answer.
  shell_->invoke(shell::Invocation{"app_window_rendered", std::move(args), false,
                                   [](shell::Reply r) {
                                     if (!r.ok)
                                       log::target("corvanta_window")->warn("window status not stored error={}", r.error);
                                   }},
                 w.label, this);
}

// A native screen, not a page: the web process is what keeps failing.
void GtkApp::show_failure(Window& w, const std::string& reason) {
  // An earlier failure screen is replaced, so at most one is packed in the box.
  if (w.failure) gtk_widget_destroy(w.failure);
  w.failure = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_widget_set_valign(w.failure, GTK_ALIGN_CENTER);
  gtk_widget_set_halign(w.failure, GTK_ALIGN_CENTER);
  GtkWidget* heading = gtk_label_new(nullptr);
  gtk_label_set_markup(GTK_LABEL(heading), "<span size=\"x-large\" weight=\"bold\">Corvanta did not open</span>");
  GtkWidget* text = gtk_label_new(reason.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(text), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(text), 60);
  GtkWidget* reload = gtk_button_new_with_label("Reload");
  gtk_widget_set_halign(reload, GTK_ALIGN_CENTER);
  g_signal_connect(reload, "clicked", G_CALLBACK(+[](GtkButton*, gpointer data) {
                     auto* win = static_cast<Window*>(data);
                     win->app->hide_failure_and_reload(*win);
                   }),
                   &w);
  gtk_box_pack_start(GTK_BOX(w.failure), heading, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(w.failure), text, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(w.failure), reload, FALSE, FALSE, 0);
  // The view is hidden, not destroyed, so the Reload button can show it again.
  gtk_widget_hide(GTK_WIDGET(w.view));
  gtk_box_pack_end(GTK_BOX(w.box), w.failure, TRUE, TRUE, 0);
  gtk_widget_show_all(w.failure);
}

void GtkApp::hide_failure_and_reload(Window& w) {
  if (w.failure) gtk_widget_destroy(w.failure);
  w.failure = nullptr;
  // After a reload by hand the count of recent deaths starts over.
  w.web_process_guard.forget();
  gtk_widget_show(GTK_WIDGET(w.view));
  load_page_again(w, false);
}

// The address the page was at, or the one it started from when the process
// died before the page committed.
void GtkApp::load_page_again(Window& w, bool marked) {
  // page_is_own is false when the view has no address, so a null address is never turned into a
  // string here.
  std::string uri = page_is_own(w) ? webkit_web_view_get_uri(w.view) : w.start_uri;
  if (marked) uri = reload_address(uri);
  webkit_web_view_load_uri(w.view, uri.c_str());
}

// ----- the page's dialogs -----

namespace {

// One page dialog on screen; the page waits until it is closed.
struct PageDialog {
  WebKitScriptDialog* dialog;
  GtkWidget* entry = nullptr;  // a prompt's text
};

}  // namespace

// The program's own dialog, titled as the program and modal to the window;
// WebKit's would be titled after the page's address.
bool GtkApp::show_page_dialog(Window& w, WebKitScriptDialog* dialog) {
  // With the option off, false hands the dialog back to WebKit.
  if (!options_.own_page_dialogs) return false;
  auto type = webkit_script_dialog_get_dialog_type(dialog);
  const char* message = webkit_script_dialog_get_message(dialog);
  std::string text = message ? message : "";
  // A blank before-unload message gets a sentence of its own, so the Stay and Leave buttons have
  // something to answer.
  if (type == WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM && text::is_blank(text))
    text = "Leave this page? Changes you made may not be saved.";
  // A plain dialog rather than a message dialog: desktops show a message
  // dialog's title nowhere, and this one says whose it is.
  GtkWidget* box = gtk_dialog_new();
  gtk_window_set_title(GTK_WINDOW(box), context_.config.product_name.c_str());
  gtk_window_set_transient_for(GTK_WINDOW(box), GTK_WINDOW(w.window));
  gtk_window_set_modal(GTK_WINDOW(box), TRUE);
  // Destroyed with its window, the dialog's destroy handler still closes the page's dialog.
  gtk_window_set_destroy_with_parent(GTK_WINDOW(box), TRUE);
  gtk_window_set_resizable(GTK_WINDOW(box), FALSE);
  switch (type) {
    case WEBKIT_SCRIPT_DIALOG_ALERT:
      gtk_dialog_add_button(GTK_DIALOG(box), "_OK", GTK_RESPONSE_OK);
      break;
    case WEBKIT_SCRIPT_DIALOG_CONFIRM:
    case WEBKIT_SCRIPT_DIALOG_PROMPT:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "_Cancel", GTK_RESPONSE_CANCEL, "_OK", GTK_RESPONSE_OK, nullptr);
      break;
    case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
      gtk_dialog_add_buttons(GTK_DIALOG(box), "_Stay", GTK_RESPONSE_CANCEL, "_Leave", GTK_RESPONSE_OK, nullptr);
      break;
  }
  // OK is the default, so Enter, including Enter in the prompt's entry, answers yes.
  gtk_dialog_set_default_response(GTK_DIALOG(box), GTK_RESPONSE_OK);
  GtkWidget* body = gtk_box_new(GTK_ORIENTATION_VERTICAL, 12);
  gtk_container_set_border_width(GTK_CONTAINER(body), 18);
  GtkWidget* label = gtk_label_new(text.c_str());
  gtk_label_set_line_wrap(GTK_LABEL(label), TRUE);
  gtk_label_set_max_width_chars(GTK_LABEL(label), 50);
  gtk_label_set_xalign(GTK_LABEL(label), 0);
  gtk_box_pack_start(GTK_BOX(body), label, FALSE, FALSE, 0);
  gtk_box_pack_start(GTK_BOX(gtk_dialog_get_content_area(GTK_DIALOG(box))), body, TRUE, TRUE, 0);

  // Holds a reference on the page's dialog until the destroy handler drops it.
  auto* shown = new PageDialog{webkit_script_dialog_ref(dialog)};
  if (type == WEBKIT_SCRIPT_DIALOG_PROMPT) {
    shown->entry = gtk_entry_new();
    const char* given = webkit_script_dialog_prompt_get_default_text(dialog);
    gtk_entry_set_text(GTK_ENTRY(shown->entry), given ? given : "");
    gtk_entry_set_activates_default(GTK_ENTRY(shown->entry), TRUE);
    gtk_box_pack_start(GTK_BOX(body), shown->entry, FALSE, FALSE, 0);
  }
  g_signal_connect(box, "response", G_CALLBACK(+[](GtkDialog* d, gint response, gpointer data) {
                     auto* page = static_cast<PageDialog*>(data);
                     // Any response other than OK, such as Cancel, Escape or closing the dialog,
                     // counts as no.
                     bool yes = response == GTK_RESPONSE_OK;
                     switch (webkit_script_dialog_get_dialog_type(page->dialog)) {
                       case WEBKIT_SCRIPT_DIALOG_ALERT: break;
                       case WEBKIT_SCRIPT_DIALOG_CONFIRM:
                       case WEBKIT_SCRIPT_DIALOG_BEFORE_UNLOAD_CONFIRM:
                         webkit_script_dialog_confirm_set_confirmed(page->dialog, yes);
                         break;
                       case WEBKIT_SCRIPT_DIALOG_PROMPT:
                         // Without a text the page's prompt answers null, as for Cancel.
                         if (yes) webkit_script_dialog_prompt_set_text(page->dialog, gtk_entry_get_text(GTK_ENTRY(page->entry)));
                         break;
                     }
                     // Destroying here runs the destroy handler, which closes the page's dialog
                     // and frees the record exactly once.
                     gtk_widget_destroy(GTK_WIDGET(d));
                   }),
                   shown);
  // Closed by an answer or with its window: the page goes on either way.
  g_signal_connect(box, "destroy", G_CALLBACK(+[](GtkWidget*, gpointer data) {
                     auto* page = static_cast<PageDialog*>(data);
                     webkit_script_dialog_close(page->dialog);
                     webkit_script_dialog_unref(page->dialog);
                     delete page;
                   }),
                   shown);
  gtk_widget_show_all(box);
  if (shown->entry) gtk_widget_grab_focus(shown->entry);
  return true;
}

bool GtkApp::has_window(std::string_view label) const {
  // Locks the label set, so any thread may ask.
  std::lock_guard lock(labels_mutex_);
  return labels_.find(label) != labels_.end();
}

std::string GtkApp::version() const { return kVersion; }

// ----- the page's calls -----

bool GtkApp::page_is_own(const Window& w) const {
  // The origin must be followed by "/", so a look-alike host does not count as the page's own.
  const char* uri = webkit_web_view_get_uri(w.view);
  return uri && std::string_view(uri).starts_with(page_origin_ + "/");
}

void GtkApp::on_page_message(Window& w, JSCValue* value, WebKitScriptMessageReply* reply) {
  JSCContext* script = jsc_value_get_context(value);
  // WebKit drops the script machine of page messages after a while without
  // calls and builds it anew on the next one. Holding its context keeps one
  // machine for the life of the process; it also keeps sanitizer builds
  // running, where that teardown reaches the program's instrumented copy of
  // a libstdc++ template and is reported as a type mismatch.
  if (!script_context_) script_context_ = JSC_CONTEXT(g_object_ref(script));
  // Shared so the reply callback can be copied onto other threads; the last copy drops the
  // references.
  auto pending = std::make_shared<PendingReply>(reply, script);
  char* raw = jsc_value_to_string(value);
  auto message = json::parse(raw ? std::string_view(raw) : std::string_view());
  g_free(raw);
  const std::string* command = message ? (*message)["cmd"].as_string() : nullptr;
  // Anything other than JSON with a string "cmd" is refused at once, without reaching the shell.
  if (!command) {
    pending->send(shell::Reply::failure("the page sent a call without a command name"));
    return;
  }
  std::string name = *command;
  const json::Value* given = message->get("args");
  // Missing or null args become an empty object, so commands always receive an object.
  json::Value args = given && !given->is_null() ? *given : json::Value(json::Value::Object{});

  // Permission depends on the window, the command and whether the page is at its own origin. A
  // refusal is answered here, and the shell never sees the call.
  if (auto allowed = context_.permissions.check(w.label, name, page_is_own(w)); !allowed) {
    pending->send(shell::Reply::failure(allowed.error()));
    return;
  }
  // Answers may come from the task threads; the page hears them on the main thread.
  shell_->invoke(shell::Invocation{std::move(name), std::move(args), false,
                                   [pending](shell::Reply r) {
                                     // Whatever thread answers, the reply is posted so that the
                                     // page hears it on the main thread.
                                     post([pending, r = std::move(r)] { pending->send(r); });
                                   }},
                 w.label, this);
}

// ----- the page's window services -----

GtkApp::Window* GtkApp::find_window(const std::string& label) {
  for (auto& w : windows_)
    if (w.label == label) return &w;
  return nullptr;
}

std::uint64_t GtkApp::listen_page(const std::string& window, const std::string& event) {
  // Ids only grow during a run, so an id that was removed is never reused.
  std::uint64_t id = next_listener_id_++;
  page_listeners_.push_back(PageListener{id, event, window});
  return id;
}

void GtkApp::unlisten_page(const std::string& window, std::uint64_t id) {
  // Both the id and the window must match, so one window cannot drop another's listener.
  std::erase_if(page_listeners_, [&](const PageListener& l) { return l.id == id && l.window == window; });
}

void GtkApp::emit_page(const std::optional<std::string>& only, const std::string& event, const json::Value& payload) {
  // With no window named, the event is a broadcast and reaches native listeners too.
  deliver(only ? &*only : nullptr, event, payload);
}

std::vector<std::string> GtkApp::window_labels() const {
  std::vector<std::string> labels;
  for (const auto& w : windows_) labels.push_back(w.label);
  return labels;
}

std::expected<void, std::string> GtkApp::show_window(const std::string& label) {
  Window* w = find_window(label);
  if (!w) return std::unexpected(std::string("window not found"));
  gtk_widget_show(w->window);
  gtk_window_present(GTK_WINDOW(w->window));
  return {};
}

// With `destroy` false the window is closed as by its close button, so a page listening for its
// close request can keep it open.
std::expected<void, std::string> GtkApp::close_window(const std::string& label, bool destroy) {
  Window* w = find_window(label);
  if (!w) return std::unexpected(std::string("window not found"));
  GtkWidget* widget = w->window;
  // After the answer: the page that asked may be the one going away.
  post([this, widget, destroy] {
    // The window may be gone by the time the task runs; it is then left alone.
    bool alive = std::any_of(windows_.begin(), windows_.end(), [&](const Window& x) { return x.window == widget; });
    if (!alive) return;
    if (destroy) gtk_widget_destroy(widget);
    else gtk_window_close(GTK_WINDOW(widget));
  });
  return {};
}

std::expected<json::Value, std::string> GtkApp::current_monitor(const std::string& label) {
  Window* w = find_window(label);
  if (!w) return std::unexpected(std::string("window not found"));
  GdkDisplay* display = gtk_widget_get_display(w->window);
  GdkWindow* gdk_window = gtk_widget_get_window(w->window);
  // A window not yet realised has no GdkWindow, so the primary monitor answers; no monitor at all
  // gives JSON null.
  GdkMonitor* monitor =
      gdk_window ? gdk_display_get_monitor_at_window(display, gdk_window) : gdk_display_get_primary_monitor(display);
  if (!monitor) return json::Value();
  GdkRectangle g;
  gdk_monitor_get_geometry(monitor, &g);
  int scale = gdk_monitor_get_scale_factor(monitor);
  const char* model = gdk_monitor_get_model(monitor);
  // Geometry is in logical pixels and is multiplied by the scale: 1920 x 1080 at scale 2 is
  // reported as 3840 x 2160.
  json::Value::Object out{
      {"name", model ? json::Value(model) : json::Value()},
      {"position",
       json::Value::Object{{"x", json::Value::from_i64(g.x * scale)}, {"y", json::Value::from_i64(g.y * scale)}}},
      {"size", json::Value::Object{{"width", json::Value::from_i64(g.width * scale)},
                                   {"height", json::Value::from_i64(g.height * scale)}}},
      {"scaleFactor", json::Value::from_i64(scale)}};
  return json::Value(std::move(out));
}

std::expected<void, std::string> GtkApp::open_window(const WindowOptions& options) {
  CORV_TRY(create_window(options));
  return {};
}

void GtkApp::restart() {
  // The flag is set before the exit request, which goes through the same exit handlers as any
  // other.
  restart_ = true;
  request_exit(0);
}

// ----- events -----

bool GtkApp::window_listens(const std::string& label, std::string_view event) const {
  return std::any_of(page_listeners_.begin(), page_listeners_.end(),
                     [&](const PageListener& l) { return l.window == label && l.event == event; });
}

// A broadcast runs native handlers first. The script is built once, and only when some window
// listens. The && guard makes a page without the bridge ignore it instead of throwing.
void GtkApp::deliver(const std::string* only_window, const std::string& event, const json::Value& payload) {
  if (!only_window) {
    if (auto it = native_listeners_.find(event); it != native_listeners_.end()) {
      auto handlers = it->second;  // a handler may add listeners
      for (auto& h : handlers) h(payload);
    }
  }
  std::string script;
  for (auto& w : windows_) {
    if (only_window && w.label != *only_window) continue;
    if (!window_listens(w.label, event)) continue;
    if (script.empty()) {
      json::Value message(json::Value::Object{{"event", json::Value(event)}, {"payload", payload}});
      script = "window.__CORVANTA_IPC__&&window.__CORVANTA_IPC__.deliver(" + json::to_compact(message) + ");";
    }
    // The script's result is not collected.
    webkit_web_view_evaluate_javascript(w.view, script.c_str(), -1, nullptr, nullptr, nullptr, nullptr, nullptr);
  }
}

bool GtkApp::emit(std::string_view event, const json::Value& payload) {
  // The payload is copied into the task, so any thread may call. True only means the event was
  // posted.
  post([this, e = std::string(event), p = payload] { deliver(nullptr, e, p); });
  return true;
}

bool GtkApp::emit_to(std::string_view label, std::string_view event, const json::Value& payload) {
  post([this, l = std::string(label), e = std::string(event), p = payload] { deliver(&l, e, p); });
  return true;
}

void GtkApp::listen(std::string_view event, std::function<void(const json::Value& payload)> handler) {
  // Native listeners are kept for the whole run; nothing here removes them.
  native_listeners_[std::string(event)].push_back(std::move(handler));
}

// ----- exit -----

void GtkApp::request_exit(int code) {
  post([this, code] { raise_exit_request(code); });
}

void GtkApp::raise_exit_request(int code) {
  // Once exit has begun, further requests are dropped. The exit handlers may prevent the exit or
  // change its code.
  if (exiting_) return;
  shell::ExitRequest request(code);
  shell::on_exit_requested(*this, request);
  if (request.prevented()) return;
  exit_now(request.code());
}

void GtkApp::exit_now(int code) {
  // exiting_ goes first, so the windows destroyed below neither raise another exit request nor
  // hand their close request to the page.
  exiting_ = true;
  exit_code_ = code;
  // exit_now runs on the main thread, so the shortcut grabs are dropped at once, before
  // end_main_calls refuses other threads.
  unregister_all_shortcuts();
  end_main_calls();
  // The widgets are copied first, because each destroy runs forget_window, which removes entries
  // from windows_.
  std::vector<GtkWidget*> open;
  for (auto& w : windows_) open.push_back(w.window);
  for (GtkWidget* widget : open) gtk_widget_destroy(widget);
  g_application_quit(G_APPLICATION(application_));
}

// ----- set-up services -----

std::expected<void, std::string> GtkApp::follow_asset_directory(std::function<std::filesystem::path()> folder) {
  scope_.follow_directory(std::move(folder));
  return {};
}

std::expected<void, std::string> GtkApp::set_app_menu(shell::AppMenu menu,
                                                      std::function<void(std::string_view id)> listener) {
  using K = shell::MenuEntry::Kind;
  GMenu* bar = g_menu_new();
  for (const auto& submenu : menu) {
    GMenu* items = g_menu_new();
    GMenu* section = g_menu_new();
    // A separator closes the current section. Empty sections are dropped, so Item, Separator,
    // Separator, Item gives two sections.
    auto close_section = [&] {
      if (g_menu_model_get_n_items(G_MENU_MODEL(section)) > 0) g_menu_append_section(items, nullptr, G_MENU_MODEL(section));
      g_object_unref(section);
      section = g_menu_new();
    };
    for (const auto& entry : submenu.entries) {
      switch (entry.kind) {
        case K::Separator: close_section(); break;
        case K::Item: {
          GMenuItem* item = g_menu_item_new(entry.label.c_str(), nullptr);
          // An item without an action shows disabled.
          if (entry.enabled && submenu.enabled)
            g_menu_item_set_action_and_target_value(item, "app.menu-item", g_variant_new_string(entry.id.c_str()));
          g_menu_append_item(section, item);
          g_object_unref(item);
          break;
        }
        // These bind to "app.quit" below and to the "win." editing actions each window registers.
        case K::Quit: g_menu_append(section, entry.label.c_str(), "app.quit"); break;
        case K::Undo: g_menu_append(section, "_Undo", "win.undo"); break;
        case K::Redo: g_menu_append(section, "_Redo", "win.redo"); break;
        case K::Cut: g_menu_append(section, "Cu_t", "win.cut"); break;
        case K::Copy: g_menu_append(section, "_Copy", "win.copy"); break;
        case K::Paste: g_menu_append(section, "_Paste", "win.paste"); break;
        case K::SelectAll: g_menu_append(section, "Select _All", "win.select-all"); break;
      }
    }
    close_section();
    g_object_unref(section);
    g_menu_append_submenu(bar, submenu.label.c_str(), G_MENU_MODEL(items));
    g_object_unref(items);
  }

  GActionMap* actions = G_ACTION_MAP(application_);
  // The two application actions are added on the first call only; later calls replace just the
  // listener and the model.
  if (!g_action_map_lookup_action(actions, "menu-item")) {
    GSimpleAction* item = g_simple_action_new("menu-item", G_VARIANT_TYPE_STRING);
    g_signal_connect(item, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant* id, gpointer self) {
                       auto* app = static_cast<GtkApp*>(self);
                       if (app->menu_listener_) app->menu_listener_(g_variant_get_string(id, nullptr));
                     }),
                     this);
    g_action_map_add_action(actions, G_ACTION(item));
    g_object_unref(item);
    GSimpleAction* quit = g_simple_action_new("quit", nullptr);
    g_signal_connect(quit, "activate", G_CALLBACK(+[](GSimpleAction*, GVariant*, gpointer self) {
                       // Quit goes through raise_exit_request, so exit handlers may still prevent
                       // it.
                       static_cast<GtkApp*>(self)->raise_exit_request(0);
                     }),
                     this);
    g_action_map_add_action(actions, G_ACTION(quit));
    g_object_unref(quit);
  }

  menu_listener_ = std::move(listener);
  if (menu_model_) g_object_unref(menu_model_);
  menu_model_ = G_MENU_MODEL(bar);
  gtk_application_set_menubar(application_, menu_model_);
  for (auto& w : windows_) {
    if (w.label != "main") continue;
    // The menu installed before is dropped.
    GList* children = gtk_container_get_children(GTK_CONTAINER(w.box));
    for (GList* c = children; c; c = c->next)
      if (GTK_IS_MENU_BAR(c->data)) gtk_widget_destroy(GTK_WIDGET(c->data));
    g_list_free(children);
    add_menu_bar(w);
  }
  return {};
}

std::expected<void, std::string> GtkApp::check_shortcut(std::string_view accelerator) const {
  auto keystring = CORV_TRY(gtk_accelerator(accelerator));
  guint key = 0;
  GdkModifierType modifiers{};
  // gtk_accelerator_parse leaves the key at 0 when it cannot read the text.
  gtk_accelerator_parse(keystring.c_str(), &key, &modifiers);
  if (key == 0) return std::unexpected(fmt::format("the shortcut \"{}\" does not parse", accelerator));
  return {};
}

std::expected<void, std::string> GtkApp::register_shortcut(std::string_view accelerator,
                                                           std::function<void()> on_press) {
  // Commands may ask from another thread; the key grab belongs to the main one.
  std::expected<void, std::string> result;
  // The lambda writes `result` on the main thread. If the call is refused, run_on_main's error is
  // returned instead.
  auto ran = run_on_main([&] {
    GdkDisplay* display = gdk_display_get_default();
    // (By type name: the X11 header's macros clash with ordinary names.)
    if (!display || std::string_view(G_OBJECT_TYPE_NAME(display)) != "GdkX11Display") {
      result = std::unexpected(std::string("system-wide shortcuts need an X11 display"));
      return;
    }
    auto checked = check_shortcut(accelerator);
    if (!checked) {
      result = checked;
      return;
    }
    // This cannot fail, since check_shortcut just converted the same text.
    auto keystring = gtk_accelerator(accelerator);
    // Duplicates are found by GTK text, so "Ctrl+Shift+R" and "Shift+CommandOrControl+R" both give
    // "<Control><Shift>r" and count as one.
    for (const auto& s : shortcuts_)
      if (s.keystring == *keystring) {
        result = std::unexpected(fmt::format("the shortcut \"{}\" is already registered", accelerator));
        return;
      }

    // Initialised once per process, on the first registration.
    static bool initialised = false;
    if (!initialised) {
      keybinder_init();
      initialised = true;
    }
    Shortcut& s = shortcuts_.emplace_back(Shortcut{*keystring, std::move(on_press)});
    auto fire = +[](const char*, void* data) {
      auto* shortcut = static_cast<Shortcut*>(data);
      if (shortcut->on_press) shortcut->on_press();
    };
    // When the grab fails, the entry just added is removed again, so shortcuts_ lists only bound
    // keys.
    if (!keybinder_bind_full(s.keystring.c_str(), fire, &s, nullptr)) {
      shortcuts_.pop_back();
      result = std::unexpected(fmt::format("the shortcut \"{}\" is taken by another program", accelerator));
    }
  });
  if (!ran) return ran;
  return result;
}

void GtkApp::unregister_all_shortcuts() {
  // Once the loop ends the grabs go with the display connection.
  (void)run_on_main([this] {
    // Each stored key is unbound, and then the list is emptied.
    for (const auto& s : shortcuts_) keybinder_unbind_all(s.keystring.c_str());
    shortcuts_.clear();
  });
}

// ----- schemes -----

void GtkApp::on_page_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const char* path = webkit_uri_scheme_request_get_path(request);
  // A request with no path is served as "/".
  std::string asset_path = shell::page_asset_path(path ? path : "/");
  const shell::AssetEntry* entry = app->context_.assets.find(asset_path);
  auto bytes = entry ? app->context_.assets.read(asset_path) : std::expected<std::string, std::string>();
  // An unknown asset and one that cannot be read both answer 404 in plain text.
  if (!entry || !bytes) {
    finish_with_bytes(request, 404, "text/plain", "Not found", nullptr);
    return;
  }
  // Copied into a string, so c_str gives terminated text for the content type.
  std::string mime(entry->mime);
  finish_with_bytes(request, 200, mime.c_str(), *bytes, &app->context_.config.content_security_policy);
}

void GtkApp::on_asset_request(WebKitURISchemeRequest* request, gpointer self) {
  auto* app = static_cast<GtkApp*>(self);
  const char* raw = webkit_uri_scheme_request_get_path(request);
  // An address whose escapes do not decode gives an empty path, which the scope then judges.
  char* decoded = raw ? g_uri_unescape_string(raw, nullptr) : nullptr;
  std::string path = decoded ? decoded : "";
  g_free(decoded);
  // "asset://localhost/%2Fhome%2F..." gives "//home/...".
  if (path.starts_with("//")) path.erase(0, 1);
  // The scope is asked before anything touches the file; a path outside it answers 403.
  if (!app->scope_.allows(path)) {
    finish_with_bytes(request, 403, "text/plain", "Forbidden", nullptr);
    return;
  }
  // When a width is asked and the file is a wider JPEG, the smaller copy answers. Otherwise the
  // whole file is served below.
  if (auto width = asked_picture_width(webkit_uri_scheme_request_get_uri(request))) {
    if (auto smaller = jpeg_at_width(path, *width)) {
      finish_with_bytes(request, 200, "image/jpeg", *smaller, nullptr);
      return;
    }
  }
  GFile* file = g_file_new_for_path(path.c_str());
  // The size query also tells a missing file; a file that cannot be queried or opened answers 404.
  GFileInfo* info = g_file_query_info(file, G_FILE_ATTRIBUTE_STANDARD_SIZE, G_FILE_QUERY_INFO_NONE, nullptr, nullptr);
  GFileInputStream* stream = info ? g_file_read(file, nullptr, nullptr) : nullptr;
  if (!stream) {
    if (info) g_object_unref(info);
    g_object_unref(file);
    finish_with_bytes(request, 404, "text/plain", "Not found", nullptr);
    return;
  }
  // The type is guessed from the name alone, with no data given, and falls back to
  // application/octet-stream.
  char* type = g_content_type_guess(path.c_str(), nullptr, 0, nullptr);
  char* mime = g_content_type_get_mime_type(type);
  finish_request(request, 200, mime ? mime : "application/octet-stream", G_INPUT_STREAM(stream),
                 g_file_info_get_size(info), nullptr);
  g_free(mime);
  g_free(type);
  g_object_unref(stream);
  g_object_unref(info);
  g_object_unref(file);
}

}  // namespace corv::platform
