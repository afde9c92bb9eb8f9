#pragma once
// LiveKit ingresses (WHIP inputs into a LiveKit room) through the LiveKit
// command-line tool `lk`: create, list, status, delete and reuse, the readers
// of what the tool prints, and the last created ingress remembered in
// "livekit-ingress.json" in the data folder. The program never talks to a
// LiveKit server itself and never reads the tool's LIVEKIT_* variables; the
// stream key is answered to the page and never written down.

#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "corv/stream/whip_probe.hpp"

namespace corv::desktop {

inline constexpr std::string_view kLivekitIngressFileName = "livekit-ingress.json";
inline constexpr std::string_view kLivekitCliDocs = "https://docs.livekit.io/home/cli/cli-setup/";

struct IngressAccess {
  std::string ingress_id;  // may be empty
  std::string url;
  std::string stream_key;

  bool operator==(const IngressAccess&) const = default;
};

struct LivekitIngressRow {
  std::string ingress_id;
  std::string url;
  std::string name;
  std::string room;
  std::string state;
  std::uint64_t created_ms = 0;
  bool transcoding = true;

  bool operator==(const LivekitIngressRow&) const = default;
};

struct IngressStatus {
  std::string status;
  std::string error;
  bool transcoding = false;

  bool operator==(const IngressStatus&) const = default;
};

constexpr auto describe(std::type_identity<IngressStatus>) {
  using namespace corv::json;
  return record<IngressStatus>("IngressStatus", required("status", &IngressStatus::status),
                               required("error", &IngressStatus::error),
                               required("transcoding", &IngressStatus::transcoding));
}

// The remembered ingress as read back; also the answer of
// `livekit_ingress_saved` (empty texts and 0 when nothing is saved).
struct SavedLivekitIngress {
  std::string ingress_id;
  std::string name;
  std::uint64_t created_ms = 0;

  bool operator==(const SavedLivekitIngress&) const = default;
};

constexpr auto describe(std::type_identity<SavedLivekitIngress>) {
  using namespace corv::json;
  using S = SavedLivekitIngress;
  return record<S>("SavedIngress", required("ingress_id", &S::ingress_id), required("name", &S::name),
                   required("created_ms", &S::created_ms));
}

// The answer of create and reuse.
struct IngressCreated {
  std::string ingress_id;
  std::string url;
  std::string stream_key;
  bool saved = true;
  std::optional<std::string> save_error;

  bool operator==(const IngressCreated&) const = default;
};

constexpr auto describe(std::type_identity<IngressCreated>) {
  using namespace corv::json;
  using C = IngressCreated;
  return record<C>("IngressCreated", required("ingress_id", &C::ingress_id), required("url", &C::url),
                   required("stream_key", &C::stream_key), required("saved", &C::saved),
                   field("save_error", &C::save_error));
}

// One ingress of the listing as the page gets it: without address and room.
struct IngressListRow {
  std::string ingress_id;
  std::string name;
  std::string state;
  std::uint64_t created_ms = 0;
  bool transcoding = true;

  bool operator==(const IngressListRow&) const = default;
};

constexpr auto describe(std::type_identity<IngressListRow>) {
  using namespace corv::json;
  using R = IngressListRow;
  return record<R>("IngressListRow", required("ingress_id", &R::ingress_id), required("name", &R::name),
                   required("state", &R::state), required("created_ms", &R::created_ms),
                   required("transcoding", &R::transcoding));
}

// ---- the tool

struct LkRun {
  int exit_code = 0;
  std::string out;
  std::string err;
};

// Runs `lk` with the arguments; the error is the install sentence when the
// tool is not on PATH, else the system's text followed by ". Nothing was
// published.".
[[nodiscard]] std::expected<LkRun, std::string> run_lk(const std::vector<std::string>& args);

[[nodiscard]] std::expected<IngressAccess, std::string> create_ingress_lk(std::string_view name, std::string_view room,
                                                                          bool enable_transcoding);
[[nodiscard]] std::expected<std::vector<LivekitIngressRow>, std::string> list_ingresses_lk();
[[nodiscard]] std::expected<IngressStatus, std::string> ingress_status_lk(std::string_view id);
[[nodiscard]] std::expected<void, std::string> delete_ingress_lk(const std::filesystem::path& data_folder,
                                                                 std::string_view id);
// The saved ingress once its address answers the probe (with `probe`'s setup).
[[nodiscard]] std::expected<IngressAccess, std::string> reuse_saved_ingress(const std::filesystem::path& data_folder,
                                                                            const WhipProbeSetup& probe);

// ---- the saved ingress

[[nodiscard]] std::filesystem::path livekit_ingress_path(const std::filesystem::path& data_folder);
[[nodiscard]] std::expected<void, std::string> save_livekit_ingress(const std::filesystem::path& data_folder,
                                                                    std::string_view name, std::string_view room,
                                                                    const IngressAccess& access);
[[nodiscard]] std::optional<SavedLivekitIngress> load_saved_livekit_ingress(const std::filesystem::path& data_folder);
[[nodiscard]] std::optional<std::string> saved_ingress_url(const std::filesystem::path& data_folder);
[[nodiscard]] std::optional<std::string> saved_ingress_id(const std::filesystem::path& data_folder);
[[nodiscard]] std::expected<void, std::string> forget_saved_ingress_file(const std::filesystem::path& data_folder);

// ---- readers of the tool's output

[[nodiscard]] std::string ingress_create_request(std::string_view name, std::string_view room, bool enable_transcoding);
[[nodiscard]] std::expected<IngressAccess, std::string> parse_ingress_create_output(std::string_view text);
[[nodiscard]] std::expected<std::vector<LivekitIngressRow>, std::string> parse_ingress_list(std::string_view text);
[[nodiscard]] std::expected<IngressStatus, std::string> parse_ingress_status(std::string_view text);
[[nodiscard]] std::expected<IngressAccess, std::string> parse_ingress_access(std::string_view text);
[[nodiscard]] std::optional<LivekitIngressRow> ingress_row_from_item(const json::Value& item);
[[nodiscard]] std::string ingress_state_text(const json::Value& item);
[[nodiscard]] std::uint64_t ingress_created_ms(const json::Value& item);
[[nodiscard]] bool ingress_transcoding(const json::Value& item);
[[nodiscard]] std::optional<bool> ingress_flag_by_keys(const json::Value& item, std::string_view first,
                                                       std::string_view second);
// Unix milliseconds of a "YYYY-MM-DDTHH:MM:SS[.fff][Z|±HH:MM]" text.
[[nodiscard]] std::optional<std::uint64_t> parse_ingress_date_time(std::string_view text);

// ---- the command bodies

[[nodiscard]] std::expected<IngressCreated, std::string> create_livekit_ingress(
    const std::filesystem::path& data_folder, const std::optional<std::string>& name,
    const std::optional<std::string>& room, std::optional<bool> enable_transcoding);
[[nodiscard]] std::expected<IngressCreated, std::string> reuse_livekit_ingress(const std::filesystem::path& data_folder,
                                                                               const WhipProbeSetup& probe);
[[nodiscard]] std::expected<std::vector<IngressListRow>, std::string> list_livekit_ingresses(
    const std::filesystem::path& data_folder);
[[nodiscard]] SavedLivekitIngress livekit_ingress_saved(const std::filesystem::path& data_folder);
// Opens the LiveKit CLI's installation page with xdg-open, without waiting.
[[nodiscard]] std::expected<void, std::string> open_livekit_cli_docs();

}  // namespace corv::desktop
