#pragma once
// The script every window injects into its page before the page's own
// scripts run (window.__CORVANTA_IPC__, the page's way to call commands and
// hear events) is written in JS beside the page and packed with it; the
// program reads it from the asset table once at start-up.

#include <string_view>

namespace corv::platform {

inline constexpr std::string_view kPageBridgeAsset = "/bridge/page-bridge.js";

}  // namespace corv::platform
