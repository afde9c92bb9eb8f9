/*
 * Tests list_library_takes, library_listing_json and is_take_hidden against library folders built
 * in the test home. Each folder is made from sidecar files, a saved catalog and plain take files.
 * Helpers write sidecars and rows with chosen times, so each test can check entries directly or
 * compare a compact "name:time" order string. The cases cover how rows and sidecars combine,
 * ordering and ties, hiding, which files count as sidecars, catalog read errors and thumbnail
 * lookup. They also check that the JSON answer equals the codec's text for the same entries.
 */
#include "corv/library/library_listing.hpp"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fmt/format.h>

#include "corv/project/catalog_store.hpp"
#include "corv/settings/test_support.hpp"

namespace corv::desktop {
namespace {

namespace fs = std::filesystem;
using project::Catalog;
using project::LibraryRow;

class LibraryListing : public testing::HomeTest {
 protected:
  fs::path lib() const { return home_ / "library"; }
  // The absolute take path inside the library: sidecars and rows must name exactly this for the
  // listing to match them.
  std::string take(std::string_view name) const { return (lib() / name).string(); }

  void sidecar(std::string_view name, std::string_view body) const {
    // A sidecar's file name is the take's name plus ".json", so a.mp4 gets a.mp4.json.
    write(lib() / fmt::format("{}.json", name), body);
  }
  void sidecar_of(std::string_view name, std::uint64_t created, std::string_view extra = "") const {
    // The scene is "screen", unlike the rows' "camera", so a listed scene shows which source won.
    // extra is spliced in before the closing brace and must start with a comma.
    sidecar(name, fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":{}{}}})",
                              json::to_compact(take(name)), created, extra));
  }
  LibraryRow row(std::string_view name, std::uint64_t created, bool trashed = false) const {
    LibraryRow r;
    r.path = take(name);
    r.scene = "camera";
    r.created_unix_ms = created;
    r.trashed = trashed;
    return r;
  }
  // Stores the catalog as the library's catalog file, in the catalog's own text format.
  void save(const Catalog& catalog) const { write(lib() / project::kCatalogFile, project::catalog_text(catalog)); }

  // The listing of a library that can be listed.
  std::vector<SessionEntry> listed() const {
    auto takes = list_library_takes(lib());
    // A listing error fails the test, but the helper still returns an empty list, so callers need
    // no check of their own.
    EXPECT_TRUE(takes) << takes.error();
    return takes.value_or(std::vector<SessionEntry>{});
  }

  // "path:created" for each listed entry, newest first.
  std::string order() const {
    std::string out;
    // Only file names are kept, for example "a.mp4:200 b.mp4:100", so expected strings don't carry
    // the home path.
    for (const auto& e : listed())
      out += fmt::format("{}{}:{}", out.empty() ? "" : " ", fs::path(e.path).filename().string(), e.created_unix_ms);
    return out;
  }
};

TEST_F(LibraryListing, SidecarsTakeTheirRowsOrganisationAndRowsAloneNeedTheirTake) {
  Catalog c = project::default_catalog();
  // The row of a take with a sidecar: its organisation wins, empty or not.
  c.rows.push_back(
      {take("a.mp4"), "camera", 1, "/t/a.jpg", "folder-2", "category-3", {"intro"}, "project-1", "", false});
  // A second row with the same path is ignored, because only the first row per path is used.
  c.rows.push_back({take("a.mp4"), "x", 1, "", "", "", {}, "", "a later row with the same path is not used", false});
  // Listed from the row alone, because its take file is written below.
  c.rows.push_back({take("row-only.mp4"), "camera", 300, "", "", "", {}, "", "Row", false});
  // No take file is written for this one, so the row is skipped.
  c.rows.push_back(row("not-on-disk.mp4", 400));
  // The cues join with a space into the transcript, which replaces the sidecar's stale one.
  c.captions[take("a.mp4")].status = {"ready", "", {{0, 500, "hello"}, {500, 900, "there"}}};
  save(c);
  sidecar_of("a.mp4", 200, R"(,"title":"Sidecar title","tags":["old"],"transcript":"stale words")");
  write(lib() / "row-only.mp4", "video");

  auto listed = this->listed();
  ASSERT_EQ(listed.size(), 2u);
  // row-only at 300 comes before a.mp4 at 200. a.mp4's time and scene come from its sidecar, not
  // from its row.
  EXPECT_EQ(listed[0], (SessionEntry{.path = take("row-only.mp4"), .scene = "camera", .created_unix_ms = 300,
                                     .title = "Row"}));
  EXPECT_EQ(listed[1], (SessionEntry{.path = take("a.mp4"), .scene = "screen", .created_unix_ms = 200,
                                     .thumbnail = "/t/a.jpg", .folder_id = "folder-2", .category_id = "category-3",
                                     .tags = {"intro"}, .project_id = "project-1", .title = "",
                                     .transcript = "hello there"}));
}

TEST_F(LibraryListing, NewestFirstWithEqualTimesInSidecarThenRowOrder) {
  Catalog c = project::default_catalog();
  for (auto name : {"r1.mp4", "r2.mp4"}) {
    c.rows.push_back(row(name, 50));
    write(lib() / name, "video");
  }
  // A time larger than every other, so this entry sorts first.
  c.rows.push_back(row("r3.mp4", 18446744073709551615u));
  write(lib() / "r3.mp4", "video");
  save(c);
  sidecar_of("s1.mp4", 50);
  sidecar_of("s2.mp4", 10);
  // Two sidecars naming one take give two entries.
  sidecar("copy-of-s2", fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":10}})",
                                    json::to_compact(take("s2.mp4"))));
  // Sidecars are read before the row-only takes are added, and the stable sort keeps that order
  // among the three 50s. Both s2 entries at 10 appear.
  EXPECT_EQ(order(), "r3.mp4:18446744073709551615 s1.mp4:50 r1.mp4:50 r2.mp4:50 s2.mp4:10 s2.mp4:10");
}

TEST_F(LibraryListing, ManyTakesComeOutWholeAndNewestFirst) {
  // Times scattered against the names, so the folder's order is far from the
  // answer's and the entries move in long chains.
  std::string expected;
  // t runs from 59 down to 0, and the take for time t is named t*37 % 60. For example, t=2 gives
  // t14.mp4, so name order and time order disagree.
  for (std::uint64_t t = 60; t-- > 0;)
    expected += fmt::format("{}t{:02}.mp4:{}", expected.empty() ? "" : " ", t * 37 % 60, t);
  // Sidecar i gets the name i*37 % 60 and the time i, matching the expected string.
  for (std::uint64_t i = 0; i < 60; ++i) sidecar_of(fmt::format("t{:02}.mp4", i * 37 % 60), i);
  EXPECT_EQ(order(), expected);
}

TEST_F(LibraryListing, TrashAndDiscardedTakesAreHidden) {
  Catalog c = project::default_catalog();
  c.rows.push_back(row("trashed.mp4", 1));
  // Two rows share this path and only the second is trashed: any trashed row hides the take.
  c.rows.push_back(row("trashed.mp4", 1, true));
  c.rows.push_back(row("discarded-row.mp4", 1));
  // discarded.mp4 has no row; the discarded list alone hides its sidecar.
  c.discarded = {take("discarded.mp4"), take("discarded-row.mp4")};
  save(c);
  for (auto name : {"trashed.mp4", "discarded.mp4", "discarded-row.mp4", "kept.mp4"}) {
    write(lib() / name, "video");
    sidecar_of(name, 7);
  }
  // A sidecar marked as trashed is not listed. is_take_hidden still reports it visible, since that
  // check looks only at the catalog.
  sidecar_of("own-trash.mp4", 7, R"(,"trashed":true)");

  EXPECT_EQ(order(), "kept.mp4:7");
  struct Case {
    std::string path;
    bool hidden;
  } cases[] = {{take("trashed.mp4"), true},  {take("discarded.mp4"), true}, {take("discarded-row.mp4"), true},
               {take("kept.mp4"), false},    {take("own-trash.mp4"), false}};
  for (const auto& k : cases) EXPECT_EQ(is_take_hidden(c, k.path), k.hidden) << k.path;
}

TEST_F(LibraryListing, OnlyReadableSidecarsDirectlyInTheFolderAreListed) {
  sidecar_of("take.mp4", 1);
  const std::string valid =
      fmt::format(R"({{"path":{},"scene":"s","created_unix_ms":2}})", json::to_compact(take("x")));
  // Each of these holds a valid sidecar text or a file of the library that is no sidecar.
  write(lib() / ".studio-catalog.json.tmp", valid);
  // Neither of these names ends in ".json", so the listing passes both over.
  write(lib() / "catalog.lock", "");
  // The suffix check is case-sensitive, so an upper-case extension is not a sidecar.
  write(lib() / "CAPS.JSON", valid);
  // Only the folder's own entries are read; subfolders are not searched.
  write(lib() / "sub" / "deep.mp4.json", valid);
  // These end in ".json" but do not parse as take entries, so they are skipped.
  write(lib() / "take.timeline.json", R"({"tracks":[],"graphics":[],"duration_ms":0})");
  write(lib() / "categories.json", R"([{"id":"cat-1","name":"Intro"}])");
  // The byte 0xFF is never valid UTF-8, so this text is dropped before it is parsed.
  write(lib() / "bad-text.json", "{\"path\":\"\xFF\",\"scene\":\"s\",\"created_unix_ms\":3}");
  // An entry without its creation time is not listed.
  write(lib() / "no-time.json", R"({"path":"p","scene":"s"})");
  // A directory named like a sidecar fails the regular-file check.
  fs::create_directories(lib() / "folder.json");
  EXPECT_EQ(order(), "take.mp4:1");

  // A FIFO named like a sidecar is unreadable, not a listing that waits for
  // a writer without end.
  ASSERT_EQ(::mkfifo((lib() / "fifo.mp4.json").c_str(), 0600), 0);
  EXPECT_EQ(order(), "take.mp4:1");
  // A library folder that does not exist lists as empty, not as an error.
  auto none = list_library_takes(home_ / "no-such-folder");
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->empty());
}

// A catalog that cannot be read holds the takes' organisation and the takes
// without sidecars: the listing answers its error, as every reading of the
// catalog does, rather than a library without them.
TEST_F(LibraryListing, ACatalogThatCannotBeReadIsTheAnswer) {
  sidecar_of("take.mp4", 1);
  const auto catalog = lib() / project::kCatalogFile;
  // Both texts fail to load: one is cut short, and the other has a row path that is not valid
  // UTF-8.
  const std::pair<const char*, std::string> damaged[] = {
      {"cut short", "{damaged"},
      {"a row whose path is not UTF-8", "{\"rows\": [{\"path\": \"/t/caf\xE9.mp4\", \"scene\": \"screen\", "
                                        "\"created_unix_ms\": 1}]}"},
  };
  for (const auto& [what, text] : damaged) {
    write(catalog, text);
    auto listing = list_library_takes(lib());
    ASSERT_FALSE(listing) << what;
    // The error is exactly the catalog loader's own message, passed through unchanged.
    EXPECT_EQ(listing.error(), project::load_studio_catalog(lib()).error()) << what;
    EXPECT_TRUE(listing.error().starts_with("could not read the studio catalog: ")) << listing.error();
    // The JSON answer fails with the same error.
    EXPECT_EQ(library_listing_json(lib()), std::unexpected(listing.error())) << what;
  }
  fs::remove(catalog);
  ASSERT_EQ(::mkfifo(catalog.c_str(), 0600), 0);  // answered at once, not waited on
  // A catalog that is a FIFO is reported as not a regular file.
  EXPECT_EQ(list_library_takes(lib()).error(), "could not read the studio catalog: " + catalog.string() +
                                                   ": not a regular file");
}

TEST_F(LibraryListing, ThumbnailsBesideTheTakeAreFoundWhenNotEmpty) {
  sidecar_of("full.mp4", 3);
  sidecar_of("empty.mp4", 2);
  sidecar_of("given.mp4", 1, R"(,"thumbnail":"/elsewhere/given.jpg")");
  write(lib() / "full.mp4.jpg", "jpeg");
  // An empty jpg beside a take is not taken as its thumbnail.
  write(lib() / "empty.mp4.jpg", "");
  // given.mp4 keeps the thumbnail its sidecar names, even though a file sits beside the take.
  write(lib() / "given.mp4.jpg", "jpeg");

  // A take outside the library folder, by its sidecar and by its row alone.
  const fs::path other = home_ / "other";
  // Takes outside the library folder are looked up beside their own path, since the folder's
  // listing never saw their jpgs.
  for (auto name : {"side.mp4", "row.mp4"}) write(other / fmt::format("{}.jpg", name), "jpeg");
  write(other / "row.mp4", "video");
  sidecar("side.mp4", fmt::format(R"({{"path":{},"scene":"screen","created_unix_ms":5}})",
                                  json::to_compact((other / "side.mp4").string())));
  Catalog c = project::default_catalog();
  c.rows.push_back(row("row.mp4", 4));
  c.rows.back().path = (other / "row.mp4").string();
  save(c);

  auto listed = this->listed();
  ASSERT_EQ(listed.size(), 5u);
  // Ordered by time: side 5, row 4, full 3, empty 2, given 1.
  EXPECT_EQ(listed[0].thumbnail, (other / "side.mp4.jpg").string());
  EXPECT_EQ(listed[1].thumbnail, (other / "row.mp4.jpg").string());
  EXPECT_EQ(listed[2].thumbnail, take("full.mp4.jpg"));
  EXPECT_EQ(listed[3].thumbnail, "");
  EXPECT_EQ(listed[4].thumbnail, "/elsewhere/given.jpg");
}

TEST_F(LibraryListing, TheAnswerIsTheCodecsTextOfTheListing) {
  Catalog c = project::default_catalog();
  // A tag with a quote and a non-ASCII title force escapes and multi-byte text into the JSON.
  c.rows.push_back({take("rowed.mp4"), "camera", 3, "", "f", "", {"a\"b", "c"}, "", "Caf\u00e9 \u2014 t\u00eate", false});
  c.rows.push_back(row("row-only.mp4", 2));
  // The newline in a cue must be escaped inside the transcript.
  c.captions[take("rowed.mp4")].status = {"ready", "", {{0, 1, "line\none"}, {1, 2, "two"}}};
  save(c);
  write(lib() / "row-only.mp4", "video");
  write(lib() / "rowed.mp4.jpg", "jpeg");
  sidecar_of("rowed.mp4", 3);
  // Far more escapes than the answer's buffer is sized for.
  sidecar_of("unrowed.mp4", 1, fmt::format(R"(,"title":{},"tags":["x"])", json::to_compact(std::string(5000, '\x01'))));

  // The listing's JSON must equal the codec's own text for the same entries, even when escapes
  // overflow the reserved room.
  EXPECT_EQ(library_listing_json(lib()), json::to_compact(listed()));
  EXPECT_EQ(order(), "rowed.mp4:3 row-only.mp4:2 unrowed.mp4:1");
  // A missing folder answers an empty array.
  EXPECT_EQ(library_listing_json(home_ / "no-such-folder"), "[]");

  // A folder that is there but cannot be listed hides its takes too.
  write(home_ / "plain-file", "x");
  // A plain file given as the library cannot be opened as a folder, so the error names that path.
  EXPECT_EQ(library_listing_json(home_ / "plain-file"),
            std::unexpected("could not list the library folder: " + (home_ / "plain-file").string() +
                            ": Not a directory (os error 20)"));
}

}  // namespace
}  // namespace corv::desktop
