#pragma once
// The desktop application on GTK 3 and WebKitGTK: windows by label, each
// showing the embedded page in a web view, the page's bridge to the
// command table (its commands, and the built-in services whose "plugin:"
// keys are checked against the window's grants), events to the page's listeners, the application
// menu, system-wide shortcuts, the asset scope, and the exit with its
// handshake. Everything here runs on the main thread, except the calls of
// AppHandle, which may come from any thread and are carried to it.

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <atomic>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "corv/ipc/app_config.hpp"
#include "corv/ipc/app_handle.hpp"
#include "corv/ipc/asset_scope.hpp"
#include "corv/ipc/dispatcher.hpp"
#include "corv/ipc/setup_app.hpp"
#include "corv/ipc/window_host.hpp"
#include "gtk/web_process.hpp"

namespace corv::shell {
struct Shell;
}

namespace corv::platform {

using shell::WindowOptions;

class GtkApp final : public shell::AppHandle, public shell::SetupHost, public shell::WindowHost {
 public:
  struct Options {
    bool automation = false;  // a WebDriver session drives the main window
    bool cpu_painting = false;  // GL is software: the page is drawn without compositing
    // The page's alert, confirm and prompt show in the program's own dialog.
    // Under automation WebKit's own stays, which WebDriver answers, unless a
    // test asks for the program's (it then answers them as a person would).
    bool own_page_dialogs = true;
  };

  GtkApp(GtkApplication* application, Options options);
  ~GtkApp() override;
  GtkApp(const GtkApp&) = delete;
  GtkApp& operator=(const GtkApp&) = delete;

  // Builds the web context around `context` (the page's scheme and the asset
  // scheme, the persistent website data under `data_folder`, automation) and
  // the windows the configuration declares. Invocations go to `shell`.
  [[nodiscard]] std::expected<void, std::string> build(shell::AppContext context, shell::Shell& shell,
                                                       const std::filesystem::path& data_folder);

  // Runs the set-up hook once the loop is ready, then hands `links` (links
  // given on this instance's own command line) to the deep-link listeners.
  void start(std::vector<std::string> links);

  // Links forwarded by another instance.
  void open_links(std::vector<std::string> links);
  void present_main();

  [[nodiscard]] int exit_code() const { return exit_code_.value_or(0); }
  [[nodiscard]] bool restart_requested() const { return restart_; }
  // Marks the loop as ending and releases every call waiting for the main
  // thread (see run_on_main); main thread only.
  void end_main_calls();

  // AppHandle
  [[nodiscard]] bool has_window(std::string_view label) const override;
  bool emit(std::string_view event, const json::Value& payload) override;
  bool emit_to(std::string_view label, std::string_view event, const json::Value& payload) override;
  void request_exit(int code) override;
  [[nodiscard]] std::string version() const override;

  // SetupHost
  [[nodiscard]] std::expected<void, std::string> follow_asset_directory(
      std::function<std::filesystem::path()> folder) override;
  [[nodiscard]] std::expected<void, std::string> set_app_menu(
      shell::AppMenu menu, std::function<void(std::string_view id)> listener) override;
  [[nodiscard]] std::expected<void, std::string> register_shortcut(std::string_view accelerator,
                                                                   std::function<void()> on_press) override;
  void unregister_all_shortcuts() override;
  std::expected<void, std::string> check_shortcut(std::string_view accelerator) const override;
  void listen(std::string_view event, std::function<void(const json::Value& payload)> handler) override;

  // WindowHost
  [[nodiscard]] const shell::AppConfig& config() const override { return context_.config; }
  std::uint64_t listen_page(const std::string& window, const std::string& event) override;
  void unlisten_page(const std::string& window, std::uint64_t id) override;
  void emit_page(const std::optional<std::string>& only, const std::string& event,
                 const json::Value& payload) override;
  [[nodiscard]] std::vector<std::string> window_labels() const override;
  [[nodiscard]] std::expected<void, std::string> show_window(const std::string& label) override;
  [[nodiscard]] std::expected<void, std::string> close_window(const std::string& label, bool destroy) override;
  [[nodiscard]] std::expected<json::Value, std::string> current_monitor(const std::string& label) override;
  [[nodiscard]] std::expected<void, std::string> open_window(const WindowOptions& options) override;
  void restart() override;

 private:
  struct Window {
    std::string label;
    GtkWidget* window = nullptr;
    GtkWidget* box = nullptr;
    WebKitWebView* view = nullptr;
    WebKitUserContentManager* content = nullptr;
    GtkApp* app = nullptr;
    std::string start_uri;
    WebProcessGuard web_process_guard;
    // Shown in place of the view when the web process keeps dying.
    GtkWidget* failure = nullptr;
  };
  struct PageListener {
    std::uint64_t id = 0;
    std::string event;
    std::string window;
  };
  struct Shortcut {
    std::string keystring;
    std::function<void()> on_press;
  };

  [[nodiscard]] std::expected<Window*, std::string> create_window(const WindowOptions& options);
  void forget_window(Window* window);
  void add_menu_bar(Window& window);
  void on_web_process_ended(Window& window, WebKitWebProcessTerminationReason reason);
  void show_failure(Window& window, const std::string& reason);
  void hide_failure_and_reload(Window& window);
  // `marked`: the page learns that its process died (see reload_address).
  void load_page_again(Window& window, bool marked);
  // Tells the window status file what the window shows now.
  void report_window_status(const Window& window, bool rendered, const std::string& reason);
  bool show_page_dialog(Window& window, WebKitScriptDialog* dialog);

  // The page's calls.
  void on_page_message(Window& window, JSCValue* value, WebKitScriptMessageReply* reply);
  Window* find_window(const std::string& label);
  bool page_is_own(const Window& window) const;

  // Events on the main thread.
  void deliver(const std::string* only_window, const std::string& event, const json::Value& payload);
  bool window_listens(const std::string& label, std::string_view event) const;

  // The exit: an exit request first goes through the run-event handler,
  // which may hold it back.
  void raise_exit_request(int code);
  void exit_now(int code);

  static void post(std::function<void()> work);
  // Runs `work` on the main thread and waits for it (at once when called
  // there). Once the loop is ending it refuses, and a call still waiting
  // then is released unrun, so no thread waits on a loop that is gone.
  [[nodiscard]] std::expected<void, std::string> run_on_main(const std::function<void()>& work);

  static void on_page_request(WebKitURISchemeRequest* request, gpointer self);
  static void on_asset_request(WebKitURISchemeRequest* request, gpointer self);

  GtkApplication* application_;
  Options options_;
  shell::AppContext context_;
  shell::AssetScope scope_;
  shell::Shell* shell_ = nullptr;
  WebKitWebContext* web_context_ = nullptr;
  JSCContext* script_context_ = nullptr;
  std::string page_origin_;  // "corvanta://localhost"
  std::string bridge_script_;  // injected into every window's page

  std::list<Window> windows_;
  mutable std::mutex labels_mutex_;
  std::set<std::string, std::less<>> labels_;

  std::vector<PageListener> page_listeners_;
  std::uint64_t next_listener_id_ = 1;
  std::map<std::string, std::vector<std::function<void(const json::Value&)>>, std::less<>> native_listeners_;

  GMenuModel* menu_model_ = nullptr;
  std::function<void(std::string_view)> menu_listener_;
  std::list<Shortcut> shortcuts_;

  struct MainCall;
  std::mutex main_calls_mutex_;
  bool loop_ending_ = false;
  std::vector<std::shared_ptr<MainCall>> main_calls_;

  std::optional<int> exit_code_;
  bool exiting_ = false;
  bool restart_ = false;
  std::atomic<bool> running_{false};
};

}  // namespace corv::platform
