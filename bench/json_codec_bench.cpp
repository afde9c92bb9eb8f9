// Reading and writing a catalog-sized document with our record codec, side by
// side with nlohmann::json on the same bytes: time per operation (Google
// Benchmark) and the heap live at peak during one read. A summary with the
// ratios of their CPU times and heap, and one PASS/MISS line per target,
// follows the benchmark table.
//
// Two reads are compared like for like: records against nlohmann building its
// tree, and our generic value against nlohmann's tree (both build a tree any
// document fits). The generic value is also set beside simdjson's DOM parser,
// reused from read to read as simdjson means it to be; as that parser frees
// nothing between reads, our value is freed off the clock for that target
// (the figure with freeing on the clock is printed beside it). The generic
// reads are timed in interleaved rounds (medians of each side's CPU time), so
// that the machine's load falls on every side alike.
//
// The catalog's keys come in the order its records declare them, and its
// numbers are integers. A general document, whose objects hold their keys in
// varying order and whose numbers are mostly floating-point, is read too: the
// generic value, freed on the clock, beside simdjson's reused parser.
//
// Targets: the codec reads records and writes at least as fast as
// nlohmann::json and needs no more heap at peak to read the document; the
// generic value reads at least as fast as nlohmann's tree with no more heap at
// peak, and within 5 times simdjson's DOM, the catalog and the general
// document alike.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <new>
#include <nlohmann/json.hpp>
#include <optional>
#include <simdjson.h>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "corv/base/json.hpp"
#include "interleaved.hpp"
#include "timing_collector.hpp"

// ------------------------------------------------------------ heap counting
//
// Peak heap is counted by replacing the global operator new and delete of this
// binary: every allocation of both libraries (std::string, std::vector,
// std::map and nlohmann's nodes all go through std::allocator) passes here.
// Each block counts its malloc_usable_size, the same amount when it is
// allocated and when it is freed, so malloc's rounding is included and the
// count balances without storing sizes. mallinfo2 was not used: it gives the
// arena's state at one instant, not the high-water mark between two instants,
// and it mixes in free chunks malloc keeps cached.
//
// Counting is switched on only around the measured read, so the timed
// benchmarks pay one relaxed load per call. The measured code runs on the main
// thread only; the counters are atomics anyway so a stray allocation on
// another thread cannot tear them.
namespace heap {

std::atomic<bool> tracking{false};
std::atomic<std::int64_t> live{0};
std::atomic<std::int64_t> peak{0};
std::atomic<std::int64_t> blocks{0};

void note_alloc(void* p) {
  if (!tracking.load(std::memory_order_relaxed)) return;
  auto n = static_cast<std::int64_t>(malloc_usable_size(p));
  auto now = live.fetch_add(n, std::memory_order_relaxed) + n;
  auto seen = peak.load(std::memory_order_relaxed);
  while (now > seen && !peak.compare_exchange_weak(seen, now, std::memory_order_relaxed)) {
  }
  blocks.fetch_add(1, std::memory_order_relaxed);
}

void note_free(void* p) {
  if (p == nullptr || !tracking.load(std::memory_order_relaxed)) return;
  live.fetch_sub(static_cast<std::int64_t>(malloc_usable_size(p)), std::memory_order_relaxed);
}

void* allocate(std::size_t n) {
  void* p = std::malloc(n == 0 ? 1 : n);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

void* allocate_aligned(std::size_t n, std::align_val_t al) {
  auto a = static_cast<std::size_t>(al);
  // aligned_alloc wants a size that is a multiple of the alignment.
  std::size_t rounded = (std::max<std::size_t>(n, 1) + a - 1) / a * a;
  void* p = std::aligned_alloc(a, rounded);
  if (p == nullptr) throw std::bad_alloc();
  note_alloc(p);
  return p;
}

void release(void* p) noexcept {
  note_free(p);
  std::free(p);
}

struct Usage {
  std::int64_t peak_bytes = 0;
  std::int64_t kept_bytes = 0;  // still live when `fn` returned
  std::int64_t blocks = 0;
};

// Runs `fn` once and gives the most heap it held live beyond what was live
// when it started. Everything `fn` allocates while it runs counts, the result
// included; the input text, allocated before, does not. A `fn` that stores its
// result outside also learns how much of the peak the result itself holds.
template <class Fn>
Usage measure(Fn&& fn) {
  live.store(0, std::memory_order_relaxed);
  peak.store(0, std::memory_order_relaxed);
  blocks.store(0, std::memory_order_relaxed);
  tracking.store(true, std::memory_order_seq_cst);
  fn();
  tracking.store(false, std::memory_order_seq_cst);
  return {peak.load(std::memory_order_relaxed), live.load(std::memory_order_relaxed),
          blocks.load(std::memory_order_relaxed)};
}

}  // namespace heap

void* operator new(std::size_t n) { return heap::allocate(n); }
void* operator new[](std::size_t n) { return heap::allocate(n); }
void* operator new(std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return heap::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new[](std::size_t n, const std::nothrow_t&) noexcept {
  try {
    return heap::allocate(n);
  } catch (...) {
    return nullptr;
  }
}
void* operator new(std::size_t n, std::align_val_t al) { return heap::allocate_aligned(n, al); }
void* operator new[](std::size_t n, std::align_val_t al) { return heap::allocate_aligned(n, al); }
void operator delete(void* p) noexcept { heap::release(p); }
void operator delete[](void* p) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t) noexcept { heap::release(p); }
void operator delete(void* p, std::align_val_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::align_val_t) noexcept { heap::release(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { heap::release(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { heap::release(p); }

// ------------------------------------------------------------ the document
//
// A studio catalog shaped like the real one: one library row per take, with
// the texts, times and tag lists the library keeps, plus the smaller
// catalog-level lists around it.
namespace bench {

using namespace corv::json;

struct LibraryRow {
  std::string path;
  std::string scene;
  std::uint64_t created_unix_ms = 0;
  std::string thumbnail;
  std::string folder_id;
  std::string category_id;
  std::vector<std::string> tags;
  std::string project_id;
  std::string title;
  bool trashed = false;
  friend bool operator==(const LibraryRow&, const LibraryRow&) = default;
};
constexpr auto describe(std::type_identity<LibraryRow>) {
  return record<LibraryRow>(
      "LibraryRow", required("path", &LibraryRow::path), required("scene", &LibraryRow::scene),
      required("created_unix_ms", &LibraryRow::created_unix_ms), field("thumbnail", &LibraryRow::thumbnail),
      field("folder_id", &LibraryRow::folder_id), field("category_id", &LibraryRow::category_id),
      field("tags", &LibraryRow::tags), field("project_id", &LibraryRow::project_id),
      field("title", &LibraryRow::title), field("trashed", &LibraryRow::trashed));
}

struct LibraryFolder {
  std::string id;
  std::string name;
  std::string project_id;
  friend bool operator==(const LibraryFolder&, const LibraryFolder&) = default;
};
constexpr auto describe(std::type_identity<LibraryFolder>) {
  return record<LibraryFolder>("LibraryFolder", required("id", &LibraryFolder::id),
                               required("name", &LibraryFolder::name), field("project_id", &LibraryFolder::project_id));
}

struct Category {
  std::string id;
  std::string name;
  friend bool operator==(const Category&, const Category&) = default;
};
constexpr auto describe(std::type_identity<Category>) {
  return record<Category>("Category", required("id", &Category::id), required("name", &Category::name));
}

struct TimelineClip {
  std::string id;
  std::uint64_t start_ms = 0;
  std::uint64_t end_ms = 0;
  friend bool operator==(const TimelineClip&, const TimelineClip&) = default;
};
constexpr auto describe(std::type_identity<TimelineClip>) {
  return record<TimelineClip>("TimelineClip", required("id", &TimelineClip::id),
                              required("start_ms", &TimelineClip::start_ms), required("end_ms", &TimelineClip::end_ms));
}

struct NamedProject {
  std::string id;
  std::string name;
  std::uint64_t created_unix_ms = 0;
  std::string thumbnail;
  std::vector<std::string> takes;
  std::vector<TimelineClip> clips;
  friend bool operator==(const NamedProject&, const NamedProject&) = default;
};
constexpr auto describe(std::type_identity<NamedProject>) {
  return record<NamedProject>("NamedProject", required("id", &NamedProject::id), required("name", &NamedProject::name),
                              field("created_unix_ms", &NamedProject::created_unix_ms),
                              field("thumbnail", &NamedProject::thumbnail), field("takes", &NamedProject::takes),
                              field("clips", &NamedProject::clips));
}

struct TrashEntry {
  std::string id;
  std::string kind;
  std::string path;
  std::optional<NamedProject> project;
  std::optional<LibraryRow> row;
  std::optional<TimelineClip> clip;
  friend bool operator==(const TrashEntry&, const TrashEntry&) = default;
};
constexpr auto describe(std::type_identity<TrashEntry>) {
  return record<TrashEntry>("TrashEntry", required("id", &TrashEntry::id), required("kind", &TrashEntry::kind),
                            field("path", &TrashEntry::path), field("project", &TrashEntry::project),
                            field("row", &TrashEntry::row), field("clip", &TrashEntry::clip));
}

struct RecoveryOffer {
  std::string id;
  std::string kind;
  std::string path;
  friend bool operator==(const RecoveryOffer&, const RecoveryOffer&) = default;
};
constexpr auto describe(std::type_identity<RecoveryOffer>) {
  return record<RecoveryOffer>("RecoveryOffer", required("id", &RecoveryOffer::id),
                               required("kind", &RecoveryOffer::kind), required("path", &RecoveryOffer::path));
}

struct Catalog {
  std::uint64_t seq = 0;
  std::string current_project;
  std::vector<NamedProject> projects;
  std::vector<LibraryFolder> folders;
  std::vector<Category> categories;
  std::vector<LibraryRow> rows;
  std::vector<TrashEntry> trash;
  std::vector<std::string> discarded;
  std::vector<RecoveryOffer> recovery;
  std::string active_preset;
  friend bool operator==(const Catalog&, const Catalog&) = default;
};
constexpr auto describe(std::type_identity<Catalog>) {
  return record<Catalog>("Catalog", field("seq", &Catalog::seq), field("current_project", &Catalog::current_project),
                         field("projects", &Catalog::projects), field("folders", &Catalog::folders),
                         field("categories", &Catalog::categories), field("rows", &Catalog::rows),
                         field("trash", &Catalog::trash), field("discarded", &Catalog::discarded),
                         field("recovery", &Catalog::recovery), field("active_preset", &Catalog::active_preset));
}

constexpr std::size_t kRows = 10'000;

// Draws from a fixed-seed mt19937_64 with plain modulo: the engine's output is
// fixed by the standard, the distributions' is not, so the document is the
// same byte for byte on every machine.
class Draw {
 public:
  std::uint64_t below(std::uint64_t n) { return rng_() % n; }
  bool chance(std::uint64_t percent) { return below(100) < percent; }
  template <class T, std::size_t N>
  const T& pick(const std::array<T, N>& from) {
    return from[below(N)];
  }

 private:
  std::mt19937_64 rng_{20240521};
};

constexpr std::array<std::string_view, 6> kScenes = {"screen", "camera", "screen+camera", "slides", "interview",
                                                     "Bühne 2"};
constexpr std::array<std::string_view, 12> kTags = {"intro", "draft",  "final",   "b-roll", "tutorial", "q3-review",
                                                    "demo",  "outro",  "retake",  "Übung",  "client",   "long take"};
constexpr std::array<std::string_view, 8> kTitleWords = {"Weekly",  "update", "product", "walkthrough",
                                                         "Réunion", "été",    "\"raw\"", "notes\tv2"};

LibraryRow make_row(Draw& d, std::size_t i, std::uint64_t t0) {
  LibraryRow row;
  std::uint64_t day = i / 40;
  row.path = fmt::format("/home/ana/Videos/Corvanta/2024-{:02}-{:02}/take-{:06}.mkv", 1 + day / 28 % 12,
                         1 + day % 28, i);
  row.scene = std::string(d.pick(kScenes));
  row.created_unix_ms = t0 + i * 97'531 + d.below(60'000);
  if (d.chance(85)) row.thumbnail = fmt::format("/home/ana/.cache/corvanta/thumbs/take-{:06}.jpg", i);
  if (d.chance(60)) row.folder_id = fmt::format("folder-{}", 1 + d.below(40));
  if (d.chance(40)) row.category_id = fmt::format("cat-{}", 100 + d.below(12));
  for (auto n = d.below(6); n > 0; --n) row.tags.emplace_back(d.pick(kTags));
  if (d.chance(50)) row.project_id = fmt::format("proj-{}", 200 + d.below(30));
  if (d.chance(70)) {
    for (auto n = 1 + d.below(5); n > 0; --n) {
      if (!row.title.empty()) row.title += ' ';
      row.title += d.pick(kTitleWords);
    }
  }
  row.trashed = d.chance(3);
  return row;
}

Catalog make_catalog() {
  Draw d;
  constexpr std::uint64_t t0 = 1'704'067'200'000;  // 2024-01-01
  Catalog c;
  c.seq = 4'711;
  c.current_project = "proj-204";
  c.active_preset = "preset-9";
  for (std::size_t i = 0; i < kRows; ++i) c.rows.push_back(make_row(d, i, t0));
  for (std::size_t i = 0; i < 30; ++i) {
    NamedProject p;
    p.id = fmt::format("proj-{}", 200 + i);
    p.name = fmt::format("Project {} — série {}", i, d.below(9));
    p.created_unix_ms = t0 + i * 86'400'000;
    p.thumbnail = c.rows[i * 300].thumbnail;
    for (auto n = d.below(20); n > 0; --n) p.takes.push_back(c.rows[d.below(kRows)].path);
    for (auto n = d.below(12); n > 0; --n) {
      auto start = d.below(600'000);
      p.clips.push_back({fmt::format("clip-{}", d.below(100'000)), start, start + 1 + d.below(90'000)});
    }
    c.projects.push_back(std::move(p));
  }
  for (std::size_t i = 0; i < 40; ++i) {
    c.folders.push_back({fmt::format("folder-{}", 1 + i), fmt::format("Folder {}", 1 + i),
                         d.chance(50) ? fmt::format("proj-{}", 200 + d.below(30)) : std::string()});
  }
  for (std::size_t i = 0; i < 12; ++i) c.categories.push_back({fmt::format("cat-{}", 100 + i), std::string(kTags[i])});
  for (std::size_t i = 0; i < 150; ++i) {
    TrashEntry t;
    t.id = fmt::format("trash-{}", 3'000 + i);
    if (i % 10 == 0) {
      t.kind = "project";
      t.project = c.projects[d.below(c.projects.size())];
    } else if (i % 10 == 1) {
      t.kind = "clip";
      t.path = c.rows[d.below(kRows)].path;
      t.clip = TimelineClip{fmt::format("clip-{}", i), 1'000, 9'000};
    } else {
      t.kind = "take";
      t.row = make_row(d, kRows + i, t0);
      t.path = t.row->path;
    }
    c.trash.push_back(std::move(t));
  }
  for (std::size_t i = 0; i < 500; ++i) c.discarded.push_back(make_row(d, kRows + 1'000 + i, t0).path);
  for (std::size_t i = 0; i < 8; ++i) {
    c.recovery.push_back({fmt::format("recover-{}", 4'000 + i), i % 2 == 0 ? "recording" : "edit",
                          fmt::format("/home/ana/Videos/Corvanta/unfinished-{}.mkv", i)});
  }
  return c;
}

struct Fixture {
  Catalog catalog;
  std::string text;      // pretty layout, as the catalog file holds it
  nlohmann::json dom;    // the same text parsed by nlohmann, for its write
};

const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture x;
    x.catalog = make_catalog();
    x.text = to_pretty(x.catalog);
    x.dom = nlohmann::json::parse(x.text);
    return x;
  }();
  return f;
}

// A general document: objects whose members come in varying order, with
// floating-point numbers of every size, nested lists and objects, texts,
// booleans and nulls; pretty layout as nlohmann writes it, its keys kept in
// the order drawn.
constexpr std::size_t kGeneralItems = 20'000;

std::string make_general_text() {
  Draw d;
  constexpr std::array<std::string_view, 16> kKeys = {"id",     "name",  "x",      "y",        "scale",   "ratio",
                                                      "lat",    "lon",   "weight", "samples",  "position", "active",
                                                      "note",   "unit",  "offset", "temperature"};
  auto number = [&d]() -> double {
    double mantissa = static_cast<double>(d.below(2'000'000'001)) - 1e9;
    switch (d.below(4)) {
      case 0: return mantissa / 1e4;    // 123456.789
      case 1: return mantissa / 1e12;   // 0.000123456789
      case 2: return mantissa * 1e15;   // written with an exponent
      default: return static_cast<double>(d.below(1000)) / 8;  // short: 12.625
    }
  };
  auto shuffled = [&d](std::size_t n) {
    std::vector<std::size_t> order(n);
    for (std::size_t i = 0; i < n; ++i) order[i] = i;
    for (std::size_t i = n; i > 1; --i) std::swap(order[i - 1], order[d.below(i)]);
    return order;
  };
  nlohmann::ordered_json items = nlohmann::ordered_json::array();
  for (std::size_t i = 0; i < kGeneralItems; ++i) {
    nlohmann::ordered_json item = nlohmann::ordered_json::object();
    auto order = shuffled(kKeys.size());
    for (std::size_t k : std::span(order).first(6 + d.below(kKeys.size() - 5))) {
      std::string key(kKeys[k]);
      if (key == "id") item[key] = i;
      else if (key == "name") item[key] = fmt::format("{} {}", d.pick(kTitleWords), d.below(1000));
      else if (key == "unit") item[key] = std::string(d.pick(kScenes));
      else if (key == "active") item[key] = d.chance(50);
      else if (key == "note") item[key] = d.chance(50) ? nlohmann::ordered_json() : nlohmann::ordered_json(d.pick(kTags));
      else if (key == "samples") {
        item[key] = nlohmann::ordered_json::array();
        for (auto n = d.below(13); n > 0; --n) item[key].push_back(number());
      } else if (key == "position") {
        item[key] = nlohmann::ordered_json::object();
        for (std::size_t axis : shuffled(3)) item[key][std::string(1, "xyz"[axis])] = number();
      } else {
        item[key] = number();
      }
    }
    items.push_back(std::move(item));
  }
  nlohmann::ordered_json document = nlohmann::ordered_json::object();
  document["items"] = std::move(items);
  document["version"] = 3;
  document["generator"] = "bench";
  return document.dump(2);
}

const std::string& general_text() {
  static const std::string text = make_general_text();
  return text;
}

// ------------------------------------------------------------ benchmarks

void set_bytes(benchmark::State& state, std::size_t per_iteration) {
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) * static_cast<std::int64_t>(per_iteration));
}

void read_codec_typed(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto c = from_text<Catalog>(f.text);
    if (!c) state.SkipWithError(c.error().text().c_str());
    benchmark::DoNotOptimize(c);
  }
  set_bytes(state, f.text.size());
}

void read_codec_value(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto v = parse(f.text);
    if (!v) state.SkipWithError(v.error().text().c_str());
    benchmark::DoNotOptimize(v);
  }
  set_bytes(state, f.text.size());
}

// The same read with the value freed off the clock, as simdjson's reused
// parser frees nothing between reads.
void read_codec_value_kept(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto v = parse(f.text);
    if (!v) state.SkipWithError(v.error().text().c_str());
    benchmark::DoNotOptimize(v);
    state.PauseTiming();
    v = Value();
    state.ResumeTiming();
  }
  set_bytes(state, f.text.size());
}

void read_nlohmann(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto j = nlohmann::json::parse(f.text);
    benchmark::DoNotOptimize(j);
  }
  set_bytes(state, f.text.size());
}

void read_simdjson_dom(benchmark::State& state) {
  const auto& f = fixture();
  // The padding simdjson reads past the end is made once, as a caller that
  // keeps its input in a padded buffer would.
  static const simdjson::padded_string padded(f.text);
  simdjson::dom::parser parser;
  for (auto _ : state) {
    simdjson::dom::element doc;
    if (auto error = parser.parse(padded).get(doc)) state.SkipWithError(simdjson::error_message(error));
    benchmark::DoNotOptimize(doc);
  }
  set_bytes(state, f.text.size());
}

void write_codec_pretty(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto s = to_pretty(f.catalog);
    benchmark::DoNotOptimize(s);
  }
  set_bytes(state, f.text.size());
}

void write_nlohmann_dump2(benchmark::State& state) {
  const auto& f = fixture();
  for (auto _ : state) {
    auto s = f.dom.dump(2);
    benchmark::DoNotOptimize(s);
  }
  set_bytes(state, f.text.size());
}

constexpr std::string_view kReadCodec = "read/codec_from_text";
constexpr std::string_view kReadValue = "read/codec_parse_value";
constexpr std::string_view kReadValueKept = "read/codec_parse_value_freed_apart";
constexpr std::string_view kReadNlohmann = "read/nlohmann_parse";
constexpr std::string_view kReadSimdjson = "read/simdjson_dom_parse";
constexpr std::string_view kWriteCodec = "write/codec_to_pretty";
constexpr std::string_view kWriteNlohmann = "write/nlohmann_dump2";

// The generic reads side by side. Against simdjson's reused parser, which
// frees nothing from read to read, our value is freed off the clock; against
// nlohmann, both are freed on the clock. Our value freed on the clock against
// the reused parser, and against a parser made for each read, are shown for
// information.
constexpr std::string_view kSideValue = "codec generic value, parsed and freed";
constexpr std::string_view kSideValueKept = "codec generic value, freed off the clock";
constexpr std::string_view kSideNlohmann = "nlohmann tree, parsed and freed";
constexpr std::string_view kSideSimdjson = "simdjson DOM, reused parser";
constexpr std::string_view kSideSimdjsonFresh = "simdjson DOM, a parser per read";

std::optional<std::vector<Timing>> time_generic_reads(double min_seconds) {
  const auto& f = fixture();
  static const simdjson::padded_string padded(f.text);
  static simdjson::dom::parser reused;
  auto simdjson_read = [](simdjson::dom::parser& parser) {
    simdjson::dom::element doc;
    if (parser.parse(padded).get(doc)) return false;
    benchmark::DoNotOptimize(doc);
    return true;
  };
  static std::optional<std::expected<corv::json::Value, corv::json::Error>> kept;
  std::vector<Side> sides = {
      {std::string(kSideValueKept),
       [&f] {
         kept.emplace(parse(f.text));
         benchmark::DoNotOptimize(*kept);
         return kept->has_value();
       },
       [] { kept.reset(); }},
      {std::string(kSideValue),
       [&f] {
         auto v = parse(f.text);
         benchmark::DoNotOptimize(v);
         return v.has_value();
       }},
      {std::string(kSideNlohmann),
       [&f] {
         auto j = nlohmann::json::parse(f.text);
         benchmark::DoNotOptimize(j);
         return j.is_object();
       }},
      {std::string(kSideSimdjson), [simdjson_read] { return simdjson_read(reused); }},
      {std::string(kSideSimdjsonFresh),
       [simdjson_read] {
         simdjson::dom::parser fresh;
         return simdjson_read(fresh);
       }},
  };
  return run_interleaved(sides, min_seconds, 11, thread_cpu_ms);
}

constexpr std::string_view kSideGeneral = "codec generic value, general document";
constexpr std::string_view kSideGeneralSimdjson = "simdjson DOM, general document";

// The general document read by both sides, each one's freeing on the clock:
// the reused parser has nothing to free, the value is freed after each read.
std::optional<std::vector<Timing>> time_general_reads(double min_seconds) {
  const std::string& text = general_text();
  static const simdjson::padded_string padded(text);
  static simdjson::dom::parser reused;
  std::vector<Side> sides = {
      {std::string(kSideGeneral),
       [&text] {
         auto v = parse(text);
         benchmark::DoNotOptimize(v);
         return v.has_value();
       }},
      {std::string(kSideGeneralSimdjson),
       [] {
         simdjson::dom::element doc;
         if (reused.parse(padded).get(doc)) return false;
         benchmark::DoNotOptimize(doc);
         return true;
       }},
  };
  return run_interleaved(sides, min_seconds, 11, thread_cpu_ms);
}

std::optional<double> median_ms(const std::optional<std::vector<Timing>>& timings, std::string_view side) {
  if (!timings) return std::nullopt;
  for (const auto& t : *timings)
    if (t.name == side) return t.median_ms;
  return std::nullopt;
}

void register_all() {
  auto add = [](std::string_view name, void (*fn)(benchmark::State&)) {
    benchmark::RegisterBenchmark(std::string(name).c_str(), fn)->Unit(benchmark::kMillisecond);
  };
  add(kReadCodec, read_codec_typed);
  add(kReadValue, read_codec_value);
  add(kReadValueKept, read_codec_value_kept);
  add(kReadNlohmann, read_nlohmann);
  add(kReadSimdjson, read_simdjson_dom);
  add(kWriteCodec, write_codec_pretty);
  add(kWriteNlohmann, write_nlohmann_dump2);
}


// ------------------------------------------------------------ summary

double mib(std::int64_t bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

struct Tally {
  int met = 0;
  int missed = 0;
  int unmeasured = 0;
};

// Lower is better for both; PASS when ours is at most `target` times theirs.
void compare(std::string_view what, std::string_view unit, std::optional<double> ours, std::optional<double> theirs,
             Tally& tally, std::string_view peer = "nlohmann", double target = 1.0) {
  if (!ours || !theirs) {
    fmt::print("{}: not measured in this run\n", what);
    ++tally.unmeasured;
    return;
  }
  fmt::print("{}: codec {:.2f} {}, {} {:.2f} {}, ratio {:.2f} (codec/{}, target {:.1f})\n", what, *ours, unit, peer,
             *theirs, unit, *ours / *theirs, peer, target);
  bool pass = *ours <= *theirs * target;
  ++(pass ? tally.met : tally.missed);
  if (target == 1.0)
    fmt::print("  {} {}: codec no worse than {}\n", pass ? "PASS" : "MISS", what, peer);
  else
    fmt::print("  {} {}: codec within {:.0f} times {}\n", pass ? "PASS" : "MISS", what, target, peer);
}

// Reads the document once with each library and checks that the codec gives
// back the catalog and the bytes it was written from: a benchmark of a reader
// that reads wrong would measure nothing.
bool check_round_trip(const Fixture& f) {
  auto c = from_text<Catalog>(f.text);
  if (!c) {
    fmt::print(stderr, "codec could not read the document: {}\n", c.error().text());
    return false;
  }
  if (!(*c == f.catalog) || to_pretty(*c) != f.text) {
    fmt::print(stderr, "codec round trip changed the catalog\n");
    return false;
  }
  // The replaced operator new must be the one in use, or every peak reads 0.
  constexpr std::size_t kProbe = std::size_t{1} << 20;
  auto probe = heap::measure([] { benchmark::DoNotOptimize(std::vector<char>(kProbe).data()); });
  if (probe.peak_bytes < static_cast<std::int64_t>(kProbe) || probe.kept_bytes != 0) {
    fmt::print(stderr, "heap counting is off: a 1 MiB block counted as {} bytes, {} left\n", probe.peak_bytes,
               probe.kept_bytes);
    return false;
  }
  auto v = parse(f.text);
  if (!v) {
    fmt::print(stderr, "codec could not parse the document: {}\n", v.error().text());
    return false;
  }
  if (auto again = from_value<Catalog>(*v); !again || !(*again == f.catalog)) {
    fmt::print(stderr, "codec generic value does not hold the catalog\n");
    return false;
  }
  if (f.dom.at("rows").size() != kRows) {
    fmt::print(stderr, "nlohmann read {} rows\n", f.dom.at("rows").size());
    return false;
  }
  simdjson::dom::parser parser;
  simdjson::dom::array rows;
  if (parser.parse(simdjson::padded_string(f.text))["rows"].get(rows) || rows.size() != kRows) {
    fmt::print(stderr, "simdjson did not read the {} rows\n", kRows);
    return false;
  }
  // The general document: both read every item, and the numbers alike.
  auto general = parse(general_text());
  const Value* items = general ? general->get("items") : nullptr;
  simdjson::dom::array their_items;
  if (items == nullptr || items->as_array() == nullptr || items->as_array()->size() != kGeneralItems ||
      parser.parse(simdjson::padded_string(general_text()))["items"].get(their_items) ||
      their_items.size() != kGeneralItems) {
    fmt::print(stderr, "the general document was not read whole\n");
    return false;
  }
  std::size_t index = 0, numbers = 0;
  for (simdjson::dom::element theirs : their_items) {
    const Value& ours = (*items->as_array())[index++];
    for (auto [key, value] : theirs.get_object()) {
      double their_number = 0;
      if (value.get_double().get(their_number)) continue;
      if (ours[key].as_f64() != their_number) {
        fmt::print(stderr, "the general document's item {} reads {} differently\n", index - 1, key);
        return false;
      }
      ++numbers;
    }
  }
  if (numbers == 0) {
    fmt::print(stderr, "the general document holds no floating-point number\n");
    return false;
  }
  return true;
}

}  // namespace bench

int main(int argc, char** argv) {
  using namespace bench;
  const auto& f = fixture();
  if (!check_round_trip(f)) return 1;
  fmt::print("document: {} library rows, {} bytes ({:.2f} MiB), pretty layout\n", f.catalog.rows.size(), f.text.size(),
             mib(static_cast<std::int64_t>(f.text.size())));
  fmt::print("general document: {} objects, keys in varying order, floating-point numbers, {} bytes ({:.2f} MiB)\n",
             kGeneralItems, general_text().size(), mib(static_cast<std::int64_t>(general_text().size())));

  const double min_seconds = min_time_seconds(argc, argv, 1.0);
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  TimingCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  fmt::print("\n");
  auto generic = time_generic_reads(min_seconds);
  if (generic) print_timings(*generic);
  auto general = time_general_reads(min_seconds);
  if (general) print_timings(*general);

  // One read of each, after the timed runs so one-time statics of either
  // library are already in place and do not count. Each result is kept past
  // the measurement to see how much of the peak it holds itself.
  std::optional<std::expected<Catalog, corv::json::Error>> kept_catalog;
  std::optional<std::expected<corv::json::Value, corv::json::Error>> kept_value;
  std::optional<nlohmann::json> kept_dom;
  auto typed = heap::measure([&] { kept_catalog.emplace(corv::json::from_text<Catalog>(f.text)); });
  kept_catalog.reset();
  auto value = heap::measure([&] { kept_value.emplace(corv::json::parse(f.text)); });
  kept_value.reset();
  auto theirs = heap::measure([&] { kept_dom.emplace(nlohmann::json::parse(f.text)); });
  kept_dom.reset();
  auto typed_write = heap::measure([&] { benchmark::DoNotOptimize(corv::json::to_pretty(f.catalog)); });
  auto theirs_write = heap::measure([&] { benchmark::DoNotOptimize(f.dom.dump(2)); });

  fmt::print("\nsummary ({} rows, {:.2f} MiB of text)\n", f.catalog.rows.size(),
             mib(static_cast<std::int64_t>(f.text.size())));
  // CPU time: each read runs on one thread, and on a busy machine the real
  // time also counts the waits for a core.
  Tally tally;
  compare("read", "ms", reporter.cpu_ms(kReadCodec), reporter.cpu_ms(kReadNlohmann), tally);
  compare("write", "ms", reporter.cpu_ms(kWriteCodec), reporter.cpu_ms(kWriteNlohmann), tally);
  compare("read peak heap", "MiB", mib(typed.peak_bytes), mib(theirs.peak_bytes), tally);
  compare("generic read", "ms", median_ms(generic, kSideValue), median_ms(generic, kSideNlohmann), tally);
  compare("generic read peak heap", "MiB", mib(value.peak_bytes), mib(theirs.peak_bytes), tally);
  compare("generic read, value freed off the clock", "ms", median_ms(generic, kSideValueKept),
          median_ms(generic, kSideSimdjson), tally, "simdjson DOM", 5.0);
  compare("general document read, value freed on the clock", "ms", median_ms(general, kSideGeneral),
          median_ms(general, kSideGeneralSimdjson), tally, "simdjson DOM", 5.0);
  fmt::print("for information:\n");
  if (auto ours = median_ms(generic, kSideValue), reused = median_ms(generic, kSideSimdjson); ours && reused)
    fmt::print("  generic read with the value freed on the clock against simdjson DOM: {:.2f} times\n",
               *ours / *reused);
  if (auto ours = median_ms(generic, kSideValue), fresh = median_ms(generic, kSideSimdjsonFresh); ours && fresh)
    fmt::print("  generic read against simdjson DOM with a parser per read: {:.2f} times\n", *ours / *fresh);
  if (auto kept = reporter.cpu_ms(kReadValueKept), simd = reporter.cpu_ms(kReadSimdjson); kept && simd)
    fmt::print("  generic read with the value freed apart: {:.2f} ms, {:.2f} times simdjson DOM\n", *kept,
               *kept / *simd);
  fmt::print("  read heap, result held / peak / allocations: codec {:.2f} / {:.2f} MiB / {}, nlohmann {:.2f} / {:.2f} MiB / "
             "{}, codec generic value {:.2f} / {:.2f} MiB / {}\n",
             mib(typed.kept_bytes), mib(typed.peak_bytes), typed.blocks, mib(theirs.kept_bytes), mib(theirs.peak_bytes),
             theirs.blocks, mib(value.kept_bytes), mib(value.peak_bytes), value.blocks);
  fmt::print("  write peak heap: codec {:.2f} MiB, nlohmann {:.2f} MiB\n", mib(typed_write.peak_bytes),
             mib(theirs_write.peak_bytes));
  fmt::print("  written text: codec {} bytes, nlohmann {} bytes\n", corv::json::to_pretty(f.catalog).size(),
             f.dom.dump(2).size());
  fmt::print("targets: {} met, {} missed, {} not measured\n", tally.met, tally.missed, tally.unmeasured);

  benchmark::Shutdown();
  return 0;
}
