// The named catalog actions on a catalog in memory: payload readings, rules
// with their sentences, ids from the one counter, and the answers.
#include "corv/project/catalog_actions.hpp"

#include <gtest/gtest.h>

namespace corv::project {
namespace {

// Each test gets a fresh default_catalog(). Ids for folders, projects, categories, trash and
// recovery share one counter, so an id's number tells how many ids were handed out before it.
class Actions : public ::testing::Test {
 protected:
  // The action's answer as compact text, or its sentence after "error: ".
  std::string act(std::string_view action, std::string_view payload = "{}") {
    // If the payload fails to parse, the failure is recorded, and the action still runs with a
    // null value so the test gets back the action's own sentence.
    auto value = json::parse(payload);
    EXPECT_TRUE(value) << payload;
    // A successful answer is compared as compact JSON text, and a refusal as its sentence.
    auto answer = studio_catalog_action_dispatch(catalog_, action, value ? *value : json::Value());
    return answer ? json::to_compact(*answer) : "error: " + answer.error();
  }
  // The answer's member `key`, compact.
  std::string member(std::string_view action, std::string_view payload, std::string_view key) {
    auto value = json::parse(payload);
    // The payload must parse here, because the parsed value is dereferenced without a check.
    auto answer = studio_catalog_action_dispatch(catalog_, action, *value);
    if (!answer) return "error: " + answer.error();
    return json::to_compact((*answer)[key]);
  }
  LibraryRow& row(std::string_view path) {
    // catalog_row gives nullptr for a path with no row, and the test reports that path.
    auto* r = catalog_row(catalog_, path);
    EXPECT_NE(r, nullptr) << path;
    return *r;
  }

  Catalog catalog_ = default_catalog();
};

TEST_F(Actions, NamesMatchExactly) {
  // The catalog service serves reads and caption work itself, outside the lock.
  for (std::string_view name :
       {"Save", "save ", "", "get", "restore_all", "captions_generate", "captions_edit", "captions_export"})
    EXPECT_EQ(act(name), fmt::format("error: unknown studio action: {}", name));
  // The save answer begins with the snapshot's activePreset key; 17 is the length of the text
  // {"activePreset":".
  EXPECT_EQ(act("save").substr(0, 17), R"({"activePreset":")");
}

TEST_F(Actions, FoldersCategoriesTagsAndTitles) {
  // The name is trimmed to Raw, and a library folder has an empty project_id. The answer carries
  // the whole folder list as well as the new id.
  EXPECT_EQ(act("add_folder", R"({"name":" Raw "})"), R"({"folders":[{"id":"folder-1","name":"Raw","project_id":""}],"id":"folder-1"})");
  // The same trimmed name in the same place hands back folder-1 again, and the next line checks
  // that the counter stayed at 1.
  EXPECT_EQ(member("add_folder", R"({"name":"Raw"})", "id"), R"("folder-1")");
  EXPECT_EQ(catalog_.seq, 1u);
  EXPECT_EQ(act("add_folder", R"({"name":"  "})"), "error: a folder needs a name");
  // The project gets number 2 because the folder already used 1 from the shared counter.
  EXPECT_EQ(member("create_project", R"({"name":"Launch"})", "id"), R"("proj-2")");
  // projectId is not trimmed here, so "proj-2 " with its trailing space is not found.
  EXPECT_EQ(act("add_folder", R"({"name":"Raw","projectId":"proj-2 "})"), "error: that project is not in the list");
  // The same folder name inside a project is a different folder and takes the next id.
  EXPECT_EQ(member("add_folder", R"({"name":"Raw","projectId":"proj-2"})", "id"), R"("folder-3")");
  // A folder made in a project also adds its name to that project's folders list.
  EXPECT_EQ(catalog_.projects[0].folders, std::vector<std::string>{"Raw"});

  EXPECT_EQ(member("add_category", R"({"name":"Demos"})", "id"), R"("cat-4")");
  // Categories are not de-duplicated by name, so a second Demos gets cat-5.
  EXPECT_EQ(act("add_category", R"({"name":"Demos"})"),
            R"({"categories":[{"id":"cat-4","name":"Demos"},{"id":"cat-5","name":"Demos"}],"id":"cat-5"})");
  EXPECT_EQ(act("add_project_category", R"({"projectId":"nope","name":"X"})"), "error: that project is not in the list");
  EXPECT_EQ(act("add_project_category", R"({"projectId":"proj-2","name":"X"})"), R"({"id":"pcat-7"})");

  // A path the catalog does not know gets its row; the tag is trimmed and kept once.
  act("add_tag", R"({"path":"a.mp4","tag":" demo "})");
  act("add_tag", R"({"path":"a.mp4","tag":"demo"})");
  // The second add of demo after trimming leaves one copy, and the new row has an empty scene.
  EXPECT_EQ(row("a.mp4").tags, std::vector<std::string>{"demo"});
  EXPECT_EQ(row("a.mp4").scene, "");
  EXPECT_EQ(act("add_tag", R"({"path":"a.mp4","tag":" "})"), "error: a tag needs a name");

  act("rename_take", R"({"path":"a.mp4","title":"  Intro  "})");
  EXPECT_EQ(row("a.mp4").title, "Intro");
  // A title of blanks trims to empty and clears the title rather than being refused.
  act("rename_take", R"({"path":"a.mp4","title":" "})");
  EXPECT_EQ(row("a.mp4").title, "");
  // A non-string path and a blank path get the same sentence.
  EXPECT_EQ(act("rename_take", R"({"path":7,"title":"x"})"), "error: a recording needs a path");
  EXPECT_EQ(act("rename_take", R"({"path":" ","title":"x"})"), "error: a recording needs a path");
}

TEST_F(Actions, AssignAndFileMoveTakesBetweenProjectsAndFolders) {
  act("create_project", R"({"name":"A"})");  // proj-1
  act("create_project", R"({"name":"B"})");  // proj-2
  act("add_folder", R"({"name":"Lib"})");    // folder-3
  act("add_folder", R"({"name":"InA","projectId":"proj-1"})");  // folder-4
  act("add_category", R"({"name":"C"})");                       // cat-5
  act("add_project_category", R"({"projectId":"proj-2","name":"PC"})");  // pcat-6

  // Filing into a project's folder moves the take into that project.
  act("file_take", R"({"path":"t.mp4","folderId":" folder-4 "})");
  EXPECT_EQ(row("t.mp4").folder_id, "folder-4");
  EXPECT_EQ(row("t.mp4").project_id, "proj-1");
  // Assigning the project the take is already in keeps its folder.
  act("assign", R"({"path":"t.mp4","projectId":"proj-1"})");
  EXPECT_EQ(row("t.mp4").folder_id, "folder-4");
  // Moving to another project clears the folder, because folder-4 belongs to proj-1.
  act("assign", R"({"path":"t.mp4","projectId":"proj-2"})");
  EXPECT_EQ(row("t.mp4").folder_id, "");
  // A refused assign does not leave behind a row for the new path.
  EXPECT_EQ(act("assign", R"({"path":"u.mp4","projectId":"proj-9"})"), "error: that project is not in the list");
  EXPECT_EQ(catalog_row(catalog_, "u.mp4"), nullptr);

  // A library folder takes the take out of its project; an empty id leaves the folder.
  act("file_take", R"({"path":"t.mp4","folderId":"folder-3","categoryId":"pcat-6","thumbnail":"t.jpg"})");
  EXPECT_EQ(row("t.mp4").project_id, "");
  EXPECT_EQ(row("t.mp4").category_id, "pcat-6");
  // An empty folderId and a null categoryId leave those fields as they were, while an empty
  // thumbnail clears the thumbnail.
  act("file_take", R"({"path":"t.mp4","folderId":"","categoryId":null,"thumbnail":""})");
  EXPECT_EQ(row("t.mp4").folder_id, "folder-3");
  EXPECT_EQ(row("t.mp4").category_id, "pcat-6");
  EXPECT_EQ(row("t.mp4").thumbnail, "");

  // Tags: trimmed, empty ones dropped, repeats kept on the row, added once to the project.
  act("assign", R"({"path":"t.mp4","projectId":"proj-1"})");
  // " one " is trimmed, and both the empty string and the number 5 are dropped. The repeated one
  // stays on the row.
  act("file_take", R"({"path":"t.mp4","tags":[" one ","","two","one",5]})");
  EXPECT_EQ(row("t.mp4").tags, (std::vector<std::string>{"one", "two", "one"}));
  // projects[0] is proj-1. Its tag list gains each distinct tag once.
  EXPECT_EQ(catalog_.projects[0].tags, (std::vector<std::string>{"one", "two"}));
  act("file_take", R"({"path":"t.mp4","tags":[]})");
  EXPECT_TRUE(row("t.mp4").tags.empty());

  // A thumbnail holding a NUL or only blanks is refused before anything changes.
  act("file_take", R"({"path":"t.mp4","thumbnail":"t.jpg"})");
  // Each payload below also names cat-5 or a new path, so the checks after the loop can show that
  // nothing was applied.
  const struct {
    const char* payload;
    const char* error;
  } bad_thumbnails[] = {
      {R"({"path":"t.mp4","categoryId":"cat-5","thumbnail":"t.jpg\u0000/x"})", "error: the thumbnail holds a NUL character"},
      {R"({"path":"t.mp4","categoryId":"cat-5","thumbnail":" \t"})",
       "error: the thumbnail is blank: give its path, or the empty text to clear it"},
      {R"({"path":"new.mp4","thumbnail":" "})", "error: the thumbnail is blank: give its path, or the empty text to clear it"},
  };
  for (const auto& c : bad_thumbnails) EXPECT_EQ(act("file_take", c.payload), c.error) << c.payload;
  // After the refusals the thumbnail and category still hold their earlier values, and new.mp4 got
  // no row.
  EXPECT_EQ(row("t.mp4").thumbnail, "t.jpg");
  EXPECT_EQ(row("t.mp4").category_id, "pcat-6");
  EXPECT_EQ(catalog_row(catalog_, "new.mp4"), nullptr);

  EXPECT_EQ(act("file_take", R"({"path":"t.mp4","folderId":"folder-99"})"), "error: that folder is not in the library");
  EXPECT_EQ(act("file_take", R"({"path":"t.mp4","categoryId":"cat-99"})"), "error: that category is not in the library");
  // A path in discarded counts as gone for good. Both file_take and add_tag refuse it and create
  // no row.
  catalog_.discarded.push_back("gone.mp4");
  EXPECT_EQ(act("file_take", R"({"path":"gone.mp4","thumbnail":"x"})"), "error: that take is not in the library");
  EXPECT_EQ(act("add_tag", R"({"path":"gone.mp4","tag":"x"})"), "error: that take is not in the library");
  EXPECT_EQ(catalog_row(catalog_, "gone.mp4"), nullptr);
}

TEST_F(Actions, TrashAndRestore) {
  // The path is trimmed. The trash entry keeps a copy of the row taken before it was marked, so
  // the copy says trashed false while the row itself is trashed.
  EXPECT_EQ(act("trash_take", R"({"path":"  a.mp4 "})"),
            R"({"id":"trash-1","trash":[{"clip":null,"id":"trash-1","kind":"take","path":"a.mp4","project":null,)"
            R"("row":{"category_id":"","created_unix_ms":0,"folder_id":"","path":"a.mp4","project_id":"","scene":"",)"
            R"("tags":[],"thumbnail":"","title":"","trashed":false}}]})");
  EXPECT_TRUE(row("a.mp4").trashed);
  // Trashing a take that is already in Trash hands back its existing entry and adds no second one.
  EXPECT_EQ(member("trash_take", R"({"path":"a.mp4"})", "id"), R"("trash-1")");
  EXPECT_EQ(catalog_.trash.size(), 1u);
  EXPECT_EQ(act("trash_take", R"({"path":" "})"), "error: a recording needs a path");

  act("create_project", R"({"name":"P"})");  // proj-2, current
  // trash-3 follows proj-2 on the shared counter. Trashing the current project also clears
  // current_project.
  EXPECT_EQ(member("trash_project", R"({"id":"proj-2"})", "id"), R"("trash-3")");
  EXPECT_EQ(catalog_.current_project, "");
  act("create_project", R"({"name":"Q"})");  // proj-4
  // The restored project goes at the end of the list, and the current project stays proj-4, which
  // create_project set.
  EXPECT_EQ(member("restore", R"({"id":"trash-3"})", "restored"), R"({"id":"proj-2","kind":"project"})");
  EXPECT_EQ(catalog_.projects.back().id, "proj-2");
  EXPECT_EQ(catalog_.current_project, "proj-4");

  catalog_.rows.clear();  // a take whose row has gone is still handed back
  // Restoring a take whose row is gone still answers with the take and does not recreate a row.
  EXPECT_EQ(member("restore", R"({"id":"trash-1"})", "restored"), R"({"kind":"take","path":"a.mp4"})");
  EXPECT_TRUE(catalog_.rows.empty());

  catalog_.trash.push_back(TrashEntry{"t-p", "project", "", std::nullopt, std::nullopt, std::nullopt});
  catalog_.trash.push_back(TrashEntry{"t-c", "clip", "c.mp4", std::nullopt, std::nullopt, TimelineClip{"k", 1, 2}});
  catalog_.trash.push_back(TrashEntry{"t-x", "folder", "", std::nullopt, std::nullopt, std::nullopt});
  // The entries pushed by hand cover a project entry with no stored project, a kind that restore
  // does not handle, and a clip entry that carries its clip.
  EXPECT_EQ(act("restore", R"({"id":"t-p"})"), "error: that project is not in Trash");
  EXPECT_EQ(act("restore", R"({"id":"t-x"})"), "error: unknown trash item: folder");
  EXPECT_EQ(act("restore", R"({"id":"nope"})"), "error: that item is not in Trash");
  EXPECT_EQ(member("restore", R"({"id":"t-c"})", "restored"),
            R"({"clip":{"end_ms":2,"id":"k","start_ms":1},"kind":"clip","path":"c.mp4"})");
}

TEST_F(Actions, EmptyTrashDiscardsForGood) {
  act("trash_take", R"({"path":"a.mp4"})");
  // Only the JSON boolean true confirms. A missing flag, false, the string "true" and the number 1
  // are all refused.
  for (std::string_view payload : {"{}", R"({"confirm":false})", R"({"confirm":"true"})", R"({"confirm":1})"})
    EXPECT_EQ(act("empty_trash", payload), "error: Empty Trash needs confirmation") << payload;
  // Emptying drops the take's row and records its path in discarded, so the take cannot be trashed
  // again.
  EXPECT_EQ(act("empty_trash", R"({"confirm":true})"), R"({"removed":1,"trash":[]})");
  EXPECT_TRUE(catalog_.rows.empty());
  EXPECT_EQ(catalog_.discarded, std::vector<std::string>{"a.mp4"});
  EXPECT_EQ(act("trash_take", R"({"path":"a.mp4"})"), "error: that take is not in the library");
  // Emptying an already empty Trash succeeds and reports 0 removed.
  EXPECT_EQ(act("empty_trash", R"({"confirm":true})"), R"({"removed":0,"trash":[]})");
}

TEST_F(Actions, RecoveryOffers) {
  // kind is case-sensitive and is checked before the path, so "Edit" fails even though its path is
  // also empty.
  EXPECT_EQ(act("note_recovery", R"({"kind":"Edit","path":""})"), "error: recovery is a recording or an edit");
  EXPECT_EQ(act("note_recovery", R"({"kind":"edit","path":" "})"), "error: recovery needs a path");
  act("note_recovery", R"({"kind":"recording","path":"r.mp4"})");
  // A second offer for r.mp4 replaces the first: the list holds only recover-2, of kind edit.
  EXPECT_EQ(act("note_recovery", R"({"kind":"edit","path":"r.mp4"})"),
            R"({"id":"recover-2","recovery":[{"id":"recover-2","kind":"edit","path":"r.mp4"}]})");
  // The row's scene keeps the kind from the first note, recording, even after the edit offer.
  EXPECT_EQ(row("r.mp4").scene, "recording");

  catalog_.recovery.push_back(RecoveryOffer{"x", "edit", "r.mp4"});
  // finish_recovery drops every offer for the path, including the one pushed by hand with id x. An
  // unknown path is not an error.
  EXPECT_EQ(act("finish_recovery", R"({"path":"r.mp4"})"), R"({"recovery":[]})");
  EXPECT_EQ(act("finish_recovery", R"({"path":"none.mp4"})"), R"({"recovery":[]})");

  act("note_recovery", R"({"kind":"edit","path":"e.mp4"})");  // recover-3
  catalog_.rows.clear();
  // Dismissing after the rows were cleared brings back a row for e.mp4 whose scene is the offer's
  // kind.
  EXPECT_EQ(act("dismiss_recovery", R"({"id":"recover-3"})"), R"({"recovery":[]})");
  EXPECT_EQ(row("e.mp4").scene, "edit");
  act("note_recovery", R"({"kind":"recording","path":"f.mp4"})");  // recover-4
  // Accepting hands back the offer and removes it, so the second accept finds nothing.
  EXPECT_EQ(member("accept_recovery", R"({"id":"recover-4"})", "offer"), R"({"id":"recover-4","kind":"recording","path":"f.mp4"})");
  EXPECT_EQ(act("accept_recovery", R"({"id":"recover-4"})"), "error: nothing to recover");
}

TEST_F(Actions, ProjectsAndBrandKits) {
  // A blank name is refused before any id is taken, so the next project is still proj-1.
  EXPECT_EQ(act("create_project", R"({"name":" "})"), "error: a project needs a name");
  act("create_project", R"({"name":"  Launch "})");
  EXPECT_EQ(catalog_.projects[0].name, "Launch");
  // A new project gets the corvanta brand kit and becomes the current project.
  EXPECT_EQ(catalog_.projects[0].brand_kit_id, "corvanta");
  EXPECT_EQ(catalog_.current_project, "proj-1");
  // The name is checked before the id, so an unknown id with a blank name gets the name sentence.
  EXPECT_EQ(act("rename_project", R"({"id":"nope","name":" "})"), "error: a project needs a name");
  // The answer lists project summaries, with recordings counted from the catalog's rows.
  EXPECT_EQ(act("rename_project", R"({"id":"proj-1","name":" Next "})"),
            R"({"projects":[{"id":"proj-1","name":"Next","recordings":0,"thumbnail":""}]})");

  // An unknown id is refused and leaves the current project as it was.
  EXPECT_EQ(act("open_project", R"({"id":"proj-9"})"), "error: that project is not in the list");
  EXPECT_EQ(catalog_.current_project, "proj-1");
  // An empty id and a missing payload both close the current project.
  act("open_project", R"({"id":""})");
  EXPECT_EQ(catalog_.current_project, "");
  act("open_project", R"({"id":"proj-1"})");
  act("open_project");
  EXPECT_EQ(catalog_.current_project, "");

  // The kit is checked before the project, so two bad ids report the kit.
  EXPECT_EQ(act("pick_brand", R"({"projectId":"nope","kitId":"nope"})"), "error: that brand kit is not saved");
  EXPECT_EQ(act("pick_brand", R"({"projectId":"nope","kitId":"corvanta"})"), "error: that project is not in the list");
  EXPECT_EQ(act("pick_brand", R"({"projectId":"proj-1","kitId":"corvanta"})"), R"({"footer":"Corvanta brand kit"})");

  // Without a kit member the payload's kit is null, and the sentence comes from reading that null
  // as a BrandKit.
  EXPECT_EQ(act("save_brand"), "error: invalid type: null, expected struct BrandKit");
  EXPECT_EQ(act("save_brand", R"({"kit":{"id":"k"}})"), "error: missing field `name`");
  const char* kit = R"({"kit":{"id":"%s","name":"%s","primary":"","accent":"","background":"","text":"","opener_title":"","end_headline":"","end_cta":""}})";
  auto kit_payload = [&](const char* id, const char* name) {
    std::string s = kit;
    s.replace(s.find("%s"), 2, id);
    s.replace(s.find("%s"), 2, name);
    return s;
  };
  // A blank name and a blank id are refused separately. Each payload breaks only one of the two.
  EXPECT_EQ(act("save_brand", kit_payload("k", " ")), "error: a brand kit needs a name");
  EXPECT_EQ(act("save_brand", kit_payload(" ", "K")), "error: a brand kit needs an id");
  act("save_brand", kit_payload("k", "First"));
  // Saving under an existing id replaces that kit in place. The list stays at two, and corvanta
  // keeps index 0 with its new name.
  act("save_brand", kit_payload("corvanta", "Mine"));
  ASSERT_EQ(catalog_.kits.size(), 2u);
  EXPECT_EQ(catalog_.kits[0].name, "Mine");
  // The payload gives no typeface, so the saved kit has the default Geist.
  EXPECT_EQ(catalog_.kits[0].typeface, "Geist");
}

TEST_F(Actions, RolesAndMix) {
  act("create_project", R"({"name":"P"})");
  act("open_project");
  struct Case {
    const char* payload;
    const char* answer;  // the stored roles, or the sentence
  };
  // Program names are matched loosely: "Picture-In Picture" becomes pip and a blank name becomes
  // pip. The program is checked before the repeated secondary in the grid case. The primary must
  // be a whole number of 0 or more.
  const Case cases[] = {
      {R"({"program":"Picture-In Picture","primary":1})", R"({"primary":1,"program":"pip","secondaries":[]})"},
      {R"({"program":"Side by side","primary":0,"secondaries":[2]})", R"({"primary":0,"program":"side_by_side","secondaries":[2]})"},
      {R"({"program":" "})", R"({"primary":null,"program":"pip","secondaries":[]})"},
      {R"({"program":"grid","primary":1,"secondaries":[2,2]})", "error: unknown camera program: grid. Use picture in picture, side by side, or cut."},
      {R"({"primary":0,"secondaries":[0]})", "error: the primary camera is not also a secondary"},
      {R"({"primary":-1,"secondaries":[1]})", "error: choose a primary camera"},
      {R"({"primary":1.5,"secondaries":[1]})", "error: choose a primary camera"},
      {R"({"primary":1,"secondaries":[2,3,2]})", "error: a secondary camera is listed twice"},
  };
  for (const auto& c : cases) {
    std::string payload = c.payload;
    // Inserting at 1 places projectId right after the opening brace.
    payload.insert(1, R"("projectId":"proj-1",)");
    EXPECT_EQ(member("set_roles", payload, "roles"), c.answer) << c.payload;
  }
  EXPECT_EQ(catalog_.current_project, "proj-1");
  // indexes lists the primary first, then each secondary not already listed. The tracks follow the
  // same order.
  EXPECT_EQ(act("set_roles", R"({"projectId":"proj-1","primary":2,"secondaries":[0,7]})"),
            R"({"indexes":[2,0],"roles":{"primary":2,"program":"pip","secondaries":[0,7]},"tracks":[)"
            R"({"id":"cam-2","kind":"camera","label":"Camera 2 primary","path":""},)"
            R"({"id":"cam-0","kind":"camera","label":"Camera 0 secondary","path":""},)"
            R"({"id":"cam-7","kind":"camera","label":"Camera 7 secondary","path":""}]})");
  // With no roles given, the answer's indexes holds two nulls.
  EXPECT_EQ(member("set_roles", R"({"projectId":"proj-1"})", "indexes"), "[null,null]");
  EXPECT_EQ(act("set_roles", R"({"projectId":"nope"})"), "error: that project is not in the list");

  // mic 1.0 is allowed. Of the two bad levels, system is reported, not camera.
  EXPECT_EQ(act("set_mix", R"({"projectId":"proj-1","mic":1.0,"system":1.5,"camera":-1})"),
            "error: system level must be from 0 to 1");
  EXPECT_EQ(act("set_mix", R"({"projectId":"nope"})"), "error: that project is not in the list");
  // A non-number mic keeps 1.0. A muted camera at 0.25 shows as gain 0.0 while its mix level stays
  // 0.25.
  EXPECT_EQ(act("set_mix", R"({"projectId":"proj-1","mic":"loud","camera":0.25,"cameraMute":true})"),
            R"({"gain":{"camera":0.0,"mic":1.0,"system":1.0},"mix":{"camera":0.25,"camera_mute":true,)"
            R"("mic":1.0,"mic_mute":false,"system":1.0,"system_mute":false}})");
}

TEST_F(Actions, Prompter) {
  act("create_project", R"({"name":"P"})");
  // The helper fills in proj-1 and returns only the prompter member of the answer.
  auto prompter = [&](std::string payload) {
    payload.insert(1, R"("projectId":"proj-1",)");
    return member("set_prompter", payload, "prompter");
  };
  // The text is kept untrimmed. The other fields show their starting values.
  EXPECT_EQ(prompter(R"({"text":" Hello "})"),
            R"({"align":"center","color":"#ffffff","excluded_from_capture":true,"font":"","font_size":48,)"
            R"("margin":24,"mirror":false,"paused":false,"speed":140,"text":" Hello "})");
  struct Case {
    const char* payload;
    const char* field;
    const char* value;
  };
  // Bad types keep the stored value. fontSize is held to 12..160 and margin to at most 240.
  // "Middle" and "centre" both become center, SYSTEM becomes the empty font, and a short hex color
  // is expanded and lowercased.
  const Case cases[] = {
      {R"({"speed":"fast"})", "speed", "140"},
      {R"({"speed":90})", "speed", "90"},
      {R"({"fontSize":5})", "font_size", "12"},
      {R"({"fontSize":500})", "font_size", "160"},
      {R"({"margin":1000})", "margin", "240"},
      {R"({"mirror":"yes"})", "mirror", "false"},
      {R"({"mirror":true})", "mirror", "true"},
      {R"({"align":" Middle "})", "align", R"("center")"},
      {R"({"align":"centre"})", "align", R"("center")"},
      {R"({"font":"SYSTEM"})", "font", R"("")"},
      {R"({"font":"Serif"})", "font", R"("serif")"},
      {R"({"font":"Helvetica Neue, Arial"})", "font", R"("Helvetica Neue, Arial")"},
      {R"({"color":"FFF"})", "color", R"("#ffffff")"},
      {R"({"color":"  #A1B2C3 "})", "color", R"("#a1b2c3")"},
  };
  for (const auto& c : cases) {
    std::string payload = c.payload;
    payload.insert(1, R"("projectId":"proj-1",)");
    auto value = json::parse(payload);
    auto answer = studio_catalog_action_dispatch(catalog_, "set_prompter", *value);
    ASSERT_TRUE(answer) << c.payload << ": " << answer.error();
    EXPECT_EQ(json::to_compact((*answer)["prompter"][c.field]), c.value) << c.payload;
  }
  // Alignment is checked before speed, so speed 0 with justify reports the alignment.
  const std::pair<const char*, const char*> refusals[] = {
      {R"({"speed":0})", "the prompter speed must be at least 1 word per minute"},
      {R"({"speed":0,"align":"justify"})", "prompter alignment is left, center, or right"},
      {R"({"align":""})", "prompter alignment is left, center, or right"},
      {R"({"font":"Font_1"})", "prompter font uses letters, numbers, spaces, commas, or a hyphen"},
      {R"({"color":"#12345G"})", "prompter color is a hex color such as #ffffff"},
      {R"({"color":"##123456"})", "prompter color is a hex color such as #ffffff"},
  };
  for (const auto& [payload, sentence] : refusals) EXPECT_EQ(prompter(payload), std::string("error: ") + sentence) << payload;
  // A font of 65 letters is refused even though every character is allowed.
  EXPECT_EQ(prompter(R"({"font":")" + std::string(65, 'a') + "\"}"),
            "error: prompter font uses letters, numbers, spaces, commas, or a hyphen");
  // Fields are checked before the project lookup, so a bad id with a bad alignment reports the
  // alignment.
  EXPECT_EQ(act("set_prompter", R"({"projectId":"nope","align":"justify"})"),
            "error: prompter alignment is left, center, or right");
  EXPECT_EQ(act("set_prompter", R"({"projectId":"nope"})"), "error: that project is not in the list");

  // Without fontSize a stored size below 12 is raised; a large one stays.
  catalog_.projects[0].prompter.font_size = 8;
  EXPECT_EQ(member("set_prompter", R"({"projectId":"proj-1"})", "prompter").find(R"("font_size":12)") != std::string::npos, true);
  catalog_.projects[0].prompter.font_size = 300;
  act("set_prompter", R"({"projectId":"proj-1"})");
  EXPECT_EQ(catalog_.projects[0].prompter.font_size, 300u);

  // toggle_prompter acts on the current project. Once that project is closed, it is refused.
  EXPECT_EQ(act("toggle_prompter"), R"({"paused":true})");
  EXPECT_EQ(act("toggle_prompter"), R"({"paused":false})");
  act("open_project");
  EXPECT_EQ(act("toggle_prompter"), "error: that project is not in the list");
}

TEST_F(Actions, StudioSettingsAndDisplays) {
  // The folder is kept untrimmed, and a blank cameraDefault is stored as empty.
  EXPECT_EQ(act("settings_set", R"({"folder":" /takes ","cameraDefault":"  "})"),
            R"({"settings":{"bubble_display":null,"camera_default":"","displays":[],"recording_folder":" /takes "}})");
  // A blank folder leaves the stored folder as it was, while cameraDefault is still set.
  act("settings_set", R"({"folder":"  ","cameraDefault":"Cam"})");
  EXPECT_EQ(catalog_.settings.recording_folder, " /takes ");
  EXPECT_EQ(catalog_.settings.camera_default, "Cam");

  // Display 0 and the repeated 2 are dropped. A bubble display not in the list is put first:
  // [2,0,2,3] with bubble 5 gives [5,2,3].
  EXPECT_EQ(act("set_displays", R"({"displays":[2,0,2,3],"bubble":5})"), R"({"bubbleDisplay":5,"displays":[5,2,3]})");
  EXPECT_EQ(act("set_displays", R"({"displays":[2,0,2,3],"bubble":3})"), R"({"bubbleDisplay":3,"displays":[2,3]})");
  // Bubble 0 clears the bubble display to null.
  EXPECT_EQ(act("set_displays", R"({"displays":[2],"bubble":0})"), R"({"bubbleDisplay":null,"displays":[2]})");
  EXPECT_EQ(catalog_.settings.bubble_display, std::nullopt);
  // With no active preset, the answer has an empty activePreset and an empty preset list.
  EXPECT_EQ(act("set_preset_displays", R"({"displays":[4]})"),
            R"({"activePreset":"","bubbleDisplay":null,"displays":[4],"presets":[]})");
}

TEST_F(Actions, CaptionStyle) {
  // A size of -4 becomes 32, the empty font is kept, and the status reports that no transcriber is
  // available.
  EXPECT_EQ(act("captions_style", R"({"path":"a.mp4","font":"","size":-4,"position":"top"})"),
            R"({"captions":{"status":{"cues":[],"reason":"no local transcriber is installed","state":"unavailable"},)"
            R"("style":{"background":"#111111","color":"#FFFFFF","font":"","position":"top","size":32}}})");
  // A later call that gives only size leaves the stored position at top.
  act("captions_style", R"({"path":"a.mp4","size":48})");
  EXPECT_EQ(catalog_.captions.at("a.mp4").style.size, 48u);
  EXPECT_EQ(catalog_.captions.at("a.mp4").style.position, "top");
}

}  // namespace
}  // namespace corv::project
