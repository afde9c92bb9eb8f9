// The studio catalog through the real program: `corvanta invoke
// studio_catalog` against a fresh home, one process per request, so every
// answer comes from the file as the previous request left it.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <fmt/format.h>
#include <fstream>

#include "corv/base/fs.hpp"
#include "corv/base/json.hpp"
#include "corv/base/process.hpp"
#include "corv/test_support/temp_folder.hpp"

namespace {

// The default brand kit in the compact form the answers print, keys in alphabetical order; the
// first-save test shows the same kit in the file with its keys in another order.
constexpr const char* kDefaultKit =
    R"({"accent":"#F5C400","background":"#FFFFFF","end_cta":"Corvanta","end_headline":"Thanks for watching",)"
    R"("id":"corvanta","logo_path":"","lower_third":"","name":"Corvanta","opener_title":"Corvanta",)"
    R"("primary":"#111111","text":"#111111","typeface":"Geist"})";

// The default shortcut bindings in compact form, shared by the fresh snapshot, the reset answer
// and the repaired read; record and stop share one key here, and the conflict test sees editor
// refused on that key as used by record.
constexpr const char* kDefaultBindings =
    R"({"bubble_hide":"CommandOrControl+Shift+H","editor":"CommandOrControl+Shift+E","go_live":"CommandOrControl+Shift+L",)"
    R"("library":"CommandOrControl+Shift+Y","pause":"CommandOrControl+Shift+P","player_next":"ArrowRight",)"
    R"("player_play":"Space","player_prev":"ArrowLeft","record":"CommandOrControl+Shift+R","seek_next":"]",)"
    R"("seek_prev":"[","stop":"CommandOrControl+Shift+R","zoom_nearest":"Z"})";

// Each test gets its own temporary home, so the catalog starts absent and every helper below reads
// or writes the one file under that home.
class StudioCatalogCli : public ::testing::Test {
 protected:
  // The catalog folder inside the home; invoke passes the same home as CORVANTA_HOME, so the
  // program and these helpers agree on every path.
  std::filesystem::path library() const { return home_ / ".corvanta"; }
  std::filesystem::path file() const { return library() / "studio-catalog.json"; }
  // Reads the raw catalog text so tests can compare whole files byte for byte; an absent file
  // reads as "<missing>", which no valid catalog equals.
  std::string bytes() const { return corv::read_file(file()).value_or("<missing>"); }
  // Creates the folder first so a test can plant a damaged or hand-edited catalog before any
  // request has run; the binary stream keeps the bytes exactly as given.
  void write(std::string_view text) const {
    std::filesystem::create_directories(library());
    std::ofstream(file(), std::ios::binary) << text;
  }

  // The answer line without its line feed; a refusal as "error: " and the
  // sentence, so the exit code is checked too.
  std::string invoke(std::string_view args) {
    // Every request is a separate process, so nothing survives between requests except what the
    // program wrote to disk.
    corv::process::Command cmd{.program = CORVANTA_BIN,
                               .args = {"invoke", "studio_catalog", std::string(args)},
                               .timeout = std::chrono::seconds(60),
                               .env = {{"CORVANTA_HOME", home_.string()}, {"NO_COLOR", "1"}}};
    auto r = corv::process::run(cmd);
    // A process that could not be started fails the test here and returns a marker no expected
    // answer matches, so the following checks fail instead of reading an empty result.
    EXPECT_TRUE(r) << (r ? "" : r.error().message);
    if (!r) return "<did not run>";
    std::string out = r->out;
    // Only one trailing line feed is removed, the one ending the single line the program prints
    // per answer.
    if (!out.empty() && out.back() == '\n') out.pop_back();
    if (r->exit_code == 0) return out;
    // Any exit code other than 1 is reported with its arguments, but the refusal text is still
    // returned so the sentence comparison also runs.
    EXPECT_EQ(r->exit_code, 1) << args;
    // A refusal is printed as a JSON string; it is decoded so tests compare the plain sentence,
    // and undecodable output is kept raw so a mismatch shows what was printed.
    auto sentence = corv::json::from_text<std::string>(out);
    return "error: " + (sentence ? *sentence : out);
  }
  // Wraps an action and a JSON payload into the single argument object; the doubled braces are fmt
  // escapes, so act("get") sends {"action":"get","payload":{}}.
  std::string act(std::string_view action, std::string_view payload = "{}") {
    return invoke(fmt::format(R"({{"action":"{}","payload":{}}})", action, payload));
  }
  // One member of a successful answer, compact.
  std::string member(std::string_view action, std::string_view payload, std::string_view key) {
    auto answer = act(action, payload);
    auto value = corv::json::parse(answer);
    // A refusal such as "error: ..." is not JSON, so it is returned whole and the comparison shows
    // the sentence rather than an empty member.
    if (!value) return answer;
    // Compact output has no spaces between keys and values, so expectations can be written as one
    // literal.
    return corv::json::to_compact((*value)[key]);
  }

  // temp_ is declared before home_ and so constructed first; home_ is initialised from its path,
  // and swapping the two members would read a folder not yet made.
  corv::test_support::TempFolder temp_{"corv-catalog-cli"};
  std::filesystem::path home_ = temp_.path();
};

// A read-only request on a fresh home answers the built-in defaults and leaves the disk as it was.
TEST_F(StudioCatalogCli, AFreshLibraryAnswersTheDefaultSnapshotAndWritesNothing) {
  EXPECT_EQ(invoke(R"({"action":"get"})"),
            std::string(R"({"activePreset":"","captions":{},"categories":[],"currentProject":"","folders":[],"kits":[)") +
                kDefaultKit +
                R"(],"presets":[],"projectRecords":[],"projects":[],"recovery":[],"rows":[],)"
                R"("settings":{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":""},)"
                R"("shortcuts":{"bindings":)" + kDefaultBindings +
                R"(},"tabs":["updates","recording","permissions","shortcuts","brand"],"trash":[]})");
  // Neither the catalog nor catalog.lock exists after the get.
  EXPECT_FALSE(std::filesystem::exists(file()));
  EXPECT_FALSE(std::filesystem::exists(library() / "catalog.lock"));
  // Without a payload, with null, or with a payload that is no object.
  for (std::string_view args : {R"({"action":"get","payload":null})", R"({"action":"get","payload":[1]})"})
    EXPECT_EQ(invoke(args).substr(0, 30), R"({"activePreset":"","captions":)") << args;
  // Only the action is required; without it the request is refused through the generic argument
  // error, exit code 1.
  EXPECT_EQ(invoke(R"({"payload":{}})"),
            "error: invalid args `action` for command `studio_catalog`: command studio_catalog missing required key action");
}

// save on a fresh home writes every section, defaults included, pretty-printed with two-space
// indents and the kit's keys in their own order rather than sorted.
TEST_F(StudioCatalogCli, TheFirstSaveWritesTheWholeDocument) {
  // 18 characters is {"activePreset":"", showing save answers with the whole snapshot.
  EXPECT_EQ(act("save").substr(0, 18), R"({"activePreset":"")");
  EXPECT_EQ(bytes(), std::string(R"({
  "seq": 0,
  "current_project": "",
  "projects": [],
  "folders": [],
  "categories": [],
  "rows": [],
  "trash": [],
  "discarded": [],
  "kits": [
    {
      "id": "corvanta",
      "name": "Corvanta",
      "primary": "#111111",
      "accent": "#F5C400",
      "background": "#FFFFFF",
      "text": "#111111",
      "opener_title": "Corvanta",
      "end_headline": "Thanks for watching",
      "end_cta": "Corvanta",
      "typeface": "Geist",
      "logo_path": "",
      "lower_third": ""
    }
  ],
  "shortcuts": {
    "bindings": {
      "bubble_hide": "CommandOrControl+Shift+H",
      "editor": "CommandOrControl+Shift+E",
      "go_live": "CommandOrControl+Shift+L",
      "library": "CommandOrControl+Shift+Y",
      "pause": "CommandOrControl+Shift+P",
      "player_next": "ArrowRight",
      "player_play": "Space",
      "player_prev": "ArrowLeft",
      "record": "CommandOrControl+Shift+R",
      "seek_next": "]",
      "seek_prev": "[",
      "stop": "CommandOrControl+Shift+R",
      "zoom_nearest": "Z"
    }
  },
  "recovery": [],
  "settings": {
    "recording_folder": "",
    "camera_default": "",
    "displays": [],
    "bubble_display": null
  },
  "captions": {},
  "presets": [],
  "active_preset": ""
})"));
  // Unlike a get, a save leaves catalog.lock in place, and no file ending in .tmp remains in the
  // folder after it.
  EXPECT_TRUE(std::filesystem::exists(library() / "catalog.lock"));
  for (const auto& entry : std::filesystem::directory_iterator(library()))
    EXPECT_FALSE(entry.path().extension() == ".tmp") << "left behind: " << entry.path();
}

// Each unreadable file is refused with the parser's own sentence by every kind of action, reads
// and writes alike, and keeps its exact bytes.
TEST_F(StudioCatalogCli, ADamagedCatalogIsReportedAndLeftUntouched) {
  // Three ways to fail: an empty file, a byte-order mark before an otherwise valid object, and seq
  // given as a string where a whole number is expected.
  const std::pair<std::string_view, std::string_view> cases[] = {
      {"", "could not read the studio catalog: EOF while parsing a value at line 1 column 0"},
      {"\xEF\xBB\xBF{}", "could not read the studio catalog: expected value at line 1 column 1"},
      {R"({"seq": "7"})", "could not read the studio catalog: invalid type: string \"7\", expected u64 at line 1 column 11"},
  };
  for (const auto& [text, sentence] : cases) {
    write(text);
    std::string refusal = "error: " + std::string(sentence);
    EXPECT_EQ(act("get"), refusal);
    EXPECT_EQ(act("filter"), refusal);
    EXPECT_EQ(act("settings_get"), refusal);
    EXPECT_EQ(act("save"), refusal);
    EXPECT_EQ(act("create_project", R"({"name":"A"})"), refusal);
    EXPECT_EQ(act("captions_edit", R"({"path":"a.mp4"})"), refusal);
    // Not captions from nothing over the take's caption files.
    EXPECT_EQ(act("captions_export", R"({"path":"/takes/a.mp4","burn":false})"), refusal);
    // After the refused export no a.srt appears in the library folder.
    EXPECT_FALSE(std::filesystem::exists(library() / "a.srt"));
    // After seven refused actions, save among them, the file still holds the planted bytes, the
    // empty one included.
    EXPECT_EQ(bytes(), text);
  }
}

// A file with keys the catalog does not know is still read, and the save rewrites it so those keys
// vanish at every depth while known ones survive.
TEST_F(StudioCatalogCli, KeysTheCatalogDoesNotHaveAreDroppedOnSave) {
  // The project is planted as a positional array rather than an object, and it is read: after save
  // its mic value of 0.5 is still written while gain is gone.
  write(R"({"seq": 3, "theme": {"deep": [[1]]}, "rows": [{"path": "a.mp4", "scene": "screen", "created_unix_ms": 5, "rating": 4}],
            "projects": [["proj-1", "Old", [], [], [], "corvanta", {"mic": 0.5, "gain": 2}]]})");
  act("save");
  auto text = bytes();
  for (std::string_view gone : {"theme", "rating", "gain"}) EXPECT_EQ(text.find(gone), std::string::npos) << gone;
  EXPECT_NE(text.find(R"("mic": 0.5,)"), std::string::npos);
  // The row planted with only path, scene and created time comes back with every other field at
  // its empty default, and rating gone.
  EXPECT_EQ(member("get", "{}", "rows"),
            R"([{"category_id":"","created_unix_ms":5,"folder_id":"","path":"a.mp4","project_id":"","scene":"screen",)"
            R"("tags":[],"thumbnail":"","title":"","trashed":false}])");
  EXPECT_EQ(member("get", "{}", "kits"), "[]");  // a file without kits has none
}

// folder-1, proj-2, cat-3, then pcat-4 after four refusals: every kind of id draws from one
// counter, and a refused action neither advances it nor changes a byte of the file.
TEST_F(StudioCatalogCli, IdsComeFromOneCounterAndAFailedActionUsesNone) {
  EXPECT_EQ(member("add_folder", R"({"name":"Raw"})", "id"), R"("folder-1")");
  EXPECT_EQ(member("create_project", R"({"name":"Launch"})", "id"), R"("proj-2")");
  EXPECT_EQ(member("add_category", R"({"name":"Demos"})", "id"), R"("cat-3")");

  // The file as it stands, so the refusals below can be shown to write nothing.
  auto before = bytes();
  // proj-9 and cat-9 were never issued; each refusal names what is missing.
  EXPECT_EQ(act("add_project_category", R"({"projectId":"proj-9","name":"X"})"), "error: that project is not in the list");
  EXPECT_EQ(act("file_take", R"({"path":"t.mp4","folderId":"folder-1","categoryId":"cat-9"})"),
            "error: that category is not in the library");
  EXPECT_EQ(act("nope"), "error: unknown studio action: nope");
  // A caption index on a take with no track is refused.
  EXPECT_EQ(act("captions_edit", R"({"path":"t.mp4","index":0,"text":"x"})"), "error: that caption is not on the track");
  EXPECT_EQ(bytes(), before);

  // The counter reaches 4 only now, so none of the four refusals above drew an id.
  EXPECT_EQ(member("add_project_category", R"({"projectId":"proj-2","name":"X"})", "id"), R"("pcat-4")");
  EXPECT_EQ(member("trash_take", R"({"path":"t.mp4"})", "id"), R"("trash-5")");
  EXPECT_EQ(member("note_recovery", R"({"kind":"edit","path":"e.mp4"})", "id"), R"("recover-6")");
  // Saving a preset makes it the active one, so its id is answered through activePreset.
  EXPECT_EQ(member("save_studio_preset", R"({"name":"Mine"})", "activePreset"), R"("preset-7")");
}

// Follows one take and its project through Trash and back, checking that the project's count and
// thumbnail follow the take.
TEST_F(StudioCatalogCli, TrashAndRestore) {
  act("create_project", R"({"name":"Launch"})");  // proj-1
  act("assign", R"({"path":"a.mp4","projectId":"proj-1"})");
  act("file_take", R"({"path":"a.mp4","thumbnail":"a.jpg"})");
  // recordings counts the takes assigned to the project, and the thumbnail comes from the filed
  // take: here one take, a.jpg.
  EXPECT_EQ(member("get", "{}", "projects"), R"([{"id":"proj-1","name":"Launch","recordings":1,"thumbnail":"a.jpg"}])");

  // The path is trimmed before lookup, so " a.mp4 " finds the take filed as a.mp4.
  EXPECT_EQ(member("trash_take", R"({"path":" a.mp4 "})", "id"), R"("trash-2")");
  // Trashing the same path again is answered, not refused, and the Trash still holds only trash-2;
  // its stored row keeps project_id and thumbnail, and restoring it brings the project back to one
  // recording below.
  EXPECT_EQ(member("trash_take", R"({"path":"a.mp4"})", "trash"),
            R"([{"clip":null,"id":"trash-2","kind":"take","path":"a.mp4","project":null,"row":{"category_id":"",)"
            R"("created_unix_ms":0,"folder_id":"","path":"a.mp4","project_id":"proj-1","scene":"","tags":[],)"
            R"("thumbnail":"a.jpg","title":"","trashed":false}}])");
  // With the take in Trash the row list is empty and the project drops to zero recordings and no
  // thumbnail.
  EXPECT_EQ(member("get", "{}", "rows"), "[]");
  EXPECT_EQ(member("get", "{}", "projects"), R"([{"id":"proj-1","name":"Launch","recordings":0,"thumbnail":""}])");

  // trash-3 is the next counter value, so the repeated trash_take above drew no id.
  EXPECT_EQ(member("trash_project", R"({"id":"proj-1"})", "id"), R"("trash-3")");
  // Trashing the project clears currentProject, and restoring the project below does not set it
  // back.
  EXPECT_EQ(member("get", "{}", "currentProject"), R"("")");
  EXPECT_EQ(act("restore", R"({"id":"trash-3"})"),
            R"({"restored":{"id":"proj-1","kind":"project"},"trash":[{"clip":null,"id":"trash-2","kind":"take",)"
            R"("path":"a.mp4","project":null,"row":{"category_id":"","created_unix_ms":0,"folder_id":"","path":"a.mp4",)"
            R"("project_id":"proj-1","scene":"","tags":[],"thumbnail":"a.jpg","title":"","trashed":false}}]})");
  EXPECT_EQ(member("get", "{}", "currentProject"), R"("")");
  EXPECT_EQ(member("restore", R"({"id":"trash-2"})", "restored"), R"({"kind":"take","path":"a.mp4"})");
  EXPECT_EQ(member("get", "{}", "projects"), R"([{"id":"proj-1","name":"Launch","recordings":1,"thumbnail":"a.jpg"}])");
  // A restored item leaves the Trash, so restoring the same id twice is refused.
  EXPECT_EQ(act("restore", R"({"id":"trash-2"})"), "error: that item is not in Trash");

  act("trash_take", R"({"path":"a.mp4"})");
  // confirm must be the boolean true; the string "true" is refused.
  EXPECT_EQ(act("empty_trash", R"({"confirm":"true"})"), "error: Empty Trash needs confirmation");
  EXPECT_EQ(act("empty_trash", R"({"confirm":true})"), R"({"removed":1,"trash":[]})");
  // After emptying, the take is gone from the library, so it cannot be trashed again and filter
  // lists no rows.
  EXPECT_EQ(act("trash_take", R"({"path":"a.mp4"})"), "error: that take is not in the library");
  EXPECT_EQ(member("filter", "{}", "rows"), "[]");
}

// Offers are kept one per path, replaced when noted again, and removed by finish, accept or
// dismiss.
TEST_F(StudioCatalogCli, RecoveryOffers) {
  EXPECT_EQ(act("note_recovery", R"({"kind":"recording","path":"r.mp4"})"),
            R"({"id":"recover-1","recovery":[{"id":"recover-1","kind":"recording","path":"r.mp4"}]})");
  // Noting r.mp4 again replaces the first offer with a new id, recover-2, rather than adding a
  // second entry.
  EXPECT_EQ(act("note_recovery", R"({"kind":"recording","path":"r.mp4"})"),
            R"({"id":"recover-2","recovery":[{"id":"recover-2","kind":"recording","path":"r.mp4"}]})");
  act("note_recovery", R"({"kind":"edit","path":"e.mp4"})");
  // kind is matched exactly: "Edit" is refused although "edit" is accepted.
  EXPECT_EQ(act("note_recovery", R"({"kind":"Edit","path":"e.mp4"})"), "error: recovery is a recording or an edit");
  // finish_recovery removes by path, leaving only the edit offer recover-3.
  EXPECT_EQ(act("finish_recovery", R"({"path":"r.mp4"})"), R"({"recovery":[{"id":"recover-3","kind":"edit","path":"e.mp4"}]})");
  // Accepting answers the offer and removes it from the list.
  EXPECT_EQ(act("accept_recovery", R"({"id":"recover-3"})"),
            R"({"offer":{"id":"recover-3","kind":"edit","path":"e.mp4"},"recovery":[]})");
  // The offer is gone after accept, so dismissing it is refused.
  EXPECT_EQ(act("dismiss_recovery", R"({"id":"recover-3"})"), "error: nothing to recover");
  // Accepting the edit offer filed e.mp4 as a row whose scene is "edit".
  EXPECT_EQ(member("get", "{}", "rows").find(R"("path":"e.mp4","project_id":"","scene":"edit")") != std::string::npos,
            true);
}

// Creates proj-1 from a padded name, checks that twelve refusals write nothing, then checks how
// accepted values are normalised and clamped.
TEST_F(StudioCatalogCli, ProjectRulesAndTheirSentences) {
  act("create_project", R"({"name":"  Launch  "})");
  // Where several values are wrong the sentence shows which is checked first: system 1.5 is named
  // beside camera -1, and for proj-9 with speed 0 the alignment is named before the project or the
  // speed.
  const std::pair<std::string_view, std::string_view> refusals[] = {
      {R"({"action":"create_project","payload":{"name":" "}})", "a project needs a name"},
      {R"({"action":"set_roles","payload":{"projectId":"proj-1","program":"grid"}})",
       "unknown camera program: grid. Use picture in picture, side by side, or cut."},
      {R"({"action":"set_roles","payload":{"projectId":"proj-1","primary":0,"secondaries":[0]}})",
       "the primary camera is not also a secondary"},
      {R"({"action":"set_roles","payload":{"projectId":"proj-1","secondaries":[1]}})", "choose a primary camera"},
      {R"({"action":"set_roles","payload":{"projectId":"proj-1","primary":1,"secondaries":[2,2]}})",
       "a secondary camera is listed twice"},
      {R"({"action":"set_mix","payload":{"projectId":"proj-1","mic":1.0,"system":1.5,"camera":-1}})",
       "system level must be from 0 to 1"},
      {R"({"action":"set_mix","payload":{"projectId":"proj-9"}})", "that project is not in the list"},
      {R"({"action":"set_prompter","payload":{"projectId":"proj-1","speed":0}})",
       "the prompter speed must be at least 1 word per minute"},
      {R"({"action":"set_prompter","payload":{"projectId":"proj-9","speed":0,"align":"justify"}})",
       "prompter alignment is left, center, or right"},
      {R"({"action":"set_prompter","payload":{"projectId":"proj-1","font":"Font_1"}})",
       "prompter font uses letters, numbers, spaces, commas, or a hyphen"},
      {R"({"action":"set_prompter","payload":{"projectId":"proj-1","color":"#12345G"}})",
       "prompter color is a hex color such as #ffffff"},
      {R"({"action":"pick_brand","payload":{"projectId":"proj-1","kitId":"none"}})", "that brand kit is not saved"},
  };
  auto before = bytes();
  // Each refusal goes through invoke with its raw argument text.
  for (const auto& [args, sentence] : refusals) EXPECT_EQ(invoke(args), "error: " + std::string(sentence)) << args;
  EXPECT_EQ(bytes(), before);

  // The program name is matched loosely, so "Picture-In Picture" becomes "pip"; indexes lists the
  // primary first, then the secondaries: [2,0].
  EXPECT_EQ(member("set_roles", R"({"projectId":"proj-1","primary":2,"secondaries":[0],"program":"Picture-In Picture"})",
                   "indexes"),
            "[2,0]");
  // Muting the system keeps its mix level at 1.0 but sets its gain to 0.0; levels not given read
  // 1.0.
  EXPECT_EQ(act("set_mix", R"({"projectId":"proj-1","mic":0.5,"systemMute":true})"),
            R"({"gain":{"camera":1.0,"mic":0.5,"system":0.0},"mix":{"camera":1.0,"camera_mute":false,"mic":0.5,)"
            R"("mic_mute":false,"system":1.0,"system_mute":true}})");
  // Out-of-range sizes are clamped, not refused: fontSize 500 to 160, margin 1000 to 240; "Middle"
  // becomes center, "ABC" expands to "#aabbcc", and the speed not given is 140.
  EXPECT_EQ(act("set_prompter", R"({"projectId":"proj-1","text":"Hi","fontSize":500,"margin":1000,"align":"Middle","color":"ABC"})"),
            R"({"prompter":{"align":"center","color":"#aabbcc","excluded_from_capture":true,"font":"","font_size":160,)"
            R"("margin":240,"mirror":false,"paused":false,"speed":140,"text":"Hi"}})");
  // With no payload the toggle still reaches the project, whose record shows it paused afterwards.
  EXPECT_EQ(act("toggle_prompter"), R"({"paused":true})");
  auto records = member("get", "{}", "projectRecords");
  EXPECT_NE(records.find(R"("name":"Launch")"), std::string::npos);
  EXPECT_NE(records.find(R"("roles":{"primary":2,"program":"pip","secondaries":[0]})"), std::string::npos);
  EXPECT_NE(records.find(R"("paused":true)"), std::string::npos);
}

// Display lists drop 0 and duplicates, place a positive bubble display first, and turn a negative
// one into null.
TEST_F(StudioCatalogCli, DisplayChoices) {
  // [2,0,2,3] with bubble 5: 0 and the second 2 go and 5 is placed first, giving [5,2,3].
  EXPECT_EQ(act("set_displays", R"({"displays":[2,0,2,3],"bubble":5})"), R"({"bubbleDisplay":5,"displays":[5,2,3]})");
  // With bubble -3 nothing is added and bubbleDisplay is null, leaving [2,3].
  EXPECT_EQ(act("set_displays", R"({"displays":[2,0,2,3],"bubble":-3})"), R"({"bubbleDisplay":null,"displays":[2,3]})");
  act("save_studio_preset", "{}");  // preset-2 is active
  // The active preset stores the displays, and the recording settings take them too, as
  // settings_get shows below.
  EXPECT_EQ(act("set_preset_displays", R"({"displays":[7],"bubble":7})").substr(0, 71),
            R"({"activePreset":"preset-2","bubbleDisplay":7,"displays":[7],"presets":[)");
  EXPECT_NE(member("get", "{}", "presets").find(R"("displays":[7])"), std::string::npos);
  EXPECT_EQ(member("settings_get", "{}", "recording"),
            R"({"bubbleDisplay":7,"cameraDefault":"","displays":[7],"folder":""})");
}

// Five presets is the cap; saving with an id trims it and updates that preset, while loading does
// not trim.
TEST_F(StudioCatalogCli, PresetsUpToTheLimit) {
  // Saving a preset with no project creates proj-1, so the first preset is preset-2.
  EXPECT_EQ(member("save_studio_preset", "{}", "currentProject"), R"("proj-1")");
  // Four more saves make presets 3 to 6, five in all.
  for (int i = 2; i <= 5; ++i) act("save_studio_preset", "{}");
  auto before = bytes();
  // The sixth is refused and the file is unchanged.
  EXPECT_EQ(act("save_studio_preset", R"({"name":"Six"})"), "error: Five presets is the limit.");
  EXPECT_EQ(bytes(), before);
  auto names = member("get", "{}", "presets");
  EXPECT_NE(names.find(R"("name":"Preset 5")"), std::string::npos);

  // " preset-3 " is trimmed and updates the existing preset, and "Side-By-Side" becomes
  // side_by_side.
  EXPECT_EQ(member("save_studio_preset", R"({"id":" preset-3 ","name":"  Demo  ","layout":"Side-By-Side"})", "preset")
                .find(R"("id":"preset-3","layout":"side_by_side")") != std::string::npos,
            true);
  EXPECT_EQ(act("rename_studio_preset", R"({"id":"preset-3","name":" "})"), "error: a preset needs a name");
  // load_studio_preset does not trim its id, so " preset-3" is not found.
  EXPECT_EQ(act("load_studio_preset", R"({"id":" preset-3"})"), "error: that preset is not in the list");
  EXPECT_EQ(member("load_studio_preset", R"({"id":"preset-3"})", "activePreset"), R"("preset-3")");
  // Deleting the active preset clears activePreset.
  EXPECT_EQ(act("delete_studio_preset", R"({"id":"preset-3"})").substr(0, 28), R"({"activePreset":"","presets")");
}

// Refusals name the holder of a key and write no catalog; accepted keys are trimmed; reset
// restores the defaults; a hand-edited clash is repaired when read.
TEST_F(StudioCatalogCli, ShortcutConflictsAndReset) {
  EXPECT_EQ(act("set_shortcut", R"({"action":"editor","keys":"CommandOrControl+Shift+R"})"),
            "error: that shortcut is already used by record");
  EXPECT_EQ(act("set_shortcut", R"({"action":"pause","keys":"Z"})"), "error: Z keeps the zoom toggle");
  // Go live's key is held back and named in its display form, Ctrl+Shift+L.
  EXPECT_EQ(act("set_shortcut", R"({"action":"record","keys":"CommandOrControl+Shift+L"})"),
            "error: Ctrl+Shift+L keeps Go live");
  // The action name is case-sensitive.
  EXPECT_EQ(act("set_shortcut", R"({"action":"Pause","keys":"K"})"), "error: unknown shortcut: Pause");
  EXPECT_EQ(act("set_shortcut", R"({"action":"pause"})"), "error: a shortcut needs an action and a key");
  // None of the five refusals created the catalog.
  EXPECT_FALSE(std::filesystem::exists(file()));

  // Both the action and the keys are trimmed.
  auto answer = act("set_shortcut", R"({"action":" pause ","keys":" CommandOrControl+Shift+K "})");
  EXPECT_NE(answer.find(R"("pause":"CommandOrControl+Shift+K")"), std::string::npos) << answer;
  EXPECT_EQ(answer.substr(0, 26), R"({"shortcuts":{"bindings":{)");
  EXPECT_NE(member("settings_get", "{}", "shortcuts").find(R"("pause":"CommandOrControl+Shift+K")"), std::string::npos);
  // Reset answers the full default bindings and writes them, so the file read next holds the
  // default library key.
  EXPECT_EQ(act("reset_shortcuts"), std::string(R"({"shortcuts":{"bindings":)") + kDefaultBindings + "}}");

  // A hand-edited file that gives the go-live key away is repaired on the first read, once.
  auto text = bytes();
  auto at = text.find(R"("library": "CommandOrControl+Shift+Y")");
  ASSERT_NE(at, std::string::npos);
  // The replaced text is 37 characters: "library" with its quotes is 9, the colon and space 2, and
  // the quoted key 26.
  text.replace(at, 37, R"("library": "CommandOrControl+Shift+L")");
  write(text);
  // The read answers the defaults instead of the clash, and the file is rewritten with the default
  // library key.
  EXPECT_EQ(member("get", "{}", "shortcuts"), std::string(R"({"bindings":)") + kDefaultBindings + "}");
  EXPECT_NE(bytes().find(R"("library": "CommandOrControl+Shift+Y")"), std::string::npos);
}

// Update and permission preferences are answered beside the catalog's settings, and setting a
// folder moves where the catalog is read.
TEST_F(StudioCatalogCli, SettingsCarryTheUpdatePreferencesAndMoveTheLibrary) {
  EXPECT_EQ(member("settings_get", "{}", "updates"), R"({"autoCheck":true,"autoDownload":false,"autoInstall":false})");
  EXPECT_EQ(member("settings_get", "{}", "permissions"), R"({"camera":"not requested","requests":false,"screen":"unsupported"})");
  // settings_get ignores its payload; the values are unchanged.
  EXPECT_EQ(member("settings_get", R"({"autoCheck":false,"camera":"granted"})", "updates"),
            R"({"autoCheck":false,"autoDownload":false,"autoInstall":false})");

  // A blank folder leaves the recording folder empty, and update preferences go to their own file,
  // not into settings.
  EXPECT_EQ(act("settings_set", R"({"autoDownload":true,"folder":"  ","cameraDefault":"Cam A"})"),
            R"({"settings":{"bubble_display":null,"camera_default":"Cam A","displays":[],"recording_folder":""}})");
  // The preferences file also carries an empty dismissedVersion.
  EXPECT_EQ(corv::read_file(library() / "update-prefs.json"),
            R"({"autoCheck":true,"autoDownload":true,"autoInstall":false,"dismissedVersion":""})");
  EXPECT_EQ(member("settings_get", "{}", "updates"), R"({"autoCheck":true,"autoDownload":true,"autoInstall":false})");

  // A new folder: the catalog action runs in the new folder's catalog.
  auto moved = home_ / "takes";
  // The folder is stored with its spaces, but the catalog is created at the trimmed path, and its
  // camera_default is empty rather than the Cam A set earlier.
  EXPECT_EQ(member("settings_set", fmt::format(R"({{"folder":" {} "}})", moved.string()), "settings"),
            fmt::format(R"({{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":" {} "}})",
                        moved.string()));
  EXPECT_TRUE(std::filesystem::exists(moved / "studio-catalog.json"));
  // Later requests read the moved catalog, which answers the same settings.
  EXPECT_EQ(member("get", "{}", "settings"),
            fmt::format(R"({{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":" {} "}})",
                        moved.string()));
  // A folder under a path that does not exist is refused; only the first 81 characters, the two
  // fixed sentences, are compared.
  EXPECT_EQ(act("settings_set", R"({"folder":"/proc/no-such-place/takes"})").substr(0, 81),
            "error: The recording folder is missing. Choose a folder that is still connected. ");
}

}  // namespace
