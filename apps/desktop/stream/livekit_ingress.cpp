/*
 * Drives the LiveKit command-line tool lk to create, list, inspect, reuse and delete WHIP
 * ingresses, and keeps the last created ingress in a small JSON state file under the data folder.
 * Every command goes through start_lk with a 120-second limit, and run_or_fail turns a nonzero
 * exit into a message ending in the "Nothing was published." suffix. Create output is read from
 * the tool's text lines; other output is JSON that may be an object with items, a bare array or
 * one object, with field names tried in several spellings. The saved file supplies the id, URL and
 * creation time that reuse, list and delete consult.
 */
#include "corv/stream/livekit_ingress.hpp"
#include "corv/base/state_file.hpp"
#include "corv/base/clock.hpp"

#include <cerrno>
#include <charconv>
#include <chrono>
#include <limits>

#include <fmt/format.h>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/base/text.hpp"
#include "corv/base/try.hpp"
#include "corv/stream/whip_probe.hpp"

namespace corv::desktop {
namespace {

using json::Value;
using namespace std::chrono_literals;

// Appended to most failure messages so the user knows no stream was started.
constexpr std::string_view kNothing = ". Nothing was published.";
// Used only when lk could not be found at all, that is when the start failed with ENOENT.
constexpr std::string_view kInstall =
    "Install the LiveKit CLI (lk) and set LIVEKIT_URL, LIVEKIT_API_KEY, and LIVEKIT_API_SECRET. Nothing was published.";
// Fallback ingress name and room when the caller gives none or a blank one.
constexpr std::string_view kDefaultName = "corvanta";
// The tool talks to a server; a run that never ends must not hold a worker
// for ever.
constexpr auto kLkLimit = 120s;

// Prefers the trimmed stderr and falls back to the trimmed stdout when stderr is blank.
std::string detail_of(const LkRun& run) {
  std::string_view err = text::trim(run.err);
  return std::string(err.empty() ? text::trim(run.out) : err);
}

// An argument that starts with "-" would read as one of the tool's options.
std::expected<void, std::string> check_id_argument(std::string_view id) {
  if (id.starts_with('-'))
    return std::unexpected(fmt::format("An ingress id cannot start with \"-\" ({}){}", text::quoted_input(id), kNothing));
  return {};
}

// Start failures pass through with run_lk's message; a nonzero exit becomes "lk ingress <what>
// failed: <detail>. Nothing was published."
std::expected<LkRun, std::string> run_or_fail(const std::vector<std::string>& args, std::string_view what) {
  auto run = CORV_TRY(run_lk(args));
  if (run.exit_code != 0) return std::unexpected(fmt::format("lk ingress {} failed: {}{}", what, detail_of(run), kNothing));
  return run;
}

// Null when the key is absent or its value is not a string.
const std::string* text_at(const Value& item, std::string_view key) {
  const Value* v = item.get(key);
  return v ? v->as_string() : nullptr;
}

// The first of the keys whose value is a text that is not blank, trimmed.
std::optional<std::string> first_text(const Value& item, std::initializer_list<std::string_view> keys) {
  for (auto key : keys) {
    const std::string* s = text_at(item, key);
    if (s && !text::is_blank(*s)) return std::string(text::trim(*s));
  }
  return std::nullopt;
}

std::expected<Value, std::string> parse_output(std::string_view text) {
  auto doc = json::parse(text);
  // The parser's error text gets the kNothing suffix.
  if (!doc) return std::unexpected(doc.error().text() + std::string(kNothing));
  return std::move(*doc);
}

// The one item a status or reuse looks at: none for an empty array.
std::optional<Value> single_item(const Value& doc) {
  // Order of shapes: an object whose "items" is an array gives its first element, a bare array
  // gives its first element, and anything else is taken as the item itself; further elements are
  // ignored.
  if (const Value* items = doc.get("items"); items && items->as_array()) {
    if (items->as_array()->empty()) return std::nullopt;
    return items->as_array()->front();
  }
  if (doc.as_array()) {
    if (doc.as_array()->empty()) return std::nullopt;
    return doc.as_array()->front();
  }
  return doc;
}

// Values from 1 to 999,999,999,999 are multiplied by 1000 so that seconds become milliseconds,
// e.g. 1700000000 gives 1700000000000; 0 and larger values are kept as milliseconds.
std::uint64_t normalized_time(std::uint64_t n) {
  if (n >= 1 && n <= 999'999'999'999ULL) return n * 1000;
  return n;
}

// Two characters: two digits, or a sign and one digit.
std::optional<int> two_chars(std::string_view s) {
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  // Reads s[0] and s[1] without a size check, so callers must pass exactly two characters; "07"
  // gives 7, "-5" gives -5 and "5a" gives nullopt.
  if (digit(s[0]) && digit(s[1])) return (s[0] - '0') * 10 + (s[1] - '0');
  if ((s[0] == '+' || s[0] == '-') && digit(s[1])) return s[0] == '-' ? -(s[1] - '0') : (s[1] - '0');
  return std::nullopt;
}

// not_found is set only when the process could not start and the cause matches the ENOENT text;
// the caller then shows the install hint.
struct LkStartFailure {
  bool not_found = false;
  std::string cause;  // the system's text
};

std::expected<LkRun, LkStartFailure> start_lk(const std::vector<std::string>& args) {
  auto run = process::run({.program = "lk", .args = args, .timeout = kLkLimit});
  if (!run) {
    std::string cause = process::start_cause(run.error(), "lk");
    bool not_found = run.error().kind == ErrorKind::NotStarted && cause == os_error_text(ENOENT);
    return std::unexpected(LkStartFailure{not_found, std::move(cause)});
  }
  // Output is decoded lossily, so invalid UTF-8 from the tool never fails the run.
  LkRun out{run->exit_code, text::lossy_utf8(run->out), text::lossy_utf8(run->err)};
  // A timed-out run gets exit code -1 so callers treat it as failed, and its stderr is replaced so
  // detail_of reports "lk did not finish within 120 seconds".
  if (run->timed_out) {
    out.exit_code = -1;
    out.err = fmt::format("lk did not finish within {} seconds", kLkLimit.count());
  }
  return out;
}

// Counts days from 1970-01-01 for a Gregorian date, in 400-year eras of 146097 days with each year
// starting in March so the leap day comes last. For 1970-01-01, y becomes 1969, era 4, yoe 369,
// doy 306 and doe 135080, and 4*146097 + 135080 - 719468 = 0.
std::int64_t days_from_civil(std::int64_t y, int m, int d) {
  y -= m <= 2 ? 1 : 0;
  // Floors the division for negative years, so each era starts on a multiple of 400.
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = y - era * 400;
  const std::int64_t doy = (153 * (m + (m > 2 ? -3 : 9)) + 2) / 5 + d - 1;
  const std::int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

}  // namespace

// A missing tool becomes the install hint; any other start failure gets its cause plus the
// kNothing suffix.
std::expected<LkRun, std::string> run_lk(const std::vector<std::string>& args) {
  auto run = start_lk(args);
  if (!run) return std::unexpected(run.error().not_found ? std::string(kInstall) : run.error().cause + std::string(kNothing));
  return std::move(*run);
}

// Blank name or room after trimming becomes the default; the name also fills the participant
// identity and name, and the input type is always WHIP. The compact JSON is passed to lk as one
// argument.
std::string ingress_create_request(std::string_view name_in, std::string_view room_in, bool enable_transcoding) {
  std::string_view name = text::trim(name_in);
  std::string_view room = text::trim(room_in);
  if (name.empty()) name = kDefaultName;
  if (room.empty()) room = kDefaultName;
  Value::Object request{{"enable_transcoding", Value(enable_transcoding)},
                        {"input_type", Value("WHIP_INPUT")},
                        {"name", Value(name)},
                        {"participant_identity", Value(name)},
                        {"participant_name", Value(name)},
                        {"room_name", Value(room)}};
  return json::to_compact(Value(std::move(request)));
}

std::expected<IngressAccess, std::string> create_ingress_lk(std::string_view name, std::string_view room,
                                                            bool enable_transcoding) {
  // Calls start_lk directly, so a start failure other than a missing tool returns the bare cause
  // with no suffix.
  auto run = start_lk({"ingress", "create", ingress_create_request(name, room, enable_transcoding)});
  if (!run) return std::unexpected(run.error().not_found ? std::string(kInstall) : run.error().cause);
  const LkRun& result = *run;
  if (result.exit_code != 0)
    return std::unexpected(fmt::format("lk ingress create failed: {}{}", detail_of(result), kNothing));
  auto access = parse_ingress_create_output(result.out);
  if (!access) return std::unexpected(access.error() + std::string(kNothing));
  return access;
}

std::expected<IngressAccess, std::string> parse_ingress_create_output(std::string_view text_in) {
  std::string id;
  std::string url;
  std::string key;
  std::size_t start = 0;
  // Uses <= so empty input is still read as one empty line; the npos check below ends the loop.
  while (start <= text_in.size()) {
    auto end = text_in.find('\n', start);
    std::string_view line =
        text::trim(text_in.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start));
    if (line.starts_with("IngressID:")) {
      auto words = text::split_whitespace(line.substr(10));
      id = words.empty() ? std::string() : std::string(words.front());
    } else if (line.starts_with("URL:")) {
      std::string_view rest = line.substr(4);
      auto marker = rest.find("Stream Key:");
      // When there is no marker, substr with npos keeps the whole rest as the URL and the key
      // stays as it was.
      url = text::trim(rest.substr(0, marker));
      if (marker != std::string_view::npos) {
        std::string_view after = rest.substr(marker + 11);
        key = text::trim(after.substr(0, after.find("Stream Key:")));
      }
    }
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  if (url.empty() || key.empty()) return std::unexpected(std::string("lk ingress create did not return a URL and stream key"));
  return IngressAccess{id, url, key};
}

std::expected<std::vector<LivekitIngressRow>, std::string> list_ingresses_lk() {
  auto run = CORV_TRY(run_or_fail({"ingress", "list", "--json"}, "list"));
  return parse_ingress_list(run.out);
}

std::expected<std::vector<LivekitIngressRow>, std::string> parse_ingress_list(std::string_view text_in) {
  Value doc = CORV_TRY(parse_output(text_in));
  Value::Array items;
  // Accepts the same three shapes as single_item but keeps every item; items without an id are
  // dropped below.
  if (const Value* listed = doc.get("items"); listed && listed->as_array()) items = *listed->as_array();
  else if (doc.as_array()) items = *doc.as_array();
  else items.push_back(doc);
  std::vector<LivekitIngressRow> rows;
  for (const auto& item : items)
    if (auto row = ingress_row_from_item(item)) rows.push_back(std::move(*row));
  return rows;
}

std::optional<LivekitIngressRow> ingress_row_from_item(const Value& item) {
  // An id under one of three spellings is required; every other field defaults to empty text.
  auto id = first_text(item, {"ingress_id", "ingressId", "IngressID"});
  if (!id) return std::nullopt;
  return LivekitIngressRow{*id,
                           first_text(item, {"url", "URL"}).value_or(""),
                           first_text(item, {"name"}).value_or(""),
                           first_text(item, {"room_name", "roomName", "room"}).value_or(""),
                           ingress_state_text(item),
                           ingress_created_ms(item),
                           ingress_transcoding(item)};
}

std::string ingress_state_text(const Value& item) {
  constexpr std::string_view kInactive = "ENDPOINT_INACTIVE";
  const Value* state = item.get("state");
  // A string state is trimmed, and a blank one becomes ENDPOINT_INACTIVE. Otherwise status or
  // Status is read from the state value when one exists, else from the item, with
  // ENDPOINT_INACTIVE when neither is found.
  if (state && state->as_string()) {
    std::string_view s = text::trim(*state->as_string());
    return std::string(s.empty() ? kInactive : s);
  }
  const Value& holder = state ? *state : item;
  return first_text(holder, {"status", "Status"}).value_or(std::string(kInactive));
}

std::uint64_t ingress_created_ms(const Value& item) {
  // Keys are tried in this order and the first usable one wins; positive integers are normalized,
  // and other numbers are skipped.
  for (std::string_view key : {"created_at", "createdAt", "creation_time", "created_ms"}) {
    const Value* v = item.get(key);
    if (!v) continue;
    if (const json::Number* n = v->as_number()) {
      if (n->kind == json::Number::Kind::PosInt) return normalized_time(n->u);
      continue;
    }
    const std::string* s = v->as_string();
    if (!s) continue;
    std::string_view t = text::trim(*s);
    // A lone sign would parse as an empty digit run, so it is skipped.
    if (t.empty() || t == "+" || t == "-") continue;
    // Only a leading '+' is stripped; a '-' stays, from_chars into an unsigned value then fails,
    // and the text falls through to the date-time parse.
    std::string_view digits = t.starts_with('+') ? t.substr(1) : t;
    std::uint64_t value = 0;
    auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    if (!digits.empty() && ec == std::errc() && end == digits.data() + digits.size()) return normalized_time(value);
    if (text::char_count(t) < 19) continue;
    if (auto ms = parse_ingress_date_time(t)) return *ms;
  }
  return 0;
}

// Accepts YYYY-MM-DDTHH:MM:SS, an optional fraction, then nothing, Z or ±HH:MM, and returns
// milliseconds since 1970 in UTC. "1970-01-02T00:00:01.5Z" gives 1 day and 86401 s, and the
// fraction "5" padded to "500" gives 86401500.
std::optional<std::uint64_t> parse_ingress_date_time(std::string_view t) {
  if (t.size() < 19) return std::nullopt;
  if (t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':') return std::nullopt;
  auto digit = [](char c) { return c >= '0' && c <= '9'; };
  std::int64_t year = 0;
  // The year is either four digits or a sign with three digits, e.g. "-001" gives -1.
  if (digit(t[0])) {
    for (int i = 0; i < 4; ++i) {
      if (!digit(t[i])) return std::nullopt;
      year = year * 10 + (t[i] - '0');
    }
  } else if (t[0] == '+' || t[0] == '-') {
    for (int i = 1; i < 4; ++i) {
      if (!digit(t[i])) return std::nullopt;
      year = year * 10 + (t[i] - '0');
    }
    if (t[0] == '-') year = -year;
  } else {
    return std::nullopt;
  }
  auto month = two_chars(t.substr(5, 2));
  auto day = two_chars(t.substr(8, 2));
  auto hour = two_chars(t.substr(11, 2));
  auto minute = two_chars(t.substr(14, 2));
  auto second = two_chars(t.substr(17, 2));
  if (!month || !day || !hour || !minute || !second) return std::nullopt;
  // Seconds may reach 60 so a leap second is accepted.
  if (*month < 1 || *month > 12 || *day < 1 || *day > 31 || *hour < 0 || *hour > 23 || *minute < 0 || *minute > 59 ||
      *second < 0 || *second > 60)
    return std::nullopt;

  std::string_view rest = t.substr(19);
  std::uint64_t millis = 0;
  // Any number of fraction digits is allowed; they are padded or cut to three, so ".5" gives 500
  // ms and ".123456" gives 123. A dot with no digits is refused.
  if (rest.starts_with('.')) {
    std::size_t n = 1;
    while (n < rest.size() && digit(rest[n])) ++n;
    if (n == 1) return std::nullopt;
    std::string frac(rest.substr(1, n - 1));
    frac.resize(std::max<std::size_t>(frac.size(), 3), '0');
    millis = static_cast<std::uint64_t>(std::stoi(frac.substr(0, 3)));
    rest.remove_prefix(n);
  }
  std::int64_t offset = 0;
  // The offset is subtracted to reach UTC, so "+02:00" removes 7200 seconds.
  if (rest.empty() || rest == "Z" || rest == "z") {
    offset = 0;
  } else if (rest.size() == 6 && (rest[0] == '+' || rest[0] == '-') && rest[3] == ':') {
    auto oh = two_chars(rest.substr(1, 2));
    auto om = two_chars(rest.substr(4, 2));
    if (!oh || !om) return std::nullopt;
    offset = std::int64_t{*oh} * 3600 + std::int64_t{*om} * 60;
    if (rest[0] == '-') offset = -offset;
  } else {
    return std::nullopt;
  }
  std::int64_t days = days_from_civil(year, *month, *day);
  std::int64_t seconds = 0;
  // Checked arithmetic keeps int64 math defined on extreme years; a total before 1970 gives
  // nullopt, and a millisecond overflow saturates to the largest uint64.
  if (__builtin_mul_overflow(days, std::int64_t{86400}, &seconds)) return std::nullopt;
  std::int64_t clock = std::int64_t{*hour} * 3600 + std::int64_t{*minute} * 60 + *second;
  if (__builtin_add_overflow(seconds, clock, &seconds) || __builtin_sub_overflow(seconds, offset, &seconds))
    return std::nullopt;
  if (seconds < 0) return std::nullopt;
  std::uint64_t ms = 0;
  if (__builtin_mul_overflow(static_cast<std::uint64_t>(seconds), std::uint64_t{1000}, &ms) ||
      __builtin_add_overflow(ms, millis, &ms))
    return std::numeric_limits<std::uint64_t>::max();
  return ms;
}

// The first key present decides: a bool is used as it is, and a string counts as true only when it
// equals "true" ignoring case; any other type moves on to the second key.
std::optional<bool> ingress_flag_by_keys(const Value& item, std::string_view first, std::string_view second) {
  for (auto key : {first, second}) {
    const Value* v = item.get(key);
    if (!v) continue;
    if (const bool* b = v->as_bool()) return *b;
    if (const std::string* s = v->as_string()) return text::eq_ignore_ascii_case(*s, "true");
  }
  return std::nullopt;
}

// Decided in order: an explicit enable flag, else the inverse of a bypass flag, else the input
// type, where WHIP (number 1, "1" or "WHIP_INPUT") means no transcoding and anything else, or no
// type, means transcoding.
bool ingress_transcoding(const Value& item) {
  if (auto on = ingress_flag_by_keys(item, "enable_transcoding", "enableTranscoding")) return *on;
  if (auto bypass = ingress_flag_by_keys(item, "bypass_transcoding", "bypassTranscoding")) return !*bypass;
  const Value* type = item.get("input_type");
  // input_type counts only as a string or a non-float number; otherwise inputType is tried.
  bool usable = type && (type->as_string() || (type->as_number() && type->as_number()->kind != json::Number::Kind::Float));
  if (!usable) type = item.get("inputType");
  if (!type) return true;
  if (const json::Number* n = type->as_number()) return !(n->kind == json::Number::Kind::PosInt && n->u == 1);
  if (const std::string* s = type->as_string()) return !(*s == "1" || text::eq_ignore_ascii_case(*s, "WHIP_INPUT"));
  return true;
}

std::expected<IngressStatus, std::string> ingress_status_lk(std::string_view id_in) {
  std::string_view id = text::trim(id_in);
  // A blank id returns an empty status without running lk.
  if (id.empty()) return IngressStatus{};
  CORV_TRY(check_id_argument(id));
  auto run = CORV_TRY(run_or_fail({"ingress", "list", "--id", std::string(id), "--json"}, "list"));
  return parse_ingress_status(run.out);
}

std::expected<IngressStatus, std::string> parse_ingress_status(std::string_view text_in) {
  Value doc = CORV_TRY(parse_output(text_in));
  auto item = single_item(doc);
  if (!item) return IngressStatus{};
  IngressStatus status;
  // Status and error are read only when state is an object; a string state leaves both empty.
  if (const Value* state = item->get("state"); state && state->as_object()) {
    if (const std::string* s = text_at(*state, "status")) status.status = text::trim(*s);
    if (const std::string* e = text_at(*state, "error")) status.error = text::trim(*e);
  }
  status.transcoding = ingress_transcoding(*item);
  return status;
}

std::expected<IngressAccess, std::string> parse_ingress_access(std::string_view text_in) {
  Value doc = CORV_TRY(parse_output(text_in));
  auto item = single_item(doc);
  if (!item) return std::unexpected(fmt::format("lk ingress list returned no ingress{}", kNothing));
  // URL and stream key are required; the id may be missing and then stays empty.
  auto url = first_text(*item, {"url", "URL"});
  auto key = first_text(*item, {"stream_key", "streamKey"});
  if (!url || !key) return std::unexpected(fmt::format("lk ingress list did not return a URL and stream key{}", kNothing));
  return IngressAccess{first_text(*item, {"ingress_id", "ingressId", "IngressID"}).value_or(""), *url, *key};
}

std::expected<void, std::string> delete_ingress_lk(const std::filesystem::path& data_folder, std::string_view id_in) {
  std::string_view id = text::trim(id_in);
  if (id.empty()) return std::unexpected(fmt::format("Name the ingress id to delete{}", kNothing));
  CORV_TRY(check_id_argument(id));
  // Deleting on the server comes first; a failure there leaves the saved file alone.
  CORV_TRY(run_or_fail({"ingress", "delete", std::string(id)}, "delete"));
  auto saved = load_saved_livekit_ingress(data_folder);
  // The saved file is removed only when it names this same id, and a file that cannot be read
  // stays.
  if (saved && saved->ingress_id == id) {
    std::error_code ec;
    std::filesystem::remove(livekit_ingress_path(data_folder), ec);  // the ingress is gone either way
  }
  return {};
}

std::expected<IngressAccess, std::string> reuse_saved_ingress(const std::filesystem::path& data_folder,
                                                              const WhipProbeSetup& probe) {
  // Both the saved URL and a parsable saved record are needed before anything is tried.
  auto url = saved_ingress_url(data_folder);
  auto saved = load_saved_livekit_ingress(data_folder);
  if (!url || !saved) return std::unexpected(fmt::format("No saved LiveKit ingress{}", kNothing));
  // The environment's stream key belongs to the address the user streams to,
  // not to a LiveKit address.
  auto tested = test_whip_destination(*url, std::nullopt, probe);
  if (!tested.ok) {
    std::string_view message = text::trim(tested.message);
    if (message.empty())
      return std::unexpected(
          std::string("The saved ingress URL did not answer. The form was left unchanged. Nothing was published."));
    // Avoids adding the "Nothing was published" suffix twice when the probe message already has
    // it.
    if (message.find("Nothing was published") != std::string_view::npos)
      return std::unexpected(std::string(message) + " The form was left unchanged.");
    return std::unexpected(std::string(message) + " The form was left unchanged. Nothing was published.");
  }
  CORV_TRY(check_id_argument(saved->ingress_id));
  // The ingress is listed by its saved id so that the stream key comes from the server; the key is
  // never read from the file.
  auto run = CORV_TRY(run_or_fail({"ingress", "list", "--id", saved->ingress_id, "--json"}, "list"));
  return parse_ingress_access(run.out);
}

std::filesystem::path livekit_ingress_path(const std::filesystem::path& data_folder) {
  return data_folder / kLivekitIngressFileName;
}

std::expected<void, std::string> save_livekit_ingress(const std::filesystem::path& data_folder, std::string_view name,
                                                      std::string_view room, const IngressAccess& access) {
  auto path = livekit_ingress_path(data_folder);
  auto fail = [&](const std::string& why) { return std::unexpected(fmt::format("{}: {}", path.string(), why)); };
  if (auto made = create_folders(data_folder); !made) return fail(made.error());
  // The existing file is accepted only when it reads as a JSON object.
  auto written = update_state_file(
      path, {.readable = reads_as_json_object},
      [&](const StateFile&) -> std::expected<std::optional<std::string>, std::string> {
        std::uint64_t created = unix_time_ms();
        auto previous = load_saved_livekit_ingress(data_folder);
        // Saving the same ingress again keeps its first creation time; a new id or a missing time
        // takes the current clock.
        if (previous && previous->ingress_id == access.ingress_id && previous->created_ms != 0)
          created = previous->created_ms;
        Value::Object saved{{"created_ms", Value::from_u64(created)},
                            {"ingress_id", Value(access.ingress_id)},
                            {"name", Value(name)},
                            {"room", Value(room)},
                            {"url", Value(access.url)}};
        return json::to_compact(Value(std::move(saved)));
      });
  if (!written) return fail(written.error());
  return {};
}

namespace {
std::optional<Value> read_saved(const std::filesystem::path& data_folder) {
  auto bytes = read_state_file(livekit_ingress_path(data_folder));
  // Read errors, absent content, invalid UTF-8 or JSON that fails to parse all give nullopt, which
  // callers treat as no saved ingress.
  if (!bytes || !*bytes || !text::is_valid_utf8(**bytes)) return std::nullopt;
  auto doc = json::parse(**bytes);
  if (!doc) return std::nullopt;
  return std::move(*doc);
}
}  // namespace

std::optional<SavedLivekitIngress> load_saved_livekit_ingress(const std::filesystem::path& data_folder) {
  auto doc = read_saved(data_folder);
  if (!doc) return std::nullopt;
  auto id = first_text(*doc, {"ingress_id"});
  if (!id) return std::nullopt;
  SavedLivekitIngress saved{*id, first_text(*doc, {"name"}).value_or(""), 0};
  // created_ms stays 0 when the field is missing or not an unsigned 64-bit value.
  if (const Value* created = doc->get("created_ms")) saved.created_ms = created->as_u64().value_or(0);
  return saved;
}

std::optional<std::string> saved_ingress_url(const std::filesystem::path& data_folder) {
  auto doc = read_saved(data_folder);
  if (!doc) return std::nullopt;
  return first_text(*doc, {"url"});
}

std::optional<std::string> saved_ingress_id(const std::filesystem::path& data_folder) {
  auto saved = load_saved_livekit_ingress(data_folder);
  if (!saved) return std::nullopt;
  return saved->ingress_id;
}

std::expected<void, std::string> forget_saved_ingress_file(const std::filesystem::path& data_folder) {
  auto path = livekit_ingress_path(data_folder);
  std::error_code ec;
  // A file that does not exist is not an error for std::filesystem::remove, so forgetting twice
  // succeeds.
  std::filesystem::remove(path, ec);
  if (ec) return std::unexpected(fmt::format("{}: {} (os error {}){}", path.string(), ec.message(), ec.value(), kNothing));
  return {};
}

std::expected<IngressCreated, std::string> create_livekit_ingress(const std::filesystem::path& data_folder,
                                                                  const std::optional<std::string>& name_in,
                                                                  const std::optional<std::string>& room_in,
                                                                  std::optional<bool> enable_transcoding) {
  // Only an absent name or room takes the default here; a blank one is replaced in the request,
  // but the blank text is what gets saved.
  std::string name = name_in.value_or(std::string(kDefaultName));
  std::string room = room_in.value_or(std::string(kDefaultName));
  auto access = CORV_TRY(create_ingress_lk(name, room, enable_transcoding.value_or(false)));
  // Checked before saving so the failure message can say the earlier ingress is still used for
  // reuse.
  bool had_saved = saved_ingress_id(data_folder).has_value();
  IngressCreated created{access.ingress_id, access.url, access.stream_key, true, std::nullopt};
  // The ingress already exists on the server, so a failed save does not fail the call; the result
  // carries saved=false and the reason.
  if (auto saved = save_livekit_ingress(data_folder, name, room, access); !saved) {
    created.saved = false;
    created.save_error = fmt::format("Created the ingress, but it could not be saved ({}).{}{}", saved.error(),
                                     had_saved ? " Reuse still uses the previous ingress." : "",
                                     " Nothing was published.");
  }
  return created;
}

std::expected<IngressCreated, std::string> reuse_livekit_ingress(const std::filesystem::path& data_folder,
                                                                 const WhipProbeSetup& probe) {
  auto access = CORV_TRY(reuse_saved_ingress(data_folder, probe));
  return IngressCreated{access.ingress_id, access.url, access.stream_key, true, std::nullopt};
}

std::expected<std::vector<IngressListRow>, std::string> list_livekit_ingresses(const std::filesystem::path& data_folder) {
  auto rows = CORV_TRY(list_ingresses_lk());
  auto saved = load_saved_livekit_ingress(data_folder);
  std::vector<IngressListRow> out;
  for (auto& row : rows) {
    // A listed row with no creation time takes the saved one when the ids match.
    if (saved && saved->created_ms != 0 && row.created_ms == 0 && row.ingress_id == saved->ingress_id)
      row.created_ms = saved->created_ms;
    out.push_back({row.ingress_id, row.name, row.state, row.created_ms, row.transcoding});
  }
  return out;
}

SavedLivekitIngress livekit_ingress_saved(const std::filesystem::path& data_folder) {
  // With nothing saved, a default-constructed record is returned.
  return load_saved_livekit_ingress(data_folder).value_or(SavedLivekitIngress{});
}

std::expected<void, std::string> open_livekit_cli_docs() {
  // xdg-open is started detached, so only a failure to start it is reported.
  auto started = process::spawn_detached({.program = "xdg-open", .args = {std::string(kLivekitCliDocs)}});
  if (!started)
    return std::unexpected("could not open the LiveKit CLI docs: " + process::start_cause(started.error(), "xdg-open"));
  return {};
}

}  // namespace corv::desktop
