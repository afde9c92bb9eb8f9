#include "gtk/web_process.hpp"

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string_view>

namespace corv::platform {
namespace {

std::optional<std::string> env_value(const char* name) {
  const char* value = std::getenv(name);
  if (value == nullptr) return std::nullopt;
  return std::string(value);
}

// The value without the blanks around it, in ASCII lower case.
std::string folded(std::string_view value) {
  constexpr std::string_view kBlanks = " \t\n\v\f\r";
  auto first = value.find_first_not_of(kBlanks);
  if (first == std::string_view::npos) return {};
  value = value.substr(first, value.find_last_not_of(kBlanks) - first + 1);
  std::string out(value);
  for (char& c : out)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return out;
}

}  // namespace

bool gl_is_software(const GlFacts& facts) {
  if (facts.usable_render_nodes.empty()) return true;
  if (facts.libgl_always_software) {
    // The values Mesa reads as yes.
    auto v = folded(*facts.libgl_always_software);
    if (v == "1" || v == "true" || v == "y" || v == "yes") return true;
  }
  if (facts.gallium_driver) {
    auto driver = folded(*facts.gallium_driver);
    if (driver == "llvmpipe" || driver == "softpipe" || driver == "swr") return true;
  }
  return false;
}

GlFacts current_gl_facts() {
  GlFacts facts{.usable_render_nodes = {},
                .libgl_always_software = env_value("LIBGL_ALWAYS_SOFTWARE"),
                .gallium_driver = env_value("GALLIUM_DRIVER")};
  std::error_code ec;
  for (std::filesystem::directory_iterator it("/dev/dri", ec), end; !ec && it != end; it.increment(ec)) {
    auto name = it->path().filename().string();
    if (name.starts_with("renderD") && ::access(it->path().c_str(), R_OK | W_OK) == 0)
      facts.usable_render_nodes.push_back(it->path().string());
  }
  return facts;
}

bool prefer_cpu_painting_on_software_gl() {
  if (std::getenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING") != nullptr) return false;
  if (!gl_is_software(current_gl_facts())) return false;
  return ::setenv("WEBKIT_SKIA_ENABLE_CPU_RENDERING", "1", 0) == 0;
}

void apply_page_view_settings(WebKitWebView* view, bool cpu_painting) {
  // One page that never navigates away: no back-forward pages to keep, and
  // no memory cache beyond what the page shows.
  webkit_web_context_set_cache_model(webkit_web_view_get_context(view), WEBKIT_CACHE_MODEL_DOCUMENT_VIEWER);
  // Compositing on software GL keeps layer buffers and GL surfaces in both
  // processes, only for llvmpipe to put them together on the CPU anyway:
  // the page is drawn straight into the window instead.
  if (cpu_painting)
    webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view),
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
}

std::string reload_address(std::string_view uri) {
  constexpr std::string_view kMark = "reloaded=1";
  auto fragment = uri.find('#');
  std::string_view address = uri.substr(0, fragment);
  std::string_view rest = fragment == std::string_view::npos ? std::string_view() : uri.substr(fragment);
  auto question = address.find('?');
  if (question != std::string_view::npos) {
    // Already marked by a death the page did not live to read.
    std::string_view query = address.substr(question + 1);
    for (std::size_t at = 0; at <= query.size();) {
      auto end = query.find('&', at);
      if (end == std::string_view::npos) end = query.size();
      if (query.substr(at, end - at) == kMark) return std::string(uri);
      at = end + 1;
    }
  }
  std::string out(address);
  if (question == std::string_view::npos) out += '?';
  else if (!out.ends_with('?') && !out.ends_with('&')) out += '&';
  out += kMark;
  out += rest;
  return out;
}

bool WebProcessGuard::may_reload(Clock::time_point now) {
  while (!deaths_.empty() && now - deaths_.front() >= span_) deaths_.pop_front();
  deaths_.push_back(now);
  return deaths_.size() < limit_;
}

}  // namespace corv::platform
