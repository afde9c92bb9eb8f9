#pragma once
// What the window does about WebKit's web process: paint on the CPU where GL
// is only a software rasterizer, and load the page again when the process
// dies, unless it keeps dying. It needs no more than GTK and WebKit, so that
// the window benchmark's bare window can take the same settings.

#include <chrono>
#include <cstddef>
#include <deque>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <webkit2/webkit2.h>

namespace corv::platform {

// Whether the GL that WebKit would paint with is a software rasterizer.
// Mesa's llvmpipe races when Skia's GPU painting and the compositor share
// textures, and takes the web process down with it. Asking GL for its
// renderer would mean opening a display connection and a context before the
// window exists, so the signs that cost nothing are read instead: no render
// node this process may open (a VM, a container, a remote desktop), or Mesa
// told to use software.
struct GlFacts {
  std::vector<std::string> usable_render_nodes;  // /dev/dri/renderD* opened read-write
  std::optional<std::string> libgl_always_software;
  std::optional<std::string> gallium_driver;
};
[[nodiscard]] bool gl_is_software(const GlFacts& facts);

// The facts of this machine and environment.
[[nodiscard]] GlFacts current_gl_facts();

// Sets WEBKIT_SKIA_ENABLE_CPU_RENDERING=1 when GL is software, before WebKit
// starts any process (they inherit it); a value the user set, even an empty
// one, is kept. Answers whether it set the variable.
bool prefer_cpu_painting_on_software_gl();

// What the program sets on each web view it shows: the cache of one page that
// never navigates away and, with `cpu_painting` (the answer above), no
// compositing.
void apply_page_view_settings(WebKitWebView* view, bool cpu_painting);

// The address to load the page at after its process died: the one it was at,
// with "reloaded=1" in its query (once), by which the page knows to say so
// and to come back on the view it showed.
[[nodiscard]] std::string reload_address(std::string_view uri);

// Counts the web process's deaths: the page is loaded again after each one,
// until `limit` deaths fall within `span`; then the window shows its failure
// screen rather than loop.
class WebProcessGuard {
 public:
  using Clock = std::chrono::steady_clock;
  explicit WebProcessGuard(std::size_t limit = 3, Clock::duration span = std::chrono::seconds(60))
      : limit_(limit), span_(span) {}

  // Records a death at `now`; true when the page may be loaded again.
  [[nodiscard]] bool may_reload(Clock::time_point now);
  // The user asked for the page again: earlier deaths no longer count.
  void forget() { deaths_.clear(); }
  [[nodiscard]] std::size_t recent_deaths() const { return deaths_.size(); }

 private:
  std::size_t limit_;
  Clock::duration span_;
  std::deque<Clock::time_point> deaths_;
};

}  // namespace corv::platform
