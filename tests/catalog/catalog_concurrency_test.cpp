// Several processes and threads changing one catalog at once, and writers
// killed while they save: no change may be lost and the catalog must stay
// readable.
#include <gtest/gtest.h>

#include <poll.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fmt/format.h>
#include <fstream>
#include <mutex>
#include <set>
#include <string_view>
#include <thread>
#include <vector>

#include "corv/base/fs.hpp"
#include "corv/base/process.hpp"
#include "corv/project/catalog_service.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/test_support/temp_folder.hpp"
#include "../support/running_program.hpp"

namespace corv::project {
namespace {

// A catalog of `count` takes, large enough for a save to take a while.
Catalog catalog_of_takes(int count) {
  Catalog big = default_catalog();
  for (int i = 0; i < count; ++i) {
    LibraryRow row;
    row.path = fmt::format("/takes/take-{:05}.mp4", i);
    row.scene = "screen";
    big.rows.push_back(std::move(row));
  }
  return big;
}

class CatalogConcurrency : public ::testing::Test {
 protected:
  std::filesystem::path library() const { return home_ / ".corvanta"; }

  process::Command repl(std::string lines, std::chrono::milliseconds timeout) const {
    return process::Command{.program = CORVANTA_BIN,
                            .args = {"repl"},
                            .stdin_data = std::move(lines),
                            .timeout = timeout,
                            .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}};
  }

  test_support::TempFolder temp_{"corv-catalog-race"};
  std::filesystem::path home_ = temp_.path();
};

// A change answered success is in the catalog and one answered failure is
// not. On a machine loaded far beyond a desktop's, a writer may wait out the
// lock and answer that it is busy: that is a refusal, not a lost change, and
// it is the only failure allowed.
TEST_F(CatalogConcurrency, ProcessesAndThreadsLoseNoChange) {
  constexpr int kProcesses = 4;
  constexpr int kThreads = 4;
  constexpr int kEach = 100;
  constexpr std::string_view kBusy = "another writer held the catalog lock";
  std::mutex outcomes_mutex;
  std::set<std::string> answered_ok;
  std::vector<std::string> failures;  // what went wrong, other than a busy lock
  std::set<std::string> refused_busy;
  auto note = [&](const std::string& name, bool ok, std::string_view error) {
    std::lock_guard lock(outcomes_mutex);
    if (ok)
      answered_ok.insert(name);
    else if (error.find(kBusy) != std::string_view::npos)
      refused_busy.insert(name);
    else
      failures.push_back(fmt::format("{}: {}", name, error));
  };
  std::vector<std::thread> workers;
  std::atomic<bool> writing{true};

  for (int p = 0; p < kProcesses; ++p) {
    std::vector<std::string> names;
    std::string lines;
    for (int i = 0; i < kEach; ++i) {
      names.push_back(fmt::format("process {} change {}", p, i));
      lines += fmt::format(R"(studio_catalog {{"action":"add_category","payload":{{"name":"{}"}}}})", names.back()) +
               "\n";
    }
    workers.emplace_back([&, names = std::move(names), lines = std::move(lines)] {
      auto r = process::run(repl(lines, std::chrono::minutes(10)));
      if (!r || !r->success()) {
        note(names.front(), false, r ? "the repl failed: " + r->err : r.error().message);
        return;
      }
      std::size_t pos = 0;
      for (const auto& name : names) {
        auto line_end = r->out.find('\n', pos);
        std::string_view line = std::string_view(r->out).substr(pos, line_end - pos);
        note(name, line.starts_with(R"({"ok":true,)"), line);
        if (line_end == std::string::npos) break;
        pos = line_end + 1;
      }
    });
  }
  for (int t = 0; t < kThreads; ++t) {
    workers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        auto name = fmt::format("thread {} change {}", t, i);
        json::Value payload(json::Value::Object{{"name", json::Value(name)}});
        auto r = catalog_service_dispatch(library(), "add_category", payload);
        note(name, r.has_value(), r ? "" : r.error());
      }
    });
  }
  // Readers take no lock: they see the old document or the new one, whole.
  std::thread reader([&] {
    while (writing) {
      auto catalog = load_studio_catalog(library());
      if (!catalog) note("a reader", false, catalog.error());
    }
  });
  for (auto& w : workers) w.join();
  writing = false;
  reader.join();

  EXPECT_EQ(failures, std::vector<std::string>{});
  EXPECT_EQ(answered_ok.size() + refused_busy.size(), std::size_t{(kProcesses + kThreads) * kEach});
  auto catalog = load_studio_catalog(library());
  ASSERT_TRUE(catalog) << catalog.error();
  std::set<std::string> names;
  std::set<std::string> ids;
  for (const auto& c : catalog->categories) {
    names.insert(c.name);
    ids.insert(c.id);
  }
  EXPECT_EQ(names, answered_ok);
  EXPECT_EQ(ids.size(), catalog->categories.size());
  EXPECT_EQ(catalog->seq, answered_ok.size());
  for (const auto& entry : std::filesystem::directory_iterator(library()))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << "left behind: " << entry.path();
}

TEST_F(CatalogConcurrency, AWriterKilledWhileSavingLeavesTheCatalogReadable) {
  // A large catalog makes each cycle long, so the kills land in every phase
  // of it, the save included.
  const Catalog big = catalog_of_takes(5000);
  ASSERT_TRUE(create_folders(library()));
  std::ofstream(library() / "studio-catalog.json", std::ios::binary) << catalog_text(big);

  std::string lines;
  for (int i = 0; i < 500; ++i) lines += R"(studio_catalog {"action":"add_category","payload":{"name":"killed"}})" "\n";
  for (int round = 0; round < 6; ++round) {
    auto r = process::run(repl(lines, std::chrono::milliseconds(30 + 45 * round)));
    ASSERT_TRUE(r);
    EXPECT_TRUE(r->timed_out) << "the writer finished before it was killed";

    auto after = load_studio_catalog(library());
    ASSERT_TRUE(after) << after.error();
    EXPECT_EQ(after->rows.size(), big.rows.size());
    // The dead writer's lock went with it: the next writer goes ahead at once.
    auto next = catalog_service_dispatch(library(), "add_category",
                                         json::Value(json::Value::Object{{"name", json::Value("after kill")}}));
    ASSERT_TRUE(next) << next.error();
  }
  EXPECT_FALSE(std::filesystem::exists(library() / ".studio-catalog.json.tmp"));

  // A file under a temporary name the writer never gives is not its own:
  // readers never look at it, and the next save writes through a name of its
  // own and leaves it alone.
  auto text = catalog_text(big);
  std::ofstream(library() / ".studio-catalog.json.tmp", std::ios::binary) << text.substr(0, text.size() / 2);
  ASSERT_TRUE(load_studio_catalog(library()));
  ASSERT_TRUE(catalog_service_dispatch(library(), "save", json::Value(json::Value::Object{})));
  EXPECT_EQ(std::filesystem::file_size(library() / ".studio-catalog.json.tmp"), text.size() / 2);
  EXPECT_EQ(load_studio_catalog(library())->rows.size(), big.rows.size());
}

// A writer killed in the middle of its save leaves its temporary file; the
// next save of the catalog removes it.
TEST_F(CatalogConcurrency, TheNextSaveRemovesWhatAKilledSaveLeft) {
  // A large catalog makes the write of each save long enough to be caught.
  const Catalog big = catalog_of_takes(20000);
  ASSERT_TRUE(create_folders(library()));
  std::ofstream(library() / "studio-catalog.json", std::ios::binary) << catalog_text(big);
  auto is_temporary = [](std::string_view name) {
    return name.starts_with(".studio-catalog.json.") && name.ends_with(".tmp");
  };
  auto temporaries = [&] {
    std::vector<std::string> found;
    for (const auto& e : std::filesystem::directory_iterator(library()))
      if (is_temporary(e.path().filename().string())) found.push_back(e.path().filename().string());
    return found;
  };
  const std::vector<std::pair<std::string, std::string>> env{{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}};
  const std::vector<std::string> save{CORVANTA_BIN, "invoke", "studio_catalog",
                                      R"({"action":"add_category","payload":{"name":"killed"}})"};

  // The kill follows the temporary file's appearance at once; a save that
  // still beat it to the rename is tried again.
  UniqueFd watch(::inotify_init1(IN_CLOEXEC | IN_NONBLOCK));
  ASSERT_TRUE(watch.valid());
  ASSERT_GE(::inotify_add_watch(watch.get(), library().c_str(), IN_CREATE), 0);
  bool caught = false;
  for (int attempt = 0; attempt < 20 && !caught; ++attempt) {
    testing::RunningProgram writer(save, env);
    bool created = false;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(2);
    while (!created && !writer.ended() && std::chrono::steady_clock::now() < deadline) {
      pollfd ready{watch.get(), POLLIN, 0};
      if (::poll(&ready, 1, 50) <= 0) continue;
      alignas(inotify_event) char events[4096];
      ssize_t n = ::read(watch.get(), events, sizeof events);
      for (ssize_t at = 0; at < n;) {
        const auto* event = reinterpret_cast<const inotify_event*>(events + at);
        if (event->len > 0 && is_temporary(event->name)) created = true;
        at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
      }
      if (created) writer.kill();
    }
    writer.kill();
    caught = !temporaries().empty();
  }
  ASSERT_TRUE(caught) << "no save was killed before its rename";

  auto next = process::run({.program = save[0],
                            .args = {save[1], save[2], R"({"action":"add_category","payload":{"name":"next"}})"},
                            .timeout = std::chrono::minutes(2),
                            .env = env});
  ASSERT_TRUE(next && next->success()) << (next ? next->out + next->err : next.error().message);
  EXPECT_EQ(temporaries(), std::vector<std::string>{});
  auto after = load_studio_catalog(library());
  ASSERT_TRUE(after) << after.error();
  EXPECT_EQ(after->rows.size(), big.rows.size());
}

}  // namespace
}  // namespace corv::project
