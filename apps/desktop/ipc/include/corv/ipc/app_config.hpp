#pragma once
// The application's fixed configuration, turned once at start-up into the
// `AppContext` that the window shell builds the application from: identity,
// the window "main", the page and its content security policy, the asset
// scope, the settings of the deep-link and updater services, the embedded
// page files and the page's command permissions. Nothing here changes while
// the program runs.

#include <cstdint>
#include <expected>
#include <map>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/ipc/asset_scope.hpp"
#include "corv/ipc/asset_table.hpp"
#include "corv/ipc/page_permissions.hpp"

namespace corv::shell {

struct WindowConfig {
  std::string label;
  std::string page;  // the page's path in the asset table
  std::string title;
  double width = 0;  // inner size in logical pixels
  double height = 0;
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::vector<WindowConfig> windows;
  // The page's origin: "SCHEME://localhost/".
  std::string page_scheme;
  // The scheme of local files shown by the page ("asset://localhost/PATH").
  std::string asset_scheme;
  std::string content_security_policy;
  AssetScopeConfig asset_scope;
  // Service name -> the JSON object handed to that service when it starts.
  std::map<std::string, json::Value, std::less<>> service_settings;
};

struct PackageInfo {
  std::string product_name;
  std::uint32_t major = 0, minor = 0, patch = 0;
  std::string description;
  std::string package_name;
};

struct AppContext {
  AppConfig config;
  AssetTable assets;
  PackageInfo package;
  PagePermissions permissions;
};

// Builds the context around the given page files. It reads no file; an error
// is a fault of the compiled-in tables (a version or permission that does not
// parse).
[[nodiscard]] std::expected<AppContext, std::string> build_context(AssetTable assets);

// The link schemes of the "deep-link" service settings.
std::vector<std::string> deep_link_schemes(const AppConfig& config);

}  // namespace corv::shell
