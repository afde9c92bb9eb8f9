#pragma once
// What the page's window services need of the application shell they run in:
// the windows by label, the page's event listeners and the process restart.
// The desktop window provides one; the headless harness has no windows and
// none.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <type_traits>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/ipc/app_config.hpp"

namespace corv::shell {

// A window the page asks for ("plugin:webview|create_webview_window"); keys
// the page leaves out take the values below.
struct WindowOptions {
  std::string label;
  std::string url = "/";  // a page address ("/?prompter=1") or a full address of the page's scheme
  std::string title;
  double width = 800;
  double height = 600;
  std::optional<double> x, y;
  bool always_on_top = false;
  bool decorations = true;
  bool focus = true;
  bool resizable = true;
};

constexpr auto describe(std::type_identity<WindowOptions>) {
  using namespace corv::json;
  using W = WindowOptions;
  return record<W>("WindowOptions", required("label", &W::label), field("url", &W::url), field("title", &W::title),
                   field("width", &W::width), field("height", &W::height), field("x", &W::x), field("y", &W::y),
                   field("alwaysOnTop", &W::always_on_top), field("decorations", &W::decorations),
                   field("focus", &W::focus), field("resizable", &W::resizable));
}

class WindowHost {
 public:
  virtual ~WindowHost() = default;

  [[nodiscard]] virtual const AppConfig& config() const = 0;

  // The page of window `window` listens to `event`; the answer names the
  // listener for unlisten_page.
  virtual std::uint64_t listen_page(const std::string& window, const std::string& event) = 0;
  virtual void unlisten_page(const std::string& window, std::uint64_t id) = 0;
  // Delivers an event to the listeners of every window, or of window `only`.
  virtual void emit_page(const std::optional<std::string>& only, const std::string& event,
                         const json::Value& payload) = 0;

  [[nodiscard]] virtual std::vector<std::string> window_labels() const = 0;
  // Each answers "window not found" for a label no open window has.
  [[nodiscard]] virtual std::expected<void, std::string> show_window(const std::string& label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> close_window(const std::string& label, bool destroy) = 0;
  // The monitor showing the window ({name, position, size, scaleFactor}), or null.
  [[nodiscard]] virtual std::expected<json::Value, std::string> current_monitor(const std::string& label) = 0;
  [[nodiscard]] virtual std::expected<void, std::string> open_window(const WindowOptions& options) = 0;

  // Ends the process so that it starts again.
  virtual void restart() = 0;
};

}  // namespace corv::shell
