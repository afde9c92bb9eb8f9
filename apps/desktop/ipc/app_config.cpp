/*
 * Builds the shell's application context: one main window, the page and asset schemes, the content
 * security policy, the asset scope and per-service settings in an AppConfig, plus a PackageInfo
 * parsed from the version string and the page permissions. build_context returns the first error
 * CORV_TRY meets, either a version that is not three dot-separated unsigned numbers or a failed
 * PagePermissions::build. deep_link_schemes reads back the scheme list that deep_link_settings
 * stores under "deep-link".
 */
#include "corv/ipc/app_config.hpp"

#include <charconv>

#include <fmt/format.h>

#include "corv/updates/updater_service.hpp"
#include "corv/version.hpp"
#include "corv/base/try.hpp"

namespace corv::shell {
namespace {

// Scripts and styles come only from the page's own origin, pictures also from
// asset addresses and data addresses, media from the loopback media server;
// nothing else is fetched, and no inline script runs.
constexpr std::string_view kContentSecurityPolicy =
    "default-src 'self'; script-src 'self'; style-src 'self'; img-src 'self' asset: data: blob:; "
    "media-src 'self' asset: http://127.0.0.1:*; font-src 'self'; connect-src 'self'; object-src 'none'; "
    "base-uri 'none'; form-action 'none'; frame-ancestors 'none'";

// from_chars must use up the whole text. An empty part, a sign, a value above the uint32 range and
// trailing characters all fail: for "2x" it stops before "x". The error names the whole version,
// not just the part.
[[nodiscard]] std::expected<std::uint32_t, std::string> parse_part(std::string_view text, std::string_view whole) {
  std::uint32_t value = 0;
  auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (text.empty() || ec != std::errc() || end != text.data() + text.size())
    return std::unexpected(fmt::format("the version {} does not parse", whole));
  return value;
}

[[nodiscard]] std::expected<PackageInfo, std::string> package_info(std::string_view version) {
  PackageInfo info{.product_name = "Corvanta",
                   .description = "Desktop video studio: record, edit, stream and publish takes",
                   .package_name = "corvanta-desktop-shell"};
  auto first = version.find('.');
  auto second = first == std::string_view::npos ? first : version.find('.', first + 1);
  if (second == std::string_view::npos) return std::unexpected(fmt::format("the version {} does not parse", version));
  info.major = CORV_TRY(parse_part(version.substr(0, first), version));
  info.minor = CORV_TRY(parse_part(version.substr(first + 1, second - first - 1), version));
  info.patch = CORV_TRY(parse_part(version.substr(second + 1), version));
  return info;
}

json::Value deep_link_settings() {
  return json::Value::Object{
      {"desktop", json::Value::Object{{"schemes", json::Value::Array{json::Value("brightquarry")}}}}};
}

// The feed addresses and the public half of the signing key in force.
json::Value updater_settings() {
  // Copies the feed addresses and public key from the updater's settings; the Windows installer
  // mode is fixed to passive.
  const auto& settings = update_settings();
  json::Value::Array endpoints;
  for (const auto& e : settings.endpoints) endpoints.emplace_back(e);
  return json::Value::Object{{"endpoints", json::Value(std::move(endpoints))},
                             {"pubkey", json::Value(settings.public_key)},
                             {"windows", json::Value::Object{{"installMode", json::Value("passive")}}}};
}

}  // namespace

std::expected<AppContext, std::string> build_context(AssetTable assets) {
  AppConfig config;
  config.product_name = "Corvanta";
  config.version = kVersion;
  config.identifier = "com.corvanta.desktop";
  config.windows.push_back(
      WindowConfig{.label = "main", .page = "/index.html", .title = "Corvanta", .width = 1280, .height = 820});
  config.page_scheme = "corvanta";
  config.asset_scheme = "asset";
  config.content_security_policy = std::string(kContentSecurityPolicy);
  // The library folder joins at set-up; the settings, credential and session
  // files stay out even when the library folder is the data folder.
  config.asset_scope = AssetScopeConfig{
      .allow = {"$DATA/preview-snapshot.jpg"},
      .deny = {"$DATA/settings.json", "$DATA/publish-credentials.json", "$DATA/share-session.json"}};
  config.service_settings.emplace("deep-link", deep_link_settings());
  config.service_settings.emplace("updater", updater_settings());

  // The version is parsed only after the config is filled; on failure the config is dropped along
  // with the error.
  auto package = CORV_TRY(package_info(config.version));
  auto permissions = CORV_TRY(PagePermissions::build());
  return AppContext{std::move(config), assets, std::move(package), std::move(permissions)};
}

// Returns an empty list when the deep-link entry is missing or its schemes value is not an array.
// Entries that are not strings are skipped.
std::vector<std::string> deep_link_schemes(const AppConfig& config) {
  std::vector<std::string> out;
  auto it = config.service_settings.find("deep-link");
  if (it == config.service_settings.end()) return out;
  const json::Value* schemes = it->second["desktop"].get("schemes");
  if (!schemes || !schemes->as_array()) return out;
  for (const auto& s : *schemes->as_array())
    if (const auto* text = s.as_string()) out.push_back(*text);
  return out;
}

}  // namespace corv::shell
