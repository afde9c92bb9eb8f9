// The studio catalog in process on a large library: 10,000 rows, 50 projects
// and 1,000 Trash entries in "studio-catalog.json". Timed: the `get`
// snapshot, one organisation action through the whole changing cycle (lock,
// load, repair, apply, save), and `filter`; beside them the codec's bare read
// and write of the same file (bytes read and parsed; text written, stored and
// flushed). A summary follows the benchmark table.
//
// Target: the changing cycle costs little more than one read plus one write
// of the document, taken here as at most 1.5 times the bare read plus write.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/project/catalog_library.hpp"
#include "corv/project/catalog_repair.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/catalog_store.hpp"

#include "timing_collector.hpp"

namespace {

using namespace corv;
using namespace corv::project;

constexpr std::size_t kRows = 10'000;
constexpr std::size_t kProjects = 50;
constexpr std::size_t kTrash = 1'000;

constexpr const char* kGet = "get";
constexpr const char* kAction = "organisation action (add_folder)";
constexpr const char* kFilter = "filter";
constexpr const char* kRead = "bare read of the file";
constexpr const char* kWrite = "bare write of the file";

// A library as a busy studio would have it: a deterministic mix of filed,
// tagged, titled and captioned takes, project folders, and takes in Trash.
Catalog make_catalog() {
  Catalog c = default_catalog();
  const char* tags[] = {"intro", "draft", "final", "demo", "client", "b-roll"};
  const char* words[] = {"Weekly", "update", "product", "walkthrough", "Réunion", "notes"};
  for (std::size_t p = 0; p < kProjects; ++p) {
    NamedProject project;
    project.id = fmt::format("proj-{}", p + 1);
    project.name = fmt::format("Project {}", p + 1);
    project.folders = {"Raw", "Cuts"};
    project.tags = {"demo"};
    c.projects.push_back(std::move(project));
  }
  c.seq = kProjects;
  for (const auto& project : std::vector<NamedProject>(c.projects))
    for (const auto& name : project.folders) (void)add_library_folder(c, name, project.id);
  for (std::size_t i = 0; i < kRows; ++i) {
    LibraryRow row;
    row.path = fmt::format("/home/ana/Videos/Corvanta/take-{:06}.mkv", i);
    row.scene = i % 3 == 0 ? "camera" : "screen";
    row.created_unix_ms = 1'704'067'200'000 + i * 97'531;
    row.thumbnail = row.path + ".jpg";
    row.tags = {tags[i % 6], tags[(i / 6) % 6]};
    row.title = fmt::format("{} {} {}", words[i % 6], words[(i / 7) % 6], i);
    if (i % 2 == 0) {
      const auto& project = c.projects[i % kProjects];
      row.project_id = project.id;
      row.folder_id = c.folders[(i % kProjects) * 2].id;
    }
    c.rows.push_back(std::move(row));
  }
  for (std::size_t i = 0; i < kTrash; ++i) {
    auto& row = c.rows[i * (kRows / kTrash)];
    TrashEntry entry{*next_catalog_id(c, "trash"), "take", row.path, std::nullopt, row, std::nullopt};
    row.trashed = true;
    c.trash.push_back(std::move(entry));
  }
  for (std::size_t i = 0; i < kRows; i += 20)
    c.captions[c.rows[i].path] =
        CaptionDocument{TranscriptStatus{"ready", "", {{0, 1'000, "welcome to the walkthrough"}, {1'000, 2'000, "of take"}}},
                        default_caption_style()};
  (void)normalize_catalog(c);
  return c;
}

struct Fixture {
  std::filesystem::path folder;
  Catalog catalog;
  std::string text;
};

Fixture& fixture() {
  static Fixture f = [] {
    Fixture x;
    x.folder = std::filesystem::temp_directory_path() / fmt::format("corv-catalog-bench-{}", ::getpid());
    std::filesystem::remove_all(x.folder);
    x.catalog = make_catalog();
    x.text = catalog_text(x.catalog);
    auto held = lock_studio_catalog(x.folder);
    if (!held || !save_studio_catalog(*held, x.catalog)) std::abort();
    return x;
  }();
  return f;
}

json::Value payload(json::Value::Object members) { return json::Value(std::move(members)); }

void run_request(benchmark::State& state, const char* action, const json::Value& body) {
  auto& f = fixture();
  for (auto _ : state) {
    auto answer = catalog_service_dispatch(f.folder, action, body);
    if (!answer) {
      state.SkipWithError(answer.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(json::to_compact(*answer));
  }
}

void register_all() {
  benchmark::RegisterBenchmark(kGet, [](benchmark::State& s) { run_request(s, "get", payload({})); })
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kAction, [](benchmark::State& s) {
    run_request(s, "add_folder", payload({{"name", json::Value("Raw")}, {"projectId", json::Value("proj-7")}}));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kFilter, [](benchmark::State& s) {
    run_request(s, "filter", payload({{"query", json::Value(" Walkthrough ")}, {"tag", json::Value("demo")}}));
  })->Unit(benchmark::kMillisecond);
  // The codec alone on the same file: its bytes read and parsed, and the
  // document written and stored the way every save stores it.
  benchmark::RegisterBenchmark(kRead, [](benchmark::State& s) {
    auto path = fixture().folder / kCatalogFile;
    for (auto _ : s) benchmark::DoNotOptimize(json::from_text<Catalog>(*read_file(path)));
  })->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark(kWrite, [](benchmark::State& s) {
    auto path = fixture().folder / "bare-write.json";
    for (auto _ : s) {
      if (!write_file_atomic(path, json::to_pretty(fixture().catalog))) s.SkipWithError("the bare write failed");
    }
  })->Unit(benchmark::kMillisecond);
}


}  // namespace

int main(int argc, char** argv) {
  auto& f = fixture();
  fmt::print("catalog: {} rows, {} projects, {} Trash entries, {} caption documents, {:.2f} MiB of text\n",
             f.catalog.rows.size(), f.catalog.projects.size(), f.catalog.trash.size(), f.catalog.captions.size(),
             static_cast<double>(f.text.size()) / (1024.0 * 1024.0));

  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  register_all();
  TimingCollector reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  fmt::print("\nsummary (fastest run of each, milliseconds)\n");
  for (const char* name : {kGet, kAction, kFilter, kRead, kWrite}) {
    if (auto ms = reporter.ms(name)) fmt::print("  {}: {:.2f} ms\n", name, *ms);
    else fmt::print("  {}: not measured in this run\n", name);
  }
  auto cycle = reporter.ms(kAction);
  auto read = reporter.ms(kRead);
  auto write = reporter.ms(kWrite);
  if (cycle && read && write) {
    double ratio = *cycle / (*read + *write);
    fmt::print("  {} the changing cycle is {:.2f} times the bare read plus write (target: at most 1.5)\n",
               ratio <= 1.5 ? "PASS" : "MISS", ratio);
  } else {
    fmt::print("  the changing cycle against the bare read plus write: not measured in this run\n");
  }
  benchmark::Shutdown();
  std::filesystem::remove_all(f.folder);
  return 0;
}
