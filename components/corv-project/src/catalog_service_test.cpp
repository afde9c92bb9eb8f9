/*
 * Drives catalog_service_dispatch against a catalog file written into a temporary folder. It
 * checks the answers as compact JSON and the files left behind, covering the filtered library, the
 * settings view, caption edit, generation and export, timeline sidecars and stored shortcut
 * bindings.
 */
#include "corv/project/catalog_service.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/project/catalog_store.hpp"
#include "corv/project/editor.hpp"
#include "corv/project/take_sidecars.hpp"
#include "corv/project/timeline_builders.hpp"
#include "test_support.hpp"

namespace corv::project {
namespace {

class CatalogService : public test::TempFolderTest {
 protected:
  // Writes the catalog to studio-catalog.json exactly as catalog_text renders it, creating the
  // folder first.
  void store(const Catalog& catalog) const {
    std::filesystem::create_directories(dir_);
    std::ofstream(dir_ / "studio-catalog.json", std::ios::binary) << catalog_text(catalog);
  }
  // Turns any answer into one comparable string: compact JSON, or "error: " followed by the
  // message.
  std::string ask(std::string_view action, std::string_view payload = "{}", const CaptionTools& tools = {}) const {
    auto answer = catalog_service_dispatch(dir_, action, *json::parse(payload), tools);
    return answer ? json::to_compact(*answer) : "error: " + answer.error();
  }
};

LibraryRow row(std::string path, std::string title = "", std::vector<std::string> tags = {}) {
  LibraryRow r;
  r.path = std::move(path);
  r.title = std::move(title);
  r.tags = std::move(tags);
  return r;
}

TEST_F(CatalogService, FilterKeepsTheLibraryViewsRows) {
  Catalog c = default_catalog();
  // a matches by its title and tag Demo, b by its captions, and c sits in folder-1 tagged demo. d
  // is discarded and e is trashed, so neither may ever appear.
  c.rows = {row("a.mp4", "INTRO take", {"Demo"}), row("b.mp4", "", {"demo"}), row("c.mp4", "Outro"),
            row("d.mp4", "intro again"), row("e.mp4", "intro trashed")};
  c.rows[1].folder_id = "folder-1";
  c.rows[2].folder_id = "folder-1";
  c.rows[2].tags = {"demo"};
  c.rows[4].trashed = true;
  c.discarded = {"d.mp4"};
  c.captions["b.mp4"] = CaptionDocument{TranscriptStatus{"ready", "", {{0, 1, "welcome to"}, {1, 2, "the intro"}}}, {}};
  store(c);

  // Dispatches without tools and reads the paths of the returned rows in order.
  auto paths = [&](std::string_view payload) {
    auto answer = catalog_service_dispatch(dir_, "filter", *json::parse(payload));
    std::vector<std::string> out;
    for (const auto& r : *(*answer)["rows"].as_array()) out.push_back(*r["path"].as_string());
    return out;
  };
  using Paths = std::vector<std::string>;
  // With no filters, every row except the discarded and trashed ones comes back.
  EXPECT_EQ(paths("{}"), (Paths{"a.mp4", "b.mp4", "c.mp4"}));
  // Trimmed and lowercased, intro matches a by its title and b by its captions.
  EXPECT_EQ(paths(R"({"query":"  Intro \n"})"), (Paths{"a.mp4", "b.mp4"}));
  EXPECT_EQ(paths(R"({"query":"the intro"})"), (Paths{"b.mp4"}));
  EXPECT_EQ(paths(R"({"query":"welcome to the"})"), (Paths{"b.mp4"}));  // cues joined by one space
  // a's tag Demo differs in case, so only b and c match.
  EXPECT_EQ(paths(R"({"tag":"demo"})"), (Paths{"b.mp4", "c.mp4"}));
  // A query that is not a string is treated as no query, leaving only the tag and folder filters.
  EXPECT_EQ(paths(R"({"tag":"demo","folderId":"folder-1","query":7})"), (Paths{"b.mp4", "c.mp4"}));
  // No row carries category cat-1, so nothing matches.
  EXPECT_EQ(paths(R"({"folderId":"folder-1","categoryId":"cat-1"})"), Paths{});
  EXPECT_EQ(take_caption_text(c, "b.mp4"), "welcome to the intro");
  EXPECT_EQ(take_caption_text(c, "a.mp4"), "");
}

TEST_F(CatalogService, SettingsViewTakesTheCallersWords) {
  Catalog c = default_catalog();
  c.settings.recording_folder = "/takes";
  c.settings.displays = {2};
  store(c);
  // autoCheck false is kept, the non-boolean autoInstall reads as false, and missing arguments
  // give false or empty text.
  EXPECT_EQ(ask("settings_get", R"({"autoCheck":false,"autoInstall":"yes","screen":"granted"})"),
            R"({"brand":[{"accent":"#F5C400","background":"#FFFFFF","end_cta":"Corvanta","end_headline":"Thanks for watching",)"
            R"("id":"corvanta","logo_path":"","lower_third":"","name":"Corvanta","opener_title":"Corvanta",)"
            R"("primary":"#111111","text":"#111111","typeface":"Geist"}],)"
            R"("permissions":{"camera":"","requests":false,"screen":"granted"},)"
            R"("recording":{"bubbleDisplay":null,"cameraDefault":"","displays":[2],"folder":"/takes"},)"
            R"("shortcuts":{"bubble_hide":"CommandOrControl+Shift+H","editor":"CommandOrControl+Shift+E",)"
            R"("go_live":"CommandOrControl+Shift+L","library":"CommandOrControl+Shift+Y","pause":"CommandOrControl+Shift+P",)"
            R"("player_next":"ArrowRight","player_play":"Space","player_prev":"ArrowLeft","record":"CommandOrControl+Shift+R",)"
            R"("seek_next":"]","seek_prev":"[","stop":"CommandOrControl+Shift+R","zoom_nearest":"Z"},)"
            R"("tabs":["updates","recording","permissions","shortcuts","brand"],)"
            R"("updates":{"autoCheck":false,"autoDownload":false,"autoInstall":false}})");
}

TEST_F(CatalogService, CaptionEditsChangeOneCueAndKeepNothingOnARefusal) {
  store(default_catalog());
  // The default catalog has no cue 0 for a.mp4, so the edit is refused.
  EXPECT_EQ(ask("captions_edit", R"({"path":"a.mp4","index":0,"text":"x"})"), "error: that caption is not on the track");
  // A refused edit leaves the stored file byte for byte as it was written.
  EXPECT_EQ(read_file(dir_ / "studio-catalog.json"), catalog_text(default_catalog()));

  // The take lies in the test's folder: a saved edit reaches its timeline sidecar.
  auto take = (dir_ / "a.mp4").string();
  Catalog c = default_catalog();
  c.captions[take] = CaptionDocument{TranscriptStatus{"unavailable", "why", {{0, 10, "one"}, {10, 20, "two"}}},
                                     CaptionStyle{"Mono", 40, "#000000", "#FFFFFF", "top"}};
  store(c);
  // An end before the start is refused, and nothing reaches the sidecar.
  EXPECT_EQ(ask("captions_edit", fmt::format(R"({{"path":"{}","index":1,"text":"x","startMs":30,"endMs":29}})", take)),
            "error: a caption has to end after it starts");
  EXPECT_FALSE(read_take_timeline(take));
  // The text is trimmed, an end equal to the start is accepted, and the edited document now reads
  // ready with an empty reason while the style stays.
  EXPECT_EQ(ask("captions_edit", fmt::format(R"({{"path":"{}","index":1,"text":"  new  ","startMs":30,"endMs":30}})", take)),
            R"({"captions":{"status":{"cues":[{"end_ms":10,"start_ms":0,"text":"one"},{"end_ms":30,"start_ms":30,"text":"new"}],)"
            R"("reason":"","state":"ready"},"style":{"background":"#FFFFFF","color":"#000000","font":"Mono","position":"top","size":40}}})");
  EXPECT_EQ(load_studio_catalog(dir_)->captions.at(take).status.cues[1].text, "new");
  auto timeline = read_take_timeline(take);
  ASSERT_TRUE(timeline);
  // With no sidecar beforehand, the edit builds one from the stored status.
  EXPECT_EQ(*timeline, quick_timeline(take, 0, load_studio_catalog(dir_)->captions.at(take).status));
}

TEST_F(CatalogService, CaptionTranscriptsReachTheTimelineSidecar) {
  std::filesystem::create_directories(dir_);
  auto take = (dir_ / "b.mov").string();
  TranscriptStatus none{"unavailable", "no local transcriber is installed", {}};
  TranscriptStatus ready{"ready", "", {{0, 5, "hello"}}};

  // No cues change nothing, not even a missing sidecar.
  sync_take_captions(take, none);
  EXPECT_FALSE(std::filesystem::exists(take_timeline_path(take)));

  // A stored timeline keeps everything but its transcript.
  auto stored = quick_timeline(take, 9000, none);
  stored.trim_start_ms = 100;
  ASSERT_TRUE(write_take_timeline(take, stored));
  sync_take_captions(take, ready);
  // The expectation is the stored timeline with only its transcript swapped.
  stored.transcript = ready;
  EXPECT_EQ(read_take_timeline(take), stored);

  // An unreadable sidecar is replaced by the take's own timeline.
  std::ofstream(take_timeline_path(take), std::ios::trunc) << "{";
  sync_take_captions(take, ready);
  EXPECT_EQ(read_take_timeline(take), quick_timeline(take, 0, ready));

  // A take open in the editor gets it in its document too.
  ASSERT_TRUE(save_editor_state(take, stored, EditorDoc{}));
  TranscriptStatus again{"ready", "", {{0, 9, "hello again"}}};
  sync_take_captions(take, again);
  // The editor document's timeline carries the new transcript.
  EXPECT_EQ(read_editor_doc(take).timeline->transcript, again);
}

TEST_F(CatalogService, GeneratedCaptionsNeverWipeStoredCues) {
  std::filesystem::create_directories(dir_ / "empty");
  // A machine without any local transcriber.
  CaptionTools none;
  // A search path pointing at an empty folder finds no transcriber.
  none.transcribers.search_path = (dir_ / "empty").string();
  auto take = (dir_ / "a.mp4").string();
  std::ofstream(take) << "media";
  const CaptionStyle mono{"Mono", 40, "#000000", "#FFFFFF", "top"};

  // No captions yet: the status says why, with the default style.
  store(default_catalog());
  EXPECT_EQ(ask("captions_generate", fmt::format(R"({{"path":"{}"}})", take), none),
            R"({"captions":{"status":{"cues":[],"reason":"no local transcriber is installed","state":"unavailable"},)"
            R"("style":{"background":"#111111","color":"#FFFFFF","font":"Geist","position":"bottom","size":32}}})");
  EXPECT_EQ(load_studio_catalog(dir_)->captions.at(take).status, no_local_transcriber());
  // There are no cues, so generation writes no timeline sidecar.
  EXPECT_FALSE(std::filesystem::exists(take_timeline_path(take)));

  // A document without cues takes the new status and keeps its style.
  Catalog c = default_catalog();
  c.captions[take] = CaptionDocument{TranscriptStatus{"unavailable", "old reason", {}}, mono};
  store(c);
  (void)ask("captions_generate", fmt::format(R"({{"path":"{}"}})", take), none);
  EXPECT_EQ(load_studio_catalog(dir_)->captions.at(take), (CaptionDocument{no_local_transcriber(), mono}));

  // Stored cues stay when the transcriber finds nothing.
  const CaptionDocument edited{TranscriptStatus{"ready", "", {{0, 900, "hand made"}}}, mono};
  c.captions[take] = edited;
  store(c);
  EXPECT_EQ(ask("captions_generate", fmt::format(R"({{"path":"{}"}})", take), none),
            json::to_compact(json::Value(json::Value::Object{{"captions", json::to_value(edited)}})));
  EXPECT_EQ(load_studio_catalog(dir_)->captions.at(take), edited);
}

TEST_F(CatalogService, CaptionExportOfATakeWithoutCaptions) {
  store(default_catalog());
  auto take = (dir_ / "clips" / "intro.take.mov").string();
  // The value "yes" for burn is not a boolean and reads as false. The sidecar goes to the library
  // folder, not the take's clips folder, named from the stem intro.take.
  EXPECT_EQ(ask("captions_export", fmt::format(R"({{"path":"{}","burn":"yes"}})", take)),
            fmt::format(R"({{"burned":false,"sidecar":"{}"}})", (dir_ / "intro.take.srt").string()));
  // Empty captions give an empty SRT file and the pretty JSON of the empty document.
  EXPECT_EQ(read_file(dir_ / "intro.take.srt"), "");
  EXPECT_EQ(read_file(dir_ / "intro.take.captions.json"), json::to_pretty(generate_captions({})));
  // No usable file name: the stem "captions".
  EXPECT_EQ(ask("captions_export", R"({"path":""})"),
            fmt::format(R"({{"burned":false,"sidecar":"{}"}})", (dir_ / "captions.srt").string()));
  // The page's burn flag reaches the burn-in; here the take is missing.
  EXPECT_EQ(ask("captions_export", fmt::format(R"({{"path":"{}","burn":true}})", take)),
            fmt::format(R"({{"burned":false,"reason":"Burning captions into the picture needs the take on disk. )"
                        R"(The sidecar was written.","sidecar":"{}"}})",
                        (dir_ / "intro.take.srt").string()));
}

TEST_F(CatalogService, StoredShortcutBinding) {
  Catalog c = default_catalog();
  // A blank binding, and a loosely spelled one that normalization rewrites.
  c.shortcuts.bindings["pause"] = "  ";
  c.shortcuts.bindings["record"] = " ctrl + shift + k ";
  store(c);
  EXPECT_EQ(stored_shortcut_binding(dir_, "pause"), std::nullopt);
  EXPECT_EQ(stored_shortcut_binding(dir_, "record"), "CommandOrControl+Shift+K");  // read in its one spelling
  EXPECT_EQ(stored_shortcut_binding(dir_, "nothing"), std::nullopt);
  // A truncated catalog fails to load, and the lookup then gives nothing rather than an error.
  std::ofstream(dir_ / "studio-catalog.json", std::ios::trunc) << "{";
  EXPECT_EQ(stored_shortcut_binding(dir_, "record"), std::nullopt);
}

}  // namespace
}  // namespace corv::project
