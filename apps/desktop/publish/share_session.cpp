/*
 * Keeps one share-service session in a JSON file in the data folder: the base URL, the desktop
 * token, and the session token exchanged for it. save_share_session replaces the file whole.
 * load_session reads it back loosely, and only when the stored base equals the requested one after
 * trim_base_url on both sides. cached_share_token reuses the session token only for the same
 * desktop token. stored_share_tokens hands back both tokens when neither is empty.
 * complete_desktop_sign_in exchanges the desktop token through the share client only when no
 * matching session is cached.
 */
#include "corv/publish/share_session.hpp"

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/share/share_client.hpp"

namespace corv::desktop {
namespace {

// The written form of the session. Reads go through LooseSession instead, so a partly valid file
// still yields what it can.
struct ShareSession {
  std::string base;
  std::string desktop_token;
  std::string token;
};
constexpr auto describe(std::type_identity<ShareSession>) {
  using namespace corv::json;
  using S = ShareSession;
  return record<S>("ShareSession", field("base", &S::base), field("desktop_token", &S::desktop_token),
                   field("token", &S::token));
}

// The stored session as loosely as it may be written: any object, a key
// used only when it holds a text.
struct LooseSession {
  std::optional<std::string> desktop_token;
  std::optional<std::string> token;
};

std::optional<LooseSession> load_session(const std::filesystem::path& data_folder, std::string_view base) {
  auto bytes = read_state_file(share_session_path(data_folder));
  // Either layer being empty means there is no session to read.
  if (!bytes || !*bytes) return std::nullopt;
  auto parsed = json::parse(**bytes);
  if (!parsed || !parsed->as_object()) return std::nullopt;
  const std::string* stored_base = (*parsed)["base"].as_string();
  if (!stored_base || share::trim_base_url(*stored_base) != share::trim_base_url(base)) return std::nullopt;
  LooseSession out;
  if (const std::string* d = (*parsed)["desktop_token"].as_string()) out.desktop_token = *d;
  if (const std::string* t = (*parsed)["token"].as_string()) out.token = *t;
  return out;
}

}  // namespace

// Blank-only text counts as absent, so " \t" is treated the same as a missing argument.
std::optional<std::string> trim_optional_text(const std::optional<std::string>& value) {
  if (!value) return std::nullopt;
  auto trimmed = text::trim(*value);
  if (trimmed.empty()) return std::nullopt;
  return std::string(trimmed);
}

std::filesystem::path share_session_path(const std::filesystem::path& data_folder) {
  return data_folder / kShareSessionFileName;
}

std::expected<void, std::string> save_share_session(const std::filesystem::path& data_folder, std::string_view base,
                                                    std::string_view desktop_token, std::string_view token) {
  auto failed = [](const std::string& cause) {
    // Every failure names the session file, so the message says what could not be saved.
    return std::unexpected(fmt::format("{} could not be written: {}", kShareSessionFileName, cause));
  };
  // Creates the data folder first, so the first save also works in a fresh folder.
  if (auto made = create_folders(data_folder); !made) return failed(made.error());
  ShareSession session{share::trim_base_url(base), std::string(desktop_token), std::string(token)};
  // It holds the tokens: readable by the owner only, its damaged copy too.
  StateFileRules rules{.readable = reads_as_json_object, .mode = 0600};
  if (auto written = replace_state_file(share_session_path(data_folder), json::to_compact(session), rules); !written)
    return failed(written.error());
  return {};
}

// Returns the session token only for this base and this exact desktop token. An empty stored token
// counts as none.
std::optional<std::string> cached_share_token(const std::filesystem::path& data_folder, std::string_view base,
                                              std::string_view desktop_token) {
  auto session = load_session(data_folder, base);
  if (!session || session->desktop_token != desktop_token || !session->token || session->token->empty())
    return std::nullopt;
  return session->token;
}

// Accepts whatever desktop token is stored, so a caller that gave none can reuse both tokens for
// this base.
std::optional<StoredShareTokens> stored_share_tokens(const std::filesystem::path& data_folder, std::string_view base) {
  auto session = load_session(data_folder, base);
  if (!session || !session->desktop_token || session->desktop_token->empty() || !session->token ||
      session->token->empty())
    return std::nullopt;
  return StoredShareTokens{*session->desktop_token, *session->token};
}

// Sends nothing when a matching session is cached. A failed exchange returns the service's error
// text before any write, so the existing file stays as it was.
std::expected<void, std::string> complete_desktop_sign_in(const http::Sender& send,
                                                          const std::filesystem::path& data_folder,
                                                          std::string_view base, std::string_view desktop_token) {
  if (cached_share_token(data_folder, base, desktop_token)) return {};
  // save_share_session trims the base itself, so the untrimmed base can be passed to it below.
  auto token = share::exchange_desktop_token(send, share::trim_base_url(base), desktop_token);
  if (!token) return std::unexpected(token.error().text());
  return save_share_session(data_folder, base, desktop_token, *token);
}

}  // namespace corv::desktop
