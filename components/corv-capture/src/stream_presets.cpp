#include "corv/capture/stream_presets.hpp"
#include "corv/base/clock.hpp"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/capture/stream_address.hpp"

namespace corv::capture {
namespace {

std::string_view after_user_part(std::string_view authority) {
  auto at = authority.rfind('@');
  return at == std::string_view::npos ? authority : authority.substr(at + 1);
}

bool usable(std::string_view url) {
  return (url.starts_with("rtmp://") && url.size() > 7) || (url.starts_with("rtmps://") && url.size() > 8) ||
         url.starts_with("https://") || url.starts_with("http://");
}

std::string query_without_keys(std::string_view query) {
  std::string kept;
  std::size_t start = 0;
  while (start <= query.size()) {
    auto end = query.find('&', start);
    std::string_view piece = query.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    std::string_view name = piece.substr(0, piece.find('='));
    if (!piece.empty() && name != "authorization" && name != "bearer") {
      if (!kept.empty()) kept += '&';
      kept += piece;
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return kept;
}

// The results shown to the user are masked already, but a result handed in
// by the page is masked again so no key is ever written down.
std::string stored_result(std::string_view result, const std::optional<std::string>& key) {
  return std::string(text::trim(redact_stream_secrets(result, key)));
}

auto find_by_name(std::vector<StreamPreset>& presets, std::string_view name) {
  return std::find_if(presets.begin(), presets.end(),
                      [&](const StreamPreset& p) { return text::eq_ignore_ascii_case(p.name, name); });
}

auto find_by_url(std::vector<StreamPreset>& presets, std::string_view url) {
  return std::find_if(presets.begin(), presets.end(), [&](const StreamPreset& p) { return p.url == url; });
}

}  // namespace

std::filesystem::path stream_presets_path(const std::filesystem::path& data_folder) {
  return data_folder / kStreamPresetsFileName;
}

std::string normalize_stream_url(std::string_view address) {
  std::string_view url = text::trim(address);
  url = url.substr(0, url.find('#'));
  auto sep = url.find("://");
  if (sep == std::string_view::npos) return {};
  std::string_view scheme = url.substr(0, sep);
  std::string_view rest = url.substr(sep + 3);

  if (scheme == "http" || scheme == "https") {
    auto q = rest.find('?');
    std::string_view part = rest.substr(0, q);
    auto slash = part.find('/');
    std::string_view host = after_user_part(part.substr(0, slash));
    if (host.empty()) return {};
    std::string out = fmt::format("{}://{}", scheme, host);
    if (slash != std::string_view::npos) out += part.substr(slash);
    if (q != std::string_view::npos) {
      std::string kept = query_without_keys(rest.substr(q + 1));
      if (!kept.empty()) out += "?" + kept;
    }
    return out;
  }
  if (scheme != "rtmp" && scheme != "rtmps") return {};

  std::string_view part = rest.substr(0, rest.find('?'));
  auto slash = part.find('/');
  std::string_view host = after_user_part(part.substr(0, slash));
  if (host.empty()) return {};
  std::string out = fmt::format("{}://{}", scheme, host);
  if (slash == std::string_view::npos) return out;
  std::string_view path = part.substr(slash + 1);
  while (!path.empty()) {
    auto end = path.find('/');
    std::string_view piece = path.substr(0, end);
    if (!piece.empty()) return out + "/" + std::string(piece);
    if (end == std::string_view::npos) break;
    path.remove_prefix(end + 1);
  }
  return out;
}

namespace {

// The list in the file as it was read. A file that cannot be read, is empty,
// is damaged or is too large is never replaced: its error is the answer.
std::expected<std::vector<StreamPreset>, std::string> presets_in(const StateFile& file) {
  if (file.too_large) return std::unexpected(too_large_text(kStreamPresetsFileName, kStateFileLimit));
  if (!file.unreadable.empty())
    return std::unexpected(
        fmt::format("{} could not be read and was not replaced: {}", kStreamPresetsFileName, file.unreadable));
  if (!file.bytes) return std::vector<StreamPreset>{};
  const std::string& textual = *file.bytes;
  if (!text::is_valid_utf8(textual))
    return std::unexpected(
        fmt::format("{} could not be read and was not replaced: it is not UTF-8 text", kStreamPresetsFileName));
  if (text::is_blank(textual)) return std::unexpected(fmt::format("{} is empty and was not replaced", kStreamPresetsFileName));
  auto parsed = json::from_text<std::vector<StreamPreset>>(textual);
  if (!parsed)
    return std::unexpected(
        fmt::format("{} is damaged and was not replaced: {}", kStreamPresetsFileName, parsed.error().text()));
  std::vector<StreamPreset> out;
  for (auto& p : *parsed) {
    p.url = normalize_stream_url(p.url);
    p.name = std::string(text::trim(p.name));
    if (p.name.empty() || !usable(p.url)) continue;
    out.push_back(std::move(p));
  }
  return out;
}

std::string save_error(std::string_view why) {
  return fmt::format("could not save {}: {}", kStreamPresetsFileName, why);
}

// The one read-change-write of the list, under the file's lock against every
// other writer. `change` answers the caller's value and may clear `write`
// when it changed nothing; an error of it (or of the reading) is answered as
// it stands, a failed write as "could not save".
template <class T>
std::expected<T, std::string> change_presets(
    const std::filesystem::path& path,
    const std::function<std::expected<T, std::string>(std::vector<StreamPreset>&, bool& write)>& change) {
  if (path.has_parent_path()) {
    if (auto made = create_folders(path.parent_path()); !made) return std::unexpected(save_error(made.error()));
  }
  std::optional<T> answer;
  std::optional<std::string> refused;
  using Bytes = std::expected<std::optional<std::string>, std::string>;
  auto written = update_state_file(path, {}, [&](const StateFile& old) -> Bytes {
    auto presets = presets_in(old);
    if (!presets) {
      refused = presets.error();
      return std::unexpected(presets.error());
    }
    bool write = true;
    auto changed = change(*presets, write);
    if (!changed) {
      refused = changed.error();
      return std::unexpected(changed.error());
    }
    answer = std::move(*changed);
    if (!write) return std::nullopt;
    return json::to_pretty(*presets);
  });
  if (refused) return std::unexpected(*refused);
  if (!written) return std::unexpected(save_error(written.error()));
  return std::move(*answer);
}

// An id no other preset has: the time of the change, moved on while taken.
std::string new_preset_id(const std::vector<StreamPreset>& presets) {
  for (std::uint64_t ms = unix_time_ms();; ++ms) {
    auto id = std::to_string(ms);
    if (std::ranges::none_of(presets, [&](const StreamPreset& p) { return p.id == id; })) return id;
  }
}

}  // namespace

std::expected<std::vector<StreamPreset>, std::string> load_stream_presets(const std::filesystem::path& path) {
  return presets_in(load_state_file(path));
}

std::expected<void, std::string> save_stream_presets_file(const std::filesystem::path& path,
                                                          const std::vector<StreamPreset>& presets) {
  if (path.has_parent_path()) {
    if (auto made = create_folders(path.parent_path()); !made) return std::unexpected(save_error(made.error()));
  }
  if (auto written = replace_state_file(path, json::to_pretty(presets), {}); !written)
    return std::unexpected(save_error(written.error()));
  return {};
}

std::expected<std::vector<StreamPreset>, std::string> store_stream_preset(const std::filesystem::path& path,
                                                                          std::string_view name_in,
                                                                          std::string_view address) {
  std::string url = normalize_stream_url(address);
  if (!usable(url))
    return std::unexpected(std::string("Enter an rtmp://, rtmps://, or https:// address before saving a destination."));
  std::string_view name = text::trim(name_in);
  if (name.empty()) return std::unexpected(std::string("Name the destination."));
  using Presets = std::vector<StreamPreset>;
  return change_presets<Presets>(path, [&](Presets& presets, bool&) -> std::expected<Presets, std::string> {
    auto by_name = find_by_name(presets, name);
    auto by_url = find_by_url(presets, url);
    auto target = presets.end();
    if (by_url != presets.end()) {
      if (by_name != presets.end() && by_name != by_url)
        return std::unexpected(std::string("That name and address belong to two different destinations."));
      target = by_url;
    } else {
      target = by_name;
    }
    if (target == presets.end()) {
      presets.push_back({new_preset_id(presets), std::string(name), url, "", 0});
    } else {
      target->name = std::string(name);
      if (target->url != url) {
        target->last_test.clear();
        target->last_test_unix_ms = 0;
      }
      target->url = url;
    }
    return presets;
  });
}

std::expected<StreamPreset, std::string> record_stream_test_by_name(const std::filesystem::path& path,
                                                                    std::string_view name_in,
                                                                    std::string_view result,
                                                                    const std::optional<std::string>& key) {
  std::string_view name = text::trim(name_in);
  return change_presets<StreamPreset>(
      path, [&](std::vector<StreamPreset>& presets, bool&) -> std::expected<StreamPreset, std::string> {
        auto found = find_by_name(presets, name);
        if (found == presets.end()) return std::unexpected("no saved destination named " + std::string(name));
        found->last_test = stored_result(result, key);
        found->last_test_unix_ms = unix_time_ms();
        return *found;
      });
}

std::expected<std::optional<StreamPreset>, std::string> record_stream_test_by_url(const std::filesystem::path& path,
                                                                                  std::string_view address,
                                                                                  std::string_view result,
                                                                                  const std::optional<std::string>& key) {
  std::string url = normalize_stream_url(address);
  using Answer = std::optional<StreamPreset>;
  return change_presets<Answer>(
      path, [&](std::vector<StreamPreset>& presets, bool& write) -> std::expected<Answer, std::string> {
        auto found = find_by_url(presets, url);
        if (found == presets.end()) {
          write = false;
          return Answer{};
        }
        found->last_test = stored_result(result, key);
        found->last_test_unix_ms = unix_time_ms();
        return Answer{*found};
      });
}

}  // namespace corv::capture
